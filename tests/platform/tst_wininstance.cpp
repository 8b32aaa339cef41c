// One editor per user: the named mutex, registered messages, windows other
// processes find and send to, and the sender's block read while its message
// is delivered. The cross-process cases run this program again as the other
// process ("--child <mode>", see childMain at the end).

#include "platform/wininstance.h"
#include "platform/wininstance_p.h"

#include "platform/winerrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn in the child's "spawn" mode passes this process's environment on, including the
// XDG_RUNTIME_DIR that init set, so the spawned program sees the same runtime folder.
extern char **environ;

namespace {

// Parent and children register this same name, and each test checks that they get the same message
// number.
const QString kHandOverName = QStringLiteral("Tarv test/Hand-over message 64bit");
// What this process's filter answers for a hand-over. Children in "listen" mode answer the number
// given on their command line instead.
constexpr LRESULT kAnswer = 7;

std::wstring wide(const QString &text) { return text.toStdWString(); }

// The block a second start hands over: the count of UTF-16 units including
// the terminating zero, then the units.
HLOCAL makeHandOverBlock(const QString &text)
{
    // The count includes the terminator: "ab" gives 3, so the block is 8 + 6 = 14 bytes. LPTR
    // zero-fills, so the last unit, which is never copied, is the terminating zero.
    const quint64 count = quint64(text.size()) + 1;
    auto *block = static_cast<char *>(LocalAlloc(LPTR, sizeof count + 2 * count));
    if (block) {
        std::memcpy(block, &count, sizeof count);
        std::memcpy(block + sizeof count, text.utf16(), 2 * size_t(text.size()));
    }
    return block;
}

// Builds the same layout as a byte array but with any count, so frames can claim a count that does
// not match the text. One zero unit is always appended: count 6 with "a.Q7E" is an honest 8 + 10 +
// 2 = 20 bytes.
QByteArray handOverBytes(quint64 count, const QString &text)
{
    QByteArray bytes(reinterpret_cast<const char *>(&count), sizeof count);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
    return bytes.append(2, '\0');
}

// Reads the block as the first instance does: the count first, checked
// against the largest block before anything is allocated, then the units.
bool readHandOver(HANDLE process, WPARAM address, QString *text)
{
    quint64 count = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const void *>(address), &count, sizeof count, &got))
        return false;
    // A count of zero is refused. The upper bound keeps 8 + 2 × count within
    // kMaxMessageBlockBytes, so a count of 2^63 is refused before the vector is allocated.
    if (count == 0 || count > (kMaxMessageBlockBytes - sizeof count) / 2)
        return false;
    std::vector<char16_t> units(count);
    // Exactly count units are read. If the block is shorter, the read fails and no text is set.
    if (!ReadProcessMemory(process, reinterpret_cast<const void *>(address + sizeof count), units.data(), 2 * count,
                           &got))
        return false;
    // The text stops at the first zero unit, so the terminator and anything after it are dropped.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    *text = QString::fromUtf16(units.data(), end - units.begin());
    return true;
}

// What the first instance's filter makes of a hand-over message.
struct Delivered {
    // opened and textRead record how far the reception got.
    HWND window = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool opened = false;
    bool textRead = false;
    QString text;
};

// wParam is the block's address in the sender and lParam the sender's process id. A zero wParam
// means no text, so no process is opened.
Delivered receiveHandOver(const MSG &message)
{
    Delivered delivered;
    delivered.window = message.hwnd;
    delivered.wParam = message.wParam;
    delivered.lParam = message.lParam;
    if (!message.wParam)
        return delivered;
    HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, DWORD(message.lParam));
    delivered.opened = process != nullptr;
    if (process) {
        delivered.textRead = readHandOver(process, message.wParam, &delivered.text);
        CloseHandle(process);
    }
    return delivered;
}

// A second start's offer to each window of class "QWidget", stopping at the
// first nonzero answer.
struct Offer {
    UINT message = 0;
    HLOCAL block = nullptr;
    int offered = 0;
    DWORD_PTR answer = 0;
};

// EnumWindows callback: returning FALSE stops the enumeration. Windows whose class cannot be read
// or is not "QWidget" are skipped without counting. Each send waits up to 3000, and a failed send
// or a zero answer moves on to the next window.
BOOL offerTo(HWND window, LPARAM parameter)
{
    auto *offer = reinterpret_cast<Offer *>(parameter);
    wchar_t className[260];
    if (GetClassNameW(window, className, 260) == 0 || std::wcscmp(className, L"QWidget") != 0)
        return TRUE;
    ++offer->offered;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, offer->message, WPARAM(offer->block), LPARAM(GetCurrentProcessId()), SMTO_NORMAL,
                            3000, &answer)
        && answer != 0) {
        offer->answer = answer;
        return FALSE;
    }
    return TRUE;
}

// Appends every window and always continues.
BOOL collectWindow(HWND window, LPARAM parameter)
{
    reinterpret_cast<QList<HWND> *>(parameter)->append(window);
    return TRUE;
}

QList<HWND> allWindows()
{
    QList<HWND> windows;
    EnumWindows(collectWindow, LPARAM(&windows));
    return windows;
}

// What the process's descriptors point at.
QStringList openFiles(pid_t pid)
{
    QStringList targets;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return targets;
    while (const dirent *entry = ::readdir(dir)) {
        char target[4096];
        const ssize_t length = ::readlink((folder + '/' + entry->d_name).constData(), target, sizeof target);
        if (length > 0)
            targets.append(QFile::decodeName(QByteArray(target, length)));
    }
    ::closedir(dir);
    return targets;
}

// Parses the hex handle that the "listen" child prints after "window ".
HWND parseWindow(const QByteArray &text) { return reinterpret_cast<HWND>(quintptr(text.toULongLong(nullptr, 16))); }

struct SendResult {
    LRESULT sent = 0;
    DWORD_PTR answer = 0;
    DWORD error = 0;
    qint64 elapsedMs = 0;
};

