/*
 * Starts the keyboard_simulator program from the running executable's directory, with its options
 * passed as command-line flags, then deals with it through its stdout lines and through signals.
 * waitForLine keeps stdout in m_stdout across calls: lines that do not match are dropped, and
 * bytes after a matched line are kept for the next wait. start waits for "ready", requestDump
 * sends SIGUSR1 and waits for "dumped", and stop sends the given signal and expects exit code 0.
 * stderr builds up in m_stderr, so error texts can quote everything the program wrote.
 */
#include "tools/simulator/simulatorprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

QString SimulatorProcess::programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("keyboard_simulator"));
}

SimulatorProcess::SimulatorProcess(const Options &options) : m_options(options) {}

// Stopped as when told to, so that it leaves its JACK client properly: a
// client killed outright stays in a synchronous server's graph until the
// server gives up on it, and every client's period waits for it meanwhile.
SimulatorProcess::~SimulatorProcess()
{
    // Nothing to stop when the program already ended or never started.
    if (!isRunning())
        return;
    m_process.terminate();
    // Ten seconds are allowed for a clean exit after SIGTERM; only then is it killed, and the
    // second wait bounds how long the destructor can block.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString SimulatorProcess::errorOutput()
{
    // Reading appends to m_stderr, so each call returns all of stderr seen so far, not just the
    // newest part.
    m_stderr += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr).trimmed();
}

bool SimulatorProcess::start(int timeoutMs, QString *error)
{
    QStringList arguments{QStringLiteral("--driver"), m_options.driver, QStringLiteral("--name"), m_options.device,
                          QStringLiteral("--sensing-interval"), QString::number(m_options.sensingIntervalMs)};
    // Optional flags are left out when unset: a negative pattern, or an empty dump path, bridge or
    // neighbour.
    if (m_options.pattern >= 0)
        arguments << QStringLiteral("--pattern") << QString::number(m_options.pattern);
    if (!m_options.dumpPath.isEmpty())
        arguments << QStringLiteral("--dump") << m_options.dumpPath;
    if (!m_options.bridge.isEmpty())
        arguments << QStringLiteral("--bridge") << m_options.bridge;
    if (!m_options.bridgeNeighbour.isEmpty())
        arguments << QStringLiteral("--bridge-neighbour") << m_options.bridgeNeighbour;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // A test or benchmark that dies without stopping it (a crash, a kill on
    // time-out) must not leave the keyboard on the server: the program gets
    // SIGTERM then, and stops as cleanly as when told to.
    const pid_t parent = getpid();
    // Runs in the child after fork and before exec. PR_SET_PDEATHSIG has the kernel send SIGTERM
    // when the parent dies. If the parent died before the prctl call, getppid no longer equals the
    // saved pid, so the child exits at once instead of running on.
    m_process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            ::_exit(1);
    });
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        *error = QStringLiteral("%1 did not start: %2").arg(programPath(), m_process.errorString());
        return false;
    }
    // If the program exits before printing a line starting with "ready", the wait ends early and
    // its stderr is quoted.
    if (!waitForLine("ready", timeoutMs)) {
        if (isRunning())
            *error = QStringLiteral("the simulator did not get ready in %1 ms").arg(timeoutMs);
        else
            *error = QStringLiteral("the simulator gave up (exit code %1): %2").arg(m_process.exitCode()).arg(errorOutput());
        return false;
    }
    return true;
}

bool SimulatorProcess::waitForLine(const QByteArray &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_stdout += m_process.readAllStandardOutput();
        // Only whole lines are taken; a partial line stays in m_stdout until its newline arrives.
        const int end = int(m_stdout.indexOf('\n'));
        if (end >= 0) {
            const QByteArray line = m_stdout.left(end);
            m_stdout.remove(0, end + 1);
            // A line with another prefix is dropped, and the next buffered line is checked before
            // waiting again.
            if (line.startsWith(prefix))
                return true;
            continue;
        }
        if (!isRunning() || deadline.hasExpired())
            return false;
        // Waits in slices of at most 100 ms, so the process state and the deadline are checked
        // often. A negative timeout gives a deadline that never expires, and its remainingTime of
        // -1 is raised to 1.
        m_process.waitForReadyRead(int(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

bool SimulatorProcess::requestDump(int timeoutMs, KeyboardMemoryDump *dump, QString *error)
{
    // Without a dump path the program has nowhere to write, so no signal is sent.
    if (!isRunning() || m_options.dumpPath.isEmpty()) {
        *error = QStringLiteral("no simulator running with a dump file");
        return false;
    }
    ::kill(pid_t(m_process.processId()), SIGUSR1);
    // The file is read only after the program prints its "dumped" line.
    if (!waitForLine("dumped", timeoutMs)) {
        *error = QStringLiteral("the simulator wrote no dump: %1").arg(errorOutput());
        return false;
    }
    return KeyboardMemoryDump::read(m_options.dumpPath, dump, error);
}

bool SimulatorProcess::stop(int signal, int timeoutMs, KeyboardMemoryDump *dump, QString *error)
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), signal);
    // waitForFinished also returns false when the process had already finished, so a failed wait
    // is an error only while it still runs.
    if (!m_process.waitForFinished(timeoutMs) && isRunning()) {
        *error = QStringLiteral("the simulator did not stop in %1 ms").arg(timeoutMs);
        return false;
    }
    // A crash or a nonzero exit code fails the stop, with all stderr gathered so far appended.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        *error = QStringLiteral("the simulator ended with %1 %2: %3")
                     .arg(m_process.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code")
                                                                         : QStringLiteral("a crash, signal"))
                     .arg(m_process.exitCode())
                     .arg(errorOutput());
        return false;
    }
    // Without dump, a clean exit is enough; with one, the file written at exit must also read.
    return !dump || KeyboardMemoryDump::read(m_options.dumpPath, dump, error);
}
