// The overlay panels on the main window: what each launcher does with no
// panel open and with one open (shown, waiting or dropped), the order in
// which waiting requests come up, the menu bar and the size button while
// panels are open, panels that refuse to close, their keys, and the
// keyboard's Active Sensing starting AutoSync.

#include "common/recordinguidialogs.h"
#include "ui/mainwindowrig.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
#include "ui/autosync.h"
#include "ui/closeconfirm.h"
#include "ui/editorlibrary.h"
#include "ui/editormainwindow.h"
#include "ui/exitanywayconfirm.h"
#include "ui/factorysetconfirm.h"
#include "ui/portnotfound.h"
#include "ui/portopenerror.h"
#include "ui/resetstoredconfirm.h"
#include "ui/restorehwconfirm.h"
#include "ui/setup.h"
#include "ui/storeconfirm.h"

#include "remotemem/memaddress.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QTest>

#include <functional>

namespace {

enum class WhileOpen { Deferred, Dropped, Shown };

struct Launcher {
    std::function<void(EditorMainWindow *)> launch;
    std::function<EditorOverlap *(EditorMainWindow *)> panel;
    WhileOpen whileOpen;
    bool restsLibraryKeys;
};

void invoke(EditorMainWindow *w, const char *slot) { QVERIFY(QMetaObject::invokeMethod(w, slot)); }

QMap<QString, Launcher> launchers()
{
    using W = EditorMainWindow;
    return {
        {"showAnalyzeVSTi",
         {[](W *w) { w->showAnalyzeVSTi(); }, [](W *w) -> EditorOverlap * { return w->analyzeVSTiPanel(); },
          WhileOpen::Deferred, false}},
        {"openAutoSync",
         {[](W *w) { w->openAutoSync(true, false); }, [](W *w) -> EditorOverlap * { return w->autoSyncPanel(); },
          WhileOpen::Deferred, false}},
        {"showPortOpenError",
         {[](W *w) { w->showPortOpenError(QStringLiteral("Somewhere")); },
          [](W *w) -> EditorOverlap * { return w->portOpenErrorPanel(); }, WhileOpen::Deferred, false}},
        {"showPortNotFound",
         {[](W *w) { w->showPortNotFound(); }, [](W *w) -> EditorOverlap * { return w->portNotFoundPanel(); },
          WhileOpen::Deferred, false}},
        {"fileSetup",
         {[](W *w) { invoke(w, "fileSetup"); }, [](W *w) -> EditorOverlap * { return w->setupPanel(); },
          WhileOpen::Dropped, false}},
        {"helpAbout",
         {[](W *w) { invoke(w, "helpAbout"); }, [](W *w) -> EditorOverlap * { return w->aboutPanel(); },
          WhileOpen::Dropped, true}},
        {"editResetStored",
         {[](W *w) { invoke(w, "editResetStored"); },
          [](W *w) -> EditorOverlap * { return w->resetStoredConfirmPanel(); }, WhileOpen::Dropped, true}},
        {"editRestoreHW",
         {[](W *w) { invoke(w, "editRestoreHW"); }, [](W *w) -> EditorOverlap * { return w->restoreHWConfirmPanel(); },
          WhileOpen::Dropped, true}},
        {"editResetFactory",
         {[](W *w) { invoke(w, "editResetFactory"); },
          [](W *w) -> EditorOverlap * { return w->factorysetConfirmPanel(); }, WhileOpen::Dropped, true}},
        {"viewStore",
         {[](W *w) { w->viewStore(); }, [](W *w) -> EditorOverlap * { return w->storeConfirmPanel(); },
          WhileOpen::Dropped, false}},
        {"showCloseConfirm on the template page",
         {[](W *w) { w->showCloseConfirm(2); }, [](W *w) -> EditorOverlap * { return w->closeConfirmPanel(); },
          WhileOpen::Shown, false}},
        {"showCloseConfirm on the library page",
         {[](W *w) {
              w->viewLibrary();
              w->showCloseConfirm(0);
          },
          [](W *w) -> EditorOverlap * { return w->exitAnywayConfirmPanel(); }, WhileOpen::Shown, true}},
    };
}

} // namespace