// Sends from a thread of its own while this thread's event loop serves our
// windows; the send's own time-out ends the wait.
SendResult sendFromThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout)
{
    SendResult result;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        QElapsedTimer timer;
        timer.start();
        result.sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeout, &result.answer);
        result.error = GetLastError();
        result.elapsedMs = timer.elapsed();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire))
        QTest::qWait(1);
    sender.join();
    return result;
}

// A peer writing frames by hand, as a forger would.
enum class Reply { Pending, Answered, HungUp };

// Peeks without consuming or blocking. Only a full 8-byte answer counts as Answered, and recv
// returning 0 means the peer closed. A partial answer or an EAGAIN counts as Pending. Because
// nothing is consumed, a later call sees the same bytes.
Reply replyTo(int fd, qint64 *answer = nullptr)
{
    char bytes[sizeof(qint64)];
    const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (got == ssize_t(sizeof bytes)) {
        if (answer)
            std::memcpy(answer, bytes, sizeof bytes);
        return Reply::Answered;
    }
    return got == 0 ? Reply::HungUp : Reply::Pending;
}

// Marker value: frame then writes the block's real size in the header.
constexpr quint64 kTrueSize = std::numeric_limits<quint64>::max();

// Header followed by the block. The magic and the claimed size can be overridden to build frames
// the window must reject.
QByteArray frame(HWND target, UINT message, quint64 wParam, qint64 lParam, const QByteArray &block,
                 quint32 magic = wininstance::kFrameMagic, quint64 claimedSize = kTrueSize)
{
    const wininstance::FrameHeader header{magic, message, quint64(quintptr(target)), wParam, lParam,
                                          claimedSize == kTrueSize ? quint64(block.size()) : claimedSize};
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + block;
}

// A copy of this program as the other process.
class Child
{
public:
    // Runs this same executable with "--child" first, so main hands it to childMain. A QProcess
    // inherits this process's environment, including the runtime folder init set. Waiting for the
    // start makes the pid valid.
    explicit Child(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
        m_process.waitForStarted();
        m_pid = m_process.processId();
    }
    // A child still running when the test ends is killed, so a failed check leaves no process
    // behind.
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The child's next line; our event loop keeps running meanwhile, so our
    // windows answer the child.
    QByteArray line(int timeoutMs = 30000)
    {
        // Polls with qWait rather than blocking in waitForReadyRead. It returns an empty line when
        // the child has ended or the wait times out.
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            QTest::qWait(2);
        return m_process.readLine().trimmed();
    }
    // Waits for the child to end by itself; -1 when it crashed or hangs.
    int exitCode()
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(30000);
        // A crash, a kill or a child still running after 30000 all give -1, so a test comparing
        // with 0 fails.
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    // Kills it the hard way, as a crash would.
    void kill()
    {
        // Kills the child with SIGKILL, so it gets no chance to clean up its files or lock.
        m_process.kill();
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(30000);
    }
    qint64 pid() const { return m_pid; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

} // namespace

// Each test gets a private 0700 runtime folder from init and a filter that records every hand-over
// in m_delivered. Windows made with addWindow are unregistered in cleanup.
class TestWinInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageNumbersAgreeAcrossProcesses();
    void mutexIsHeldAcrossProcesses();
    void startedProgramsKeepNeitherLockNorSocket();
    void handOverFromAnotherProcess_data();
    void handOverFromAnotherProcess();
    void sendToAnotherProcessAndTimeOut();
    void ownWindowsFromEveryThread();
    void processHandlesLiveOnlyDuringDelivery();
    void readsStayInsideTheBlock_data();
    void readsStayInsideTheBlock();
    void forgedFramesReadNothing_data();
    void forgedFramesReadNothing();
    void windowsOfDeadProcessesAreSkipped();
    void foldersNotOursAloneAreRefused_data();
    void foldersNotOursAloneAreRefused();
    void unusableRuntimeFolderFallsBackToTmp_data();
    void unusableRuntimeFolderFallsBackToTmp();

private:
    // Records the window so that cleanup unregisters it, even when a check fails halfway.
    HWND addWindow(const wchar_t *className);
    // The instance folder under XDG_RUNTIME_DIR, and the /tmp folder keyed by effective uid that
    // is used when XDG_RUNTIME_DIR is unusable.
    QString folderPath() const { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tarv-remote-editor"; }
    QString fallbackPath() const { return "/tmp/tarv-remote-editor-" + QString::number(::geteuid()); }

    // The environment value before any test ran, put back after each test.
    QByteArray m_originalRuntime;
    QTemporaryDir *m_tmp = nullptr;
    UINT m_message = 0;
    QList<HWND> m_windows;
    // Filled by the filter, one entry per hand-over this process's windows received.
    QList<Delivered> m_delivered;
};

HWND TestWinInstance::addWindow(const wchar_t *className)
{
    HWND window = registerWindow(className);
    if (window)
        m_windows.append(window);
    return window;
}

// Saved once, before the first init replaces it.
void TestWinInstance::initTestCase() { m_originalRuntime = qgetenv("XDG_RUNTIME_DIR"); }

void TestWinInstance::init()
{
    // On the heap so that cleanup can delete it, and the folder with it, at the end of each test.
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    const QString runtime = m_tmp->filePath("runtime");
    QVERIFY(QDir().mkdir(runtime));
    // Owner-only permissions, since the fallback tests show that a runtime folder others can write
    // to is refused.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Registered numbers fall in 0xC000..0xFFFF, the same range Windows uses.
    m_message = RegisterWindowMessageW(wide(kHandOverName).c_str());
    QVERIFY(m_message >= 0xC000 && m_message <= 0xFFFF);
    m_delivered.clear();
    // Only m_message is handled: it is recorded and answered with kAnswer. Returning false for
    // other messages makes them answer 0, as ownWindowsFromEveryThread checks.
    setWindowMessageFilter([this](MSG *message, long *result) {
        if (message->message != m_message)
            return false;
        m_delivered.append(receiveHandOver(*message));
        *result = kAnswer;
        return true;
    });
}

void TestWinInstance::cleanup()
{
    // The filter captures this test, so it is cleared before the windows are unregistered and the
    // folder deleted.
    setWindowMessageFilter({});
    for (HWND window : std::as_const(m_windows))
        unregisterWindow(window);
    m_windows.clear();
    // The environment is restored before the temporary folder it pointed to is deleted.
    qputenv("XDG_RUNTIME_DIR", m_originalRuntime);
    delete m_tmp;
    m_tmp = nullptr;
}

void TestWinInstance::messageNumbersAgreeAcrossProcesses()
{
    const QString other = QStringLiteral("Tarv test/another message");
    // The child registers other, the hand-over name and other again, and prints each number.
    // Registering the same name twice gives one number, both within a process and across
    // processes.
    Child child({QStringLiteral("messages"), other, kHandOverName, other});
    const UINT childOther = child.line().toUInt();
    QCOMPARE(child.line().toUInt(), m_message);
    QCOMPARE(child.line().toUInt(), childOther);
    QVERIFY(childOther >= 0xC000 && childOther <= 0xFFFF);
    QVERIFY(childOther != m_message);
    QCOMPARE(RegisterWindowMessageW(wide(other).c_str()), childOther);
    QCOMPARE(RegisterWindowMessageW(wide(kHandOverName).c_str()), m_message);

    // A null name and an empty name both give 0.
    QCOMPARE(RegisterWindowMessageW(nullptr), UINT(0));
    QCOMPARE(RegisterWindowMessageW(L""), UINT(0));
}

void TestWinInstance::mutexIsHeldAcrossProcesses()
{
    const QString name = QStringLiteral("Tarv test/Instance mutex");
    Child holder({QStringLiteral("mutex"), name});
    // "first" means the child created the mutex.
    QCOMPARE(holder.line(), QByteArray("first"));

    // Cleared beforehand, so ERROR_ALREADY_EXISTS can only come from CreateMutexW.
    SetLastError(ERROR_SUCCESS);
    HANDLE second = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    QVERIFY(second);
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
    QVERIFY(CloseHandle(second));

    // The kernel lets go of a killed holder's lock: the next start is first.
    holder.kill();
    QVERIFY(holder.process().state() == QProcess::NotRunning);
    // Preset to the opposite value, so the success code must be set by the call itself.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE first = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    QVERIFY(first);
    QCOMPARE(GetLastError(), ERROR_SUCCESS);

    Child later({QStringLiteral("mutex"), name});
    // This process holds the lock now, so the later child finds it already there.
    QCOMPARE(later.line(), QByteArray("exists"));
    HANDLE again = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS); // within one process too
    QVERIFY(CloseHandle(again));
    QVERIFY(CloseHandle(first));

