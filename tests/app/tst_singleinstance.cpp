// One editor per user, across real processes: the test probe (the editor's
// own entry, steered over its standard streams) is the running editor, and
// the real executable is started beside it as a second instance, or the
// test forges the messages a second start sends. Each test function gets
// its own runtime, settings and data folders, shared by the processes it
// starts.

#include "platform/wininstance.h"
#include "platform/wininstance_p.h"
#include "platform/winerrors.h"
#include "platform/winkernel.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>
#include <memory>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kEditor = QStringLiteral(EDITOR_BIN_DIR "/tarv-remote-editor");
const QString kProbe = QStringLiteral(EDITOR_BIN_DIR "/editorprobe");
const QString kFactoryBank = QStringLiteral(EDITOR_BIN_DIR "/BankPreset1.Q7E");
const char kMutexFile[] = "mutex-Zorvik%20TARV3%2FTARV5%20Remote%20Editor%20Mutex";

// The running editor.
class Probe
{
public:
    explicit Probe(const QProcessEnvironment &environment, const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kProbe, arguments);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next line that starts with prefix (earlier lines are kept), or
    // an empty one after the time-out.
    QString waitFor(const QString &prefix, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                m_lines.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(50);
        }
    }
    bool ready()
    {
        const QString line = waitFor(QStringLiteral("ready "));
        m_handle = reinterpret_cast<HWND>(quintptr(line.mid(6).toULongLong(nullptr, 16)));
        return m_handle != nullptr;
    }
    QString ask(const QByteArray &command, const QString &answer)
    {
        m_process.write(command + '\n');
        return waitFor(answer);
    }
    // The files the window was asked to open so far.
    QStringList opened()
    {
        ask("ping", QStringLiteral("pong"));
        QStringList files;
        for (const QString &line : std::as_const(m_lines)) {
            if (line.startsWith(QLatin1String("open ")))
                files.append(line.mid(5));
        }
        return files;
    }
    bool isMinimized() { return ask("state", QStringLiteral("state ")).contains(QLatin1String("minimized=1")); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    int quit()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    HWND handle() const { return m_handle; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_lines;
    HWND m_handle = nullptr;
};

struct Run {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QString errors;
};

// A second start of the real editor, waited for.
class Second
{
public:
    Second(const QProcessEnvironment &environment, const QStringList &arguments, const QString &folder)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        // A start that aborts leaves no core file behind.
        m_process.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        m_timer.start();
        m_process.start(kEditor, arguments);
    }
    ~Second()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Run finish()
    {
        Run run;
        if (m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit)
            run.exitCode = m_process.exitCode();
        run.elapsedMs = m_timer.elapsed();
        run.errors = QString::fromLocal8Bit(m_process.readAllStandardError());
        if (!run.errors.isEmpty())
            qInfo().noquote() << "second instance said:" << run.errors;
        return run;
    }

private:
    QProcess m_process;
    QElapsedTimer m_timer;
};