// AutoSync panels built while it lives give up after a short while.
struct ShortAutoSyncTimeouts
{
    ShortAutoSyncTimeouts() { AutoSync::setDefaultTimeouts(300, 300); }
    ~ShortAutoSyncTimeouts()
    {
        AutoSync::setDefaultTimeouts(AutoSync::DefaultReceiveTimeoutMs, AutoSync::DefaultSendTimeoutMs);
    }
};

class TestOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void launcher_data();
    void launcher();
    void launcherConditions();
    void replayOrderWithAllFourDeferred();
    void replayOfTheKindThatCloses();
    void noReplayWhileTheWindowGoes();
    void menuBarAndSizeButton();
    void refusedClose();
    void windowCloseClosesThePanels();
    void portNotFoundKeys_data();
    void portNotFoundKeys();
    void portOpenErrorEscape();
    void disabledShortcuts();
    void activeSensing_data();
    void activeSensing();
    void activeSensingStartsTheIdlePanel();
    void activeSensingWhileAnotherPanelIsOpen();
    void activeSensingWithThePortsClosed();
    void activeSensingAfterGoingOnline();
    void deferredStartFindsThePortsClosed();

private:
    // The keyboard among the ports and its ports open, no panel open.
    EditorMainWindow *startWithKeyboard(MainWindowRig &rig, bool noFileArgument = false)
    {
        rig.addKeyboard();
        EditorMainWindow *w = rig.start(noFileArgument);
        if (!w->portsOpened())
            qWarning("the keyboard's ports did not open");
        return w;
    }
};

void TestOverlays::initTestCase()
{
    // The MIDI layer's debug lines would drown the log.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
}

void TestOverlays::launcher_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : launchers().keys())
        QTest::newRow(qPrintable(name)) << name;
}

void TestOverlays::launcher()
{
    QFETCH(QString, name);
    const Launcher l = launchers().value(name);
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    QVERIFY(w->portsOpened());
    rig.api()->setBankAvailableFlag(1, 2);
    rig.api()->setBankAvailableFlag(1, 3);
    w->controlWindowSize(); // the short form, which an overlay does not keep
    w->show();

    // None open: shown over the page area, counted, deleted when closed.
    l.launch(w);
    QPointer<EditorOverlap> panel = l.panel(w);
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->parentWidget(), w);
    QCOMPARE(panel->pos(), QPoint(14, 31));
    QCOMPARE(panel->size(), QSize(442, 419));
    QVERIFY(panel->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(w->overlayCount(), 1);
    QVERIFY(!w->menuBar()->isEnabled());
    QCOMPARE(w->size(), QSize(470, 465));
    QVERIFY(!w->btnWindowContract->isVisible());
    QCOMPARE(w->libraryPage()->shortcutsEnabled(), !l.restsLibraryKeys);
    // The save question holds the window's close button until it is
    // answered, and refuses to close until then.
    panel->showMainCloseButton();
    QVERIFY(panel->close());
    QTRY_VERIFY(!panel);
    QVERIFY(!l.panel(w));
    QCOMPARE(w->overlayCount(), 0);
    QVERIFY(w->menuBar()->isEnabled());
    QVERIFY(w->libraryPage()->shortcutsEnabled());
    if (w->currentPage() == 1)
        w->viewTemplate();
    QCOMPARE(w->size(), QSize(470, 324));

    // Another one open (the store question, or About for the store
    // question itself).
    const bool storeIsTested = name == QLatin1String("viewStore");
    if (storeIsTested)
        invoke(w, "helpAbout");
    else
        w->viewStore();
    QPointer<EditorOverlap> other = storeIsTested ? static_cast<EditorOverlap *>(w->aboutPanel())
                                                  : static_cast<EditorOverlap *>(w->storeConfirmPanel());
    QVERIFY(other);
    l.launch(w);
    switch (l.whileOpen) {
    case WhileOpen::Shown:
        QVERIFY(l.panel(w));
        QCOMPARE(w->overlayCount(), 2);
        // Laid over the open one.
        QVERIFY(w->childAt(QPoint(14 + 200, 31 + 200)) == l.panel(w)
                || l.panel(w)->isAncestorOf(w->childAt(QPoint(14 + 200, 31 + 200))));
        break;
    case WhileOpen::Deferred:
    case WhileOpen::Dropped:
        QVERIFY(!l.panel(w));
        QCOMPARE(w->overlayCount(), 1);
        break;
    }
    QVERIFY(other->close());
    QTRY_VERIFY(!other);
    // A request that waited comes up now; a dropped one never does.
    QCOMPARE(bool(l.panel(w)), l.whileOpen != WhileOpen::Dropped);
}