    Child afterClose({QStringLiteral("mutex"), name});
    // Once this process has closed every handle it held, the lock is free and a new child comes
    // first.
    QCOMPARE(afterClose.line(), QByteArray("first"));

    // A mutex without a name is refused with ERROR_INVALID_PARAMETER.
    QVERIFY(!CreateMutexW(nullptr, FALSE, nullptr));
    QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
}

void TestWinInstance::startedProgramsKeepNeitherLockNorSocket()
{
    // The child takes the lock, registers a window, starts a program and
    // then lets go of both; the program must not have kept either.
    const QString name = QStringLiteral("Tarv test/Inherited mutex");
    Child child({QStringLiteral("spawn"), name});
    const QList<QByteArray> started = child.line().split(' ');
    QCOMPARE(started.value(0), QByteArray("started"));
    const pid_t program = pid_t(started.value(1).toInt());
    QVERIFY(program > 0);
    // Signal 0 only checks that the program is still alive.
    QCOMPARE(::kill(program, 0), 0);

    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    QVERIFY(mutex);
    // The child released the lock before printing, so this process now comes first. The spawned
    // program did not keep the lock alive.
    QCOMPARE(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mutex);

    // The program must hold descriptors, but none of them may lead into the instance folder or be
    // a socket.
    const QStringList open = openFiles(program);
    QVERIFY(!open.isEmpty());
    for (const QString &target : open) {
        QVERIFY2(!target.startsWith(folderPath()), qPrintable(target));
        QVERIFY2(!target.startsWith(QStringLiteral("socket:")), qPrintable(target));
    }
    // End of input ends the child's waitForEndOfInput, after which it kills and reaps its program.
    child.process().closeWriteChannel(); // the child ends its program and itself
    QCOMPARE(child.exitCode(), 0);
}

void TestWinInstance::handOverFromAnotherProcess_data()
{
    QTest::addColumn<bool>("deepFolder");
    QTest::addColumn<QString>("text");

    QTest::newRow("file") << false << QStringLiteral("/home/user/Banks/Live set 1.Q7E");
    // The runtime folder is made deep enough that socket paths exceed the 108 bytes of sun_path.
    QTest::newRow("file, folder path beyond sun_path") << true << QStringLiteral("/home/user/Live.Q7E");
    QTest::newRow("non-ASCII name") << false << QString::fromUtf8("/home/user/B\u00e4nke/Set \u266a \U0001F3B9.Q7E");
    QTest::newRow("long name") << false << "/home/user/" + QString(4000, QLatin1Char('n')) + ".Q7E";
    QTest::newRow("no file") << false << QString();
}

