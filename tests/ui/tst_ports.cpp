// The keyboard among the MIDI ports: which devices are offered, the choice
// restored at start-up, a new choice, a list rebuilt after devices came and
// went, another try after a failed opening, and the keyboard simulator's
// Active Sensing starting AutoSync. On the in-process MIDI driver.

#include "common/recordinguidialogs.h"
#include "ui/mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/portentry.h"
#include "ui/portnotfound.h"
#include "ui/portopenerror.h"
#include "ui/setup.h"
#include "ui/storeconfirm.h"

#include "platform/winmidi.h"
#include "widgets/editorfonts.h"

#include <QLoggingCategory>
#include <QTest>

namespace {

const QString kDeviceA = QStringLiteral("Zorvik TARV3/TARV5 A");
const QString kDeviceB = QStringLiteral("Zorvik TARV3/TARV5 B");

// "<name>:<input 1>,<input 5>,<output 5>" per entry.
QStringList describe(const QList<PortEntry> &entries)
{
    QStringList lines;
    for (const PortEntry &e : entries)
        lines << QStringLiteral("%1:%2,%3,%4").arg(e.name).arg(e.inputPort1).arg(e.inputPort5).arg(e.outputPort5);
    return lines;
}

// Port entries "n;<device>-k" for the given own numbers, numbered from first.
QStringList entries(const QString &device, const QList<int> &own, int first)
{
    QStringList list;
    for (int k : own)
        list << QStringLiteral("%1;%2-%3").arg(first++).arg(device).arg(k);
    return list;
}

const QList<int> kOneToFive{1, 2, 3, 4, 5};

bool keyboardPortsOpen(VirtualMidiDriver &driver, const QString &device)
{
    return driver.isPortOpen(MidiDirection::Input, device + QStringLiteral("-1"))
           && driver.isPortOpen(MidiDirection::Input, device + QStringLiteral("-5"))
           && driver.isPortOpen(MidiDirection::Output, device + QStringLiteral("-5"));
}

bool anyPortOpen(VirtualMidiDriver &driver, const QString &device)
{
    for (MidiDirection direction : {MidiDirection::Input, MidiDirection::Output}) {
        for (int k = 1; k <= 5; ++k) {
            if (driver.isPortOpen(direction, QStringLiteral("%1-%2").arg(device).arg(k)))
                return true;
        }
    }
    return false;
}

} // namespace

class TestPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keyboardsFound_data();
    void keyboardsFound();
    void devicesOnTheDriver();
    void startUpChoice_data();
    void startUpChoice();
    void selectPort_data();
    void selectPort();
    void rescanAfterADeviceLeft();
    void rescanKeepsTheChoiceByName();
    void deviceThatCameBackIsOpenedAnew();
    void retryAfterAFailedOpening();
    void laterOpeningDecidesTheWaitingError_data();
    void laterOpeningDecidesTheWaitingError();
    void autoSyncRetryLeavesNoStaleError();
    void activeSensingStartsTheIdlePanel();
    void activeSensingWaitsForTheOpenPanel();
};

void TestPorts::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
}