void TestOverlays::launcherConditions()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    // Restore needs both received banks.
    invoke(w, "editRestoreHW");
    QVERIFY(!w->restoreHWConfirmPanel());
    rig.api()->setBankAvailableFlag(1, 2);
    invoke(w, "editRestoreHW");
    QVERIFY(!w->restoreHWConfirmPanel());
    rig.api()->setBankAvailableFlag(1, 3);
    invoke(w, "editRestoreHW");
    QVERIFY(w->restoreHWConfirmPanel());
    QVERIFY(w->restoreHWConfirmPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);

    // Reset to the stored data: offline, or online with the stored bank
    // edited.
    rig.api()->setOnline(true);
    invoke(w, "editResetStored");
    QVERIFY(!w->resetStoredConfirmPanel());
    rig.api()->setValue(MemAddress(MemAddress::BankEditFlag), 1);
    invoke(w, "editResetStored");
    QVERIFY(w->resetStoredConfirmPanel());
    QVERIFY(w->resetStoredConfirmPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);

    // AutoSync needs the ports open: without them it is not even kept for
    // later.
    w->selectPort(0);
    QVERIFY(!w->portsOpened());
    w->openAutoSync(false, true);
    QVERIFY(!w->autoSyncPanel());
    w->viewStore();
    w->openAutoSync(false, true);
    QVERIFY(w->storeConfirmPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);
    QVERIFY(!w->autoSyncPanel());

    // A panel asked for again while it is open stays the one it was.
    w->showCloseConfirm(1);
    QPointer<CloseConfirm> first = w->closeConfirmPanel();
    w->showCloseConfirm(2);
    QCOMPARE(w->closeConfirmPanel(), first.data());
    QCOMPARE(first->mode(), 1);
    QCOMPARE(w->overlayCount(), 1);
}

void TestOverlays::replayOrderWithAllFourDeferred()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    rig.keyboard()->simulator().dropReplies(1000);
    invoke(w, "fileSetup");
    QVERIFY(w->setupPanel());
    // Asked for in the opposite order to the one they come up in.
    w->showPortNotFound();
    w->showPortOpenError(QStringLiteral("Zorvik TARV3/TARV5 Elsewhere"));
    w->openAutoSync(false, false);
    w->openAutoSync(true, false); // the later arguments count
    w->showAnalyzeVSTi();
    QCOMPARE(w->overlayCount(), 1);

    QStringList shown;
    auto closeCurrent = [&](EditorOverlap *panel) {
        QPointer<EditorOverlap> guard(panel);
        QVERIFY(panel->close());
        QTRY_VERIFY(!guard);
        QVERIFY(w->overlayCount() <= 1);
    };
    closeCurrent(w->setupPanel());
    QVERIFY(w->analyzeVSTiPanel());
    QVERIFY(!w->autoSyncPanel() && !w->portOpenErrorPanel() && !w->portNotFoundPanel());
    // The analysis refuses to close; it goes when its scan is done.
    rig.finishHostAnalysis();
    QVERIFY(w->overlayCount() <= 1);
    QVERIFY(w->autoSyncPanel());
    QVERIFY(w->autoSyncPanel()->sendAfterReceive());
    QVERIFY(!w->autoSyncPanel()->editBufferOnly());
    QCOMPARE(w->autoSyncPanel()->startCount(), 0);
    QVERIFY(!w->portOpenErrorPanel() && !w->portNotFoundPanel());
    closeCurrent(w->autoSyncPanel());
    QVERIFY(w->portOpenErrorPanel());
    QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), QStringLiteral("Zorvik TARV3/TARV5 Elsewhere"));
    QVERIFY(!w->portNotFoundPanel());
    closeCurrent(w->portOpenErrorPanel());
    QVERIFY(w->portNotFoundPanel());
    closeCurrent(w->portNotFoundPanel());
    QCOMPARE(w->overlayCount(), 0);
    QVERIFY(w->menuBar()->isEnabled());
    // Each came up once.
    QTest::qWait(0);
    QCOMPARE(w->overlayCount(), 0);
}