void TestWinInstance::handOverFromAnotherProcess()
{
    QFETCH(bool, deepFolder);
    QFETCH(QString, text);
    // Two components of 100 characters each make a runtime folder with no message registered yet.
    // The first number registered there is 0xC000, so numbers belong to the folder, and m_message
    // follows so that the filter still matches.
    if (deepFolder) {
        const QString deep =
            m_tmp->filePath(QString(100, QLatin1Char('d')) + QLatin1Char('/') + QString(100, QLatin1Char('e')));
        QVERIFY(QDir().mkpath(deep));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        QCOMPARE(RegisterWindowMessageW(wide(kHandOverName).c_str()), UINT(0xC000));
        m_message = 0xC000;
    }
    const HWND other = addWindow(L"Other window");
    const HWND window = addWindow(L"QWidget");
    QVERIFY(other && window);
    // Windows are listed in registration order.
    QCOMPARE(allWindows(), QList<HWND>({other, window}));
    if (deepFolder) {
        const QStringList sockets = QDir(folderPath()).entryList({"win-*"}, QDir::System);
        QCOMPARE(sockets.size(), 2);
        // The socket files named "win-*" really have paths longer than sun_path, and delivery must
        // still work through them.
        QVERIFY(QFile::encodeName(folderPath() + '/' + sockets.first()).size() > 108);
    }

    Child second({QStringLiteral("send"), kHandOverName, text});
    // "offered 1" shows that "Other window" was skipped by class and that the one QWidget answered
    // 7.
    QCOMPARE(second.line(), QByteArray("offered 1 answer 7"));
    QCOMPARE(second.exitCode(), 0);

    QCOMPARE(m_delivered.size(), 1);
    const Delivered &delivered = m_delivered.first();
    QCOMPARE(delivered.window, window);
    QCOMPARE(delivered.lParam, LPARAM(second.pid()));
    // With empty text the child sends no block, so wParam is 0 and nothing is opened or read.
    QCOMPARE(delivered.wParam != 0, !text.isEmpty());
    QCOMPARE(delivered.opened, !text.isEmpty());
    QCOMPARE(delivered.textRead, !text.isEmpty());
    QCOMPARE(delivered.text, text);
}

void TestWinInstance::sendToAnotherProcessAndTimeOut()
{
    // A child that owns a QWidget window, answers 99 and prints every text it receives.
    Child first({QStringLiteral("listen"), kHandOverName, QStringLiteral("99")});
    const QList<QByteArray> ready = first.line().split(' ');
    QCOMPARE(ready.value(0), QByteArray("window"));
    const HWND window = parseWindow(ready.value(1));
    wchar_t className[8];
    // The result is the length copied, without the terminator. A buffer of 8 holds "QWidget" and
    // its zero; a buffer of 4 holds 3 characters and a zero.
    QCOMPARE(GetClassNameW(window, className, 8), 7);
    QCOMPARE(std::wstring(className), std::wstring(L"QWidget"));
    QCOMPARE(GetClassNameW(window, className, 4), 3); // cut to fit
    QCOMPARE(std::wstring(className), std::wstring(L"QWi"));

    // A receiver that never answers: the send gives up after its time-out.
    QCOMPARE(::kill(pid_t(first.pid()), SIGSTOP), 0);
    HLOCAL late = makeHandOverBlock(QStringLiteral("late.Q7E"));
    QElapsedTimer timer;
    timer.start();
    DWORD_PTR answer = 0;
    QCOMPARE(SendMessageTimeoutW(window, m_message, WPARAM(late), LPARAM(GetCurrentProcessId()), SMTO_NORMAL, 500,
                                 &answer),
             LRESULT(0));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(GetLastError(), ERROR_TIMEOUT);
    // A 500 time-out must not return early, and must return well before the 2500 limit.
    QVERIFY2(elapsed >= 490 && elapsed < 2500, QByteArray::number(elapsed));
    QCOMPARE(::kill(pid_t(first.pid()), SIGCONT), 0);

    // Once it runs again it drops the message whose sender gave up on it
    // (acting on it late would surprise whoever sent it), and answers the
    // next one.
    HLOCAL block = makeHandOverBlock(QStringLiteral("/home/user/Live.Q7E"));
    QVERIFY(SendMessageTimeoutW(window, m_message, WPARAM(block), LPARAM(GetCurrentProcessId()), SMTO_NORMAL, 3000,
                                &answer));
    QCOMPARE(answer, DWORD_PTR(99));
    // The child percent-encodes what it received. Only the second text appears, so the late one
    // was dropped.
    QCOMPARE(first.line(), QByteArray("text %2Fhome%2Fuser%2FLive.Q7E"));
    first.process().closeWriteChannel();
    // After end of input the child quits without printing again, which shows the late message was
    // never acted on.
    QCOMPARE(first.line(), QByteArray());
    // LocalFree returns null on success.
    QVERIFY(!LocalFree(block));
    QVERIFY(!LocalFree(late));
    QCOMPARE(first.exitCode(), 0);
}

