// The editor program as a user runs it, against the keyboard simulator
// program over a JACK server, on an X server of the test's own (xvfb-run):
// started without a file and with the simulator's device as its saved MIDI
// port, the editor receives the keyboard's memories when the keyboard's
// Active Sensing arrives; then xdotool saves them with Ctrl+S through the
// "Save As" dialog and closes the editor with its own close button. The
// file saved must hold exactly what the keyboard holds as it stops: its
// stored memory, its edit buffer and its current template, after a receive
// of 102 requests and nothing else.
//
// A request to end from outside (Ctrl+C, kill, a closed terminal) while
// the receive runs ends the editor with its ports closed: the JACK server,
// which runs synchronously, goes on serving the keyboard, which then stops
// as usual. An editor that died with its ports open would stall the server
// for good, and the keyboard's own stop with it.
//
// Without a reachable JACK server the test skips, unless
// EDITOR_E2E_REQUIRE_JACK=1 says one must be there, in which case it fails.
// Both programs are the test's children and end with it, even when it is
// killed.

#include "common/editorprocess.h"
#include "common/xdotool.h"
#include "e2e/jackrequirement.h"
#include "e2e/keyboardfixture.h"

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/simulatorprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

using Sim = KeyboardSimulator;

constexpr int ReadyTimeoutMs = 20000;
constexpr int ExchangeTimeoutMs = 60000;
constexpr int WindowTimeoutMs = 30000;
constexpr int ExitTimeoutMs = 15000;
constexpr int StopTimeoutMs = 60000;
// The keyboard's memories: pattern 5 (current template 38).
constexpr int KeyboardPattern = 5;
// A receive of both memories: 100 dump requests and 2 parameter requests.
constexpr int ReceiveRequests = 102;
// Where the editor's close button is, from the window's top left corner
// (the middle of the 15-pixel button at (19, 6)).
const QPoint CloseButton(26, 13);

// Repeats an action until the condition holds, waiting up to a period after
// each; false when it still does not hold at the deadline.
bool repeatUntil(const std::function<void()> &action, const std::function<bool()> &condition, int periodMs,
                 int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        action();
        if (QTest::qWaitFor(condition, periodMs))
            return true;
    }
    return condition();
}

// After a failure, the screen as the editor left it in the build folder, for
// a person to see what it showed.
void saveScreenOnFailure()
{
    if (!QTest::currentTestFailed() || !QGuiApplication::primaryScreen())
        return;
    const QDir folder(QDir::cleanPath(QStringLiteral(EDITOR_BIN_DIR "/../gallery/e2e")));
    const QString file = folder.filePath(QStringLiteral("editorprogram-failure.png"));
    if (QDir().mkpath(folder.path()) && QGuiApplication::primaryScreen()->grabWindow(0).save(file))
        qWarning("the screen at the failure: %s", qPrintable(file));
}

// The keyboard, with its Active Sensing on, dumping into root.
SimulatorProcess::Options keyboardOptions(const QTemporaryDir &root, const QString &device)
{
    SimulatorProcess::Options options;
    options.device = device;
    options.pattern = KeyboardPattern;
    options.dumpPath = root.filePath(QStringLiteral("keyboard.dump"));
    return options;
}

// Starts the editor on JACK, set to use the keyboard of that device name and
// to save into banks.
void startOnJack(EditorProcess &program, const QString &device, const QString &banks)
{
    QVERIFY(program.ok());
    QVERIFY(QDir().mkpath(banks));
    program.setSetting(QStringLiteral("PortName"), device);
    program.setSetting(QStringLiteral("WorkingFolder"), banks);
    program.setSetting(QStringLiteral("WindowX"), 200);
    program.setSetting(QStringLiteral("WindowY"), 150);
    program.setEnvironment(QStringLiteral("EDITOR_MIDI_DRIVER"), QStringLiteral("jack"));
    program.setEnvironment(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    QVERIFY2(program.start(), qPrintable(program.process().errorString()));
}

} // namespace

class TestEditorProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receiveSaveAndClose();
    void stopRequestClosesThePorts_data();
    void stopRequestClosesThePorts();
};

void TestEditorProgram::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    EDITOR_REQUIRE_JACK_AND_SIMULATOR();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run -a)");
    QVERIFY2(QFileInfo(EditorProcess::programPath()).isExecutable(),
             qPrintable(EditorProcess::programPath() + QStringLiteral(" is missing")));
    QVERIFY2(!xdo::run({QStringLiteral("version")}).isEmpty(), "xdotool is missing");
}

