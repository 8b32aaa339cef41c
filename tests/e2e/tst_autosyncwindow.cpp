// The AutoSync panel in the real main window against the keyboard
// simulator on the in-process MIDI driver: the start-up receive, the
// message read whole over the running LED strip, the failure after a
// time-out and the retry, the refused close while an
// exchange runs, a late reply after the time-out, a send whose
// acknowledgements stop, the editor started with a file, New and Open while
// online, a file open that waits for a receive, Active Sensing while About
// is shown, "Not Assigned" chosen in the panel, the words every failure
// shows, Cancel, and a keyboard that is switched off and on again while
// online. Every case ends
// with the simulator finding nothing wrong in what the editor sent and with
// both memories compared.

#include "common/gallery.h"
#include "common/messageoverstrip.h"
#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "ui/about.h"
#include "ui/appconstants.h"
#include "ui/autosync.h"
#include "ui/closeconfirm.h"
#include "ui/editormainwindow.h"

#include "platform/winmidi.h"
#include "remotemem/memaddress.h"
#include "remotemem/sysexmessage.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// What the editor sent, without the data blocks and footers of its dumps:
// "request 60 07" (a dump request: label, template), "ask 23" (a parameter
// request: address mid), "dump 6F 07" (a bulk header), "change 20" (a
// parameter change: address mid), "store", "end".
QStringList headlines(const QList<QByteArray> &messages)
{
    static const QHash<QByteArray, QString> known = [] {
        const S::Model model = S::transmitModel();
        QHash<QByteArray, QString> names;
        for (unsigned char label : {S::StoredMemoryLabel, S::EditBufferLabel}) {
            for (int t = 0; t < S::TemplateCount; ++t) {
                const QString tail = QStringLiteral("%1 %2").arg(label, 2, 16, QLatin1Char('0')).arg(t, 2, 10, QLatin1Char('0'));
                names.insert(S::dumpRequest(model, label, t), QStringLiteral("request ") + tail.toUpper());
                names.insert(S::bulkHeader(model, label, t), QStringLiteral("dump ") + tail.toUpper());
            }
        }
        names.insert(S::parameterRequest(model, S::BankEditFlagMid, 0), QStringLiteral("ask 23"));
        names.insert(S::parameterRequest(model, S::CurrentTemplateNumberMid, 0), QStringLiteral("ask 20"));
        names.insert(S::storeCommand(model), QStringLiteral("store"));
        names.insert(S::endMarker(model), QStringLiteral("end"));
        return names;
    }();
    QStringList lines;
    for (const QByteArray &m : messages) {
        if (known.contains(m))
            lines << known.value(m);
        else if (m.size() > 8 && (quint8(m.at(2)) & 0xF0) == S::ParameterChangeKind)
            lines << QStringLiteral("change %1").arg(quint8(m.at(7)), 2, 16, QLatin1Char('0'));
    }
    return lines;
}

// The headlines of a receive: the stored memory and the bank edit flag,
// and with the edit buffer the current template number and the edit buffer.
QStringList receiveHeadlines(bool withEditBuffer)
{
    QStringList lines;
    for (int t = 0; t < S::TemplateCount; ++t)
        lines << QStringLiteral("request 60 %1").arg(t, 2, 10, QLatin1Char('0'));
    lines << QStringLiteral("ask 23");
    if (withEditBuffer) {
        lines << QStringLiteral("ask 20");
        for (int t = 0; t < S::TemplateCount; ++t)
            lines << QStringLiteral("request 6F %1").arg(t, 2, 10, QLatin1Char('0'));
    }
    return lines;
}