void TestWinInstance::ownWindowsFromEveryThread()
{
    const HWND window = addWindow(L"QWidget");
    QVERIFY(window);
    HLOCAL block = makeHandOverBlock(QStringLiteral("own.Q7E"));

    // On the window's own thread the filter is called directly.
    DWORD_PTR answer = 0;
    // Sent on the window's own thread.
    QVERIFY(SendMessageTimeoutW(window, m_message, WPARAM(block), LPARAM(GetCurrentProcessId()), SMTO_NORMAL, 3000,
                                &answer));
    QCOMPARE(answer, DWORD_PTR(kAnswer));
    QCOMPARE(m_delivered.size(), 1);
    QCOMPARE(m_delivered.at(0).text, QStringLiteral("own.Q7E"));
    QCOMPARE(m_delivered.at(0).window, window);

    // From another thread it goes through the socket; a message the filter
    // does not take is answered 0.
    SendResult sent = sendFromThread(window, m_message, WPARAM(block), LPARAM(GetCurrentProcessId()), 3000);
    QVERIFY(sent.sent);
    QCOMPARE(sent.answer, DWORD_PTR(kAnswer));
    QCOMPARE(m_delivered.size(), 2);
    QCOMPARE(m_delivered.at(1).text, QStringLiteral("own.Q7E"));
    // A number the filter does not take is still delivered and answered 0.
    sent = sendFromThread(window, m_message + 1, 0, 0, 3000);
    QVERIFY(sent.sent);
    QCOMPARE(sent.answer, DWORD_PTR(0));
    QVERIFY(!LocalFree(block));

    // The largest block arrives whole, in however many pieces the socket
    // hands it over; one byte more is not sent at all.
    const QString longest((kMaxMessageBlockBytes - 8) / 2 - 1, QLatin1Char('x'));
    HLOCAL largest = makeHandOverBlock(longest);
    sent = sendFromThread(window, m_message, WPARAM(largest), LPARAM(GetCurrentProcessId()), 3000);
    QVERIFY(sent.sent);
    QCOMPARE(m_delivered.size(), 3);
    QVERIFY(m_delivered.at(2).text == longest);
    // One byte over the limit is refused with ERROR_INVALID_PARAMETER before anything is
    // delivered.
    HLOCAL tooLarge = LocalAlloc(LPTR, kMaxMessageBlockBytes + 1);
    sent = sendFromThread(window, m_message, WPARAM(tooLarge), 0, 3000);
    QCOMPARE(sent.sent, LRESULT(0));
    QCOMPARE(sent.error, ERROR_INVALID_PARAMETER);
    QCOMPARE(m_delivered.size(), 3);
    QVERIFY(!LocalFree(largest));
    QVERIFY(!LocalFree(tooLarge));
    QCOMPARE(LocalFree(tooLarge), tooLarge); // not ours any more

    // Windows that are not there.
    sent = sendFromThread(reinterpret_cast<HWND>(quintptr(0x123456789)), m_message, 0, 0, 3000);
    QCOMPARE(sent.sent, LRESULT(0));
    QCOMPARE(sent.error, ERROR_INVALID_WINDOW_HANDLE);
    // After unregistering, sends fail at once, and no "win-*" or "new-*" file is left in the
    // folder.
    unregisterWindow(window);
    m_windows.clear();
    QVERIFY(!SendMessageTimeoutW(window, m_message, 0, 0, SMTO_NORMAL, 3000, &answer));
    QCOMPARE(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    QVERIFY(allWindows().isEmpty());
    QVERIFY(QDir(folderPath()).entryList({"win-*", "new-*"}, QDir::System).isEmpty());
}

void TestWinInstance::processHandlesLiveOnlyDuringDelivery()
{
    const HWND window = addWindow(L"QWidget");
    QVERIFY(window);
    SetLastError(ERROR_SUCCESS);
    // Outside a delivery, even this process cannot be opened for reading.
    QVERIFY(!OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId()));
    QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE kept = nullptr;
    bool otherProcess = true;
    bool noReadRight = true;
    bool notABlock = true;
    int local = 42;
    // The filter tests what can be opened and read while a message is being delivered.
    setWindowMessageFilter([&](MSG *message, long *) {
        char byte = 0;
        // The second send passes the address of a stack variable instead of a LocalAlloc block.
        if (message->wParam == WPARAM(&local)) {
            // An address that is not a LocalAlloc block sends no bytes.
            HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId());
            notABlock = ReadProcessMemory(process, &local, &byte, 1, nullptr);
            CloseHandle(process);
            return true;
        }
        // Here the sender is this process, so the parent process must not open. A handle opened
        // with no access rights must not read the block either.
        otherProcess = OpenProcess(PROCESS_VM_READ, FALSE, DWORD(::getppid())) != nullptr;
        HANDLE noRight = OpenProcess(0, FALSE, GetCurrentProcessId());
        noReadRight = ReadProcessMemory(noRight, reinterpret_cast<const void *>(message->wParam), &byte, 1, nullptr);
        CloseHandle(noRight);
        // Opened during the delivery and kept afterwards, to check what it can still do.
        kept = OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId());
        return true;
    });
    HLOCAL block = makeHandOverBlock(QStringLiteral("x"));
    DWORD_PTR answer = 0;
    QVERIFY(SendMessageTimeoutW(window, m_message, WPARAM(block), 0, SMTO_NORMAL, 3000, &answer));
    QVERIFY(SendMessageTimeoutW(window, m_message, WPARAM(&local), 0, SMTO_NORMAL, 3000, &answer));
    QVERIFY(!otherProcess);
    QVERIFY(!noReadRight);
    QVERIFY(!notABlock);

    // The handle outlives the delivery but reads nothing after it.
    QVERIFY(kept);
    quint64 count = 0;
    SIZE_T got = 99;
    // After the delivery the kept handle reads nothing: ERROR_PARTIAL_COPY, with got set to 0.
    // Once closed, it gives ERROR_INVALID_HANDLE instead.
    QVERIFY(!ReadProcessMemory(kept, block, &count, sizeof count, &got));
    QCOMPARE(GetLastError(), ERROR_PARTIAL_COPY);
    QCOMPARE(got, SIZE_T(0));
    QVERIFY(CloseHandle(kept));
    QVERIFY(!ReadProcessMemory(kept, block, &count, sizeof count, &got));
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    QVERIFY(!LocalFree(block));
}

void TestWinInstance::readsStayInsideTheBlock_data()
{
    // The block is 16 bytes at base. A read is allowed only if [address, address + size) lies
    // within [base, base + 16). A size of 0 at the very end is allowed.
    QTest::addColumn<quint64>("base");
    QTest::addColumn<quint64>("address");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<bool>("allowed");

    const quint64 low = 0x7f0000001000;
    // The block's end is 2^64, which wraps to 0, and it must still be accepted.
    const quint64 top = std::numeric_limits<quint64>::max() - 15; // the block ends at 2^64
    const quint64 all = std::numeric_limits<quint64>::max();
    QTest::newRow("whole block") << low << low << quint64(16) << true;
    QTest::newRow("last bytes") << low << low + 12 << quint64(4) << true;
    QTest::newRow("nothing at the end") << low << low + 16 << quint64(0) << true;
    QTest::newRow("one byte past the end") << low << low + 12 << quint64(5) << false;
    QTest::newRow("from the end") << low << low + 16 << quint64(1) << false;
    QTest::newRow("beyond the end") << low << low + 17 << quint64(0) << false;
    QTest::newRow("one byte before") << low << low - 1 << quint64(2) << false;
    QTest::newRow("everything") << low << low << all << false;
    // low + 8 plus 2^64 − 4 wraps to low + 4, which is inside the block, but the read must still
    // be refused.
    QTest::newRow("size wraps back into the block") << low << low + 8 << quint64(0) - 4 << false;
    QTest::newRow("size wraps to the start") << low << low + 8 << quint64(0) - 8 << false;
    QTest::newRow("address near the top") << low << all << quint64(2) << false;
    QTest::newRow("block ending at the top") << top << top << quint64(16) << true;
    QTest::newRow("past the top") << top << top + 8 << quint64(9) << false;
    QTest::newRow("wrapping past the top") << top << top + 8 << all << false;
}