void TestOverlays::replayOfTheKindThatCloses()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    w->show();
    // A port error asked for while one is shown waits for it, and then
    // comes up as a panel of its own with its own name.
    w->showPortOpenError(QStringLiteral("First"));
    QPointer<PortOpenError> first = w->portOpenErrorPanel();
    w->showPortOpenError(QStringLiteral("Second"));
    QVERIFY(first->close());
    QTRY_VERIFY(!first);
    QVERIFY(w->portOpenErrorPanel());
    QCOMPARE(w->portOpenErrorPanel()->txtMessage->text(), QStringLiteral("Second"));
    QVERIFY(w->portOpenErrorPanel()->isVisible());
    QCOMPARE(w->overlayCount(), 1);
    QVERIFY(w->portOpenErrorPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);

    // The same for the analysis.
    w->showAnalyzeVSTi();
    QPointer<AnalyzeVSTi> analysis = w->analyzeVSTiPanel();
    w->showAnalyzeVSTi();
    rig.finishHostAnalysis();
    QVERIFY(!analysis);
    QVERIFY(w->analyzeVSTiPanel());
    QCOMPARE(w->overlayCount(), 1);
}

void TestOverlays::noReplayWhileTheWindowGoes()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    rig.keyboard()->simulator().dropReplies(1000);
    invoke(w, "fileSetup");
    w->showPortNotFound();
    w->showAnalyzeVSTi();
    w->showCloseConfirm(0);
    QCOMPARE(w->overlayCount(), 2);
    // The panels go with the window, which builds none while it goes.
    rig.closeWindow();
    QVERIFY(!rig.window());
}

void TestOverlays::menuBarAndSizeButton()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    w->show();
    w->controlWindowSize();
    QVERIFY(w->btnWindowContract->isVisible());
    QTest::mouseClick(w->btnWindowContract, Qt::LeftButton);
    QCOMPARE(w->size(), QSize(470, 465));
    QTest::mouseClick(w->btnWindowContract, Qt::LeftButton);
    QCOMPARE(w->size(), QSize(470, 324));

    invoke(w, "fileSetup");
    w->showCloseConfirm(0); // shown over Setup
    QCOMPARE(w->overlayCount(), 2);
    QVERIFY(!w->menuBar()->isEnabled());
    QVERIFY(!w->btnWindowContract->isVisible());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<CloseConfirm> question = w->closeConfirmPanel();
    question->showMainCloseButton();
    QVERIFY(question->close());
    QTRY_VERIFY(!question);
    QCOMPARE(w->overlayCount(), 1);
    QVERIFY(!w->menuBar()->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(w->size(), QSize(470, 465));
    QPointer<Setup> setup = w->setupPanel();
    QVERIFY(setup->close());
    QTRY_VERIFY(!setup);
    QCOMPARE(w->overlayCount(), 0);
    QVERIFY(w->menuBar()->isEnabled());
    // The waiting cursor of a panel that ends goes with the last panel.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w->size(), QSize(470, 324));
    QVERIFY(w->btnWindowContract->isVisible());
}

void TestOverlays::refusedClose()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig, true); // the idle AutoSync panel
    w->show();
    QPointer<AutoSync> autoSync = w->autoSyncPanel();
    QVERIFY(autoSync);
    QVERIFY(w->btnWindowClose->isVisible());

    // While it works it hides the window's close button and neither it nor
    // the window may be closed.
    autoSync->hideMainCloseButton();
    QVERIFY(!w->btnWindowClose->isVisible());
    QVERIFY(!autoSync->close());
    QVERIFY(autoSync->isVisible());
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QTest::qWait(0);
    QVERIFY(autoSync);

    autoSync->showMainCloseButton();
    QVERIFY(w->btnWindowClose->isVisible());
    QVERIFY(autoSync->close());
    QTRY_VERIFY(!autoSync);

    // A panel destroyed while it hides the button gives it back.
    w->showPortNotFound();
    QPointer<PortNotFound> message = w->portNotFoundPanel();
    message->hideMainCloseButton();
    QVERIFY(!w->btnWindowClose->isVisible());
    delete message.data();
    QVERIFY(w->btnWindowClose->isVisible());
    QCOMPARE(w->overlayCount(), 0);
}