// The headlines of a send: the edit buffer, its current template number,
// the stored bank unless only the edit buffer goes, then what follows it.
QStringList sendHeadlines(bool editBufferOnly, const QString &after)
{
    QStringList lines;
    for (int t = 0; t < S::TemplateCount; ++t)
        lines << QStringLiteral("dump 6F %1").arg(t, 2, 10, QLatin1Char('0'));
    lines << QStringLiteral("change 20");
    if (!editBufferOnly) {
        for (int t = 0; t < S::TemplateCount; ++t)
            lines << QStringLiteral("dump 60 %1").arg(t, 2, 10, QLatin1Char('0'));
    }
    if (!after.isEmpty())
        lines << after;
    return lines;
}

// A bank file unlike the keyboard's memory: every template of both banks
// named after its place.
QString writeBankFile(const QString &folder, const QString &name, int currentTemplate)
{
    RemoteMemAPI memory;
    while (memory.bankCount() < 9)
        memory.addBank();
    for (int t = 0; t < S::TemplateCount; ++t) {
        memory.setString(MemAddress(1, t, MemAddress::TemplateName), QStringLiteral("F stored %1").arg(t));
        memory.setString(MemAddress(0, t, MemAddress::TemplateName), QStringLiteral("F edit %1").arg(t));
        memory.setValue(MemAddress(0, t, 5, MemAddress::CcNumber), t + 1);
    }
    memory.setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), currentTemplate);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    QString error;
    if (!memory.writeEditorFile(1, file, &error))
        qWarning("writing %s: %s", qPrintable(path), qPrintable(error));
    return path;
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
    void messageReadsOverTheStrip();
    void droppedReplyFailsAndReturnRetries();
    void closeRefusedWhileExchanging();
    void lateReplyAfterTimeOut();
    void sendRetriedAfterAcknowledgementsStop();
    void startedWithAFile();
    void newWhileOnline();
    void openWhileOnline();
    void openRequestWaitsForTheReceive();
    void missingFileHandedDuringTheReceive();
    void activeSensingWhileAboutIsShown();
    void notAssignedFailsAtOnce();
    void everyFailureShowsWordsThatHold_data();
    void everyFailureShowsWordsThatHold();
    void cancelLeavesOnline();
    void keyboardThatCameBackIsSyncedAgain();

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
    // startIdle, then the keyboard's Active Sensing starts a receive that
    // its slow replies keep going: null when no receive began.
    EditorMainWindow *startSlowReceive(MainWindowRig &rig)
    {
        EditorMainWindow *w = startIdle(rig);
        QPointer<AutoSync> panel = w->autoSyncPanel();
        rig.keyboard()->simulator().setReplyDelay(20);
        rig.keyboard()->setSensingInterval(100);
        return QTest::qWaitFor([&] { return panel && panel->isReceiving(); }) ? w : nullptr;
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

    // The start-up receive, completed: the editor online with the
    // keyboard's memory, the transcript emptied.
    EditorMainWindow *startOnline(MainWindowRig &rig)
    {
        EditorMainWindow *w = startIdle(rig);
        rig.keyboard()->setSensingInterval(100);
        if (!QTest::qWaitFor([&] { return !w->autoSyncPanel() && rig.api()->isOnline(); }, 20000))
            qWarning("the start-up receive did not complete");
        rig.keyboard()->waitIdle();
        rig.keyboard()->simulator().clearTranscript();
        return w;
    }

    // The keyboard holds what the editor holds, both banks and the
    // current template.
    void verifyKeyboardHoldsTheEditor(MainWindowRig &rig, bool storedToo)
    {
        KeyboardSimulator &simulator = rig.keyboard()->simulator();
        QVERIFY(rig.keyboard()->waitIdle());
        QCOMPARE(firstDifference(rig.api(), 0, simulator, Memory::EditBuffer), -1);
        if (storedToo)
            QCOMPARE(firstDifference(rig.api(), 1, simulator, Memory::Stored), -1);
        QCOMPARE(simulator.currentTemplateNumber(), value(rig.api(), MemAddress(0, MemAddress::CurrentTemplateNumber)));
        QCOMPARE(simulator.problems(), QStringList());
    }

    // Chooses the entry of the panel's port menu (0 is "Not Assigned"); the
    // choice applies at the next start. The window has the keys again
    // afterwards.
    void choosePort(EditorMainWindow *w, AutoSync *panel, int entry)
    {
        QTimer chooser;
        connect(&chooser, &QTimer::timeout, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                chooser.stop();
                menu->setActiveAction(menu->actions().at(entry));
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        chooser.start(10);
        QTest::mouseClick(panel->btnMidiPort, Qt::LeftButton);
        QTRY_VERIFY(!chooser.isActive());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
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
    // The message is written in the panel's text colour: the form gives it
    // none of its own.
    const QColor panelText = panel->palette().color(QPalette::Active, QPalette::Text);
    QCOMPARE(panel->txtMessage->palette().color(QPalette::Active, QPalette::Text), panelText);
    QCOMPARE(panel->txtMessage->palette().color(QPalette::Inactive, QPalette::Text),
             panel->palette().color(QPalette::Inactive, QPalette::Text));
    {
        const QImage shown = panel->txtMessage->grab().toImage();
        int written = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                written += shown.pixel(x, y) == panelText.rgb();
        QVERIFY(written > 0);
    }
    QVERIFY(!w->btnWindowClose->isVisible());
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             Qt::WaitCursor);
    QVERIFY(!rig.api()->isUpdateIdle());
    QTRY_VERIFY(panel->animationStep() >= 6);
    gallery::shoot(panel, QStringLiteral("autosync receiving"));
    // The buttons hidden while it works leave bare panel: the window's close
    // button, the panel's, Start and Cancel.
    const QImage onWindow = gallery::shoot(w, QStringLiteral("autosync receiving, on the window"));
    const QPoint at = panel->pos();
    QCOMPARE(gallery::drawnIn(onWindow, kCloseButtonArea), QString());
    QCOMPARE(gallery::drawnIn(onWindow, QRect(at + QPoint(62, 90), QSize(26, 24))), QString());
    QCOMPARE(gallery::drawnIn(onWindow, QRect(at + QPoint(190, 282), QSize(170, 24))), QString());
    simulator.setReplyDelay(0);

    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QCOMPARE(sentByEditor(simulator), receiveRequests(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::messageReadsOverTheStrip()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    simulator.setReplyDelay(400);
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY(panel->isReceiving());
    QTRY_VERIFY(panel->animationStep() > 0);

    // "Receiving" stays whole while the strip passes under its letters:
    // no lit LED touches one.
    QCOMPARE(messageoverstrip::readsWhole(panel, panel->lblAnimation, panel->txtMessage,
                                          QStringLiteral("autosync receiving, the LED strip under the message")),
             QString());

    simulator.setReplyDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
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

void TestAutoSyncWindow::startedWithAFile()
{
    MainWindowRig rig;
    QTemporaryDir folder;
    const QString path = writeBankFile(folder.path(), QStringLiteral("started.Q7E"), 31);
    VirtualKeyboard &keyboard = rig.addKeyboard();
    keyboard.simulator().fillWithPattern(5);
    // As the program starts with a file: no idle panel, the file asked for.
    EditorMainWindow *w = rig.start(false);
    w->show();
    QVERIFY(!w->autoSyncPanel());
    emit w->fileOpenRequest(path);
    QTRY_COMPARE(rig.api()->getString(MemAddress(MemAddress::FileName)), path);
    QVERIFY(!rig.api()->isOnline());
    RemoteMemAPI fromFile;
    while (fromFile.bankCount() < 9)
        fromFile.addBank();
    QFile file(path);
    QString error;
    QVERIFY2(fromFile.readEditorFile(1, file, true, &error), qPrintable(error));

    // The keyboard is heard: its stored memory comes in, then the file's
    // banks go out. Slow replies at first, so the panel is seen at work.
    keyboard.simulator().setReplyDelay(20);
    keyboard.setSensingInterval(100);
    QTRY_VERIFY(w->autoSyncPanel());
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel->sendAfterReceive());
    QVERIFY(!panel->editBufferOnly());
    keyboard.simulator().setReplyDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QVERIFY(keyboard.waitIdle());
    const QStringList sent = headlines(sentByEditor(keyboard.simulator()));
    QCOMPARE(sent.mid(0, 51), receiveHeadlines(false));
    QCOMPARE(sent.mid(51), sendHeadlines(false, QString()));

    // The keyboard holds the file.
    for (int bank : {0, 1}) {
        for (int t = 0; t < S::TemplateCount; ++t)
            QCOMPARE(payloadsOf(*rig.api(), bank, t), payloadsOf(fromFile, bank, t));
    }
    verifyKeyboardHoldsTheEditor(rig, true);
    QCOMPARE(keyboard.simulator().currentTemplateNumber(), 31);
    QVERIFY(rig.api()->isOnline());
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);
    // Only the stored memory came from the keyboard: nothing to restore the
    // edit buffer from.
    QCOMPARE(rig.api()->bankAvailableFlag(3)->value(), 0);
    QAction *restore = nullptr;
    for (QAction *a : w->editMenu()->actions()) {
        if (a->text() == kActionResetToOriginalData)
            restore = a;
    }
    QVERIFY(restore);
    QVERIFY(!restore->isEnabled());
}

void TestAutoSyncWindow::newWhileOnline()
{
    MainWindowRig rig;
    EditorMainWindow *w = startOnline(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    // What came from the keyboard is unsaved: New asks first.
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 1);
    rig.keyboard()->setSensingInterval(0);
    w->fileNew();
    QPointer<CloseConfirm> question = w->closeConfirmPanel();
    QVERIFY(question);
    QTest::keyClick(question.data(), Qt::Key_N);
    QTRY_VERIFY(!question);

    // Offline now, the panel waiting for the keyboard; its next Active
    // Sensing starts it, and it sends the empty edit buffer and has it
    // stored.
    QVERIFY(!rig.api()->isOnline());
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    QVERIFY(!panel->isExchanging());
    QVERIFY(panel->sendAfterReceive());
    QVERIFY(panel->editBufferOnly());
    QVERIFY(rig.api()->isStoreAfterTransmit());
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel() && rig.api()->isOnline(), 20000);
    QVERIFY(rig.keyboard()->waitIdle());
    QCOMPARE(headlines(sentByEditor(simulator)), sendHeadlines(true, QStringLiteral("store")));
    QCOMPARE(simulator.storeCommands(), 1);
    QCOMPARE(rig.api()->getString(MemAddress(0, 0, MemAddress::TemplateName)), QString());
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);
    QVERIFY(!rig.api()->isStoreAfterTransmit());
    verifyKeyboardHoldsTheEditor(rig, false);
    // The keyboard stored the new edit buffer.
    for (int t = 0; t < S::TemplateCount; ++t)
        QCOMPARE(simulator.templatePayloads(Memory::Stored, t), simulator.templatePayloads(Memory::EditBuffer, t));
}

