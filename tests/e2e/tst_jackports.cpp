// The main window's choice of the keyboard among real MIDI ports: keyboard
// simulator programs offer their ports on a JACK server, and the editor's
// window, on the RtMidi driver, lists the keyboards among them, opens the
// chosen one's three ports, receives its memories over them, drops a
// keyboard that left at the next scan, links its open ports again to a
// keyboard that was switched off and on, and finds a keyboard behind a MIDI
// bridge among the other devices the bridge holds.
//
// Without a reachable JACK server the test skips, unless
// EDITOR_E2E_REQUIRE_JACK=1 says one must be there, in which case it fails.

#include "e2e/jackrequirement.h"
#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "platform/rtmididriver.h"
#include "platform/winmidi.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/jacksimulatorports.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/simulatorprocess.h"
#include "ui/autosync.h"
#include "ui/portnotfound.h"
#include "widgets/editorfonts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

using Sim = KeyboardSimulator;

namespace {
constexpr int ReadyTimeoutMs = 20000;
constexpr int ExchangeTimeoutMs = 30000;
// Active Sensing often enough that its arrival is quick to see.
constexpr int SensingIntervalMs = 100;
// A receive of both memories: 100 dump requests and 2 parameter requests.
constexpr int ReceiveRequests = 102;

// The entry as the main window reads it from the two port lists.
PortEntry entryOf(const QString &device, const QStringList &inputs, const QStringList &outputs)
{
    return PortEntry{device, portNumber(inputs, device + QStringLiteral("-1")),
                     portNumber(inputs, device + QStringLiteral("-5")),
                     portNumber(outputs, device + QStringLiteral("-5"))};
}

// "<name>:<input 1>,<input 5>,<output 5>" per entry, for readable failures.
QStringList describe(const QList<PortEntry> &entries)
{
    QStringList lines;
    for (const PortEntry &e : entries)
        lines << QStringLiteral("%1:%2,%3,%4").arg(e.name).arg(e.inputPort1).arg(e.inputPort5).arg(e.outputPort5);
    return lines;
}

// Whether the device is listed with exactly the ports "-1" to "-5".
bool hasFivePorts(const QStringList &entries, const QString &device)
{
    for (int k = 1; k <= 5; ++k) {
        if (portNumber(entries, QStringLiteral("%1-%2").arg(device).arg(k)) <= 0)
            return false;
    }
    return portNumber(entries, device + QStringLiteral("-6")) == 0;
}
} // namespace

class TestJackPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyboardChosenAndReceived_data();
    void keyboardChosenAndReceived();
    void keyboardThatLeftIsDropped();
    void keyboardThatCameBackIsLinkedAgain();
    void keyboardBehindABridgeIsFound_data();
    void keyboardBehindABridgeIsFound();

private:
    // A device name of this run only; "keyboard" ones hold "Zorvik
    // TARV3/TARV5", which the editor offers.
    static QString deviceName(const QString &what, bool keyboard = true);
    SimulatorProcess::Options options(const QString &device, int pattern) const;
    // Starts a simulator program, kept until cleanup().
    SimulatorProcess *startSimulator(const QString &device, int pattern);
    SimulatorProcess *startSimulator(const SimulatorProcess::Options &options);
    // The window on the JACK driver, settings and data in a temporary
    // folder; PortName set unless saved is null.
    EditorMainWindow *startWindow(const QVariant &saved);
    // A full receive of both memories; checks that banks 2 and 3 then hold
    // the simulator's pattern.
    void awaitAutoSyncReceive(EditorMainWindow *w, int pattern);
    void awaitAutoSync(EditorMainWindow *w);
    // Stops the simulator and checks what the editor asked of it.
    void stopAndCheckRequests(SimulatorProcess &simulator, int requests);
    // Stops the simulator and checks that it holds the editor's banks.
    void stopAndCheckHoldsTheEditor(SimulatorProcess &simulator);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<SimulatorProcess>> m_simulators;
    std::unique_ptr<MainWindowRig> m_rig;
};

void TestJackPorts::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    EDITOR_REQUIRE_JACK_AND_SIMULATOR();
    QVERIFY(loadEditorFonts());
}

void TestJackPorts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestJackPorts::cleanup()
{
    m_rig.reset();
    m_simulators.clear();
    m_dir.reset();
}