// The environment of a shell with no display at all.
QProcessEnvironment withoutDisplay(QProcessEnvironment environment)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// An X display no X server serves: neither its socket nor its lock file is
// there.
QString absentX11Display()
{
    for (int number = 1000;; ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

// An X server of the test's own that no other client uses, and that ends
// when its last client leaves. Any X server resets then, and a connection
// made during the reset fails, but only now and then; this one fails it
// every time.
class LoneXServer
{
public:
    LoneXServer()
    {
        m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-terminate", "-nolisten", "tcp", "-screen", "0",
                                                 "640x480x24"});
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && timer.elapsed() < 30000)
            m_process.waitForReadyRead(100);
        const QByteArray number = m_process.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~LoneXServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Empty when it did not start.
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// A socket where connections are taken as a Wayland compositor takes them,
// with nothing said on them: enough for a knock at the door.
class ListeningSocket
{
public:
    explicit ListeningSocket(const QString &path) : m_path(QFile::encodeName(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0
            && (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || ::listen(m_fd, 16) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ListeningSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
        }
    }
    bool isListening() const { return m_fd >= 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Whether this Qt has a Wayland platform where it looks for its own.
bool qtHasWaylandPlatform()
{
    return !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
                .isEmpty();
}

// The "win-" sockets of the editor's windows in the runtime folder.
QStringList windowSockets(const QString &runtime)
{
    return QDir(runtime + QStringLiteral("/tarv-remote-editor"))
        .entryList({QStringLiteral("win-*")}, QDir::System | QDir::Files | QDir::Hidden);
}

QByteArray handOverBytes(quint64 count, const QString &text)
{
    QByteArray bytes(reinterpret_cast<const char *>(&count), sizeof count);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
    return bytes.append(2, '\0');
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void stoppedEditorIsGivenUpAndActsOnNothingLate();
    void killedEditorLeavesNoLockToItsChild();
    void killedEditorsLeaveNoSockets();
    void twoSecondStartsAtOnce();
    void forgedFramesOpenNothing_data();
    void forgedFramesOpenNothing();
    void exitCodes_data();
    void exitCodes();
    void firstStartWithoutADisplay_data();
    void firstStartWithoutADisplay();
    void settingsOutliveTheRun();
    void settingsThatAreNoFile_data();
    void settingsThatAreNoFile();

private:
    QString path(const QString &relative) const { return QDir(m_root->path()).filePath(relative); }
    // A copy of the factory bank under that name, with its folders.
    QString bankCopy(const QString &relative) const;
    Run runSecond(const QStringList &arguments, const QString &folder = QString(),
                  const QProcessEnvironment &environment = QProcessEnvironment());

    QByteArray m_originalRuntime;
    std::unique_ptr<QTemporaryDir> m_root;
    QProcessEnvironment m_environment;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QFile::exists(kEditor) && QFile::exists(kProbe) && QFile::exists(kFactoryBank),
             "build tarv-remote-editor, editorprobe and factorybank_install first");
    m_originalRuntime = qgetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    for (const char *folder : {"runtime", "config", "data", "home", "work"})
        QVERIFY(QDir().mkpath(path(QString::fromLatin1(folder))));
    QVERIFY(QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("XDG_RUNTIME_DIR", path("runtime"));
    m_environment.insert("XDG_CONFIG_HOME", path("config"));
    m_environment.insert("XDG_DATA_HOME", path("data"));
    m_environment.insert("HOME", path("home"));
    m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    m_environment.insert("EDITOR_MIDI_DRIVER", "virtual");
    // The test itself forges messages, in the same folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
}

void TestSingleInstance::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_originalRuntime);
    m_root.reset();
}

QString TestSingleInstance::bankCopy(const QString &relative) const
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(kFactoryBank, target);
    return target;
}

Run TestSingleInstance::runSecond(const QStringList &arguments, const QString &folder,
                                  const QProcessEnvironment &environment)
{
    Second second(environment.isEmpty() ? m_environment : environment, arguments,
                  folder.isEmpty() ? path("work") : folder);
    return second.finish();
}

void TestSingleInstance::secondStartHandsOver_data()
{
    QTest::addColumn<QString>("setUp");       // what the running editor does first
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the work folder
    QTest::addColumn<QStringList>("expected");  // files opened, "@" as above
    QTest::addColumn<bool>("minimizedAfter");
    QTest::addColumn<bool>("noDisplay"); // the second start has no display

    const QString bank = QStringLiteral("@/bank with blanks.Q7E");
    QTest::newRow("no argument raises a minimized window")
        << "minimize" << QStringList() << QStringList() << false << false;
    QTest::newRow("a name with blanks") << "" << QStringList{bank} << QStringList{bank} << false << false;
    QTest::newRow("a non-Latin name") << "" << QStringList{QStringLiteral("@/Банк ノート ÿ.Q7E")}
                                      << QStringList{QStringLiteral("@/Банк ノート ÿ.Q7E")} << false << false;
    QTest::newRow("characters outside the basic plane")
        << "" << QStringList{QStringLiteral("@/bank \U0001F3B9 \U0001D11E.Q7E")}
        << QStringList{QStringLiteral("@/bank \U0001F3B9 \U0001D11E.Q7E")} << false << false;
    QTest::newRow("a relative name, taken in the second start's folder")
        << "" << QStringList{QStringLiteral("sub/relative bank.Q7E")}
        << QStringList{QStringLiteral("@/sub/relative bank.Q7E")} << false << false;
    QTest::newRow("a name in the second start's folder")
        << "" << QStringList{QStringLiteral("plain.Q7E")} << QStringList{QStringLiteral("@/plain.Q7E")} << false
        << false;
    QTest::newRow("a minimized window is raised and opens") << "minimize" << QStringList{bank} << QStringList{bank}
                                                            << false << false;
    QTest::newRow("an empty argument only raises") << "minimize" << QStringList{QString()} << QStringList()
                                                   << false << false;
    QTest::newRow("a modal box is open: nothing opened, not raised")
        << "minimize modal" << QStringList{bank} << QStringList() << true << false;
    // The hand-over needs no display: a start from a shell without one.
    QTest::newRow("no display: a name") << "minimize" << QStringList{bank} << QStringList{bank} << false << true;
    QTest::newRow("no display: no argument") << "minimize" << QStringList() << QStringList() << false << true;
    // What is handed over is the entry a first start would open: never one
    // of Qt's own options or their values, in whatever form.
    const QStringList qtOptions{"-reverse", "-style", "fusion", "--qwindowtitle", "Title", "-qmljsdebugger=port:1",
                                "-platformtheme", "none"};
    QTest::newRow("Qt options before the file") << "" << qtOptions + QStringList{bank} << QStringList{bank} << false
                                                << false;
    QTest::newRow("Qt options only: only raises") << "minimize" << qtOptions << QStringList() << false << false;
    QTest::newRow("Qt options before a relative name")
        << "" << QStringList{"--reverse", "-session", "id", "plain.Q7E"} << QStringList{QStringLiteral("@/plain.Q7E")}
        << false << false;
    // Without a display, a first start would be on X11 and take its
    // options out too.
    QTest::newRow("no display: Qt and X11 options before the file")
        << "minimize"
        << qtOptions + QStringList{"-display", ":5", "-geometry", "100x80", "-nograb", "-name", "editor", bank}
        << QStringList{bank} << false << true;
    QTest::newRow("no display: Qt options only") << "minimize" << QStringList{"-reverse", "-display", ":5"}
                                                 << QStringList() << false << true;
}

void TestSingleInstance::secondStartHandsOver()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QFETCH(bool, minimizedAfter);
    QFETCH(bool, noDisplay);
    const QString work = path("work");
    for (QString &argument : arguments)
        argument.replace(QLatin1Char('@'), work);
    for (QString &file : expected) {
        file.replace(QLatin1Char('@'), work);
        bankCopy(QDir(work).relativeFilePath(file).prepend("work/"));
    }

    Probe first(m_environment);
    QVERIFY(first.ready());
    if (setUp.contains("minimize"))
        QVERIFY(first.ask("minimize", "state ").contains("minimized=1"));
    if (setUp.contains("modal"))
        QCOMPARE(first.ask("modal", "modal"), QStringLiteral("modal"));

    const Run second = runSecond(arguments, QString(), noDisplay ? withoutDisplay(m_environment) : m_environment);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(first.opened(), expected);
    QCOMPARE(first.isMinimized(), minimizedAfter);
    QCOMPARE(first.quit(), 0);
}

