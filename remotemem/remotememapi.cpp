/*
 * Funnels every read and write of the parameter store through one recursive data lock. setValue
 * and setString run the write pipeline: store the value, tell the observers registered for exactly
 * that address, raise the file-edit flag, and, while online, queue the change to the encoder and
 * flush it. Observers are kept as address/observer pairs in a vector; a removal during a
 * notification only blanks its pair, and the outermost notification compacts the list when it
 * ends. Ports open through the replaceable port link, receive side before transmit side. The echo
 * list, under its own mutex, records sent template numbers so the decoder can drop their echoes.
 */
#include "remotemem/remotememapi.h"

#include "remotemem/comuportlink.h"
#include "remotemem/memchangeobserver.h"
#include "remotemem/memlink.h"
#include "remotemem/paramstore.h"

#include <algorithm>

using Lock = std::lock_guard<RemoteMemAPI::DataLock>;

RemoteMemAPI::RemoteMemAPI()
    : m_store(std::make_unique<ParamStore>()),
      m_transmitModel(QByteArray::fromHex("7f1c00")),
      m_receiveModel(QByteArray::fromHex("7f1c01")),
      m_portLink(std::make_unique<ComuPortLink>())
{
}

RemoteMemAPI::~RemoteMemAPI()
{
    // Ports are closed before the observer list is cleared, so input threads have stopped before
    // the pairs go.
    closePorts();
    // Observers and controllers still registered hold guarded pointers to
    // this object, so they neither get called nor call back once it is gone.
    Lock lock(m_dataLock);
    m_observers.clear();
}

// ---- values ---------------------------------------------------------------

std::optional<BoundedInt> RemoteMemAPI::getValue(const MemAddress &address) const
{
    Lock lock(m_dataLock);
    if (const BoundedInt *v = m_store->getValue(address))
        return *v;
    return std::nullopt;
}

QString RemoteMemAPI::getString(const MemAddress &address) const
{
    Lock lock(m_dataLock);
    return m_store->getString(address);
}

bool RemoteMemAPI::setValue(const MemAddress &address, int value)
{
    Lock lock(m_dataLock);
    bool changed = m_store->setValue(address, value);
    // The force flag is consumed by the first write to the current template number, whatever its
    // outcome, so it cannot leak into a later write.
    if (address.isCurrentTemplateNumber() && m_forceTemplateNumber) {
        // A forced write counts as a change even when the number is already
        // stored; a number the store cannot hold is still refused.
        m_forceTemplateNumber = false;
        if (!changed) {
            const BoundedInt *stored = m_store->getValue(address);
            // With 7 stored, a forced write of 7 is unchanged in the store but counts as changed
            // here; a refused value, such as one out of range with 7 stored, leaves changed false.
            changed = stored && stored->value() == value;
        }
    }
    if (!changed)
        return false;

    // Going offline through a plain write drops pending echoes, just as setOnline does.
    if (address.isOnlineFlag() && value == 0)
        clearEchoList();
    notifyExact(address);
    // The flag writes stop here, so the setValue call inside markFileEdited cannot recurse into
    // markFileEdited again.
    if (address.isFileEditFlag() || address.isBankAvailableFlag())
        return true;
    markFileEdited(address.bank());

    if (m_store->isOnline() && m_store->isTransmitEnabled() && address.isEditBuffer() && m_encoder) {
        // The echo entry is added before the message is queued, so it already exists when the
        // decoder sees the keyboard's reply and calls dropEcho.
        if (address.isCurrentTemplateNumber())
            appendEcho(value);
        m_encoder->queueValue(address, value);
        m_encoder->flush(nullptr);
    }
    return true;
}

bool RemoteMemAPI::setString(const MemAddress &address, const QString &text)
{
    Lock lock(m_dataLock);
    if (!m_store->setString(address, text))
        return false;
    notifyExact(address);
    markFileEdited(address.bank());
    // State items are stored and notified but never sent, and a text write records no echo.
    if (m_store->isOnline() && m_store->isTransmitEnabled() && address.isEditBuffer()
        && !address.isStateItem() && m_encoder) {
        m_encoder->queueString(address, text);
        m_encoder->flush(nullptr);
    }
    return true;
}