void TestAutoSyncWindow::openWhileOnline()
{
    MainWindowRig rig;
    QTemporaryDir folder;
    const QString path = writeBankFile(folder.path(), QStringLiteral("opened.Q7E"), 12);
    EditorMainWindow *w = startOnline(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    rig.dialogs().fileAnswers << path;
    rig.keyboard()->setSensingInterval(0);
    QVERIFY(!w->fileOpen());
    QPointer<CloseConfirm> question = w->closeConfirmPanel();
    QVERIFY(question);
    QTest::keyClick(question.data(), Qt::Key_N);
    QTRY_VERIFY(!question);
    QTRY_COMPARE(rig.api()->getString(MemAddress(MemAddress::FileName)), path);
    QVERIFY(!rig.api()->isOnline());
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    QVERIFY(!panel->isExchanging());
    QVERIFY(panel->sendAfterReceive());
    QVERIFY(!panel->editBufferOnly());
    QVERIFY(rig.api()->isEndMarkerAfterTransmit());
    rig.keyboard()->setSensingInterval(100);

    // The file's banks go to the keyboard, then the end marker.
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel() && rig.api()->isOnline(), 20000);
    QVERIFY(rig.keyboard()->waitIdle());
    QCOMPARE(headlines(sentByEditor(simulator)), sendHeadlines(false, QStringLiteral("end")));
    QCOMPARE(simulator.endMarkers(), 1);
    QCOMPARE(rig.api()->getString(MemAddress(1, 3, MemAddress::TemplateName)), QStringLiteral("F stored 3"));
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);
    verifyKeyboardHoldsTheEditor(rig, true);
    QCOMPARE(simulator.currentTemplateNumber(), 12);
}

