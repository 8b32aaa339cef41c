/*
 * Marks the keyboard alive on every incoming message. Once per timer period, it takes the editor
 * offline when no message has come since the previous tick.
 */
#include "remotemem/connectionwatcher.h"

#include "remotemem/remotememapi.h"

#include <QTimerEvent>

ConnectionWatcher::ConnectionWatcher(int portNumber, RemoteMemAPI *api, int flags, int periodMs)
    : QObject(nullptr), MessageProcessor(portNumber, api, flags), m_periodMs(periodMs)
{
    m_timerId = startTimer(m_periodMs);
}

ConnectionWatcher::~ConnectionWatcher()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
}

bool ConnectionWatcher::processMessage(MPEVENT *event)
{
    m_alive.store(true);
    RemoteMemAPI *memory = api();
    if (event && memory && event->type == MPEV_ACTIVE_SENSING && event->d2 == 0xFE
        && !memory->isOnline() && memory->isPortActivationEnabled())
        emit memory->portActivated();
    return true;
}

void ConnectionWatcher::timerEvent(QTimerEvent *event)
{
    if (m_timerId == 0 || !event || event->timerId() != m_timerId)
        return;
    // exchange clears the flag for the next period. With a 5000 ms period, a last message at 1 s
    // is seen at the 5 s tick, so the editor goes offline only at the 10 s tick.
    if (m_alive.exchange(false))
        return;
    RemoteMemAPI *memory = api();
    if (memory && memory->isOnline())
        memory->setOnline(false);
}