void TestPorts::keyboardsFound_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("expected");

    const QString kb = QStringLiteral("Zorvik TARV3/TARV5");
    QTest::newRow("five ports each way") << entries(kb, kOneToFive, 1) << entries(kb, kOneToFive, 3)
                                         << QStringList{kb + ":1,5,7"};
    QTest::newRow("only inputs 1 and 5") << entries(kb, {1, 5}, 1) << entries(kb, kOneToFive, 1) << QStringList();
    QTest::newRow("six inputs") << entries(kb, {1, 2, 3, 4, 5, 6}, 1) << entries(kb, kOneToFive, 1)
                                << QStringList();
    QTest::newRow("six outputs") << entries(kb, kOneToFive, 1) << entries(kb, {1, 2, 3, 4, 5, 6}, 1)
                                 << QStringList();
    QTest::newRow("a gap in the inputs") << entries(kb, {1, 2, 3, 4, 6}, 1) << entries(kb, kOneToFive, 1)
                                         << QStringList();
    QTest::newRow("a gap in the outputs") << entries(kb, kOneToFive, 1) << entries(kb, {1, 2, 4, 5, 6}, 1)
                                          << QStringList();
    QTest::newRow("no outputs") << entries(kb, kOneToFive, 1) << QStringList() << QStringList();
    QTest::newRow("unordered") << QStringList{"5;" + kb + "-5", "1;" + kb + "-4", "2;" + kb + "-3",
                                              "9;" + kb + "-2", "4;" + kb + "-1"}
                               << entries(kb, kOneToFive, 1) << QStringList{kb + ":4,5,5"};
    QTest::newRow("the later of two entries counts")
        << entries(kb, kOneToFive, 1) + QStringList{"8;" + kb + "-5"} << entries(kb, kOneToFive, 1)
        << QStringList{kb + ":1,8,5"};
    QTest::newRow("a dash inside the device name")
        << entries(kb + "-Live", kOneToFive, 1) << entries(kb + "-Live", kOneToFive, 1)
        << QStringList{kb + "-Live:1,5,5"};
    QTest::newRow("words around the name") << entries("My " + kb + " Port", kOneToFive, 1)
                                           << entries("My " + kb + " Port", kOneToFive, 1)
                                           << QStringList{"My " + kb + " Port:1,5,5"};
    QTest::newRow("maker in capitals") << entries("ZORVIK TARV3/TARV5", kOneToFive, 1)
                                       << entries("ZORVIK TARV3/TARV5", kOneToFive, 1)
                                       << QStringList{"ZORVIK TARV3/TARV5:1,5,5"};
    QTest::newRow("mixed case maker") << entries("ZoRvIk TARV3/TARV5", kOneToFive, 1)
                                      << entries("ZoRvIk TARV3/TARV5", kOneToFive, 1)
                                      << QStringList{"ZoRvIk TARV3/TARV5:1,5,5"};
    for (const char *other : {"zorvik TARV3/TARV5", "Zorvik tarv3/tarv5", "Zorvik TARV3/tarv5", "ZorvikTARV3/TARV5",
                              "Zorvik  TARV3/TARV5", "Zorvik TARV3-TARV5", "Zorvik TARV3/TARV6", "Other Synth"}) {
        const QString name = QLatin1String(other);
        QTest::addRow("not a keyboard: %s", other) << entries(name, kOneToFive, 1) << entries(name, kOneToFive, 1)
                                                   << QStringList();
    }
    // After the good entries, so one read as an entry would replace one.
    QTest::newRow("entries that cannot be read")
        << entries(kb, kOneToFive, 1)
               + QStringList{";" + kb + "-1", "x;" + kb + "-1", "7;", "7;" + kb, "7;-1", "7;" + kb + "-x",
                             "7" + kb + "-1", "7;" + kb + "-", " ;" + kb + "-5"}
        << entries(kb, kOneToFive, 1) << QStringList{kb + ":1,5,5"};
    QTest::newRow("two keyboards, by name")
        << entries(kDeviceB, kOneToFive, 1) + entries(kDeviceA, kOneToFive, 6)
        << entries(kDeviceB, kOneToFive, 1) + entries(kDeviceA, kOneToFive, 6)
        << QStringList{kDeviceA + ":6,10,10", kDeviceB + ":1,5,5"};
}

void TestPorts::keyboardsFound()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(findKeyboardPorts(inputs, outputs)), expected);
}

void TestPorts::devicesOnTheDriver()
{
    MainWindowRig rig;
    rig.addDevice(kDeviceB);
    rig.addDevice(QStringLiteral("Other Synth"));
    rig.addDevice(kDeviceA);
    QVERIFY(rig.driver().createDevice(QStringLiteral("Zorvik TARV3/TARV5 Small"), 2, 5));
    // Six of each way: five plus one more, every port named as a keyboard's.
    QVERIFY(rig.driver().createDevice(QStringLiteral("Zorvik TARV3/TARV5 Six"), 6, 6));
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start();
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, kDeviceA, kDeviceB}));
    // B's ports come first on the driver, A's after the other synth's.
    QCOMPARE(describe(w->portEntries()), (QStringList{kDeviceA + ":11,15,15", kDeviceB + ":1,5,5"}));
}

void TestPorts::startUpChoice_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("opened");  // the device whose ports are open
    QTest::addColumn<QString>("overlay"); // "", "not found", "open error"

    const QStringList none;
    const QStringList one{kDeviceA};
    const QStringList two{kDeviceA, kDeviceB};
    QTest::newRow("no keyboard") << none << QVariant() << false << 0 << QString() << "not found";
    QTest::newRow("no keyboard, none chosen") << none << QVariant(kNotAssignedPort) << false << 0 << QString()
                                              << "";
    QTest::newRow("no keyboard, one saved") << none << QVariant(kDeviceA) << false << 0 << QString()
                                            << "not found";
    QTest::newRow("first start") << one << QVariant() << false << 1 << kDeviceA << "";
    QTest::newRow("none chosen") << one << QVariant(kNotAssignedPort) << false << 0 << QString() << "";
    QTest::newRow("saved one gone, another there") << one << QVariant(kDeviceB) << false << 1 << kDeviceA << "";
    QTest::newRow("the second saved") << two << QVariant(kDeviceB) << false << 2 << kDeviceB << "";
    QTest::newRow("saved in other case") << two << QVariant(kDeviceB.toUpper()) << false << 1 << kDeviceA << "";
    QTest::newRow("opening fails") << one << QVariant() << true << 1 << QString() << "open error";
}