void TestAutoSyncWindow::openRequestWaitsForTheReceive()
{
    MainWindowRig rig;
    QTemporaryDir folder;
    const QString path = writeBankFile(folder.path(), QStringLiteral("waiting.Q7E"), 40);
    EditorMainWindow *w = startSlowReceive(rig);
    QVERIFY2(w, "no receive began");
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();

    // Handed over in the middle of the receive: it waits for AutoSync.
    emit w->fileOpenRequest(path);
    QTRY_VERIFY(rig.api()->isFileOpenPending());
    QVERIFY(panel->isReceiving());
    simulator.setReplyDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    // The received banks are not marked unsaved: the file replaces them.
    QVERIFY(!rig.api()->isFileOpenPending());
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);

    // Then the file opens and goes to the keyboard with the end marker.
    QTRY_COMPARE(rig.api()->getString(MemAddress(MemAddress::FileName)), path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel() && rig.api()->isOnline(), 20000);
    QVERIFY(rig.keyboard()->waitIdle());
    const QStringList sent = headlines(sentByEditor(simulator));
    QCOMPARE(sent.mid(0, 102), receiveHeadlines(true));
    QCOMPARE(sent.mid(102), sendHeadlines(false, QStringLiteral("end")));
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 0);
    verifyKeyboardHoldsTheEditor(rig, true);
    QCOMPARE(simulator.currentTemplateNumber(), 40);
}

