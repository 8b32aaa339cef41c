#pragma once
// Tells whether the keyboard is still there. It listens on one of the
// keyboard's inputs with every message let through, Active Sensing
// included, which the keyboard sends continuously while connected. When a
// whole timer period passes without any message it switches isOnline off;
// while the editor is offline, Active Sensing makes it emit portActivated()
// on RemoteMemAPI (while port activation is enabled). It never switches
// isOnline on.
//
// Threads: processMessage runs on the input's push thread; the timer runs
// on the thread that made the watcher (the GUI thread). The only state they
// share is an atomic flag.

#include "midi/messageprocessor.h"

#include <QObject>

#include <atomic>

class ConnectionWatcher : public QObject, public MessageProcessor
{
public:
    static constexpr int DefaultPeriodMs = 5000;

    // Starts the timer on the calling thread. periodMs is the silent period
    // after which the editor goes offline (tests shorten it).
    ConnectionWatcher(int portNumber, RemoteMemAPI *api, int flags = 0,
                      int periodMs = DefaultPeriodMs);
    ~ConnectionWatcher() override;

    bool processMessage(MPEVENT *event) override;
    int periodMs() const { return m_periodMs; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int m_periodMs;
    int m_timerId = 0;
    std::atomic<bool> m_alive{false};
};