void TestPorts::startUpChoice()
{
    QFETCH(QStringList, devices);
    QFETCH(QVariant, saved);
    QFETCH(bool, failOpen);
    QFETCH(int, index);
    QFETCH(QString, opened);
    QFETCH(QString, overlay);
    MainWindowRig rig;
    for (const QString &device : devices)
        rig.addDevice(device);
    if (saved.isValid())
        rig.setSetting(kSettingPortName, saved);
    if (failOpen)
        rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);
    EditorMainWindow *w = rig.start(true);

    QCOMPARE(w->portIndex(), index);
    QCOMPARE(w->portsOpened(), !opened.isEmpty());
    for (const QString &device : devices)
        QCOMPARE(keyboardPortsOpen(rig.driver(), device), device == opened);
    QCOMPARE(bool(w->portNotFoundPanel()), overlay == QLatin1String("not found"));
    QCOMPARE(bool(w->portOpenErrorPanel()), overlay == QLatin1String("open error"));
    if (w->portOpenErrorPanel())
        QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), kDeviceA);
    // The idle AutoSync panel only with the ports open.
    QCOMPARE(bool(w->autoSyncPanel()), !opened.isEmpty());
    // The choice is written only when the user makes one.
    QCOMPARE(MainWindowRig::setting(kSettingPortName), saved);
}

void TestPorts::selectPort_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("written");

    // A is open (position 1), B is position 2.
    QTest::newRow("the one in use") << 1 << false << kDeviceA << kDeviceA;
    QTest::newRow("the other") << 2 << true << kDeviceB << kDeviceB;
    QTest::newRow("none") << 0 << true << QString() << kNotAssignedPort;
    QTest::newRow("past the list") << 3 << true << QString() << kNotAssignedPort;
    QTest::newRow("far past the list") << 1000 << true << QString() << kNotAssignedPort;
    QTest::newRow("negative") << -1 << true << QString() << kNotAssignedPort;
}

void TestPorts::selectPort()
{
    QFETCH(int, index);
    QFETCH(bool, reopened);
    QFETCH(QString, opened);
    QFETCH(QString, written);
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.addDevice(kDeviceB);
    EditorMainWindow *w = rig.start(false);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    rig.api()->setOnline(true);
    QVERIFY(!rig.api()->isPortActivationEnabled());
    const int opensBefore = rig.driver().callCount(MidiCall::InOpen);
    const int closesBefore = rig.driver().callCount(MidiCall::InClose);

    w->selectPort(index);
    QCOMPARE(rig.driver().callCount(MidiCall::InClose) > closesBefore, reopened);
    QCOMPARE(rig.driver().callCount(MidiCall::InOpen) > opensBefore, reopened && !opened.isEmpty());
    QCOMPARE(keyboardPortsOpen(rig.driver(), kDeviceA), opened == kDeviceA);
    QCOMPARE(keyboardPortsOpen(rig.driver(), kDeviceB), opened == kDeviceB);
    if (opened.isEmpty()) {
        QVERIFY(!anyPortOpen(rig.driver(), kDeviceA));
        QVERIFY(!anyPortOpen(rig.driver(), kDeviceB));
    }
    QCOMPARE(w->portsOpened(), !opened.isEmpty());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), written);
    QCOMPARE(w->portNames().value(w->portIndex()), written);
    // A new port means offline, ready for the keyboard's Active Sensing;
    // the port in use changes nothing.
    QCOMPARE(rig.api()->isOnline(), !reopened);
    QCOMPARE(rig.api()->isPortActivationEnabled(), reopened);
    QVERIFY(!w->portOpenErrorPanel());
}

