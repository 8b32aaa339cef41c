// The AutoSync panel in the real main window against the keyboard
// simulator on the in-process MIDI driver: the start-up receive, the
// failure after a time-out and the retry, the refused close while an
// exchange runs, a late reply after the time-out, and a send whose
// acknowledgements stop. Every case ends with the simulator finding nothing
// wrong in what the editor sent and with both memories compared.

#include "common/gallery.h"
#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/editormainwindow.h"

#include "remotemem/memaddress.h"
#include "remotemem/sysexmessage.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

using S = SysExMessage;
using Memory = KeyboardSimulator::Memory;

// The keyboard's current template and the editor's, different on purpose.
constexpr int kKeyboardCurrentTemplate = 23;
constexpr int kEditorCurrentTemplate = 7;

// What the editor sent to the keyboard, in order.
QList<QByteArray> sentByEditor(const KeyboardSimulator &simulator)
{
    QList<QByteArray> messages;
    for (const KeyboardSimulator::TranscriptEntry &entry : simulator.transcript()) {
        if (entry.direction == KeyboardSimulator::TranscriptEntry::Received)
            messages.append(entry.bytes);
    }
    return messages;
}

// The requests of a receive: the stored memory and the bank edit flag, and
// with the edit buffer also the current template number and the edit buffer.
QList<QByteArray> receiveRequests(bool withEditBuffer)
{
    const S::Model model = S::transmitModel();
    QList<QByteArray> requests;
    for (int t = 0; t < S::TemplateCount; ++t)
        requests.append(S::dumpRequest(model, S::StoredMemoryLabel, t));
    requests.append(S::parameterRequest(model, S::BankEditFlagMid, 0x00));
    if (withEditBuffer) {
        requests.append(S::parameterRequest(model, S::CurrentTemplateNumberMid, 0x00));
        for (int t = 0; t < S::TemplateCount; ++t)
            requests.append(S::dumpRequest(model, S::EditBufferLabel, t));
    }
    return requests;
}

int value(const RemoteMemAPI *api, const MemAddress &address)
{
    const auto v = api->getValue(address);
    return v ? v->value() : -1;
}

// The first template of a bank that differs from the keyboard's memory,
// -1 when all 50 are equal.
int firstDifference(const RemoteMemAPI *api, int bank, KeyboardSimulator &simulator, Memory memory)
{
    for (int t = 0; t < S::TemplateCount; ++t) {
        if (payloadsOf(*api, bank, t) != simulator.templatePayloads(memory, t))
            return t;
    }
    return -1;
}

} // namespace

class TestAutoSyncWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpReceive();
    void droppedReplyFailsAndReturnRetries();
    void closeRefusedWhileExchanging();
    void lateReplyAfterTimeOut();
    void sendRetriedAfterAcknowledgementsStop();

private:
    // The editor started without a file, the keyboard connected with its
    // Active Sensing still off: the idle panel is up.
    EditorMainWindow *startIdle(MainWindowRig &rig)
    {
        VirtualKeyboard &keyboard = rig.addKeyboard();
        keyboard.simulator().fillWithPattern(3);
        keyboard.simulator().setCurrentTemplateNumber(kKeyboardCurrentTemplate);
        EditorMainWindow *w = rig.start(true);
        w->show();
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the main window did not become active");
        rig.api()->beginUpdate();
        rig.api()->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), kEditorCurrentTemplate);
        rig.api()->endUpdate();
        return w;
    }

    // After a completed receive without a send: the keyboard's memories are
    // the editor's banks, bank 0 has the keyboard's current template (the
    // copy of the received edit buffer does not overwrite it), and the
    // editor is online with its file marked edited.
    void verifyReceived(MainWindowRig &rig, EditorMainWindow *w)
    {
        KeyboardSimulator &simulator = rig.keyboard()->simulator();
        QVERIFY(rig.keyboard()->waitIdle());
        QCOMPARE(firstDifference(rig.api(), 1, simulator, Memory::Stored), -1);
        QCOMPARE(firstDifference(rig.api(), 0, simulator, Memory::EditBuffer), -1);
        QCOMPARE(firstDifference(rig.api(), 2, simulator, Memory::Stored), -1);
        QCOMPARE(firstDifference(rig.api(), 3, simulator, Memory::EditBuffer), -1);
        QCOMPARE(value(rig.api(), MemAddress(0, MemAddress::CurrentTemplateNumber)), kKeyboardCurrentTemplate);
        QCOMPARE(rig.api()->bankAvailableFlag(2)->value(), 1);
        QCOMPARE(rig.api()->bankAvailableFlag(3)->value(), 1);
        QVERIFY(rig.api()->isOnline());
        QTRY_VERIFY(w->lblOnline->isVisible());
        QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 1);
        QVERIFY(!w->autoSyncPanel());
        QVERIFY(!rig.api()->isAutoSyncActive());
        QVERIFY(rig.api()->isUpdateIdle());
        QVERIFY(w->btnWindowClose->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w->menuBar()->isEnabled());
        QCOMPARE(simulator.problems(), QStringList());
    }

    // The failure view: the picture with Retry and Cancel, the editor
    // offline and its close button back.
    void verifyFailedView(MainWindowRig &rig, EditorMainWindow *w, AutoSync *panel)
    {
        QVERIFY(panel->isFailed());
        QVERIFY(!panel->isExchanging());
        QVERIFY(panel->lblError->isVisible());
        QVERIFY(panel->btnRetry->isVisible());
        QVERIFY(panel->btnCancel->isVisible());
        QVERIFY(panel->btnClose->isVisible());
        QVERIFY(panel->btnMidiPort->isVisible());
        QVERIFY(!panel->btnStart->isVisible());
        QVERIFY(!panel->lblAnimation->isVisible());
        QVERIFY(!panel->txtMessage->isVisible());
        QVERIFY(!rig.api()->isOnline());
        QVERIFY(!w->lblOnline->isVisible());
        QVERIFY(rig.api()->isUpdateIdle());
        QVERIFY(w->btnWindowClose->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }
};