void RemoteMemAPI::markFileEdited(int bank)
{
    // Because the lock is recursive, this nested setValue also works when the caller already holds
    // it; once the flag is already 1, the store reports no change and observers are not told
    // again.
    if (MemAddress::isEditBufferOrStoredBank(bank) && isUpdateIdle())
        setValue(MemAddress(MemAddress::FileEditFlag), 1);
}

int RemoteMemAPI::bankCount() const
{
    Lock lock(m_dataLock);
    return m_store->bankCount();
}

int RemoteMemAPI::addBank()
{
    Lock lock(m_dataLock);
    return m_store->addBank();
}

std::optional<BoundedInt> RemoteMemAPI::bankAvailableFlag(int bank) const
{
    Lock lock(m_dataLock);
    if (const BankData *b = m_store->bank(bank))
        return b->bankAvailableFlag();
    return std::nullopt;
}

void RemoteMemAPI::setBankAvailableFlag(int value, int bank)
{
    Lock lock(m_dataLock);
    if (BankData *b = m_store->bank(bank))
        b->setBankAvailableFlag(value);
}

void RemoteMemAPI::loadInitialTemplate()
{
    Lock lock(m_dataLock);
    m_store->loadInitialTemplate();
}

// ---- state flags ----------------------------------------------------------

bool RemoteMemAPI::isOnline() const
{
    Lock lock(m_dataLock);
    return m_store->isOnline();
}

bool RemoteMemAPI::setOnline(bool flag)
{
    Lock lock(m_dataLock);
    // The store reports whether the flag changed; setting the same state again returns false and
    // notifies nobody.
    if (!m_store->setOnline(flag ? 1 : 0))
        return false;
    // An echo that never came back must not swallow a genuine change from
    // the keyboard after it reconnects.
    if (!flag)
        clearEchoList();
    notifyExact(MemAddress(MemAddress::OnlineFlag));
    return true;
}

bool RemoteMemAPI::isTransmitEnabled() const
{
    Lock lock(m_dataLock);
    return m_store->isTransmitEnabled();
}

bool RemoteMemAPI::setTransmitEnabled(bool flag)
{
    Lock lock(m_dataLock);
    // The flag is returned from before the change, so a nested caller can save it and restore
    // exactly what it found.
    const bool previous = m_store->isTransmitEnabled();
    m_store->setTransmitEnabled(flag);
    return previous;
}

void RemoteMemAPI::beginUpdate()
{
    std::lock_guard<std::mutex> lock(m_updateMutex);
    ++m_updateCounter;
}

void RemoteMemAPI::endUpdate()
{
    std::lock_guard<std::mutex> lock(m_updateMutex);
    // The count is clamped at 0, so an unmatched endUpdate cannot make the counter negative and
    // block the edit flag for good.
    if (m_updateCounter > 0)
        --m_updateCounter;
}

bool RemoteMemAPI::isUpdateIdle() const
{
    std::lock_guard<std::mutex> lock(m_updateMutex);
    return m_updateCounter == 0;
}

// ---- observers --------------------------------------------------------------

void RemoteMemAPI::addObserver(const MemAddress *address, MemChangeObserver *observer)
{
    if (!address || !observer)
        return;
    // An observer that does not know where it is registered could not take
    // its pairs along when it is destroyed.
    if (!observer->registry())
        observer->setRegistry(this);
    Lock lock(m_dataLock);
    for (const PairAdrObs &p : m_observers) {
        // Blanked pairs have a null observer and never match, so re-adding an observer removed
        // during a running notification appends a fresh pair.
        if (p.observer() == observer && p.addressObject() == address)
            return;
    }
    m_observers.emplace_back(address, observer);
}

