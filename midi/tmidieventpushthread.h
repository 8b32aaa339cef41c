#pragma once
// The thread of an open input: it waits on its transport's event and lets
// the transport drain what the driver callback queued, until told to stop.

#include <QThread>

#include <atomic>

class TMIDITransport;

class TMIDIEventPushThread : public QThread
{
    Q_OBJECT

public:
    explicit TMIDIEventPushThread(TMIDITransport *transport);

    // Waits without limit until run() has returned. Besides QThread::wait it
    // meets the thread on an atomic flag, which ThreadSanitizer can see
    // (Qt's own wait happens inside a library built without it).
    void join();

protected:
    void run() override;

private:
    TMIDITransport *const m_transport;
    std::atomic<bool> m_done{false};
};
