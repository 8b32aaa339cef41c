#pragma once
// Runs the keyboard simulator program (keyboard_simulator, beside the
// running executable) as a child process, for the cross-process test and
// the JACK benchmark: starts it and waits for its "ready" line, asks it for
// a dump, and stops it with a signal, expecting a clean exit.
//
// The child never starts a JACK server of its own (JACK_NO_START_SERVER is
// set for it), and gets SIGTERM from the system when the process that
// started it dies first.

#include "tools/simulator/keyboardmemorydump.h"

#include <QProcess>
#include <QString>

class SimulatorProcess
{
public:
    struct Options
    {
        QString device;
        QString driver = QStringLiteral("jack");
        // Below 0: blank templates.
        int pattern = -1;
        int sensingIntervalMs = 300;
        // Where the program writes its dump; empty for none.
        QString dumpPath;
        // On JACK, the bridge it appears behind ("a2j", "pipewire"; empty
        // for none), and another device behind it, listed first.
        QString bridge;
        QString bridgeNeighbour;
    };

    static QString programPath();

    explicit SimulatorProcess(const Options &options);
    // Kills the program if it still runs.
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Starts the program and waits for its ports; false with the reason
    // (its own message when it gave up) in *error.
    bool start(int timeoutMs, QString *error);
    // SIGUSR1, then the dump file once the program says it is written.
    bool requestDump(int timeoutMs, KeyboardMemoryDump *dump, QString *error);
    // Sends signal and waits for the exit; true when it exited with 0. With
    // dump, the dump file written at exit is read into it.
    bool stop(int signal, int timeoutMs, KeyboardMemoryDump *dump, QString *error);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // What the program wrote to stderr so far.
    QString errorOutput();

private:
    // Waits for a line of stdout starting with prefix.
    bool waitForLine(const QByteArray &prefix, int timeoutMs);

    Options m_options;
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};