void TestOverlays::windowCloseClosesThePanels()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    w->show();
    invoke(w, "fileSetup");
    QPointer<Setup> setup = w->setupPanel();
    // Nothing unsaved: the panels close, and so does the window.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QTRY_VERIFY(!setup);

    // Unsaved changes: the question comes up and the window stays; asked
    // again while the question is up, it stays without a second question.
    w->show();
    rig.api()->setValue(MemAddress(MemAddress::FileEditFlag), 1);
    QPointer<CloseConfirm> question;
    const bool closed = closeAnswering(w, [&] {
        QVERIFY(w->isVisible());
        question = w->closeConfirmPanel();
        QVERIFY(question);
        QCOMPARE(question->mode(), 0);
        w->close();
        QVERIFY(w->isVisible());
        QCOMPARE(w->closeConfirmPanel(), question.data());
        QCOMPARE(w->overlayCount(), 1);
        QTest::mouseClick(question->btnCancel, Qt::LeftButton);
    });
    QVERIFY(!closed);
    QVERIFY(w->isVisible());
    QTRY_VERIFY(!question);
}

void TestOverlays::portNotFoundKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestOverlays::portNotFoundKeys()
{
    QFETCH(int, key);
    MainWindowRig rig;
    EditorMainWindow *w = rig.start(); // no keyboard: the message is up
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QPointer<PortNotFound> panel = w->portNotFoundPanel();
    QVERIFY(panel);
    QCOMPARE(panel->txtMessage->text(), QStringLiteral(" MIDI port is not found."));

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(panel.data(), Qt::Key(key));
    // The button shows pressed first; the panel closes once the click ends.
    QVERIFY(panel);
    QVERIFY(panel->btnOK->isDown());
    QTRY_VERIFY(!panel);
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w->overlayCount(), 0);
}

void TestOverlays::portOpenErrorEscape()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->showPortOpenError(QStringLiteral("Zorvik TARV3/TARV5"));
    QPointer<PortOpenError> panel = w->portOpenErrorPanel();
    // Return does nothing here; Escape closes at once.
    QTest::keyClick(panel.data(), Qt::Key_Return);
    QVERIFY(panel->isVisible());
    QVERIFY(!panel->btnOK->isDown());
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    QTRY_VERIFY(!panel);
    // OK closes it as well.
    w->showPortOpenError(QStringLiteral("Zorvik TARV3/TARV5"));
    panel = w->portOpenErrorPanel();
    QTest::mouseClick(panel->btnOK, Qt::LeftButton);
    QTRY_VERIFY(!panel);
}

void TestOverlays::disabledShortcuts()
{
    MainWindowRig rig;
    EditorMainWindow *w = rig.start();
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QPointer<PortNotFound> panel = w->portNotFoundPanel();
    QCOMPARE(panel->shortcuts().size(), 3);
    QVERIFY(QMetaObject::invokeMethod(panel.data(), "disableShortcut"));
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QVERIFY(!panel->btnOK->isDown());
    QTest::qWait(150);
    QVERIFY(panel);
    QVERIFY(QMetaObject::invokeMethod(panel.data(), "enableShortcut"));
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QTRY_VERIFY(!panel);
}

void TestOverlays::activeSensing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("fileEdit");
    QTest::addColumn<bool>("sendAfterReceive");
    QTest::newRow("nothing to keep") << QString() << 0 << false;
    QTest::newRow("a file is open") << QStringLiteral("/tmp/bank.Q7E") << 0 << true;
    QTest::newRow("unsaved changes") << QString() << 1 << true;
}

