/*
 * Keeps the open MIDI inputs and outputs in maps keyed by port number and passes port listing to
 * the accessor. Inputs are opened and closed with no lock. Outputs are guarded by a table lock and
 * one shared recursive mutex per port. Dispatch holds that per-port mutex across a whole send, so
 * closing a port waits for a send in progress. The destructor closes everything before dropping
 * the table lock, and once it is gone every output path returns failure.
 */
#include "midi/comucontroller.h"

#include "midi/messageprocessor.h"
#include "midi/outputholder.h"
#include "midi/tappmidiin.h"
#include "midi/twinmidiportaccessor.h"
#include "midi/wireform.h"


ComuController::ComuController(QObject *parent)
    : ComuController(new TWinMIDIPortAccessor, parent)
{
}

ComuController::ComuController(TMIDIPortAccessor *accessor, QObject *parent)
    : QObject(parent), m_portAccessor(accessor), m_tableLock(std::make_unique<std::recursive_mutex>())
{
}

ComuController::~ComuController()
{
    // Closing must come before the reset because it needs the table lock.
    CloseAllOpendPortAndDeleteAllTransporters();
    m_tableLock.reset();
    delete m_portAccessor;
}

HRESULT ComuController::midiOutDispatch(const MPEVENT &event, MPASYNC_MODE mode)
{
    if (!(mode & 1))
        return S_OK;
    if (!m_tableLock)
        return E_FAIL;

    // The mutex is copied out as a shared pointer so it stays alive once the table lock is
    // dropped; waiting for it under the table lock would break the lock order.
    std::shared_ptr<std::recursive_mutex> portMutex;
    {
        std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
        portMutex = m_midiOutMutexes.value(event.portId);
    }
    if (!portMutex)
        return E_FAIL;

    std::lock_guard<std::recursive_mutex> portLocker(*portMutex);
    OutputHolder *holder = nullptr;
    {
        // The holder is looked up again under the port mutex. If a release removed it meanwhile,
        // this gives null and E_FAIL instead of a deleted holder.
        std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
        holder = m_midiOutTransporters.value(event.portId);
    }
    if (!holder || !holder->transport())
        return E_FAIL;
    return sendWireForm(*holder->transport(), event) ? S_OK : E_FAIL;
}

bool ComuController::requestPort(int direction, DWORD portNumber, int flags,
                                 MessageProcessor *processor)
{
    if (portNumber == 0)
        return false;

    // The input map has no lock, so this branch must run on the GUI thread.
    if (direction == 0) {
        if (m_midiInTransporters.contains(portNumber))
            return true;
        auto *input = new TAppMIDIIn(processor);
        if (!input->open(portNumber, flags)) {
            delete input;
            return false;
        }
        m_midiInTransporters.insert(portNumber, input);
        return true;
    }

    if (!m_tableLock)
        return false;
    std::shared_ptr<std::recursive_mutex> portMutex;
    {
        std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
        if (m_midiOutTransporters.contains(portNumber))
            return true;
        portMutex = m_midiOutMutexes.value(portNumber);
    }
    const bool createdMutex = !portMutex;
    if (createdMutex)
        portMutex = std::make_shared<std::recursive_mutex>();

    // The device is opened outside the table lock, so dispatches to other ports are not held up
    // meanwhile.
    auto *holder = new OutputHolder;
    if (!holder->open(portNumber)) {
        holder->release();
        delete holder;
        return false; // a mutex made by this call goes with it
    }
    std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
    m_midiOutTransporters.insert(portNumber, holder);
    if (createdMutex)
        m_midiOutMutexes.insert(portNumber, portMutex);
    return true;
}

void ComuController::releasePort(int direction, DWORD portNumber)
{
    if (direction == 0) {
        // take gives null for a port that is not open, and deleting null does nothing.
        TAppMIDIIn *input = m_midiInTransporters.take(portNumber);
        delete input; // joins the push thread
        return;
    }

    if (!m_tableLock)
        return;
    OutputHolder *holder = nullptr;
    std::shared_ptr<std::recursive_mutex> portMutex;
    {
        std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
        holder = m_midiOutTransporters.value(portNumber);
        if (!holder)
            return;
        portMutex = m_midiOutMutexes.value(portNumber);
        if (!portMutex)
            return;
    }
    {
        // Taking the port mutex first waits out any send on this port and keeps dispatch's lock
        // order.
        std::lock_guard<std::recursive_mutex> portLocker(*portMutex);
        std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
        m_midiOutTransporters.remove(portNumber);
    }
    // The holder is released with no lock held. A dispatch that gets the port mutex next finds no
    // holder and returns E_FAIL. The port's mutex stays in its map.
    holder->release();
    delete holder;
}

bool ComuController::isPortActive(int direction, DWORD portNumber)
{
    if (direction == 0)
        return m_midiInTransporters.contains(portNumber);
    if (!m_tableLock)
        return false;
    std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
    return m_midiOutTransporters.contains(portNumber);
}

bool ComuController::setMessageProcessorAndOpenPort(MessageProcessor *processor)
{
    if (!processor)
        return false;
    return requestPort(0, DWORD(processor->portId()), processor->flags(), processor);
}

QStringList ComuController::getInputPortList()
{
    // An accessor of any other kind yields an empty list.
    auto *accessor = dynamic_cast<TUniMIDIPortAccessor *>(m_portAccessor);
    if (!accessor)
        return {};
    accessor->refreshPorts();
    return accessor->getPortEntries(0);
}

QStringList ComuController::getOutputPortList()
{
    auto *accessor = dynamic_cast<TUniMIDIPortAccessor *>(m_portAccessor);
    if (!accessor)
        return {};
    accessor->refreshPorts();
    return accessor->getPortEntries(1);
}

void ComuController::CloseAllOpendPortAndDeleteAllTransporters()
{
    // Inputs are released one at a time from the front of the map until it is empty.
    while (!m_midiInTransporters.isEmpty())
        releasePort(0, m_midiInTransporters.firstKey());

    if (!m_tableLock)
        return;
    // Each pass reads the first output under the table lock. It removes the output while holding
    // its port mutex, then the table lock, as releasePort does, and releases it with no lock held.
    for (;;) {
        DWORD portNumber = 0;
        OutputHolder *holder = nullptr;
        std::shared_ptr<std::recursive_mutex> portMutex;
        {
            std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
            if (m_midiOutTransporters.isEmpty())
                break;
            portNumber = m_midiOutTransporters.firstKey();
            holder = m_midiOutTransporters.first();
            portMutex = m_midiOutMutexes.value(portNumber);
        }
        {
            // The lock stays empty when no mutex is recorded for the port, so removal still goes
            // ahead.
            std::unique_lock<std::recursive_mutex> portLocker;
            if (portMutex)
                portLocker = std::unique_lock<std::recursive_mutex>(*portMutex);
            std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
            m_midiOutTransporters.remove(portNumber);
        }
        holder->release();
        delete holder;
    }
    std::lock_guard<std::recursive_mutex> tableLocker(*m_tableLock);
    // The per-port mutexes are dropped only after every output is gone, so a later open makes
    // fresh ones.
    m_midiOutMutexes.clear();
}