QString TestJackPorts::deviceName(const QString &what, bool keyboard)
{
    return QStringLiteral("%1 e2e %2 %3")
        .arg(keyboard ? QStringLiteral("Zorvik TARV3/TARV5") : QStringLiteral("Other Synth"))
        .arg(getpid())
        .arg(what);
}

SimulatorProcess::Options TestJackPorts::options(const QString &device, int pattern) const
{
    SimulatorProcess::Options o;
    o.device = device;
    o.pattern = pattern;
    o.sensingIntervalMs = SensingIntervalMs;
    o.dumpPath = m_dir->filePath(QStringLiteral("%1.dump").arg(m_simulators.size()));
    return o;
}

SimulatorProcess *TestJackPorts::startSimulator(const QString &device, int pattern)
{
    return startSimulator(options(device, pattern));
}

SimulatorProcess *TestJackPorts::startSimulator(const SimulatorProcess::Options &options)
{
    m_simulators.push_back(std::make_unique<SimulatorProcess>(options));
    SimulatorProcess *simulator = m_simulators.back().get();
    QString error;
    if (!simulator->start(ReadyTimeoutMs, &error))
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(options.device, error)), __FILE__, __LINE__);
    return simulator;
}

EditorMainWindow *TestJackPorts::startWindow(const QVariant &saved)
{
    // The rig's own settings, data folders and recorded dialogs, with the
    // JACK driver in place of its in-process one.
    m_rig = std::make_unique<MainWindowRig>();
    std::shared_ptr<MidiDriver> driver = RtMidiDriver::create(RtMidiBackend::Api::Jack);
    if (!driver) {
        QTest::qFail("The RtMidi driver cannot reach the JACK server", __FILE__, __LINE__);
        return nullptr;
    }
    setMidiDriver(driver);
    if (saved.isValid())
        MainWindowRig::setSetting(kSettingPortName, saved);
    return m_rig->start(true);
}

// The keyboard's Active Sensing, arriving on the input 1 opened, starts
// AutoSync, whose exchange runs over input 5 and output 5; the panel goes
// when it is done, and the editor is online.
void TestJackPorts::awaitAutoSync(EditorMainWindow *w)
{
    QTRY_VERIFY_WITH_TIMEOUT(w->autoSyncPanel() && w->autoSyncPanel()->startCount() >= 1, ReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel(), ExchangeTimeoutMs);
    QVERIFY(m_rig->api()->isOnline());
}

// The same for the AutoSync at start-up, whose receive brings the
// keyboard's memories.
void TestJackPorts::awaitAutoSyncReceive(EditorMainWindow *w, int pattern)
{
    awaitAutoSync(w);
    if (QTest::currentTestFailed())
        return;
    RemoteMemAPI *api = m_rig->api();
    Sim expected;
    expected.fillWithPattern(pattern);
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QCOMPARE(payloadsOf(*api, 2, t), expected.templatePayloads(Sim::Memory::Stored, t));
        QCOMPARE(payloadsOf(*api, 3, t), expected.templatePayloads(Sim::Memory::EditBuffer, t));
    }
    QCOMPARE(api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(),
             expected.currentTemplateNumber());
}