void TestEditorProgram::receiveSaveAndClose()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString device = QStringLiteral("Zorvik TARV3/TARV5 e2e %1 program").arg(getpid());

    // The keyboard.
    SimulatorProcess keyboard(keyboardOptions(root, device));
    QString error;
    QVERIFY2(keyboard.start(ReadyTimeoutMs, &error), qPrintable(error));

    // The editor, set to use that keyboard, on JACK.
    EditorProcess program(root.filePath(QStringLiteral("editor")));
    const QString banks = root.filePath(QStringLiteral("banks"));
    startOnJack(program, device, banks);
    if (QTest::currentTestFailed())
        return;
    QProcess &editor = program.process();
    // Taken before the two programs are stopped.
    const auto screenshot = qScopeGuard(saveScreenOnFailure);

    QString window;
    const auto windowShown = [&] {
        window = xdo::findWindow({QStringLiteral("--pid"), program.pid()});
        return !window.isEmpty();
    };
    QVERIFY2(QTest::qWaitFor(windowShown, WindowTimeoutMs), "the editor's window did not show");

    // The keyboard's Active Sensing starts the receive; all 102 requests
    // reach the keyboard.
    KeyboardMemoryDump running;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return keyboard.requestDump(ReadyTimeoutMs, &running, &error)
                         && running.account.receivedMessages >= ReceiveRequests;
                 },
                 ExchangeTimeoutMs),
             qPrintable(QStringLiteral("the editor asked the keyboard for %1 messages only %2")
                            .arg(running.account.receivedMessages)
                            .arg(error)));

    // Ctrl+S on the editor until its "Save As" dialog shows: the menu takes
    // no command while the AutoSync panel is still up.
    QString dialog;
    const auto findDialog = [&] {
        return xdo::findWindow(
            {QStringLiteral("--pid"), program.pid(), QStringLiteral("--name"), QStringLiteral("^Save As$")});
    };
    QVERIFY2(repeatUntil(
                 [&] {
                     xdo::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
                     xdo::run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+s")});
                 },
                 [&] { return !(dialog = findDialog()).isEmpty(); },
                 1000, ExchangeTimeoutMs),
             "no \"Save As\" dialog after Ctrl+S");

    // The path typed over whatever the file name field holds, then Return.
    const QString saved = QDir(banks).filePath(QStringLiteral("received.Q7E"));
    xdo::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdo::run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdo::run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), saved});
    QVERIFY2(repeatUntil(
                 [&] {
                     xdo::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
                     xdo::run({QStringLiteral("key"), QStringLiteral("Return")});
                 },
                 [&] { return QFileInfo::exists(saved) && findDialog().isEmpty(); },
                 2000, WindowTimeoutMs),
             qPrintable(saved + QStringLiteral(" was not saved")));

    // The editor's own close button; nothing is unsaved, so it ends.
    const QRect geometry = xdo::windowGeometry(window);
    QVERIFY(geometry.isValid());
    QVERIFY2(repeatUntil([&] { xdo::click(geometry.topLeft() + CloseButton); },
                         [&] { return editor.state() == QProcess::NotRunning; }, 3000, ExitTimeoutMs),
             "the editor did not end after its close button");
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);

    // The keyboard as it stops, against the file.
    KeyboardMemoryDump dump;
    QVERIFY2(keyboard.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
    QCOMPARE(dump.device, device);
    QCOMPARE(dump.account.receivedMessages, ReceiveRequests);
    Sim expected;
    expected.fillWithPattern(KeyboardPattern);
    QCOMPARE(dump.currentTemplate, expected.currentTemplateNumber());

    RemoteMemAPI file;
    QFile bankFile(saved);
    QVERIFY2(file.readEditorFile(1, bankFile, true, &error), qPrintable(error));
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QVERIFY2(payloadsOf(file, 1, t) == dump.stored.at(t), qPrintable(QStringLiteral("stored template %1").arg(t)));
        QVERIFY2(payloadsOf(file, 0, t) == dump.editBuffer.at(t),
                 qPrintable(QStringLiteral("edit buffer template %1").arg(t)));
    }
    QCOMPARE(file.getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), dump.currentTemplate);
}

void TestEditorProgram::stopRequestClosesThePorts_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C (SIGINT)") << int(SIGINT);
    QTest::newRow("kill (SIGTERM)") << int(SIGTERM);
    QTest::newRow("terminal closed (SIGHUP)") << int(SIGHUP);
}

void TestEditorProgram::stopRequestClosesThePorts()
{
    QFETCH(int, signalNumber);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString device = QStringLiteral("Zorvik TARV3/TARV5 e2e %1 stop").arg(getpid());

    SimulatorProcess keyboard(keyboardOptions(root, device));
    QString error;
    QVERIFY2(keyboard.start(ReadyTimeoutMs, &error), qPrintable(error));

    EditorProcess program(root.filePath(QStringLiteral("editor")));
    startOnJack(program, device, root.filePath(QStringLiteral("banks")));
    if (QTest::currentTestFailed())
        return;
    QProcess &editor = program.process();

    // The ports are open and in use: the receive has begun.
    KeyboardMemoryDump running;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return keyboard.requestDump(ReadyTimeoutMs, &running, &error)
                         && running.account.receivedMessages > 0;
                 },
                 ExchangeTimeoutMs),
             qPrintable(QStringLiteral("the editor asked the keyboard nothing %1").arg(error)));

    // No question holds the editor up: the banks it received are unsaved.
    QCOMPARE(::kill(pid_t(editor.processId()), signalNumber), 0);
    // Closing its JACK client waits on the synchronous server, which a
    // loaded machine slows down.
    QVERIFY2(editor.waitForFinished(StopTimeoutMs), "the editor did not end on the request");
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 128 + signalNumber);

    // The server still serves the keyboard, which closes its ports as it
    // stops.
    KeyboardMemoryDump dump;
    QVERIFY2(keyboard.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestEditorProgram)
#include "tst_editorprogram.moc"