void TestPorts::rescanAfterADeviceLeft()
{
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.addDevice(kDeviceB);
    EditorMainWindow *w = rig.start(false);
    QCOMPARE(w->portIndex(), 1);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));

    // A is unplugged: B's ports move up to the numbers A's had.
    QVERIFY(rig.driver().removeDevice(kDeviceA));
    w->scanPorts();
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, kDeviceB}));
    QCOMPARE(describe(w->portEntries()), QStringList{kDeviceB + ":1,5,5"});
    // The choice follows its device, which is gone.
    QCOMPARE(w->portIndex(), 0);

    // B, on the very numbers A's dead ports had, is opened for real.
    w->selectPort(1);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceB));
    QVERIFY(w->portsOpened());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kDeviceB);

    // And choosing none after a device left closes what is open.
    QVERIFY(rig.driver().removeDevice(kDeviceB));
    w->scanPorts();
    QCOMPARE(w->portIndex(), 0);
    w->selectPort(0);
    QVERIFY(!w->portsOpened());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kNotAssignedPort);
}

void TestPorts::rescanKeepsTheChoiceByName()
{
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.addDevice(kDeviceB);
    rig.setSetting(kSettingPortName, kDeviceB);
    EditorMainWindow *w = rig.start(false);
    QCOMPARE(w->portIndex(), 2);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceB));
    rig.api()->setOnline(true);
    const int opensBefore = rig.driver().callCount(MidiCall::InOpen);

    // Devices plugged in after B's ports leave them as they are: B is the
    // keyboard in use wherever the list puts it, and choosing it again
    // changes nothing.
    const QString kDeviceC = QStringLiteral("Zorvik TARV3/TARV5 C");
    const QString kDeviceFirst = QStringLiteral("Zorvik TARV3/TARV5 0");
    rig.addDevice(kDeviceC);
    w->scanPorts();
    QCOMPARE(w->portIndex(), 2);
    w->selectPort(2);
    rig.addDevice(kDeviceFirst);
    w->scanPorts();
    QCOMPARE(w->portNames(), (QStringList{kNotAssignedPort, kDeviceFirst, kDeviceA, kDeviceB, kDeviceC}));
    QCOMPARE(w->portIndex(), 3);
    w->selectPort(3);
    QCOMPARE(rig.driver().callCount(MidiCall::InOpen), opensBefore);
    QVERIFY(rig.api()->isOnline());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kDeviceB);

    // A leaves: B moves up in the list, and its ports to other numbers.
    QVERIFY(rig.driver().removeDevice(kDeviceA));
    w->scanPorts();
    QCOMPARE(w->portIndex(), 2);
    QCOMPARE(w->portNames().value(w->portIndex()), kDeviceB);
    w->selectPort(2);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceB));
    QVERIFY(!anyPortOpen(rig.driver(), kDeviceC));
    QVERIFY(!anyPortOpen(rig.driver(), kDeviceFirst));
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kDeviceB);
}

void TestPorts::deviceThatCameBackIsOpenedAnew()
{
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.addDevice(kDeviceB);
    EditorMainWindow *w = rig.start(false);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    // A is unplugged and plugged in again: its ports come after B's now, and
    // the ports the editor has open are linked to them again.
    QVERIFY(rig.driver().removeDevice(kDeviceA));
    QVERIFY(!keyboardPortsOpen(rig.driver(), kDeviceA));
    rig.addDevice(kDeviceA);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    w->scanPorts();
    QCOMPARE(w->portIndex(), 1);
    QCOMPARE(describe(w->portEntries()), (QStringList{kDeviceA + ":6,10,10", kDeviceB + ":1,5,5"}));
    w->selectPort(1);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    QVERIFY(!anyPortOpen(rig.driver(), kDeviceB));
}

void TestPorts::retryAfterAFailedOpening()
{
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.driver().failCall(MidiCall::OutOpen, MMSYSERR_ALLOCATED, 1);
    EditorMainWindow *w = rig.start(true);
    QVERIFY(!w->portsOpened());
    QVERIFY(!anyPortOpen(rig.driver(), kDeviceA));
    QVERIFY(w->portOpenErrorPanel());
    QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), kDeviceA);
    QVERIFY(!w->autoSyncPanel());
    QCOMPARE(w->portIndex(), 1);
    QVERIFY(w->portOpenErrorPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);

    // The user tries the same keyboard again (Setup or AutoSync choose it).
    w->selectPort(1);
    QVERIFY(w->portsOpened());
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    QVERIFY(!w->portOpenErrorPanel());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kDeviceA);

    // A failure on the retry shows the message again, which waits for an
    // open panel.
    w->selectPort(0);
    rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);
    w->viewStore();
    w->selectPort(1);
    QVERIFY(!w->portsOpened());
    QVERIFY(!w->portOpenErrorPanel());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kDeviceA);
    QVERIFY(w->storeConfirmPanel()->close());
    QTRY_VERIFY(w->portOpenErrorPanel());
    QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), kDeviceA);
}