// A file that is not there replaces nothing: the received banks are in no
// file, as after any receive, and the window says the file was not found.
void TestAutoSyncWindow::missingFileHandedDuringTheReceive()
{
    MainWindowRig rig;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("not there.Q7E"));
    EditorMainWindow *w = startSlowReceive(rig);
    QVERIFY2(w, "no receive began");
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();

    emit w->fileOpenRequest(path);
    // The request is a queued call: it is made at once, while the receive
    // goes on.
    QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
    QVERIFY(panel->isReceiving());
    simulator.setReplyDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);

    QTRY_COMPARE(rig.dialogs().callsOf(RecordingUiDialogs::Kind::Critical).size(), 1);
    QCOMPARE(rig.dialogs().callsOf(RecordingUiDialogs::Kind::Critical).at(0).text,
             kFileNotFoundMessage.arg(QDir::toNativeSeparators(path)));
    QCOMPARE(rig.api()->getString(MemAddress(MemAddress::FileName)), QString());
    QVERIFY(!rig.api()->isFileOpenPending());
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 1);
    QVERIFY(rig.api()->isOnline());
    verifyKeyboardHoldsTheEditor(rig, true);
}

void TestAutoSyncWindow::activeSensingWhileAboutIsShown()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> idle = w->autoSyncPanel();
    QTest::mouseClick(idle->btnCancel, Qt::LeftButton);
    QTRY_VERIFY(!idle);
    QVERIFY(QMetaObject::invokeMethod(w, "helpAbout"));
    QPointer<About> about = w->aboutPanel();
    QVERIFY(about);

    // Heard while About is shown: AutoSync waits for it.
    rig.keyboard()->setSensingInterval(100);
    QTRY_VERIFY(w->isAutoSyncStartPending());
    QTest::qWait(300);
    QVERIFY(!w->autoSyncPanel());
    QCOMPARE(simulator.receivedCount(), 0);

    // About goes: the panel comes and starts at once.
    QTest::keyClick(about.data(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!about && !w->autoSyncPanel() && rig.api()->isOnline(), 20000);
    QVERIFY(!w->isAutoSyncStartPending());
    QCOMPARE(headlines(sentByEditor(simulator)), receiveHeadlines(true));
    verifyReceived(rig, w);
}