void TestJackPorts::stopAndCheckRequests(SimulatorProcess &simulator, int requests)
{
    KeyboardMemoryDump dump;
    QString error;
    QVERIFY2(simulator.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
    QCOMPARE(dump.account.receivedMessages, requests);
}

void TestJackPorts::stopAndCheckHoldsTheEditor(SimulatorProcess &simulator)
{
    KeyboardMemoryDump dump;
    QString error;
    QVERIFY2(simulator.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QCOMPARE(dump.stored.value(t), payloadsOf(*m_rig->api(), 1, t));
        QCOMPARE(dump.editBuffer.value(t), payloadsOf(*m_rig->api(), 0, t));
    }
}

void TestJackPorts::keyboardChosenAndReceived_data()
{
    QTest::addColumn<bool>("atStartUp");
    // No saved choice: the first keyboard is taken as the window starts.
    QTest::newRow("taken at start-up") << true;
    // "Not Assigned" saved: nothing opens until the keyboard is chosen.
    QTest::newRow("chosen later") << false;
}

void TestJackPorts::keyboardChosenAndReceived()
{
    QFETCH(bool, atStartUp);
    const QString keyboardName = deviceName(QStringLiteral("keyboard"));
    const QString otherName = deviceName(QStringLiteral("other"), false);
    SimulatorProcess *keyboard = startSimulator(keyboardName, 5);
    SimulatorProcess *other = startSimulator(otherName, 6);
    if (QTest::currentTestFailed())
        return;

    EditorMainWindow *w = startWindow(atStartUp ? QVariant() : QVariant(kNotAssignedPort));
    QVERIFY(w);
    // Both devices are there with five ports each way; only the keyboard is
    // offered, on the ports the system lists for its inputs 1 and 5 and
    // output 5.
    const QStringList inputs = m_rig->api()->getInputPortList();
    const QStringList outputs = m_rig->api()->getOutputPortList();
    for (const QString &device : {keyboardName, otherName}) {
        QVERIFY2(hasFivePorts(inputs, device), qPrintable(inputs.join(QLatin1Char('\n'))));
        QVERIFY2(hasFivePorts(outputs, device), qPrintable(outputs.join(QLatin1Char('\n'))));
    }
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, keyboardName}));
    QCOMPARE(describe(w->portEntries()), describe({entryOf(keyboardName, inputs, outputs)}));
    QVERIFY(!w->portNotFoundPanel());

    if (atStartUp) {
        QCOMPARE(w->portIndex(), 1);
        QVERIFY(w->portsOpened());
        QVERIFY(!MainWindowRig::setting(kSettingPortName).isValid());
    } else {
        QCOMPARE(w->portIndex(), 0);
        QVERIFY(!w->portsOpened());
        w->selectPort(1);
        QCOMPARE(w->portIndex(), 1);
        QVERIFY(w->portsOpened());
        QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), keyboardName);
    }

    // The keyboard's sensing starts AutoSync; its receive brings the
    // keyboard's memory over the three ports opened.
    awaitAutoSyncReceive(w, 5);
    if (QTest::currentTestFailed())
        return;

    // The keyboard was asked for everything once; the other device for
    // nothing.
    stopAndCheckRequests(*keyboard, ReceiveRequests);
    stopAndCheckRequests(*other, 0);
}

void TestJackPorts::keyboardThatLeftIsDropped()
{
    // B registers its ports first, so A's move to other numbers when B leaves.
    const QString nameA = deviceName(QStringLiteral("A"));
    const QString nameB = deviceName(QStringLiteral("B"));
    SimulatorProcess *keyboardB = startSimulator(nameB, 8);
    SimulatorProcess *keyboardA = startSimulator(nameA, 7);
    startSimulator(deviceName(QStringLiteral("other"), false), 9);
    if (QTest::currentTestFailed())
        return;

    // B was chosen in an earlier run.
    EditorMainWindow *w = startWindow(QVariant(nameB));
    QVERIFY(w);
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, nameA, nameB}));
    QCOMPARE(w->portIndex(), 2);
    QVERIFY(w->portsOpened());
    const PortEntry entryABefore = w->portEntries().value(0);
    // B's sensing starts AutoSync, which receives from B.
    awaitAutoSyncReceive(w, 8);
    if (QTest::currentTestFailed())
        return;

    // B is switched off: the next scan offers A only, and the choice, which
    // followed B, falls back to "Not Assigned".
    stopAndCheckRequests(*keyboardB, ReceiveRequests);
    w->scanPorts();
    const QStringList inputs = m_rig->api()->getInputPortList();
    const QStringList outputs = m_rig->api()->getOutputPortList();
    QCOMPARE(portNumber(inputs, nameB + QStringLiteral("-1")), 0);
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, nameA}));
    QCOMPARE(describe(w->portEntries()), describe({entryOf(nameA, inputs, outputs)}));
    QVERIFY2(w->portEntries().value(0) != entryABefore, "A's ports kept their numbers: B's leaving changed nothing");
    QCOMPARE(w->portIndex(), 0);

    // A, chosen now, is opened on its new numbers; the editor is offline
    // again, so A's sensing starts AutoSync. The keyboard's side is known
    // from B's receive, so AutoSync sends the editor's memory to A.
    w->selectPort(1);
    QVERIFY(w->portsOpened());
    QVERIFY(!m_rig->api()->isOnline());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), nameA);
    awaitAutoSync(w);
    if (QTest::currentTestFailed())
        return;
    stopAndCheckHoldsTheEditor(*keyboardA);
}

