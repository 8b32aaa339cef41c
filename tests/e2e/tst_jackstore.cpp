// The template page's Store against the keyboard simulator program over a
// JACK server: the editor's window, on the RtMidi driver, receives a blank
// keyboard at start-up; Store is hidden while the keyboard's bank edit flag
// is clear. A name typed into the window reaches the keyboard's edit buffer,
// which sets its flag and tells the editor, and Store shows. Store,
// confirmed, has the keyboard store its edit buffer; the keyboard clears its
// flag and tells the editor, and Store goes.
//
// Without a reachable JACK server the test skips, unless
// EDITOR_E2E_REQUIRE_JACK=1 says one must be there, in which case it fails.

#include "common/gallery.h"
#include "e2e/jackrequirement.h"
#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "platform/rtmididriver.h"
#include "platform/winmidi.h"
#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/simulatorprocess.h"
#include "ui/autosync.h"
#include "ui/editortemplate.h"
#include "ui/storeconfirm.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QAction>
#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

using Sim = KeyboardSimulator;

namespace {
constexpr int ReadyTimeoutMs = 20000;
constexpr int ExchangeTimeoutMs = 30000;
// Long enough for a starved GUI or MIDI thread under a sanitizer.
constexpr int ArrivalTimeoutMs = 15000;
constexpr int SensingIntervalMs = 100;

int bankEditFlag(const RemoteMemAPI *api)
{
    const auto v = api->getValue(MemAddress(MemAddress::BankEditFlag));
    return v ? v->value() : -1;
}

QAction *resetToStoredData(EditorMainWindow *w)
{
    for (QAction *a : w->editMenu()->actions()) {
        if (a->text() == kActionResetToStoredData)
            return a;
    }
    return nullptr;
}
} // namespace

class TestJackStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editShowsStoreAndStoreHidesIt();
};

void TestJackStore::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    EDITOR_REQUIRE_JACK_AND_SIMULATOR();
    QVERIFY(loadEditorFonts());
    QApplication::setStyle(new RemoteEditorStyle);
}

void TestJackStore::cleanupTestCase() { gallery::contactSheet(); }

void TestJackStore::editShowsStoreAndStoreHidesIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A blank keyboard, as the simulator starts without --pattern.
    SimulatorProcess::Options options;
    options.device = QStringLiteral("Zorvik TARV3/TARV5 e2e %1 store").arg(getpid());
    options.sensingIntervalMs = SensingIntervalMs;
    options.dumpPath = dir.filePath(QStringLiteral("keyboard.dump"));
    SimulatorProcess keyboard(options);
    QString error;
    QVERIFY2(keyboard.start(ReadyTimeoutMs, &error), qPrintable(error));

    // The window on the JACK driver, set to use that keyboard.
    MainWindowRig rig;
    std::shared_ptr<MidiDriver> driver = RtMidiDriver::create(RtMidiBackend::Api::Jack);
    QVERIFY2(driver, "The RtMidi driver cannot reach the JACK server");
    setMidiDriver(driver);
    MainWindowRig::setSetting(kSettingPortName, options.device);
    EditorMainWindow *w = rig.start(true);
    QVERIFY(w->portsOpened());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    RemoteMemAPI *api = rig.api();
    EditorTemplate *page = w->templatePage();
    QAction *reset = resetToStoredData(w);
    QVERIFY(reset);

    // The keyboard's Active Sensing starts AutoSync; its receive brings the
    // keyboard's memories and its clear flag.
    QTRY_VERIFY_WITH_TIMEOUT(w->autoSyncPanel() && w->autoSyncPanel()->startCount() >= 1, ReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel(), ExchangeTimeoutMs);
    QVERIFY(api->isOnline());
    QTRY_COMPARE(w->onlineValue(), 1);
    QCOMPARE(bankEditFlag(api), 0);
    QVERIFY(!page->btnStore->isVisible());
    QVERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(!reset->isEnabled());
    gallery::shoot(w, QStringLiteral("online, nothing to store"));

    // A name typed into the window: the keyboard's edit buffer takes it and
    // the keyboard reports its flag set.
    const int t = api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value();
    page->editTemplateName->setFocus();
    page->editTemplateName->selectAll();
    QTest::keyClicks(page->editTemplateName, QStringLiteral("Over JACK"));
    QTest::keyClick(page->editTemplateName, Qt::Key_Return);
    QCOMPARE(api->getString(MemAddress(0, t, MemAddress::TemplateName)), QStringLiteral("Over JACK"));
    QTRY_VERIFY_WITH_TIMEOUT(page->btnStore->isVisible(), ArrivalTimeoutMs);
    QCOMPARE(bankEditFlag(api), 1);
    QVERIFY(page->lblBankEditFlag->isVisible());
    QVERIFY(page->lblStoreFlash->isVisible());
    QVERIFY(reset->isEnabled());
    gallery::shoot(w, QStringLiteral("online, edited: Store"));

    KeyboardMemoryDump edited;
    QVERIFY2(keyboard.requestDump(ReadyTimeoutMs, &edited, &error), qPrintable(error));
    QCOMPARE(edited.bankEditFlag, 1);
    QCOMPARE(edited.editBuffer.value(t), payloadsOf(*api, 0, t));
    QVERIFY(edited.stored.value(t) != edited.editBuffer.value(t));

    // Store, confirmed: the keyboard stores and reports its flag clear.
    QTest::mouseClick(page->btnStore, Qt::LeftButton);
    QPointer<StoreConfirm> confirm = w->storeConfirmPanel();
    QVERIFY(confirm);
    gallery::shoot(w, QStringLiteral("store confirmation"));
    QTest::mouseClick(confirm->btnYes, Qt::LeftButton);
    QTRY_VERIFY(!confirm);
    QTRY_VERIFY_WITH_TIMEOUT(!page->btnStore->isVisible(), ArrivalTimeoutMs);
    QCOMPARE(bankEditFlag(api), 0);
    QVERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(!page->lblStoreFlash->isVisible());
    QVERIFY(!reset->isEnabled());
    QVERIFY(api->isOnline());
    gallery::shoot(w, QStringLiteral("online, stored"));

    // The keyboard as it stops: the name stored, its flag clear, nothing
    // wrong in what the editor sent.
    KeyboardMemoryDump dump;
    QVERIFY2(keyboard.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
    QCOMPARE(dump.bankEditFlag, 0);
    for (int i = 0; i < Sim::TemplateCount; ++i) {
        QCOMPARE(dump.editBuffer.value(i), payloadsOf(*api, 0, i));
        QCOMPARE(dump.stored.value(i), payloadsOf(*api, 1, i));
    }
    QCOMPARE(dump.stored.value(t), dump.editBuffer.value(t));
}

QTEST_MAIN(TestJackStore)
#include "tst_jackstore.moc"
