/*
 * Binds one MemAddress, created on first use and owned here, to a RemoteMemAPI held through a
 * QPointer, and reads or writes the value there. Once an observer is registered, RemoteMemAPI
 * holds the address by pointer. From then on every change goes through changeRegisteredAddress and
 * the pointer itself is kept; before that, the address is changed in place. Reads and writes
 * return false or empty once RemoteMemAPI is gone.
 */
#include "remotemem/memcontroller.h"

#include "remotemem/remotememapi.h"

MemController::MemController(RemoteMemAPI *remoteMemAPI, const AddressTransTable *addressNames)
    : m_remoteMemAPI(remoteMemAPI), m_addressNames(addressNames)
{
}

MemController::~MemController()
{
    // Registrations are keyed by this pointer, so they are removed before it is deleted.
    if (m_registered && m_address) {
        if (RemoteMemAPI *api = m_remoteMemAPI.data())
            api->removeObserversOf(m_address);
    }
    delete m_address;
}

MemAddress *MemController::ensureAddress()
{
    if (!m_address)
        m_address = new MemAddress(static_cast<const AddressTransTable *>(nullptr));
    return m_address;
}

bool MemController::setValue(int v)
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    return api ? api->setValue(*ensureAddress(), v) : false;
}

bool MemController::setString(const QString &text)
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    return api ? api->setString(*ensureAddress(), text) : false;
}

std::optional<BoundedInt> MemController::valueOf() const
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    if (!api)
        return std::nullopt;
    // Without an address, a default one with every component at -1 is read, because a const method
    // cannot create one.
    return api->getValue(m_address ? *m_address : MemAddress());
}

QString MemController::string() const
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    if (!api)
        return QString();
    return api->getString(m_address ? *m_address : MemAddress());
}

void MemController::setAddressNames(const AddressTransTable *table)
{
    ensureAddress();
    // A table alone names no other value: nobody needs telling.
    changeAddress([table](MemAddress &a) { a.setTable(table); }, false);
}

void MemController::replaceAddress(MemAddress *address)
{
    if (!address)
        return;
    // When nothing is registered, the new object simply takes the old one's place. When
    // registered, its contents are copied into the existing object that RemoteMemAPI still points
    // to. The argument is deleted in both cases.
    if (!m_registered) {
        delete m_address;
        m_address = address;
        return;
    }
    // The copy is taken before the delete because the lambda runs after it.
    const MemAddress copy = *address;
    delete address;
    changeAddress([&copy](MemAddress &a) { a = copy; }, true);
}

void MemController::setAddress(int bank, int templateIndex, int element, int attribute)
{
    ensureAddress();
    changeAddress([=](MemAddress &a) { a.update(bank, templateIndex, element, attribute); }, true);
}

void MemController::setAddressByName(int bank, int templateIndex, int element, const QString &name)
{
    ensureAddress();
    changeAddress([&](MemAddress &a) { a.setByName(bank, templateIndex, element, name); }, true);
}

void MemController::setAddressByPath(int bank, int templateIndex, const QString &path, int attribute)
{
    ensureAddress();
    changeAddress([&](MemAddress &a) { a.setByPath(bank, templateIndex, path, attribute); }, true);
}

void MemController::changeAddress(const std::function<void(MemAddress &)> &change, bool notify)
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    // Callers make sure m_address exists first. Registration implies it exists, since
    // registerObserver creates it.
    if (api && m_registered)
        api->changeRegisteredAddress(m_address, change, notify);
    else
        change(*m_address);
}

void MemController::registerObserver(MemChangeObserver *observer)
{
    RemoteMemAPI *api = m_remoteMemAPI.data();
    if (!api || !observer)
        return;
    api->addObserver(ensureAddress(), observer);
    m_registered = true;
}

RemoteMemAPI *MemController::remoteMemAPI() const
{
    return m_remoteMemAPI.data();
}