void TestOverlays::activeSensing()
{
    QFETCH(QString, fileName);
    QFETCH(int, fileEdit);
    QFETCH(bool, sendAfterReceive);
    MainWindowRig rig;
    ShortAutoSyncTimeouts shortTimeouts;
    EditorMainWindow *w = startWithKeyboard(rig);
    // The keyboard does not answer, so the exchange stays under way.
    rig.keyboard()->simulator().dropReplies(1000);
    rig.api()->beginUpdate();
    rig.api()->setString(MemAddress(MemAddress::FileName), fileName);
    rig.api()->endUpdate();
    rig.api()->setValue(MemAddress(MemAddress::FileEditFlag), fileEdit);

    emit rig.api()->portActivated();
    QTRY_VERIFY(w->autoSyncPanel());
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QCOMPARE(panel->sendAfterReceive(), sendAfterReceive);
    QCOMPARE(panel->editBufferOnly(), !sendAfterReceive);
    QCOMPARE(panel->startCount(), 1);
    QVERIFY(panel->isReceiving());
    QVERIFY(rig.api()->isAutoSyncActive());
    QVERIFY(!w->isAutoSyncStartPending());
    // The start chose the port again, which lets the keyboard's Active
    // Sensing through while the editor is offline.
    QVERIFY(rig.api()->isPortActivationEnabled());
    // While it works the close is refused and AutoSync goes on.
    QVERIFY(!panel->close());
    QVERIFY(rig.api()->isAutoSyncActive());
    // Once it has given up, closing the panel ends AutoSync.
    QTRY_VERIFY(panel->isFailed());
    QVERIFY(panel->close());
    QVERIFY(!rig.api()->isAutoSyncActive());
    QTRY_VERIFY(!panel);
}

void TestOverlays::activeSensingStartsTheIdlePanel()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig, true);
    QPointer<AutoSync> idle = w->autoSyncPanel();
    QVERIFY(idle);
    QVERIFY(!idle->sendAfterReceive());
    QVERIFY(idle->editBufferOnly());
    QCOMPARE(idle->startCount(), 0);
    QVERIFY(!rig.api()->isAutoSyncActive());

    rig.keyboard()->simulator().dropReplies(1000);
    emit rig.api()->portActivated();
    QTRY_COMPARE(idle->startCount(), 1);
    QCOMPARE(w->autoSyncPanel(), idle.data());
    // It keeps the arguments it was built with.
    QVERIFY(idle->editBufferOnly());
    QVERIFY(rig.api()->isAutoSyncActive());
}

void TestOverlays::activeSensingWhileAnotherPanelIsOpen()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    rig.keyboard()->simulator().dropReplies(1000);
    invoke(w, "fileSetup");
    QPointer<Setup> setup = w->setupPanel();
    emit rig.api()->portActivated();
    QTRY_VERIFY(w->isAutoSyncStartPending());
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(rig.api()->isAutoSyncActive());
    QVERIFY(setup->close());
    QTRY_VERIFY(w->autoSyncPanel());
    QCOMPARE(w->autoSyncPanel()->startCount(), 1);
    QVERIFY(!w->isAutoSyncStartPending());
}

void TestOverlays::activeSensingWithThePortsClosed()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    // The ports were closed after the keyboard's message was on its way.
    w->selectPort(0);
    QVERIFY(!w->portsOpened());
    emit rig.api()->portActivated();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(!w->isAutoSyncStartPending());
    // Nothing runs, so nothing makes a file open wait, and the keyboard can
    // start AutoSync again once its ports are open.
    QVERIFY(!rig.api()->isAutoSyncActive());
    QVERIFY(rig.api()->isPortActivationEnabled());
}

void TestOverlays::activeSensingAfterGoingOnline()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    // A sensing message queued while offline arrives after an exchange has
    // brought the editor online.
    rig.api()->setOnline(true);
    emit rig.api()->portActivated();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(!w->isAutoSyncStartPending());
    QVERIFY(!rig.api()->isAutoSyncActive());
    QVERIFY(!rig.api()->isPortActivationEnabled());
}

void TestOverlays::deferredStartFindsThePortsClosed()
{
    MainWindowRig rig;
    EditorMainWindow *w = startWithKeyboard(rig);
    rig.keyboard()->simulator().dropReplies(1000);
    invoke(w, "fileSetup");
    QPointer<Setup> setup = w->setupPanel();
    emit rig.api()->portActivated();
    QTRY_VERIFY(w->isAutoSyncStartPending());
    QVERIFY(rig.api()->isAutoSyncActive());
    // In Setup the user chooses no keyboard, and closes it.
    w->selectPort(0);
    QVERIFY(setup->close());
    QTRY_VERIFY(!setup);
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(!w->isAutoSyncStartPending());
    QVERIFY(!rig.api()->isAutoSyncActive());
    QVERIFY(rig.api()->isPortActivationEnabled());
}

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