void TestSingleInstance::stoppedEditorIsGivenUpAndActsOnNothingLate()
{
    Probe first(m_environment);
    QVERIFY(first.ready());
    const QString bank = bankCopy("work/late.Q7E");
    first.signal(SIGSTOP);
    const Run second = runSecond({bank});
    first.signal(SIGCONT);
    QCOMPARE(second.exitCode, 0);
    // One window, offered for 3 s; starting the program takes some more.
    QVERIFY2(second.elapsedMs >= 2900 && second.elapsedMs < 8000, QByteArray::number(second.elapsedMs));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(first.ask("ping", "pong"), QStringLiteral("pong"));
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(first.opened(), QStringList());
    QCOMPARE(first.quit(), 0);
}

void TestSingleInstance::killedEditorLeavesNoLockToItsChild()
{
    qint64 child = 0;
    {
        Probe first(m_environment);
        QVERIFY(first.ready());
        const QString spawned = first.ask("spawn", "spawned ");
        child = spawned.mid(8).toLongLong();
        QVERIFY2(child > 0, qPrintable(spawned));
        first.signal(SIGKILL);
        QVERIFY(first.process().waitForFinished(30000));
    }
    const auto stopChild = qScopeGuard([child] { ::kill(pid_t(child), SIGKILL); });
    QCOMPARE(::kill(pid_t(child), 0), 0); // still there, with whatever it inherited

    Probe next(m_environment);
    QVERIFY2(next.ready(), "the next start did not become the running editor");
    const QString bank = bankCopy("work/after a crash.Q7E");
    QCOMPARE(runSecond({bank}).exitCode, 0);
    QCOMPARE(next.opened(), QStringList{bank});
    QCOMPARE(next.quit(), 0);
}