void TestPorts::laterOpeningDecidesTheWaitingError_data()
{
    QTest::addColumn<int>("later");       // the port chosen next
    QTest::addColumn<bool>("laterFails");
    QTest::addColumn<QString>("shown"); // the device the error names once the panel closes, or none
    QTest::newRow("the later opening succeeds") << 1 << false << QString();
    QTest::newRow("the later opening fails too") << 1 << true << kDeviceA;
    QTest::newRow("Not Assigned is chosen later") << 0 << false << QString();
}

// A failed opening while a panel is open waits for it to close; what it
// then says is about the last choice of port, not an earlier one.
void TestPorts::laterOpeningDecidesTheWaitingError()
{
    QFETCH(int, later);
    QFETCH(bool, laterFails);
    QFETCH(QString, shown);
    MainWindowRig rig;
    rig.addDevice(kDeviceA);
    rig.addDevice(kDeviceB);
    EditorMainWindow *w = rig.start(false);
    QVERIFY(keyboardPortsOpen(rig.driver(), kDeviceA));
    w->viewStore();
    QVERIFY(w->storeConfirmPanel());

    rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);
    w->selectPort(2);
    QVERIFY(!w->portsOpened());
    if (laterFails)
        rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);
    w->selectPort(later);
    QCOMPARE(w->portsOpened(), later > 0 && !laterFails);
    QVERIFY(!w->portOpenErrorPanel());

    QPointer<StoreConfirm> store = w->storeConfirmPanel();
    QVERIFY(store->close());
    QTRY_VERIFY(!store);
    QCOMPARE(w->overlayCount(), shown.isEmpty() ? 0 : 1);
    QCOMPARE(bool(w->portOpenErrorPanel()), !shown.isEmpty());
    if (w->portOpenErrorPanel())
        QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), shown);
}

// AutoSync started on ports that fail to open, then Retry on the keyboard
// that works: the exchange brings the editor online, and the earlier
// failure is not reported after it.
void TestPorts::autoSyncRetryLeavesNoStaleError()
{
    MainWindowRig rig;
    rig.addKeyboard();
    EditorMainWindow *w = rig.start(true);
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    QCOMPARE(panel->portIndex(), 1);
    // The keyboard's ports are closed, and their next opening fails.
    w->selectPort(0);
    rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);

    panel->btnStart->click();
    QVERIFY(panel->isFailed());
    QVERIFY(!w->portsOpened());
    QVERIFY(!w->portOpenErrorPanel()); // waits for the AutoSync panel

    panel->btnRetry->click();
    QVERIFY(w->portsOpened());
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 30000);
    QVERIFY(rig.api()->isOnline());
    QCOMPARE(w->overlayCount(), 0);
    QVERIFY(!w->portOpenErrorPanel());
}

void TestPorts::activeSensingStartsTheIdlePanel()
{
    MainWindowRig rig;
    VirtualKeyboard &keyboard = rig.addKeyboard();
    EditorMainWindow *w = rig.start(true);
    QVERIFY(w->portsOpened());
    QPointer<AutoSync> idle = w->autoSyncPanel();
    QVERIFY(idle);
    QCOMPARE(idle->startCount(), 0);
    QVERIFY(rig.api()->isPortActivationEnabled());

    // The keyboard is switched on: its Active Sensing starts the panel
    // (which it then leaves waiting for replies).
    keyboard.simulator().dropReplies(1000);
    keyboard.setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(idle->startCount() >= 1, 10000);
    QCOMPARE(w->autoSyncPanel(), idle.data());
    QVERIFY(idle->isReceiving());
    QVERIFY(rig.api()->isAutoSyncActive());
}

void TestPorts::activeSensingWaitsForTheOpenPanel()
{
    MainWindowRig rig;
    VirtualKeyboard &keyboard = rig.addKeyboard();
    EditorMainWindow *w = rig.start(false);
    QVERIFY(w->portsOpened());
    QVERIFY(QMetaObject::invokeMethod(w, "fileSetup"));
    QPointer<Setup> setup = w->setupPanel();
    QVERIFY(setup);

    keyboard.simulator().dropReplies(1000);
    keyboard.setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(w->isAutoSyncStartPending(), 10000);
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(setup->close());
    QTRY_VERIFY(w->autoSyncPanel());
    QVERIFY(w->autoSyncPanel()->startCount() >= 1);
    QVERIFY(!w->autoSyncPanel()->sendAfterReceive());
    QVERIFY(w->autoSyncPanel()->editBufferOnly());
}

QTEST_MAIN(TestPorts)
#include "tst_ports.moc"
