#pragma once
// The requests to end that reach a program from outside: SIGINT (Ctrl+C in
// the shell that started it), SIGTERM (kill, a session that ends) and
// SIGHUP (its terminal closed). Left to their default, they end the
// process on the spot, and the MIDI ports end with it unclosed: a JACK
// server that runs synchronously then waits on the client that is gone,
// every period for its whole time-out, and stalls every other client on it
// (the keyboard's too) for seconds or for good. Caught here, such a request
// becomes a signal in the thread that made the object, so that the program
// can end as it does from its window and close its ports on the way.
//
// The first request of each kind is caught; the next one ends the process
// as the default would, should the way out itself get stuck.

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT

public:
    // At most one at a time; the handlers go when it goes.
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // Whether the handlers are in place: false when the pipe they write to
    // could not be made.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // signalNumber: SIGINT, SIGTERM or SIGHUP.
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