void TestWinInstance::readsStayInsideTheBlock()
{
    QFETCH(quint64, base);
    QFETCH(quint64, address);
    QFETCH(quint64, size);
    QFETCH(bool, allowed);
    const HWND window = addWindow(L"QWidget");
    QVERIFY(window);
    const QByteArray block("0123456789abcdef");

    bool read = false;
    SIZE_T got = 99;
    std::vector<char> buffer(32, '-');
    // This process is the frame's sender, so its own pid opens during the delivery.
    setWindowMessageFilter([&](MSG *, long *) {
        HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId());
        read = ReadProcessMemory(process, reinterpret_cast<const void *>(quintptr(address)), buffer.data(),
                                 SIZE_T(size), &got);
        CloseHandle(process);
        return true;
    });
    // The frame is written to the window's socket by hand. Its wParam of base makes the receiver
    // treat the 16 block bytes as sender memory starting at base.
    const int fd = wininstance::connectToWindow(window, 3000);
    QVERIFY(fd >= 0);
    const QByteArray bytes = frame(window, m_message, base, 0, block);
    QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
    // Polls until the 8-byte answer arrives, so the filter has finished before read and got are
    // checked.
    QTRY_COMPARE(replyTo(fd), Reply::Answered);
    ::close(fd);

    QCOMPARE(read, allowed);
    // A refused read reports 0 bytes, and no byte beyond the expected ones is written: they stay
    // '-'.
    QCOMPARE(got, allowed ? SIZE_T(size) : SIZE_T(0));
    const QByteArray expected = allowed ? block.mid(qsizetype(address - base), qsizetype(size)) : QByteArray();
    QCOMPARE(QByteArray(buffer.data(), expected.size()), expected);
    QVERIFY(std::all_of(buffer.begin() + expected.size(), buffer.end(), [](char c) { return c == '-'; }));
}

void TestWinInstance::forgedFramesReadNothing_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<quint64>("wParam");
    QTest::addColumn<bool>("ownPid");
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<bool>("otherTarget");
    QTest::addColumn<quint64>("claimedSize");
    QTest::addColumn<int>("bytesSent"); // -1: the whole frame
    QTest::addColumn<bool>("endsItsSide"); // else the peer stays connected, and quiet
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("atOnce"); // dropped without waiting for the deadline

    // Count 6 matches "a.Q7E" (5 units) plus its terminator.
    const QByteArray honest = handOverBytes(6, QStringLiteral("a.Q7E"));
    const quint64 address = 0x7f0000001000;
    const quint32 magic = wininstance::kFrameMagic;
    const int whole = -1;
    const int header = sizeof(wininstance::FrameHeader);
    auto row = [&](const char *name, const QByteArray &block, quint64 wParam, bool ownPid, quint32 magicValue,
                   bool otherTarget, quint64 claimedSize, int bytesSent, bool endsItsSide, bool delivered,
                   bool opened, bool atOnce) {
        QTest::newRow(name) << block << wParam << ownPid << magicValue << otherTarget << claimedSize << bytesSent
                            << endsItsSide << delivered << opened << atOnce;
    };
    row("honest", honest, address, true, magic, false, kTrueSize, whole, false, true, true, true);
    row("someone else's process id", honest, address, false, magic, false, kTrueSize, whole, false, true, false,
        true);
    // Delivered and opened, but the read fails because the block is shorter than its count.
    row("count past the block", handOverBytes(50, QStringLiteral("ab")), address, true, magic, false, kTrueSize,
        whole, false, true, true, true);
    row("count 2^63", handOverBytes(quint64(1) << 63, QStringLiteral("ab")), address, true, magic, false, kTrueSize,
        whole, false, true, true, true);
    // A block with a zero address is not delivered at all.
    row("block without an address", honest, 0, true, magic, false, kTrueSize, whole, false, false, false, true);
    row("wrong magic", honest, address, true, magic + 1, false, kTrueSize, whole, false, false, false, true);
    row("another window's handle", honest, address, true, magic, true, kTrueSize, whole, false, false, false, true);
    // Only the header is sent. Its claimed size alone gets the frame dropped at once.
    row("oversize", QByteArray(), address, true, magic, false, kMaxMessageBlockBytes + 1, header, false, false,
        false, true);
    row("oversize by 2^63", QByteArray(), address, true, magic, false, quint64(1) << 63, header, false, false, false,
        true);
    // The claimed 100 bytes never come. Ending the sending side lets the window drop the frame at
    // once.
    row("truncated block", honest, address, true, magic, false, 100, whole, true, false, false, true);
    row("truncated header", honest, address, true, magic, false, kTrueSize, 10, true, false, false, true);
    // Frames that stop and stay quiet are dropped only at kFrameDeadlineMs.
    row("silent", honest, address, true, magic, false, kTrueSize, 0, false, false, false, false);
    row("silent after half a frame", honest, address, true, magic, false, kTrueSize, header + 4, false, false, false,
        false);
}