// The keyboard in use is switched off while the editor is online, and on
// again: its new ports have the names of the old ones, and the editor's
// open ports are connected to them again. Its Active Sensing then starts
// AutoSync, which sends the editor's memory to it, and the editor is
// online, with no step of the user's.
void TestJackPorts::keyboardThatCameBackIsLinkedAgain()
{
    const QString name = deviceName(QStringLiteral("returning"));
    SimulatorProcess *keyboard = startSimulator(name, 5);
    if (QTest::currentTestFailed())
        return;
    EditorMainWindow *w = startWindow(QVariant(name));
    QVERIFY(w);
    QVERIFY(w->portsOpened());
    awaitAutoSyncReceive(w, 5);
    if (QTest::currentTestFailed())
        return;

    // Off: once its messages have stopped for a while, the editor is
    // offline.
    stopAndCheckRequests(*keyboard, ReceiveRequests);
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->api()->isOnline(), 15000);
    QVERIFY(!w->autoSyncPanel());

    // On again, as a new client with the old name.
    SignalCounter activated(m_rig->api(), &RemoteMemAPI::portActivated);
    SimulatorProcess *back = startSimulator(name, 6);
    if (QTest::currentTestFailed())
        return;
    QElapsedTimer sinceBack;
    sinceBack.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->autoSyncPanel() && w->autoSyncPanel()->startCount() >= 1, ReadyTimeoutMs);
    const qint64 startedMs = sinceBack.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel(), ExchangeTimeoutMs);
    QVERIFY(m_rig->api()->isOnline());
    qInfo("AutoSync started %lld ms, and the editor was online %lld ms, after the keyboard was back",
          startedMs, sinceBack.elapsed());
    QVERIFY(activated.count >= 1);

    // It holds the editor's memory now.
    stopAndCheckHoldsTheEditor(*back);
}

void TestJackPorts::keyboardBehindABridgeIsFound_data()
{
    QTest::addColumn<QString>("bridge");
    QTest::newRow("a2j") << "a2j";
    QTest::newRow("PipeWire") << "pipewire";
}

// A USB keyboard on JACK is met behind a bridge, whose one client holds the
// ports of every device, here another device's listed before the
// keyboard's: "a2j:<device> [24] (capture): <device> MIDI 1" and so on, or
// "Midi-Bridge:<device>:(capture_0) <device> MIDI 1". The editor lists each
// device under its own name, offers the keyboard, finds it by the name
// saved in an earlier run, and receives its memories over the bridge's
// ports.
void TestJackPorts::keyboardBehindABridgeIsFound()
{
    QFETCH(QString, bridge);
    const QString keyboardName = deviceName(QStringLiteral("bridged"));
    const QString neighbourName = deviceName(QStringLiteral("neighbour"), false);
    SimulatorProcess::Options o = options(keyboardName, 5);
    o.bridge = bridge;
    o.bridgeNeighbour = neighbourName;
    SimulatorProcess *keyboard = startSimulator(o);
    if (QTest::currentTestFailed())
        return;

    EditorMainWindow *w = startWindow(QVariant(keyboardName));
    QVERIFY(w);
    const QStringList inputs = m_rig->api()->getInputPortList();
    const QStringList outputs = m_rig->api()->getOutputPortList();
    for (const QStringList &list : {inputs, outputs}) {
        QVERIFY2(hasFivePorts(list, keyboardName), qPrintable(list.join(QLatin1Char('\n'))));
        QVERIFY2(portNumber(list, neighbourName + QStringLiteral("-1")) > 0, qPrintable(list.join(QLatin1Char('\n'))));
        // Listed before the keyboard's ports, as the bridge registered it.
        QVERIFY(portNumber(list, neighbourName + QStringLiteral("-1"))
                < portNumber(list, keyboardName + QStringLiteral("-1")));
    }
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, keyboardName}));
    QCOMPARE(describe(w->portEntries()), describe({entryOf(keyboardName, inputs, outputs)}));
    QCOMPARE(w->portIndex(), 1);
    QVERIFY(w->portsOpened());

    awaitAutoSyncReceive(w, 5);
    if (QTest::currentTestFailed())
        return;
    stopAndCheckRequests(*keyboard, ReceiveRequests);
}

QTEST_MAIN(TestJackPorts)
#include "tst_jackports.moc"