void TestAutoSyncWindow::notAssignedFailsAtOnce()
{
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel->btnStart->isVisible());

    // "Not Assigned", the menu's first entry.
    choosePort(w, panel, 0);
    QCOMPARE(panel->txtMidiPort->text(), kNotAssignedPort);
    QVERIFY(!panel->btnStart->isVisible());
    QVERIFY(!panel->btnRetry->isVisible());
    QVERIFY(w->portsOpened()); // applied only at the next start

    // Return presses the hidden Start: the ports close and the receive
    // fails at once.
    QTest::keyClick(panel.data(), Qt::Key_Return);
    QTRY_VERIFY(panel->isFailed());
    QVERIFY(!w->portsOpened());
    QVERIFY(panel->lblError->isVisible());
    QVERIFY(!panel->isExchanging());
    QVERIFY(!rig.api()->isOnline());
    QVERIFY(rig.api()->isUpdateIdle());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(w->btnWindowClose->isVisible());
    QVERIFY(rig.keyboard()->waitIdle());
    QCOMPARE(simulator.receivedCount(), 0);
    QCOMPARE(simulator.problems(), QStringList());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kNotAssignedPort);
}

// The failure picture is one for every way AutoSync fails, so its words
// must hold for each: also when nothing was asked of the keyboard because
// no port was chosen or the chosen one did not open.
void TestAutoSyncWindow::everyFailureShowsWordsThatHold_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("keyboardAsked");
    QTest::newRow("the keyboard silent") << "silent" << true;
    QTest::newRow("no port chosen") << "none" << false;
    QTest::newRow("the port not opened") << "unopened" << false;
}