void RemoteMemAPI::removeObserver(MemChangeObserver *observer)
{
    Lock lock(m_dataLock);
    for (PairAdrObs &p : m_observers) {
        if (p.observer() == observer) {
            p.clear();
            m_observersRemoved = true;
        }
    }
    // The list is only compacted when no notification is walking it, since notifyMatching walks it
    // by index and erasing would shift entries under it.
    if (m_notifyDepth == 0 && m_observersRemoved) {
        m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                         [](const PairAdrObs &p) { return !p.observer(); }),
                          m_observers.end());
        m_observersRemoved = false;
    }
}

void RemoteMemAPI::removeObserversOf(const MemAddress *address)
{
    Lock lock(m_dataLock);
    for (PairAdrObs &p : m_observers) {
        if (p.observer() && p.addressObject() == address) {
            p.clear();
            m_observersRemoved = true;
        }
    }
    if (m_notifyDepth == 0 && m_observersRemoved) {
        m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                         [](const PairAdrObs &p) { return !p.observer(); }),
                          m_observers.end());
        m_observersRemoved = false;
    }
}

int RemoteMemAPI::observerCount() const
{
    Lock lock(m_dataLock);
    // Only non-blank pairs are counted, because blanked pairs may remain until a running
    // notification finishes.
    return int(std::count_if(m_observers.begin(), m_observers.end(),
                             [](const PairAdrObs &p) { return p.observer() != nullptr; }));
}

void RemoteMemAPI::changeRegisteredAddress(MemAddress *address,
                                           const std::function<void(MemAddress &)> &change,
                                           bool notify)
{
    Lock lock(m_dataLock);
    // The change runs under the data lock, so a notification on another thread never compares
    // against a half-changed address.
    change(*address);
    if (notify)
        notifyExact(*address);
}

// Walks the list in registration order. An observer may add or remove
// registrations from inside memoryChanged() (the lock is recursive):
// removed pairs are only blanked while a walk runs and dropped afterwards,
// pairs added during the walk are first told of the next change.
template <typename Match>
void RemoteMemAPI::notifyMatching(Match match)
{
    ++m_notifyDepth;
    // The size is taken once, so pairs appended during the walk are skipped and a reallocation by
    // emplace_back cannot run the loop past valid indices.
    const size_t count = m_observers.size();
    for (size_t i = 0; i < count; ++i) {
        // The pair is copied rather than referenced because an observer that registers inside
        // memoryChanged may reallocate the vector.
        const PairAdrObs p = m_observers[i];
        if (p.observer() && match(*p.addressObject()))
            p.observer()->memoryChanged();
    }
    if (--m_notifyDepth == 0 && m_observersRemoved) {
        m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                         [](const PairAdrObs &p) { return !p.observer(); }),
                          m_observers.end());
        m_observersRemoved = false;
    }
}

void RemoteMemAPI::notifyBank(int bank)
{
    notifyMatching([bank](const MemAddress &a) { return a.matchesBank(bank); });
}

void RemoteMemAPI::notifyTemplate(int bank, int templateIndex)
{
    notifyMatching([=](const MemAddress &a) { return a.matchesTemplate(bank, templateIndex); });
}

void RemoteMemAPI::notifyElement(int bank, int templateIndex, int element)
{
    notifyMatching(
        [=](const MemAddress &a) { return a.matchesElement(bank, templateIndex, element); });
}

void RemoteMemAPI::notifyExact(const MemAddress &address)
{
    const MemAddress target = address; // the caller's object may change meanwhile
    notifyMatching([&target](const MemAddress &a) { return a == target; });
}

// ---- keyboard -------------------------------------------------------------

void RemoteMemAPI::setPortLink(std::unique_ptr<MemPortLink> link)
{
    closePorts();
    // A null argument installs the offline link, so m_portLink is never null; closePorts and the
    // port lists use it without a check.
    m_portLink = link ? std::move(link) : std::make_unique<OfflinePortLink>();
}