void TestSingleInstance::killedEditorsLeaveNoSockets()
{
    const QString runtime = path("runtime");
    for (int run = 0; run < 3; ++run) {
        Probe first(m_environment);
        QVERIFY(first.ready());
        first.signal(SIGKILL);
        QVERIFY(first.process().waitForFinished(30000));
    }
    QVERIFY(!windowSockets(runtime).isEmpty()); // the last one's, at least

    // The next first start clears what the dead ones left.
    Probe next(m_environment);
    QVERIFY(next.ready());
    const QStringList sockets = windowSockets(runtime);
    QCOMPARE(sockets.size(), 1);
    QVERIFY2(sockets[0].startsWith(QStringLiteral("win-%1").arg(quintptr(next.handle()), 16, 16, QLatin1Char('0'))),
             qPrintable(sockets[0]));
    QCOMPARE(next.quit(), 0);
    QCOMPARE(windowSockets(runtime), QStringList());
}

void TestSingleInstance::twoSecondStartsAtOnce()
{
    Probe first(m_environment);
    QVERIFY(first.ready());
    const QString one = bankCopy("work/one.Q7E");
    const QString two = bankCopy("work/two.Q7E");
    Second a(m_environment, {one}, path("work"));
    Second b(m_environment, {two}, path("work"));
    QCOMPARE(a.finish().exitCode, 0);
    QCOMPARE(b.finish().exitCode, 0);
    QStringList opened = first.opened();
    opened.sort();
    QCOMPARE(opened, (QStringList{one, two}));
    QCOMPARE(first.quit(), 0);
}

void TestSingleInstance::forgedFramesOpenNothing_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("ownPid");
    QTest::addColumn<quint64>("claimedSize"); // 0: the block's own size
    QTest::addColumn<int>("bytesSent");        // -1: the whole frame
    QTest::addColumn<bool>("opens");

    const QByteArray honest = handOverBytes(10, QStringLiteral("/x/ok.Q7E"));
    QTest::newRow("honest, for comparison") << honest << true << quint64(0) << -1 << true;
    QTest::newRow("someone else's process id") << honest << false << quint64(0) << -1 << false;
    QTest::newRow("count past the block") << handOverBytes(50, QStringLiteral("/x/ok.Q7E")) << true << quint64(0)
                                          << -1 << false;
    QTest::newRow("count 2^63") << handOverBytes(quint64(1) << 63, QStringLiteral("/x/ok.Q7E")) << true
                                << quint64(0) << -1 << false;
    QTest::newRow("count 0") << handOverBytes(0, QStringLiteral("/x/ok.Q7E")) << true << quint64(0) << -1 << false;
    QTest::newRow("truncated") << honest << true << quint64(0) << 60 << false;
    QTest::newRow("oversize") << honest << true << quint64(kMaxMessageBlockBytes + 1) << -1 << false;
    QTest::newRow("silent") << honest << true << quint64(0) << 0 << false;
}