void TestAutoSyncWindow::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
    QApplication::setStyle(new RemoteEditorStyle);
}

void TestAutoSyncWindow::cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

void TestAutoSyncWindow::startUpReceive()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    QVERIFY(!panel->sendAfterReceive());
    QVERIFY(panel->editBufferOnly());
    QCOMPARE(panel->txtMidiPort->text(), kKeyboardName);

    // Idle while the keyboard is quiet: nothing is asked of it.
    QTest::qWait(200);
    QVERIFY(!panel->isExchanging());
    QCOMPARE(simulator.receivedCount(), 0);
    QVERIFY(panel->btnStart->isVisible());
    QVERIFY(!panel->btnRetry->isVisible());
    QVERIFY(!panel->lblError->isVisible());
    gallery::shoot(panel, QStringLiteral("autosync idle"));

    // The receive's first look, before any reply is in.
    simulator.setReplyDelay(400);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY(panel->isReceiving());
    QCOMPARE(panel->txtMessage->text(), QStringLiteral("Receiving"));
    QVERIFY(!w->btnWindowClose->isVisible());
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             Qt::WaitCursor);
    QVERIFY(!rig.api()->isUpdateIdle());
    QTRY_VERIFY(panel->animationStep() >= 6);
    gallery::shoot(panel, QStringLiteral("autosync receiving"));
    simulator.setReplyDelay(0);

    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QCOMPARE(sentByEditor(simulator), receiveRequests(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::droppedReplyFailsAndReturnRetries()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    panel->setTimeouts(600, 600);

    // The reply to the first request is lost.
    simulator.dropReplies(1);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isFailed(), 5000);
    verifyFailedView(rig, w, panel);
    gallery::shoot(panel, QStringLiteral("autosync failed"));

    // Active Sensing keeps coming but does not start a failed panel again.
    QVERIFY(rig.keyboard()->waitIdle());
    const int sentBefore = simulator.receivedCount();
    QTest::qWait(300);
    QCOMPARE(simulator.receivedCount(), sentBefore);
    QVERIFY(panel->isFailed() && !panel->isExchanging());

    // Return retries from the first request and completes.
    simulator.clearTranscript();
    panel->setTimeouts(20000, 20000);
    QTest::keyClick(panel.data(), Qt::Key_Return);
    QTRY_VERIFY(!panel || panel->isReceiving());
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QCOMPARE(sentByEditor(simulator), receiveRequests(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::closeRefusedWhileExchanging()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    // Slow replies keep the exchange going while the user tries to leave.
    simulator.setReplyDelay(30);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY(panel->isReceiving());

    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QTest::qWait(250); // the animated click ends after 100 ms
    QVERIFY(panel);
    QVERIFY(panel->isReceiving());
    QVERIFY(rig.api()->isAutoSyncActive());

    QVERIFY(!panel->close());
    QVERIFY(rig.api()->isAutoSyncActive());
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(rig.api()->isAutoSyncActive());
    QTest::qWait(0);
    QVERIFY(panel);

    simulator.setReplyDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QCOMPARE(sentByEditor(simulator), receiveRequests(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::lateReplyAfterTimeOut()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    panel->setTimeouts(150, 150);
    const QList<QByteArray> before = payloadsOf(*rig.api(), 2, 0);

    // The first dump comes after the panel has given up.
    simulator.setReplyDelay(600);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isFailed(), 5000);
    QVERIFY(rig.keyboard()->waitIdle());
    QTRY_VERIFY(simulator.sentCount() >= 15); // the dump's 15 messages are out
    QTest::qWait(100);
    QCOMPARE(payloadsOf(*rig.api(), 2, 0), before);
    verifyFailedView(rig, w, panel);

    // A completion reported now changes nothing either.
    emit rig.api()->completeBulkReceive();
    QTest::qWait(0);
    verifyFailedView(rig, w, panel);
    QCOMPARE(rig.api()->bankAvailableFlag(2)->value(), 0);
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);

    simulator.setReplyDelay(0);
    simulator.clearTranscript();
    panel->setTimeouts(20000, 20000);
    QTest::keyClick(panel.data(), Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QCOMPARE(sentByEditor(simulator), receiveRequests(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::sendRetriedAfterAcknowledgementsStop()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    // Unsaved edits: the idle panel goes, and the keyboard's Active Sensing
    // builds one that receives the stored memory and sends both banks back.
    rig.api()->setValue(MemAddress(MemAddress::FileEditFlag), 1);
    QVERIFY(w->autoSyncPanel()->close());
    QTRY_VERIFY(!w->autoSyncPanel());
    AutoSync::setDefaultTimeouts(20000, 1500);
    // As File Open asks for it.
    rig.api()->setEndMarkerAfterTransmit(true);
    // The keyboard stops acknowledging in the middle of the edit buffer.
    simulator.setAcknowledgeLimit(10);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY(w->autoSyncPanel());
    QPointer<AutoSync> panel = w->autoSyncPanel();
    AutoSync::setDefaultTimeouts(AutoSync::DefaultReceiveTimeoutMs, AutoSync::DefaultSendTimeoutMs);
    QVERIFY(panel->sendAfterReceive());
    QVERIFY(!panel->editBufferOnly());
    QTRY_VERIFY_WITH_TIMEOUT(panel->isFailed(), 20000);
    verifyFailedView(rig, w, panel);
    QCOMPARE(simulator.acknowledgementsSent(), 10);
    QCOMPARE(simulator.endMarkers(), 0);
    // The receive asked for the stored memory only: bank 3 holds nothing
    // of the keyboard's.
    QCOMPARE(rig.api()->bankAvailableFlag(2)->value(), 1);
    QCOMPARE(rig.api()->bankAvailableFlag(3)->value(), 0);
    QVERIFY(rig.api()->isEndMarkerAfterTransmit());

    // Retry sends again, from template 0, and ends with one end marker.
    QVERIFY(rig.keyboard()->waitIdle());
    simulator.clearTranscript();
    simulator.setAcknowledgeLimit(-1);
    panel->setTimeouts(20000, 20000);
    QTest::keyClick(panel.data(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QVERIFY(rig.keyboard()->waitIdle());
    const QList<QByteArray> sent = sentByEditor(simulator);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first(), S::bulkHeader(S::transmitModel(), S::EditBufferLabel, 0));
    QCOMPARE(sent.last(), S::endMarker(S::transmitModel()));
    QCOMPARE(simulator.endMarkers(), 1);
    QVERIFY(!rig.api()->isEndMarkerAfterTransmit());
    QVERIFY(rig.api()->isOnline());
    QVERIFY(!rig.api()->isAutoSyncActive());
    QVERIFY(w->btnWindowClose->isVisible());
    // The keyboard now holds the editor's banks.
    QCOMPARE(firstDifference(rig.api(), 0, simulator, Memory::EditBuffer), -1);
    QCOMPARE(firstDifference(rig.api(), 1, simulator, Memory::Stored), -1);
    QCOMPARE(simulator.currentTemplateNumber(), kEditorCurrentTemplate);
    QCOMPARE(simulator.problems(), QStringList());
}

QTEST_MAIN(TestAutoSyncWindow)
#include "tst_autosyncwindow.moc"
