#include "midi/tmidieventpushthread.h"

#include "midi/tmiditransport.h"

TMIDIEventPushThread::TMIDIEventPushThread(TMIDITransport *transport) : m_transport(transport) {}

void TMIDIEventPushThread::run()
{
    for (;;) {
        WaitForSingleObject(m_transport->eventHandle(), INFINITE);
        if (m_transport->isStopRequested())
            break;
        if (m_transport->processInput(0, nullptr) != 0)
            break;
    }
    m_done.store(true, std::memory_order_release);
}

void TMIDIEventPushThread::join()
{
    wait();
    // Once wait has returned, a thread that ran has stored true: this load
    // pairs with that store. (A thread that never started has nothing to
    // pair with.)
    (void)m_done.load(std::memory_order_acquire);
}