void TestSingleInstance::forgedFramesOpenNothing()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, ownPid);
    QFETCH(quint64, claimedSize);
    QFETCH(int, bytesSent);
    QFETCH(bool, opens);

    Probe first(m_environment);
    QVERIFY(first.ready());
    const UINT message = RegisterWindowMessageW(L"Zorvik TARV3/TARV5 Remote Editor Message 64bit");
    QVERIFY(message != 0);
    const wininstance::FrameHeader header{wininstance::kFrameMagic,
                                          message,
                                          quint64(quintptr(first.handle())),
                                          0x7f0000001000,
                                          ownPid ? qint64(::getpid()) : qint64(::getppid()),
                                          claimedSize ? claimedSize : quint64(block.size())};
    QByteArray frame = QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + block;
    if (bytesSent >= 0)
        frame.truncate(bytesSent);

    const int fd = wininstance::connectToWindow(first.handle(), 3000);
    QVERIFY(fd >= 0);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL), ssize_t(frame.size()));

    // Whatever the frame, the editor goes on answering at once: sooner than
    // a read that waited for the rest of the frame would give up on it.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(first.ask("ping", "pong"), QStringLiteral("pong"));
    QVERIFY2(timer.elapsed() < wininstance::kFrameDeadlineMs, QByteArray::number(timer.elapsed()));

    // Answered, or dropped when the frame never becomes whole.
    char answer[8];
    QTRY_VERIFY_WITH_TIMEOUT(::recv(fd, answer, sizeof answer, MSG_PEEK | MSG_DONTWAIT) >= 0,
                             3 * wininstance::kFrameDeadlineMs);
    QCOMPARE(first.opened(), opens ? QStringList{QStringLiteral("/x/ok.Q7E")} : QStringList());
    QCOMPARE(first.quit(), 0);
}

void TestSingleInstance::exitCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saysOnStderr"); // empty: says nothing

    QTest::newRow("no message number: the runtime folder is refused")
        << "folder 0750" << 1 << "cannot register the hand-over message";
    QTest::newRow("no mutex: its lock file cannot be made") << "lock is a folder" << 1
                                                            << "cannot create the single-instance lock";
    QTest::newRow("another start holds the lock but shows no window") << "held" << 0 << "";
    QTest::newRow("a first instance that quits") << "first" << 0 << "";
    // Said before the framework would abort on it.
    QTest::newRow("a first start on a display it cannot reach") << "no display" << 1 << "no display was found";
}

void TestSingleInstance::exitCodes()
{
    QFETCH(QString, situation);
    QFETCH(int, exitCode);
    QFETCH(QString, saysOnStderr);
    const QString folder = path("runtime/tarv-remote-editor");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    HANDLE held = nullptr;
    const auto release = qScopeGuard([&held] {
        if (held)
            CloseHandle(held);
    });
    if (situation == "folder 0750") {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    } else if (situation == "lock is a folder") {
        QVERIFY(QDir(folder).mkdir(QString::fromLatin1(kMutexFile)));
    } else if (situation == "held") {
        held = CreateMutexW(nullptr, FALSE, L"Zorvik TARV3/TARV5 Remote Editor Mutex");
        QVERIFY(held);
        QCOMPARE(GetLastError(), DWORD(ERROR_SUCCESS));
    }

    Run run;
    if (situation == "first") {
        Probe first(m_environment);
        QVERIFY(first.ready());
        run.exitCode = first.quit();
    } else if (situation == "no display") {
        QProcessEnvironment environment = withoutDisplay(m_environment);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        run = runSecond({bankCopy("work/any.Q7E")}, QString(), environment);
    } else {
        run = runSecond({bankCopy("work/any.Q7E")});
    }
    QCOMPARE(run.exitCode, exitCode);
    if (saysOnStderr.isEmpty())
        QCOMPARE(run.errors, QString());
    else
        QVERIFY2(run.errors.contains(saysOnStderr), qPrintable(run.errors));
    // Nothing waited for a window that is not there.
    QVERIFY2(run.elapsedMs < 2500, QByteArray::number(run.elapsedMs));
}