void TestAutoSyncWindow::everyFailureShowsWordsThatHold()
{
    QFETCH(QString, cause);
    QFETCH(bool, keyboardAsked);
    MainWindowRig rig;
    EditorMainWindow *w = startIdle(rig);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    panel->setTimeouts(400, 400);
    if (cause == QLatin1String("silent")) {
        simulator.dropReplies(1);
        QTest::keyClick(panel.data(), Qt::Key_Return);
    } else {
        choosePort(w, panel, 0);
        QTest::keyClick(panel.data(), Qt::Key_Return);
        if (cause == QLatin1String("unopened")) {
            QTRY_VERIFY(panel->isFailed());
            // The keyboard chosen again, its port refused: Retry fails at
            // once.
            choosePort(w, panel, 1);
            rig.driver().failCall(MidiCall::InOpen, MMSYSERR_ALLOCATED, 1);
            const int opens = rig.driver().callCount(MidiCall::InOpen);
            QTest::keyClick(panel.data(), Qt::Key_Return);
            QTRY_VERIFY(rig.driver().callCount(MidiCall::InOpen) > opens);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(panel->isFailed() && !panel->isExchanging(), 5000);
    QCOMPARE(w->portsOpened(), keyboardAsked);
    QVERIFY(rig.keyboard()->waitIdle());
    QCOMPARE(simulator.receivedCount() > 0, keyboardAsked);
    QVERIFY(panel->lblError->isVisible());

    // The picture reads "AutoSync did not complete", as the image table
    // draws those words on the failure notice.
    const QImage shot = gallery::shoot(panel, QStringLiteral("autosync failed, ") + QString::fromLatin1(QTest::currentDataTag()));
    assets::AssetSpec words = *assets::findAsset(QStringLiteral("t63k_txt_error"));
    words.label = "AutoSync did not complete";
    const QImage expected = assets::renderAsset(words);
    const QRect notice = panel->lblError->geometry();
    QCOMPARE(notice.size(), expected.size());
    // Inside the rounded border, which blends with what lies under it.
    int differing = 0;
    for (int y = 2; y < expected.height() - 2; ++y) {
        for (int x = 2; x < expected.width() - 2; ++x)
            differing += shot.pixel(notice.topLeft() + QPoint(x, y)) != expected.pixel(x, y);
    }
    QCOMPARE(differing, 0);
    QCOMPARE(simulator.problems(), QStringList());
}

void TestAutoSyncWindow::cancelLeavesOnline()
{
    // Idle: Cancel closes the panel and changes nothing else.
    {
        MainWindowRig rig;
        EditorMainWindow *w = startIdle(rig);
        QPointer<AutoSync> panel = w->autoSyncPanel();
        rig.api()->setOnline(true);
        QTest::mouseClick(panel->btnCancel, Qt::LeftButton);
        QTRY_VERIFY(!panel);
        QVERIFY(rig.api()->isOnline());
        QVERIFY(!rig.api()->isAutoSyncActive());
        QCOMPARE(rig.keyboard()->simulator().receivedCount(), 0);
    }
    // Failed: the editor stays offline.
    {
        MainWindowRig rig;
        EditorMainWindow *w = startIdle(rig);
        KeyboardSimulator &simulator = rig.keyboard()->simulator();
        QPointer<AutoSync> panel = w->autoSyncPanel();
        panel->setTimeouts(400, 400);
        simulator.dropReplies(1);
        rig.keyboard()->setSensingInterval(100);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isFailed(), 5000);
        rig.keyboard()->setSensingInterval(0);
        QVERIFY(rig.keyboard()->waitIdle());
        QTest::mouseClick(panel->btnCancel, Qt::LeftButton);
        QTRY_VERIFY(!panel);
        QVERIFY(!rig.api()->isOnline());
        QVERIFY(!rig.api()->isAutoSyncActive());
        QVERIFY(rig.api()->isUpdateIdle());
        QCOMPARE(simulator.problems(), QStringList());
    }
}

// The keyboard is switched off while online and on again: the editor goes
// offline when its messages stop, and once it is back, its Active Sensing
// reaches the ports the editor still has open and starts AutoSync, which
// sends the editor's unsaved memory to it, with no step of the user's.
void TestAutoSyncWindow::keyboardThatCameBackIsSyncedAgain()
{
    MainWindowRig rig;
    EditorMainWindow *w = startOnline(rig);
    QVERIFY(rig.api()->isOnline());
    const int opens = rig.driver().callCount(MidiCall::InOpen);

    rig.removeKeyboard();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.api()->isOnline(), 15000);
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(rig.api()->isPortActivationEnabled());

    SignalCounter activated(rig.api(), &RemoteMemAPI::portActivated);
    VirtualKeyboard &keyboard = rig.addKeyboard();
    keyboard.simulator().fillWithPattern(6);
    keyboard.setSensingInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(!w->autoSyncPanel() && rig.api()->isOnline(), 20000);
    QVERIFY(activated.count >= 1);
    QVERIFY(keyboard.waitIdle());
    QCOMPARE(headlines(sentByEditor(keyboard.simulator())), sendHeadlines(false, QString()));
    verifyKeyboardHoldsTheEditor(rig, true);
    QCOMPARE(value(rig.api(), MemAddress(MemAddress::FileEditFlag)), 1);
    // Nothing was opened again: the ports opened at start-up carried it.
    QCOMPARE(rig.driver().callCount(MidiCall::InOpen), opens);
    QVERIFY(w->lblOnline->isVisible());
}

QTEST_MAIN(TestAutoSyncWindow)
#include "tst_autosyncwindow.moc"