QStringList RemoteMemAPI::getInputPortList() const
{
    return m_portLink->inputPortList();
}

QStringList RemoteMemAPI::getOutputPortList() const
{
    return m_portLink->outputPortList();
}

bool RemoteMemAPI::openPorts(int watcherPort, int decoderPort, int encoderPort)
{
    // Opening starts from a clean state, so ports left open by an earlier call are never kept.
    closePorts();
    if (!openReceivePort(watcherPort, decoderPort))
        return false;
    if (!openTransmitPort(encoderPort)) {
        // A failed transmit port also closes the receive port that has just opened, so the call
        // leaves either all its ports open or none.
        closePorts();
        return false;
    }
    return true;
}

bool RemoteMemAPI::openReceivePort(int watcherPort, int decoderPort)
{
    if (hasReceiver() || watcherPort <= 0 || decoderPort <= 0)
        return false;
    // The link is opened without the data lock held, and only the finished receiver is installed
    // under it.
    std::unique_ptr<MemReceiveLink> receiver = m_portLink->openReceive(this, watcherPort, decoderPort);
    if (!receiver)
        return false;
    Lock lock(m_dataLock);
    m_receiver = std::move(receiver);
    return true;
}

bool RemoteMemAPI::openTransmitPort(int encoderPort)
{
    if (hasEncoder() || !m_portLink || encoderPort <= 0)
        return false;
    std::unique_ptr<MemEncoderLink> encoder = m_portLink->openTransmit(this, encoderPort);
    if (!encoder)
        return false;
    Lock lock(m_dataLock);
    m_encoder = std::move(encoder);
    return true;
}

void RemoteMemAPI::closePorts()
{
    // Stops the input threads first, without the data lock: one of them may
    // be waiting for it.
    m_portLink->closeAll();
    std::unique_ptr<MemReceiveLink> receiver;
    std::unique_ptr<MemEncoderLink> encoder;
    {
        Lock lock(m_dataLock);
        // Both links are moved out under the lock, so other threads see either the old link or
        // null, and they are destroyed after the lock is released.
        receiver = std::move(m_receiver);
        encoder = std::move(m_encoder);
    }
    // No echo can arrive once the ports are closed, so any pending entries would only swallow
    // later genuine changes.
    clearEchoList();
    receiver.reset();
    encoder.reset();
}

bool RemoteMemAPI::hasEncoder() const
{
    Lock lock(m_dataLock);
    return m_encoder != nullptr;
}

bool RemoteMemAPI::hasReceiver() const
{
    Lock lock(m_dataLock);
    return m_receiver != nullptr;
}

bool RemoteMemAPI::sendTemplate(int bank, int templateIndex)
{
    Lock lock(m_dataLock);
    // With no encoder this returns false without sending anything, and the same holds for
    // flushTransmitQueue.
    return m_encoder ? m_encoder->sendTemplate(bank, templateIndex) : false;
}

bool RemoteMemAPI::flushTransmitQueue(bool *wasEmpty)
{
    Lock lock(m_dataLock);
    return m_encoder ? m_encoder->flush(wasEmpty) : false;
}

// ---- echo list --------------------------------------------------------------

QList<int> RemoteMemAPI::echoList() const
{
    std::lock_guard<std::mutex> lock(m_echoMutex);
    return m_echoList;
}

bool RemoteMemAPI::dropEcho(int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_echoMutex);
    // Only the oldest entry is matched: with [3, 5] pending, an incoming 5 is kept and not
    // dropped, while an incoming 3 is dropped and leaves [5].
    if (m_echoList.isEmpty() || m_echoList.first() != templateNumber)
        return false;
    m_echoList.removeFirst();
    return true;
}

void RemoteMemAPI::appendEcho(int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_echoMutex);
    m_echoList.append(templateNumber);
}

void RemoteMemAPI::clearEchoList()
{
    std::lock_guard<std::mutex> lock(m_echoMutex);
    m_echoList.clear();
}