void TestSingleInstance::firstStartWithoutADisplay_data()
{
    // Set over a shell with no display; "@X" stands for an X display no
    // server serves, "@S" for one of an X server that has no other client.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("says");        // on stderr; empty: the editor starts

    const QString noDisplay = QStringLiteral("no display was found");
    QTest::newRow("no display at all")
        << QStringList() << QStringList()
        << QStringList{noDisplay, "DISPLAY is not set", "WAYLAND_DISPLAY is not set", "QT_QPA_PLATFORM is not set"};
    QTest::newRow("QT_QPA_PLATFORM=offscreen starts") << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList()
                                                      << QStringList();
    QTest::newRow("DISPLAY names a display no X server serves")
        << QStringList{"DISPLAY=@X"} << QStringList()
        << QStringList{noDisplay, "DISPLAY is \"@X\", where no X server answers", "WAYLAND_DISPLAY is not set",
                       "QT_QPA_PLATFORM is not set"};
    QTest::newRow("-display names a display no X server serves")
        << QStringList() << QStringList{"-display", "@X"}
        << QStringList{noDisplay, "-display \"@X\" on the command line, where no X server answers"};
    QTest::newRow("-platform offscreen starts") << QStringList() << QStringList{"-platform", "offscreen"}
                                                << QStringList();
    QTest::newRow("-platform xcb over QT_QPA_PLATFORM=offscreen")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"-platform", "xcb"}
        << QStringList{noDisplay, "QT_QPA_PLATFORM is \"offscreen\"", "-platform \"xcb\" on the command line"};
    QTest::newRow("a Wayland session without a compositor")
        << QStringList{"XDG_SESSION_TYPE=wayland"} << QStringList() << QStringList{noDisplay};
    QTest::newRow("WAYLAND_DISPLAY names a socket no compositor listens on")
        << QStringList{"WAYLAND_DISPLAY=wayland-9", "DISPLAY=@X"} << QStringList()
        << QStringList{noDisplay, "WAYLAND_DISPLAY is \"wayland-9\", where no Wayland compositor answers",
                       "DISPLAY is \"@X\", where no X server answers"};
    // A compositor answers, but the Wayland platform that would speak to it
    // is not part of this Qt (a Wayland desktop without Xwayland, and a Qt
    // without its Wayland package): Qt goes on to the next platform.
    // "@W" stands for the path of that compositor's socket.
    QTest::newRow("a Wayland compositor, but Qt has no Wayland platform")
        << QStringList{"WAYLAND_DISPLAY=@W"} << QStringList()
        << QStringList{noDisplay, "WAYLAND_DISPLAY is \"@W\", but Qt's Wayland platform is not installed",
                       "DISPLAY is not set"};
    QTest::newRow("a Wayland compositor Qt cannot use, and an X server behind it, starts")
        << QStringList{"WAYLAND_DISPLAY=@W", "DISPLAY=@S"} << QStringList() << QStringList();
    QTest::newRow("a list that ends in a platform needing no display starts")
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb;offscreen", "DISPLAY=@X"} << QStringList() << QStringList();
    // The check's connection must not be the last to leave that server
    // before the editor's own is made.
    QTest::newRow("an X server with no other client starts") << QStringList{"DISPLAY=@S"} << QStringList()
                                                               << QStringList();
    QTest::newRow("-display naming such a server starts")
        << QStringList{"DISPLAY=@X"} << QStringList{"-display", "@S"} << QStringList();
}