void TestWinInstance::forgedFramesReadNothing()
{
    QFETCH(QByteArray, block);
    QFETCH(quint64, wParam);
    QFETCH(bool, ownPid);
    QFETCH(quint32, magic);
    QFETCH(bool, otherTarget);
    QFETCH(quint64, claimedSize);
    QFETCH(int, bytesSent);
    QFETCH(bool, endsItsSide);
    QFETCH(bool, delivered);
    QFETCH(bool, opened);
    QFETCH(bool, atOnce);
    const HWND window = addWindow(L"QWidget");
    const HWND other = addWindow(L"QWidget");
    QVERIFY(window && other);

    // The parent's pid stands for another process. It is still delivered, but cannot be opened.
    const qint64 lParam = ownPid ? qint64(::getpid()) : qint64(::getppid());
    QByteArray bytes = frame(otherTarget ? other : window, m_message, wParam, lParam, block, magic, claimedSize);
    if (bytesSent >= 0)
        bytes.truncate(bytesSent);
    const int fd = wininstance::connectToWindow(window, 3000);
    QVERIFY(fd >= 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
    // Closing the write side lets the window see end of data instead of waiting.
    if (endsItsSide)
        ::shutdown(fd, SHUT_WR);

    // The window keeps answering others meanwhile.
    HLOCAL after = makeHandOverBlock(QStringLiteral("after.Q7E"));
    const SendResult sent = sendFromThread(window, m_message, WPARAM(after), LPARAM(GetCurrentProcessId()), 3000);
    QVERIFY(sent.sent);
    QCOMPARE(sent.answer, DWORD_PTR(kAnswer));
    QVERIFY(!LocalFree(after));

    qint64 answer = 0;
    // Waits up to 3 × kFrameDeadlineMs for either an answer or a hang-up.
    QTRY_VERIFY_WITH_TIMEOUT(replyTo(fd, &answer) != Reply::Pending, 3 * wininstance::kFrameDeadlineMs);
    const qint64 elapsed = timer.elapsed();
    // replyTo only peeks, so the answer read above is still there to be classified.
    QCOMPARE(replyTo(fd), delivered ? Reply::Answered : Reply::HungUp);
    if (delivered)
        QCOMPARE(answer, qint64(kAnswer));
    // A frame dropped "at once" is handled before the deadline. Otherwise the drop is not earlier
    // than the deadline, allowing 100 of slack.
    if (atOnce)
        QVERIFY2(elapsed < wininstance::kFrameDeadlineMs, QByteArray::number(elapsed));
    else
        QVERIFY2(elapsed >= wininstance::kFrameDeadlineMs - 100, QByteArray::number(elapsed));
    ::close(fd);

    int forged = 0;
    bool answeredMeanwhile = false;
    // Every recorded delivery other than "after.Q7E" must be the forged frame, with its window and
    // wParam. Text is read only for the honest row.
    for (const Delivered &each : std::as_const(m_delivered)) {
        if (each.textRead && each.text == QStringLiteral("after.Q7E")) {
            answeredMeanwhile = true;
            continue;
        }
        ++forged;
        QCOMPARE(each.window, window);
        QCOMPARE(each.wParam, WPARAM(wParam));
        QCOMPARE(each.opened, opened);
        QCOMPARE(each.textRead, QByteArray(QTest::currentDataTag()) == "honest");
    }
    QCOMPARE(forged, delivered ? 1 : 0);
    QVERIFY(answeredMeanwhile);
}

void TestWinInstance::windowsOfDeadProcessesAreSkipped()
{
    Child first({QStringLiteral("listen"), kHandOverName, QStringLiteral("99")});
    const QList<QByteArray> ready = first.line().split(' ');
    QCOMPARE(ready.value(0), QByteArray("window"));
    const HWND window = parseWindow(ready.value(1));
    const HWND own = addWindow(L"QWidget");
    QCOMPARE(allWindows().size(), 2);

    // Killed, it leaves its socket behind.
    first.kill();
    QVERIFY(first.process().state() == QProcess::NotRunning);
    // The killed child's socket file is still there until allWindows runs. Enumerating drops the
    // dead window and removes its file, so the count goes from 2 to 1.
    QCOMPARE(QDir(folderPath()).entryList({"win-*"}, QDir::System).size(), 2);
    QCOMPARE(allWindows(), QList<HWND>{own});
    QCOMPARE(QDir(folderPath()).entryList({"win-*"}, QDir::System).size(), 1);

    DWORD_PTR answer = 0;
    QElapsedTimer timer;
    timer.start();
    // The dead window's handle is refused with ERROR_INVALID_WINDOW_HANDLE.
    QVERIFY(!SendMessageTimeoutW(window, m_message, 0, 0, SMTO_NORMAL, 3000, &answer));
    QCOMPARE(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // At once: the dead window's time-out is not waited out.
    QVERIFY2(timer.elapsed() < 3000, QByteArray::number(timer.elapsed()));
    wchar_t className[16];
    // A dead window has no class name, so the length is 0.
    QCOMPARE(GetClassNameW(window, className, 16), 0);
}

void TestWinInstance::foldersNotOursAloneAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("group may read") << QStringLiteral("0750");
    QTest::newRow("others may enter") << QStringLiteral("0701");
    QTest::newRow("someone else's") << QStringLiteral("owner");
    QTest::newRow("a link to a folder of ours") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
}

// The instance folder is replaced by something wrongly owned, shaped or permitted before any call.
// Every instance call then fails with ERROR_ACCESS_DENIED and creates nothing.
void TestWinInstance::foldersNotOursAloneAreRefused()
{
    QFETCH(QString, kind);
    const QByteArray folder = QFile::encodeName(folderPath());
    const QByteArray linked = QFile::encodeName(m_tmp->filePath("linked"));
    QVERIFY(QDir(folderPath()).removeRecursively());
    if (kind == "file") {
        QFile file(folderPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "link") {
        QCOMPARE(::mkdir(linked.constData(), 0700), 0);
        QCOMPARE(::symlink(linked.constData(), folder.constData()), 0);
    } else {
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        if (kind == "owner") {
            if (::geteuid() != 0)
                QSKIP("Giving a folder to another user needs root");
            QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
        } else {
            // The kind is parsed as octal, so "0750" gives mode 0750.
            QCOMPARE(::chmod(folder.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
        }
    }

    SetLastError(ERROR_SUCCESS);
    QCOMPARE(RegisterWindowMessageW(L"Tarv test/other message"), UINT(0));
    QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
    QVERIFY(!CreateMutexW(nullptr, FALSE, L"Tarv test/mutex"));
    QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
    QVERIFY(!addWindow(L"QWidget"));
    // EnumWindows fails before calling collectWindow, whose parameter is 0 here.
    QVERIFY(!EnumWindows(collectWindow, 0));

    // Nothing was made in it.
    const QString inside = kind == "link" ? QFile::decodeName(linked) : folderPath();
    if (kind != "file")
        QVERIFY(QDir(inside).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

void TestWinInstance::unusableRuntimeFolderFallsBackToTmp_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::newRow("not set") << QString();
    QTest::newRow("relative") << QStringLiteral("relative/runtime");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("others may write") << QStringLiteral("0777");
    QTest::newRow("someone else's") << QStringLiteral("owner");
}

void TestWinInstance::unusableRuntimeFolderFallsBackToTmp()
{
    QFETCH(QString, runtime);
    // Each row makes XDG_RUNTIME_DIR unset, relative, missing, writable by others or someone
    // else's. CreateMutexW must then use fallbackPath instead.
    const QString bad = m_tmp->filePath("bad");
    if (runtime.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == "relative/runtime") {
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    } else if (runtime == "missing") {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(bad));
    } else {
        QVERIFY(QDir().mkdir(bad));
        if (runtime == "owner") {
            if (::geteuid() != 0)
                QSKIP("Giving a folder to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(bad).constData(), 65534, 65534), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(bad).constData(), 0777), 0);
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(bad));
    }

    // The pid keeps this lock name apart from other running copies of the test.
    const QString name = "Tarv test/fallback " + QString::number(::getpid());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name).c_str());
    QVERIFY(mutex);
    QCOMPARE(GetLastError(), ERROR_SUCCESS);
    // The lock file is "mutex-" followed by the percent-encoded UTF-8 name, inside the fallback
    // folder.
    const QString lockFile =
        fallbackPath() + "/mutex-" + QString::fromLatin1(name.toUtf8().toPercentEncoding());
    QVERIFY(QFileInfo::exists(lockFile));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(fallbackPath()).constData(), &status), 0);
    QCOMPARE(status.st_uid, ::geteuid());
    // The fallback folder is owned by this user with mode exactly 0700.
    QCOMPARE(status.st_mode & 07777, mode_t(0700));
    CloseHandle(mutex);
    QVERIFY(QFile::remove(lockFile));
    // Nothing was made in the unusable folder, when it exists.
    if (QFileInfo(bad).isDir())
        QVERIFY(QDir(bad).isEmpty());
}

// ---------------------------------------------------------------------------
// The other process.

namespace {

void say(const QByteArray &line)
{
    // Flushed at once because stdout is a pipe, so the parent's canReadLine sees each line without
    // delay.
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void waitForEndOfInput()
{
    // Returns when the parent closes the write channel, which is the child's signal to finish.
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

const char *mutexState(HANDLE mutex)
{
    // Reads the last error, so it must be called straight after CreateMutexW.
    if (!mutex)
        return "failed";
    return GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "first";
}

int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // mid(2) drops the program path and "--child". Any unknown mode ends with 2.
    const QStringList arguments = app.arguments().mid(2);
    const QString mode = arguments.value(0);
    // SIGALRM's default action ends the process.
    alarm(120); // never outlive a test that went wrong

    if (mode == "messages") {
        for (const QString &name : arguments.mid(1))
            say(QByteArray::number(RegisterWindowMessageW(wide(name).c_str())));
        return 0;
    }
    if (mode == "mutex") {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(arguments.value(1)).c_str());
        say(mutexState(mutex));
        waitForEndOfInput();
        return 0;
    }
    // The child holds the lock and a window socket while spawning, then releases both before
    // printing. Anything the parent finds still open in the program was inherited.
    if (mode == "spawn") {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(arguments.value(1)).c_str());
        const HWND window = registerWindow(L"QWidget");
        if (!mutex || GetLastError() != ERROR_SUCCESS || !window)
            return 1;
        char self[] = "/proc/self/exe";
        char child[] = "--child";
        char idle[] = "idle";
        char *childArguments[] = {self, child, idle, nullptr};
        pid_t program = 0;
        if (posix_spawn(&program, self, nullptr, nullptr, childArguments, environ) != 0)
            return 1;
        CloseHandle(mutex);
        unregisterWindow(window);
        say("started " + QByteArray::number(program));
        waitForEndOfInput();
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        return 0;
    }
    // "idle" waits in pause until a signal ends it.
    if (mode == "idle") {
        ::pause();
        return 0;
    }
    // Answers the given number for the named message and prints each text received. It quits when
    // its input reaches end of file, then unregisters its window.
    if (mode == "listen") {
        const UINT number = RegisterWindowMessageW(wide(arguments.value(1)).c_str());
        const long answer = arguments.value(2).toLong();
        setWindowMessageFilter([number, answer](MSG *message, long *result) {
            if (message->message != number)
                return false;
            const Delivered delivered = receiveHandOver(*message);
            say(delivered.textRead ? "text " + delivered.text.toUtf8().toPercentEncoding() : QByteArray("no text"));
            *result = answer;
            return true;
        });
        const HWND window = registerWindow(L"QWidget");
        if (!window)
            return 1;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input.setEnabled(false);
                app.quit();
            }
        });
        // Printed in hex so that the parent's parseWindow can read the handle back.
        say("window " + QByteArray::number(qulonglong(quintptr(window)), 16));
        const int result = app.exec();
        unregisterWindow(window);
        setWindowMessageFilter({});
        return result;
    }
    // Offers the block to every QWidget window until one answers nonzero. With empty text there is
    // no block, and LocalFree gets null.
    if (mode == "send") {
        Offer offer;
        offer.message = RegisterWindowMessageW(wide(arguments.value(1)).c_str());
        const QString text = arguments.value(2);
        if (!text.isEmpty())
            offer.block = makeHandOverBlock(text);
        EnumWindows(offerTo, LPARAM(&offer));
        LocalFree(offer.block);
        say("offered " + QByteArray::number(offer.offered) + " answer " + QByteArray::number(qulonglong(offer.answer)));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // "--child" is checked before QTest sees the arguments, so a child never runs the tests.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestWinInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wininstance.moc"