// A first start that has no display to show its window on says so and ends
// with 1, where the framework would abort advising to reinstall; a start
// that can show its window is never refused. A second start hands over
// without a display (secondStartHandsOver).
void TestSingleInstance::firstStartWithoutADisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, says);
    const QString absent = absentX11Display();
    const QString compositor = path(QStringLiteral("runtime/wayland-test"));
    std::unique_ptr<ListeningSocket> waylandSocket;
    if ((environment + arguments).join(QLatin1Char(' ')).contains(QLatin1String("@W"))) {
        // A Qt that has the platform would talk to this silent socket
        // and wait for its answer.
        if (qtHasWaylandPlatform())
            QSKIP("this Qt has a Wayland platform");
        waylandSocket = std::make_unique<ListeningSocket>(compositor);
        QVERIFY(waylandSocket->isListening());
    }
    std::unique_ptr<LoneXServer> server;
    if ((environment + arguments).join(QLatin1Char(' ')).contains(QLatin1String("@S"))) {
        server = std::make_unique<LoneXServer>();
        QVERIFY2(!server->display().isEmpty(), "Xvfb did not start");
    }
    const auto displays = [&](QString text) {
        text.replace(QStringLiteral("@X"), absent).replace(QStringLiteral("@W"), compositor);
        return server ? text.replace(QStringLiteral("@S"), server->display()) : text;
    };
    QProcessEnvironment shell = withoutDisplay(m_environment);
    for (const char *name : {"XDG_SESSION_TYPE", "WAYLAND_SOCKET"})
        shell.remove(QString::fromLatin1(name));
    for (const QString &entry : std::as_const(environment)) {
        const QString setting = displays(entry);
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        shell.insert(setting.left(equals), setting.mid(equals + 1));
    }
    for (QString &argument : arguments)
        argument = displays(argument);

    if (says.isEmpty()) {
        Probe first(shell, arguments);
        QVERIFY2(first.ready(), "the editor did not start");
        QCOMPARE(first.quit(), 0);
        return;
    }
    const Run run = runSecond(arguments, QString(), shell);
    QCOMPARE(run.exitCode, 1);
    for (const QString &line : std::as_const(says))
        QVERIFY2(run.errors.contains(displays(line)), qPrintable(run.errors));
    QVERIFY2(!run.errors.contains(QLatin1String("Reinstalling")), qPrintable(run.errors));
    // No window was made, and the lock is free for the next start.
    QCOMPARE(windowSockets(path("runtime")), QStringList());
    Probe next(m_environment);
    QVERIFY(next.ready());
    QCOMPARE(next.quit(), 0);
}

void TestSingleInstance::settingsOutliveTheRun()
{
    {
        Probe first(m_environment);
        QVERIFY(first.ready());
        QVERIFY(first.ask("move 123 145", "state ").contains("x=123 y=145"));
        QCOMPARE(first.quit(), 0);
    }
    QSettings saved(path("config/Zorvik/TARV3_TARV5RemoteEditor.conf"), QSettings::IniFormat);
    QCOMPARE(saved.value("WindowX").toInt(), 123);
    QCOMPARE(saved.value("WindowY").toInt(), 145);
    QCOMPARE(saved.value("PortName").toString(), QStringLiteral("Not Assigned"));

    Probe again(m_environment);
    QVERIFY(again.ready());
    QVERIFY2(again.ask("state", "state ").contains("x=123 y=145"), "the position was not restored");
    QCOMPARE(again.quit(), 0);
}

void TestSingleInstance::settingsThatAreNoFile_data()
{
    QTest::addColumn<QString>("folder"); // the user's ("config") or a system one
    QTest::addColumn<QString>("file");
    QTest::newRow("the editor's settings") << "config" << "Zorvik/TARV3_TARV5RemoteEditor.conf";
    QTest::newRow("the maker's, read as a fallback") << "config" << "Zorvik.conf";
    QTest::newRow("the system's editor settings, in its second folder")
        << "system2" << "Zorvik/TARV3_TARV5RemoteEditor.conf";
    QTest::newRow("the system's maker settings") << "system1" << "Zorvik.conf";
}

// A fifo where the settings are read would keep the read waiting for ever:
// the editor starts on its defaults, leaves the fifo alone and keeps no
// settings.
void TestSingleInstance::settingsThatAreNoFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    const QString fifo = path(folder + "/" + file);
    QVERIFY(QDir().mkpath(QFileInfo(fifo).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment environment = m_environment;
    environment.insert("XDG_CONFIG_DIRS", path("system1") + ":" + path("system2"));

    Probe first(environment);
    QVERIFY2(first.ready(), "the start waited on the settings");
    QVERIFY(first.ask("move 123 145", "state ").contains("x=123 y=145"));
    QCOMPARE(first.quit(), 0);

    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    // Nothing was written among the user's settings either.
    QStringList written;
    QDirIterator entries(path("config"), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!entry.isDir())
            written << QDir(path("config")).relativeFilePath(entry.filePath());
    }
    QCOMPARE(written, folder == "config" ? QStringList{file} : QStringList());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
