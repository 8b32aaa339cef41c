// The main window: its start-up from the settings and the installation,
// its form and menus, the two window sizes, dragging it around two screens
// and bringing it back within reach, staying on top, and the keys it
// swallows. The screens are two offscreen screens side by side:
//
//   left  (primary) 0,0    800 x 600
//   right          800,100 640 x 480

#include "common/recordinguidialogs.h"
#include "ui/mainwindowrig.h"
#include "ui/twoscreens.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/editorlibrary.h"
#include "ui/editormainwindow.h"
#include "ui/editortemplate.h"
#include "ui/portnotfound.h"
#include "ui/setup.h"
#include "ui/storeconfirm.h"
#include "ui/widgettree.h"
#include "ui/windowplacement.h"

#include "remotemem/memaddress.h"
#include "widgets/conoffbutton.h"
#include "widgets/csimplenotifier.h"
#include "widgets/editorfonts.h"
#include "widgets/pointercontrol.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Stands for the mouse pointer: the test places it.
class RecordingPointer : public PointerControl
{
public:
    // Returns whatever the test last stored in pos, so code that asks PointerControl where the
    // pointer is gets the test's chosen point.
    QPoint position() const override { return pos; }
    // Records the requested global point and reports success, so a following position() call
    // returns exactly that point.
    bool moveTo(const QPoint &global) override
    {
        pos = global;
        return true;
    }
    // Starts as QPoint(), that is (0, 0); cleanup() puts it back there after every test so one
    // test's pointer never leaks into the next.
    QPoint pos;
};

// Counts the key events that reach it.
class KeySpy : public QObject
{
public:
    // Counts presses and releases of any key, then returns false so the event always goes on to
    // the next filter or the target; the spy only observes and never blocks.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++seen;
        return false;
    }
    // Number of key presses plus releases seen since construction; a fresh KeySpy is made for each
    // target, so it starts at 0 each time.
    int seen = 0;
};

// Builds the event from a global point and derives the widget-local point with mapFromGlobal.
// sendEvent delivers it synchronously, so the widget's handlers have finished when this returns.
// button is the button that changed; buttons is the set held after the change, which is why a
// release passes Qt::NoButton.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // Global and local positions come from the same point, so handlers reading either one see a
    // consistent pair.
    QMouseEvent event(type, widget->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Converting to QImage lets QCOMPARE compare pixel content rather than pixmap objects.
QImage imageOf(const QString &path) { return QPixmap(path).toImage(); }

// Reads the flag on the native window handle, not the widget's own flags; returns false while no
// handle exists, as before the window is first shown.
bool isOnTopNatively(QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// What the bank holds, one line per template: its name and plug-in name.
QStringList bankNames(const RemoteMemAPI &api, int bank)
{
    // One entry per template, in template order, formatted as "name|plug-in name"; a template
    // whose two strings are both empty gives a lone "|".
    QStringList names;
    // Walks all TemplateCount templates of the given bank, so two banks compare equal only if
    // every template matches.
    for (int t = 0; t < MemAddress::TemplateCount; ++t)
        names << api.getString(MemAddress(bank, t, MemAddress::TemplateName)) + QLatin1Char('|')
                     + api.getString(MemAddress(bank, t, MemAddress::VstiName));
    return names;
}

} // namespace

// Each test builds its own MainWindowRig, so windows and settings do not carry over between tests.
// m_pointer is registered once as the process-wide PointerControl and is shared by all of them.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void firstStartWithoutSettings();
    void settingsSavedAndRestored();
    // Each _data function fills QTest's row table; the matching slot then runs once per row and
    // reads the columns with QFETCH.
    void savedPositionIsBroughtOnScreen_data();
    void savedPositionIsBroughtOnScreen();
    void placementKeepsAStripInside_data();
    void placementKeepsAStripInside();
    void dragMovesTheWindow();
    void releaseCorrection_data();
    void releaseCorrection();
    void otherButtonsDoNotDrag();
    void updateLayout_data();
    void updateLayout();
    void restoreFromMinimized();
    void menusMatchTheConstants();
    void menuEnabling();
    void formGeometryAndPalette();
    void fixFontsMakesPointsPixels();
    void treeHelpersReachEveryBoundObject();
    void tabIsSwallowed_data();
    void tabIsSwallowed();
    void tabDoesNotMoveTheFocus();
    void staysOnTop();
    void messageBoxLeavesTheTop();
    void bankEightIsTheFactoryBank();
    void missingFactoryBankIsReported();
    void hostChoice_data();
    void hostChoice();
    void onlineIndicator();
    void workingFolder();

private:
    // A window started with "Not Assigned" saved, so no port message
    // covers it.
    EditorMainWindow *startQuiet(MainWindowRig &rig)
    {
        // The setting is written before start(), so the window already sees it while it starts up.
        rig.setSetting(kSettingPortName, kNotAssignedPort);
        return rig.start();
    }

    // Registered with PointerControl::setInstance in initTestCase. It lives as long as the test
    // object, so the registration stays valid for every test.
    RecordingPointer m_pointer;
};

void TestMainWindow::initTestCase()
{
    // The form checks below compare fonts by family and pixel size, so the editor fonts must load
    // before any window is built.
    QVERIFY(loadEditorFonts());
    // The drag, release and placement numbers assume exactly the two screens described at the top,
    // with the primary screen's available area at the origin.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    // From here on, any code that reads or moves the pointer goes through m_pointer.
    PointerControl::setInstance(&m_pointer);
}

// Qt runs cleanup after every test function and every data row, so each row starts with the
// pointer at (0, 0).
void TestMainWindow::cleanup() { m_pointer.pos = QPoint(); }

void TestMainWindow::firstStartWithoutSettings()
{
    MainWindowRig rig;
    // A throwaway QWidget's pos() is where Qt puts any new top-level widget. It is taken before
    // start() so it can be compared with the window's position when nothing is saved.
    const QPoint placedByQt = QWidget().pos();
    EditorMainWindow *w = rig.start();

    QCOMPARE(w->pos(), placedByQt);
    // 470 x 465 is the full form; the short form, checked elsewhere, is 470 x 324.
    QCOMPARE(w->size(), QSize(470, 465));
    QVERIFY(!w->isShrink());
    QVERIFY(!w->isStaysOnTop());
    QVERIFY(!w->btnWindowStaysOnTop->isChecked());
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w->dawName(), kOtherDaw);
    QCOMPARE(w->hostNames(), QStringList{kOtherDaw});
    QVERIFY(!w->analyzeVSTiPanel());
    // No keyboard among the ports: the message says so, nothing is open and
    // AutoSync is not offered.
    QVERIFY(w->portNotFoundPanel());
    // The port-not-found message is the only overlay open.
    QCOMPARE(w->overlayCount(), 1);
    QVERIFY(!w->portsOpened());
    QVERIFY(!w->autoSyncPanel());
    // With no keyboard found, the port list holds only the "Not Assigned" entry, and it is
    // selected.
    QCOMPARE(w->portNames(), QStringList{kNotAssignedPort});
    QCOMPARE(w->portIndex(), 0);
    // The memory as start-up leaves it.
    QVERIFY(rig.api()->bankCount() >= 9);
    QCOMPARE(rig.api()->bankAvailableFlag(0)->value(), 1);
    QCOMPARE(rig.api()->bankAvailableFlag(1)->value(), 1);
    QCOMPARE(rig.api()->getString(MemAddress(MemAddress::FileName)), QString());
    // No critical or warning box was shown, so the factory bank was found in the build's binary
    // folder.
    QVERIFY(rig.dialogs().calls.isEmpty());
    QVERIFY(applicationDataDir().exists());
    // Nothing is written at start-up.
    QVERIFY(MainWindowRig::settings().allKeys().isEmpty());
}

// Changes the position, the size and the on-top state, closes, and checks the stored values. It
// then restarts from those same settings and checks that each one comes back.
void TestMainWindow::settingsSavedAndRestored()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->move(123, 45);
    // controlWindowSize toggles between the two forms; called once from the full form, it gives
    // the short one.
    w->controlWindowSize();
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    QVERIFY(w->isStaysOnTop());
    // The values below are read only after the close, so the window writes them when it closes.
    rig.closeWindow();

    QCOMPARE(MainWindowRig::setting(kSettingWindowX).toInt(), 123);
    QCOMPARE(MainWindowRig::setting(kSettingWindowY).toInt(), 45);
    QCOMPARE(MainWindowRig::setting(kSettingWindowShrink).toInt(), 1);
    QCOMPARE(MainWindowRig::setting(kSettingWindowOnTop).toInt(), 1);
    // The port choice is not written at start-up, nor the host.
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kNotAssignedPort);
    QVERIFY(!MainWindowRig::settings().contains(kSettingDawName));

    // A new window built from the settings the first one just wrote.
    rig.restart();
    w = rig.window();
    QCOMPARE(w->pos(), QPoint(123, 45));
    QVERIFY(w->isShrink());
    // The restored short form has the short height as well as the flag.
    QCOMPARE(w->size(), QSize(470, 324));
    QVERIFY(w->isStaysOnTop());
    QVERIFY(w->btnWindowStaysOnTop->isChecked());
    // The native flag can only be checked once a window handle exists, so the window is shown and
    // the on-top state is applied again.
    w->show();
    w->applyStaysOnTop();
    QVERIFY(isOnTopNatively(w));

    // Back to the full form, not on top: written as 0.
    w->controlWindowSize();
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    rig.closeWindow();
    QCOMPARE(MainWindowRig::setting(kSettingWindowShrink).toInt(), 0);
    QCOMPARE(MainWindowRig::setting(kSettingWindowOnTop).toInt(), 0);
}

void TestMainWindow::savedPositionIsBroughtOnScreen_data()
{
    QTest::addColumn<QVariant>("x");
    QTest::addColumn<QVariant>("y");
    // A (-1, -1) entry means the test compares against Qt's own start position instead.
    QTest::addColumn<QPoint>("expected"); // (-1, -1): where Qt puts a new window

    // The primary screen's area is 0..799 x 0..599; the window 470 x 465.
    QTest::newRow("inside") << QVariant(100) << QVariant(80) << QPoint(100, 80);
    // x = 20 - 470 = -450, so the window spans columns -450 to 19 and exactly 20 of them (0 to 19)
    // stay on the area.
    QTest::newRow("far left") << QVariant(-5000) << QVariant(80) << QPoint(20 - 470, 80);
    // x = 799 - 19 = 780, so columns 780 to 799 (20 of them) stay on the area.
    QTest::newRow("far right") << QVariant(5000) << QVariant(80) << QPoint(799 - 19, 80);
    // y = 20 - 465 = -445, so rows 0 to 19 stay on the area.
    QTest::newRow("far up") << QVariant(100) << QVariant(-5000) << QPoint(100, 20 - 465);
    // y = 599 - 19 = 580, so rows 580 to 599 stay on the area.
    QTest::newRow("far down") << QVariant(100) << QVariant(5000) << QPoint(100, 599 - 19);
    // (1000, 200) lies on the right screen, yet x is still pulled to 780. The saved position is
    // only ever fitted to the primary screen, and y = 200 already leaves 400 rows on it.
    QTest::newRow("on the other screen") << QVariant(1000) << QVariant(200) << QPoint(780, 200);
    // Numbers saved as text are read as numbers.
    QTest::newRow("as text") << QVariant(QStringLiteral("50")) << QVariant(QStringLiteral("60")) << QPoint(50, 60);
    // With one coordinate missing, nothing counts as saved and Qt's own start position is kept.
    QTest::newRow("only x") << QVariant(100) << QVariant() << QPoint(-1, -1);
    // A coordinate that is not a number is treated like a missing one.
    QTest::newRow("y not a number") << QVariant(100) << QVariant(QStringLiteral("top")) << QPoint(-1, -1);
}

void TestMainWindow::savedPositionIsBroughtOnScreen()
{
    QFETCH(QVariant, x);
    QFETCH(QVariant, y);
    QFETCH(QPoint, expected);
    MainWindowRig rig;
    // An invalid QVariant in the row means the key is not written at all, which differs from
    // writing an empty value.
    if (x.isValid())
        rig.setSetting(kSettingWindowX, x);
    if (y.isValid())
        rig.setSetting(kSettingWindowY, y);
    const QPoint placedByQt = QWidget().pos();
    EditorMainWindow *w = startQuiet(rig);
    // A (-1, -1) row is compared with placedByQt, measured before start() like in
    // firstStartWithoutSettings.
    QCOMPARE(w->pos(), expected == QPoint(-1, -1) ? placedByQt : expected);
}

void TestMainWindow::placementKeepsAStripInside_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("saved");
    // An area that does not start at the origin checks that placement works relative to the area's
    // own edges.
    const QRect offset(-300, 200, 1024, 700);
    for (const QRect &area : {QRect(0, 0, 800, 600), offset}) {
        const QString name = area == offset ? QStringLiteral("offset area, ") : QString();
        // The points are the four far corners, the centre and the bottom-left corner. For the 800
        // x 600 area, bottom() is 599, so a window at (0, 599) shows only one row and has to be
        // moved.
        for (const QPoint &saved : {QPoint(-100000, -100000), QPoint(100000, 100000), QPoint(-100000, 100000),
                                    QPoint(area.center()), QPoint(area.left(), area.bottom())})
            QTest::addRow("%s%d,%d", qPrintable(name), saved.x(), saved.y()) << area << saved;
    }
}

void TestMainWindow::placementKeepsAStripInside()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, saved);
    const QSize size(470, 465);
    // placeInsideArea returns only a top-left corner, and the window keeps its size.
    const QRect placed(placeInsideArea(saved, size, area), size);
    const QRect inside = placed.intersected(area);
    // At least a 20 x 20 piece of the window must lie inside the area. On failure, the message
    // prints the piece that is inside.
    QVERIFY2(inside.width() >= 20 && inside.height() >= 20, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                          .arg(inside.x())
                                                                          .arg(inside.y())
                                                                          .arg(inside.width())
                                                                          .arg(inside.height())));
    // A position that already leaves the strip inside stays as it is.
    if (QRect(saved, size).intersected(area).width() >= 20 && QRect(saved, size).intersected(area).height() >= 20)
        QCOMPARE(placed.topLeft(), saved);
}

void TestMainWindow::dragMovesTheWindow()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->move(100, 100);
    w->show();
    // (300, 130) lies inside the window, which spans 100 to 569 by 100 to 564.
    const QPoint grab(100 + 200, 100 + 30); // on the window's own area
    sendMouse(w, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // The pointer moves by (57, 43) from the grab point, and the window follows by the same
    // amount, from (100, 100) to (157, 143).
    m_pointer.pos = grab + QPoint(57, 43);
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w->pos(), QPoint(157, 143));
    // A move without the left button held does not drag.
    m_pointer.pos = grab + QPoint(200, 200);
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::NoButton);
    QCOMPARE(w->pos(), QPoint(157, 143));
    // Offset (10, 10) from the grab point gives (110, 110). The window's new place depends on the
    // distance from the press point, not on the previous move.
    m_pointer.pos = grab + QPoint(10, 10);
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    // A release on screen leaves (110, 110) alone: no correction is needed there.
    sendMouse(w, QEvent::MouseButtonRelease, m_pointer.pos, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->pos(), QPoint(110, 110));
    // After the release moves do nothing.
    m_pointer.pos = grab + QPoint(300, 0);
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w->pos(), QPoint(110, 110));
}

void TestMainWindow::releaseCorrection_data()
{
    QTest::addColumn<QPoint>("dropped"); // the window's position when the button comes up
    QTest::addColumn<QPoint>("grab");    // where in the window the pointer holds it
    QTest::addColumn<QPoint>("expected");

    // Offset of the pointer inside the window, so the pointer stands at dropped + grab at release.
    const QPoint grab(50, 8);
    QTest::newRow("on the left screen") << QPoint(100, 100) << grab << QPoint(100, 100);
    QTest::newRow("on the right screen") << QPoint(900, 200) << grab << QPoint(900, 200);
    QTest::newRow("across both screens") << QPoint(600, 150) << grab << QPoint(600, 150);
    // x = -447 leaves columns 0 to 22 (23 of them) on the left screen, which is more than the 11
    // needed, so nothing moves.
    QTest::newRow("reachable at the left edge") << QPoint(-470 + 23, 100) << grab << QPoint(-470 + 23, 100);
    // Corrections on the screen under the pointer.
    QTest::newRow("too low on the left") << QPoint(100, 590) << grab << QPoint(100, 599 - 22);
    // Pointer (1435, 208) is on the right screen, which ends at column 1439. x becomes 1439 - 11 =
    // 1428, leaving columns 1428 to 1439 there.
    QTest::newRow("too far right on the right") << QPoint(1430, 200) << QPoint(5, 8) << QPoint(1439 - 11, 200);
    // Pointer (1050, 110) is on the right screen, whose top is 100. A top at 80 sits above it, so
    // it is moved down to 100.
    QTest::newRow("above the right, pointer on it") << QPoint(1000, 80) << QPoint(50, 30) << QPoint(1000, 100);
    // The pointer is off every screen: the primary screen takes the window.
    QTest::newRow("above the left") << QPoint(100, -50) << grab << QPoint(100, 0);
    // Pointer (-415, 108) is on no screen. x becomes 10 - 469 = -459, so columns 0 to 10 (11 of
    // them) stay on the primary screen.
    QTest::newRow("off the left") << QPoint(-465, 100) << grab << QPoint(10 - 469, 100);
    // Pointer (1485, 208) is past both screens. The primary screen takes the window at x = 799 -
    // 11 = 788, far from where it was dropped.
    QTest::newRow("past the right") << QPoint(1435, 200) << grab << QPoint(799 - 11, 200);
    // Pointer (950, 58) is above the right screen's row 100 and past the left screen's column 799.
    // x goes to 788, and y = 50 is kept because it is already on the primary screen.
    QTest::newRow("above the right") << QPoint(900, 50) << grab << QPoint(799 - 11, 50);
}

void TestMainWindow::releaseCorrection()
{
    QFETCH(QPoint, dropped);
    QFETCH(QPoint, grab);
    QFETCH(QPoint, expected);
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    // The move comes after show(), so the position under test is not changed by the first showing.
    w->move(dropped);
    // Press and release happen at the same point with no move between them, so only the release
    // correction can change the position.
    sendMouse(w, QEvent::MouseButtonPress, dropped + grab, Qt::LeftButton, Qt::LeftButton);
    m_pointer.pos = dropped + grab;
    sendMouse(w, QEvent::MouseButtonRelease, m_pointer.pos, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->pos(), expected);

    // Where it ends up a strip of it is on a screen, 11 columns wide and
    // 22 rows high at least, and a click there moves it no more.
    const QRect g(w->pos(), w->size());
    bool strip = false;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = g.intersected(screen->availableGeometry());
        strip = strip || (shown.width() >= 11 && shown.height() >= 22);
    }
    QVERIFY(strip);
    // A second click at the same spot must be a no-op, so a corrected position is already one the
    // correction accepts.
    sendMouse(w, QEvent::MouseButtonPress, m_pointer.pos, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, m_pointer.pos, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->pos(), expected);
}

void TestMainWindow::otherButtonsDoNotDrag()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    // The top at -50 is above every screen, so a left release here would be corrected. An
    // unchanged position therefore shows that no correction ran.
    w->move(100, -50);
    // A right press starts no drag, a right release corrects nothing.
    sendMouse(w, QEvent::MouseButtonPress, QPoint(150, -40), Qt::RightButton, Qt::RightButton);
    m_pointer.pos = QPoint(300, 300);
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::RightButton);
    sendMouse(w, QEvent::MouseButtonRelease, m_pointer.pos, Qt::RightButton, Qt::NoButton);
    QCOMPARE(w->pos(), QPoint(100, -50));
    // A left drag in progress survives a right release.
    sendMouse(w, QEvent::MouseButtonPress, QPoint(150, -40), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, QPoint(150, -40), Qt::RightButton, Qt::LeftButton);
    m_pointer.pos = QPoint(160, -30);
    // Offset (10, 10) from the press moves the window from (100, -50) to (110, -40).
    sendMouse(w, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w->pos(), QPoint(110, -40));
}

void TestMainWindow::updateLayout_data()
{
    // shrink and overlay/library are the inputs. shortForm and buttonShown are the expected
    // outcomes: the short form shows only when the window is shrunk, on the template page and with
    // no overlay, and the contract button shows only with neither an overlay nor the library page.
    QTest::addColumn<bool>("shrink");
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<bool>("library");
    QTest::addColumn<bool>("shortForm");
    QTest::addColumn<bool>("buttonShown");

    QTest::newRow("full") << false << false << false << false << true;
    QTest::newRow("short") << true << false << false << true << true;
    QTest::newRow("short, overlay open") << true << true << false << false << false;
    QTest::newRow("short, library page") << true << false << true << false << false;
    QTest::newRow("full, overlay open") << false << true << false << false << false;
    QTest::newRow("full, library page") << false << false << true << false << false;
}

void TestMainWindow::updateLayout()
{
    QFETCH(bool, shrink);
    QFETCH(bool, overlay);
    QFETCH(bool, library);
    QFETCH(bool, shortForm);
    QFETCH(bool, buttonShown);
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    if (shrink)
        QTest::mouseClick(w->btnWindowContract, Qt::LeftButton);
    QCOMPARE(w->isShrink(), shrink);
    if (overlay)
        w->menuBar()->actions().at(0)->menu()->actions().at(6)->trigger(); // Set&up
    if (library)
        w->viewLibrary();
    // The library page is not an overlay, so only the Setup case counts one.
    QCOMPARE(w->overlayCount(), overlay ? 1 : 0);

    // The two forms differ by 141 rows (465 - 324) in the window, in the stack height (402 - 261)
    // and in the contract button's y (455 - 314). Equal minimum and maximum sizes mean the
    // window's size is fixed in either form. Image category 0 is the short form and 1 the full
    // form.
    auto check = [&](bool isShort, bool shown) {
        QCOMPARE(w->size(), isShort ? QSize(470, 324) : QSize(470, 465));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->viewMainStack->size(), isShort ? QSize(442, 261) : QSize(442, 402));
        QCOMPARE(w->btnWindowContract->geometry(), isShort ? QRect(437, 314, 19, 10) : QRect(437, 455, 19, 10));
        QCOMPARE(w->btnWindowContract->imageCategory(), isShort ? 0 : 1);
        QCOMPARE(w->btnWindowContract->isVisible(), shown);
        QCOMPARE(w->backgroundPixmap().toImage(), imageOf(isShort ? kMainBackgroundSmall : kMainBackground));
    };
    check(shortForm, buttonShown);

    // Shrink survives the overlay and the page switch: back on the template
    // page with no overlay, the chosen form returns.
    if (overlay)
        QVERIFY(w->setupPanel()->close());
    if (library)
        w->viewTemplate();
    // QTRY_COMPARE keeps processing events until the count drops, so an overlay removed after
    // close() returns still counts as gone.
    QTRY_COMPARE(w->overlayCount(), 0);
    // The button comes back in both rows, and the form matches the original shrink choice.
    check(shrink, true);
}

void TestMainWindow::restoreFromMinimized()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->controlWindowSize();
    w->show();
    // The window must be exposed before being minimized. The QTRY checks then poll, because the
    // state changes arrive through the event loop.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    w->showNormal();
    QTRY_VERIFY(!w->isMinimized());
    QVERIFY(w->isVisible());
    // Restoring keeps the short form chosen before minimizing.
    QCOMPARE(w->size(), QSize(470, 324));
    QVERIFY(w->btnWindowContract->isVisible());
}

void TestMainWindow::menusMatchTheConstants()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    QMenuBar *bar = w->menuBar();
    QCOMPARE(bar->parentWidget(), w);
    // A fixed 97 x 15 strip at (79, 6) inside the frameless window.
    QCOMPARE(bar->geometry(), QRect(79, 6, 97, 15));
    QCOMPARE(bar->minimumSize(), QSize(97, 15));
    QCOMPARE(bar->maximumSize(), QSize(97, 15));
    QCOMPARE(bar->font(), w->font());
    // A non-native bar stays a child widget at that geometry and is never handed to a platform
    // menu.
    QVERIFY(!bar->isNativeMenuBar());

    // Each entry as "text|key"; "-" a separator, ">" opens a submenu.
    auto entries = [](const QMenu *menu) {
        QStringList list;
        for (const QAction *a : menu->actions()) {
            if (a->isSeparator())
                list << QStringLiteral("-");
            else
                list << (a->menu() ? QStringLiteral(">") : QString()) + a->text() + QLatin1Char('|')
                            + a->shortcut().toString();
        }
        return list;
    };
    // Builds the expected "text|key" string in the same format the entries lambda produces.
    auto entry = [](const QString &text, const QString &key) { return text + QLatin1Char('|') + key; };

    const QList<QAction *> menus = bar->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus.at(0)->text(), kMenuFile);
    QCOMPARE(menus.at(1)->text(), kMenuEdit);
    QCOMPARE(menus.at(2)->text(), kMenuHelp);
    // The bar's menus are the very objects the window's accessors return, so later index-based
    // triggers reach the same actions.
    QCOMPARE(menus.at(0)->menu(), w->fileMenu());
    QCOMPARE(menus.at(1)->menu(), w->editMenu());
    QCOMPARE(menus.at(2)->menu(), w->helpMenu());
    for (const QAction *menu : menus) {
        QCOMPARE(menu->menu()->parentWidget(), w);
        QCOMPARE(menu->menu()->font(), w->font());
    }

    QCOMPARE(entries(w->fileMenu()),
             (QStringList{entry(kActionNew, kKeyNew), entry(kActionOpen, kKeyOpen), entry(kActionSave, kKeySave),
                          entry(kActionSaveAs, kKeySaveAs), entry(kActionImportTemplate, kKeyImportTemplate),
                          QStringLiteral("-"), entry(kActionSetup, kKeySetup),
                          QStringLiteral(">") + entry(kMenuVSTiDatabase, QString())}));
    // The database submenu is the last File action, entry 7.
    const QMenu *database = w->fileMenu()->actions().last()->menu();
    QCOMPARE(database->font(), w->font());
    QCOMPARE(entries(database),
             (QStringList{entry(kActionFullScan, kKeyFullScan), entry(kActionUpdate, kKeyUpdate)}));
    QCOMPARE(entries(w->editMenu()),
             (QStringList{entry(kActionCopy, kKeyCopy), entry(kActionPaste, kKeyPaste), QStringLiteral("-"),
                          entry(kActionInitializeTemplate, kKeyInitializeTemplate),
                          entry(kActionResetToStoredData, kKeyResetToStoredData),
                          entry(kActionResetToOriginalData, kKeyResetToOriginalData),
                          entry(kActionResetToFactorySettings, kKeyResetToFactorySettings)}));
    QCOMPARE(entries(w->helpMenu()),
             (QStringList{entry(kActionManual, kKeyManual), entry(kActionAbout, kKeyAbout)}));

    // The texts and keys themselves.
    QCOMPARE(kActionOpen, QStringLiteral("&Open..."));
    QCOMPARE(QKeySequence(kKeyNew), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(QKeySequence(kKeyManual), QKeySequence(Qt::Key_F1));
    QVERIFY(QKeySequence(kKeySaveAs).isEmpty());

    // The entries whose commands exist reach them.
    w->fileMenu()->actions().at(6)->trigger();
    QVERIFY(w->setupPanel());
    QVERIFY(w->setupPanel()->close());
    // QTRY_VERIFY waits until the panel accessor returns null, so a closed panel is also dropped
    // from the window.
    QTRY_VERIFY(!w->setupPanel());
    // Help entry 1 is About.
    w->helpMenu()->actions().at(1)->trigger();
    QVERIFY(w->aboutPanel());
}

void TestMainWindow::menuEnabling()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    // Index i counts separators too, as in the layout checked by menusMatchTheConstants.
    auto enabled = [](QMenu *menu, int i) { return menu->actions().at(i)->isEnabled(); };
    QMenu *file = w->fileMenu();
    QMenu *edit = w->editMenu();
    QVERIFY(w->menuBar()->isEnabled());

    // Template page: the file commands; the library's import only there.
    for (int i : {0, 1, 2, 6})
        QVERIFY(enabled(file, i));
    // Entry 4 is Import Template, offered only on the library page.
    QVERIFY(!enabled(file, 4));
    QVERIFY(!enabled(file, 7)); // no host: no database
    // Copy and Initialize Template.
    QVERIFY(enabled(edit, 0));
    QVERIFY(enabled(edit, 3));
    // Offline: the stored data can be reset; nothing received yet to restore.
    QVERIFY(enabled(edit, 4));
    QVERIFY(!enabled(edit, 5));
    QVERIFY(enabled(edit, 6));

    // Going online disables Reset to Stored at once, and setting BankEditFlag to 1 enables it
    // again. Neither step calls updatesMenuEnabled.
    rig.api()->setOnline(true);
    QVERIFY(!enabled(edit, 4));
    rig.api()->setValue(MemAddress(MemAddress::BankEditFlag), 1);
    QVERIFY(enabled(edit, 4));
    // After these bank-1 flag changes, updatesMenuEnabled is called explicitly before Reset to
    // Original is checked.
    rig.api()->setBankAvailableFlag(1, 2);
    rig.api()->setBankAvailableFlag(1, 3);
    w->updatesMenuEnabled();
    QVERIFY(enabled(edit, 5));

    w->viewLibrary();
    // On the library page the template-page commands and the database submenu are disabled.
    for (int i : {0, 1, 2, 6, 7})
        QVERIFY(!enabled(file, i));
    QVERIFY(enabled(file, 4));

    // An open overlay greys the whole bar.
    w->viewTemplate();
    w->viewStore();
    QVERIFY(!w->menuBar()->isEnabled());
}

void TestMainWindow::formGeometryAndPalette()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    QCOMPARE(w->objectName(), QStringLiteral("EditorMainWindow"));
    QCOMPARE(w->windowTitle(), kAppTitle);
    QCOMPARE(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w->font().families().value(0), QStringLiteral("Zorvik KQW 8"));
    QCOMPARE(w->font().pixelSize(), 8);
    // Anti-aliasing is off for the window font.
    QCOMPARE(w->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);

    // The close background and the close button share one rectangle, with the button drawn over
    // it.
    const QList<QPair<QWidget *, QRect>> form{
        {w->bgWindowClose, QRect(19, 6, 15, 15)},   {w->btnWindowClose, QRect(19, 6, 15, 15)},
        {w->btnWindowMinimize, QRect(38, 6, 15, 15)}, {w->btnWindowStaysOnTop, QRect(57, 6, 15, 15)},
        {w->lblOnline, QRect(14, 36, 87, 7)},        {w->viewMainStack, QRect(14, 48, 442, 402)},
        {w->btnWindowContract, QRect(437, 455, 19, 10)}};
    for (const auto &[widget, rect] : form)
        QCOMPARE(widget->geometry(), rect);
    QVERIFY(w->btnWindowStaysOnTop->isCheckable());
    QVERIFY(!w->btnWindowClose->hasDownImage());
    QCOMPARE(w->btnWindowClose->combinedImage().toImage(), imageOf(QStringLiteral(":/images/wq_nsw_window.png")));
    // The two categories are the short and full images that updateLayout checks as 0 and 1.
    QCOMPARE(w->btnWindowContract->imageCategories(), 2);
    QCOMPARE(w->lblOnline->pixmap().toImage(), imageOf(QStringLiteral(":/images/t63k_led_online.png")));
    // Page 0 is the template page and page 1 the library page, in that order.
    QCOMPARE(w->viewMainStack->count(), 2);
    QCOMPARE(w->viewMainStack->widget(0), w->templatePage());
    QCOMPARE(w->viewMainStack->widget(1), w->libraryPage());
    // The template page carries the window's palette.
    QCOMPARE(w->templatePage()->palette(), w->palette());

    const QColor dark(55, 55, 55), light(204, 204, 204), mid(102, 102, 102);
    const QList<QPair<QPalette::ColorRole, QColor>> roles{
        {QPalette::WindowText, dark}, {QPalette::Dark, dark},         {QPalette::Text, dark},
        {QPalette::ButtonText, dark}, {QPalette::Shadow, dark},       {QPalette::Highlight, dark},
        {QPalette::Link, dark},       {QPalette::Button, light},      {QPalette::Midlight, light},
        {QPalette::Base, light},      {QPalette::Window, light},      {QPalette::Mid, mid},
        {QPalette::LinkVisited, mid}, {QPalette::HighlightedText, QColor(174, 155, 130)},
        {QPalette::AlternateBase, QColor(220, 220, 220)}};
    // The same colours hold in the active, inactive and disabled groups, so the form looks the
    // same whether or not it has focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto &[role, colour] : roles)
            QCOMPARE(w->palette().color(group, role), colour);
    }

    // Close and minimize work from their buttons.
    w->show();
    // The frameless window has no system buttons, so its own buttons must minimize and close it.
    QTest::mouseClick(w->btnWindowMinimize, Qt::LeftButton);
    QTRY_VERIFY(w->isMinimized());
    w->showNormal();
    QTest::mouseClick(w->btnWindowClose, Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());
}

void TestMainWindow::fixFontsMakesPointsPixels()
{
    // Three branches: one inherits the root font, one sets its own font of the same kind at 10
    // points, and one uses another family at 9 points.
    QWidget root;
    QFont small(QStringLiteral("Zorvik KQW 8"));
    small.setPointSize(8);
    root.setFont(small);
    auto *inherits = new QWidget(&root);
    auto *grandChild = new QLabel(inherits);
    auto *large = new QWidget(&root);
    QFont largeFont(QStringLiteral("Zorvik KQW 10"));
    largeFont.setPointSize(10);
    large->setFont(largeFont);
    auto *other = new QWidget(&root);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPointSize(9);
    other->setFont(sans);

    // fixFonts walks the whole tree from root down.
    fixFonts(&root);
    // The point size becomes the same number of pixels: 8 points gives pixelSize 8.
    QCOMPARE(root.font().pixelSize(), 8);
    QCOMPARE(root.font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    QCOMPARE(inherits->font(), root.font());
    QCOMPARE(grandChild->font(), root.font());
    // The explicitly set 10-point font becomes 10 pixels and keeps its family.
    QCOMPARE(large->font().pixelSize(), 10);
    QCOMPARE(large->font().family(), QStringLiteral("Zorvik KQW 10"));
    // Another family keeps its size.
    QCOMPARE(other->font().pointSize(), 9);
    // pixelSize -1 means the size is still given in points.
    QCOMPARE(other->font().pixelSize(), -1);
}

void TestMainWindow::treeHelpersReachEveryBoundObject()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    RemoteMemAPI *api = rig.api();
    // A panel with a notifier (no widget) on the template name and, two
    // widgets down in the knob part, a bound button on knob A1's display
    // format.
    QWidget panel;
    // The button sits under knobPart, while the notifier hangs directly off the panel. This lets
    // the knob helper reach one and miss the other.
    auto *knobPart = new QWidget(&panel);
    auto *button = new COnOffButton(knobPart);
    button->setCheckable(true);
    button->setNamedAddress(QStringLiteral("knobA1/displayFormat"));
    auto *notifier = new CSimpleNotifier(QStringLiteral("templateName"), &panel);
    int updates = 0;
    connect(notifier, &CSimpleNotifier::update, this, [&] { ++updates; });
    // Address indices are bank, template, knob and field.
    const MemAddress format(0, 7, 4, MemAddress::DisplayFormat); // template 7, knob A2
    // A value of 1 here checks the button once its address points at this spot.
    QVERIFY(api->setValue(format, 1));
    api->setString(MemAddress(0, 7, MemAddress::TemplateName), QStringLiteral("Seventh"));

    // Binds every bound object under the panel, including objects that are not widgets, to the
    // window's factory.
    attachMemProxies(w->factory(), &panel);
    QVERIFY(button->isActive());
    QVERIFY(notifier->isActive());
    QCOMPARE(updates, 1); // a notifier reports once as it is bound

    // Sets the template index, which is address index 1, for everything under the panel.
    setTemplateIndexInTree(&panel, 7);
    // Applied to knobPart only, so it changes knob index 2 of the button but not of the notifier.
    setKnobIndexInTree(knobPart, 4);
    QCOMPARE(button->addressIndex(1), 7);
    QCOMPARE(button->addressIndex(2), 4);
    QCOMPARE(notifier->addressIndex(1), 7);
    QCOMPARE(notifier->addressIndex(2), 0); // outside the subtree
    // The button now points at bank 0, template 7, knob 4, where 1 was written, so it reads
    // checked.
    QVERIFY(button->isChecked());
    QCOMPARE(notifier->getString(), QStringLiteral("Seventh"));
    // The bank index, address index 0, changes for both objects, and both re-read at once.
    setBankIndexInTree(&panel, 1);
    QCOMPARE(button->addressIndex(0), 1);
    QCOMPARE(notifier->addressIndex(0), 1);
    QVERIFY(!button->isChecked()); // bank 1 holds the default
    QCOMPARE(notifier->getString(), api->getString(MemAddress(1, 7, MemAddress::TemplateName)));
}

void TestMainWindow::tabIsSwallowed_data()
{
    // Event type and key are kept as ints and cast back in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("swallowed");
    // Each of the four keys is tried as a press and as a release.
    for (const auto &[type, name] : {std::pair{QEvent::KeyPress, "press"}, {QEvent::KeyRelease, "release"}}) {
        QTest::addRow("Tab %s", name) << int(type) << int(Qt::Key_Tab) << true;
        // Shift+Tab arrives as Key_Backtab.
        QTest::addRow("Shift+Tab %s", name) << int(type) << int(Qt::Key_Backtab) << true;
        QTest::addRow("Return %s", name) << int(type) << int(Qt::Key_Return) << false;
        QTest::addRow("A %s", name) << int(type) << int(Qt::Key_A) << false;
    }
}

void TestMainWindow::tabIsSwallowed()
{
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(bool, swallowed);
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    // The store confirmation is opened so its widgets are among the targets.
    w->viewStore(); // an overlay's widgets have the filter too
    QVERIFY(w->storeConfirmPanel());
    // Every widget of the window, its pages and its overlays has the
    // window's filter; a spy behind it sees what the filter lets through.
    for (QWidget *target : {static_cast<QWidget *>(w), static_cast<QWidget *>(w->btnWindowClose),
                            static_cast<QWidget *>(w->templatePage()), static_cast<QWidget *>(w->libraryPage()),
                            static_cast<QWidget *>(w->storeConfirmPanel())}) {
        KeySpy spy;
        // Qt calls the most recently installed filter first. Putting the window's filter back
        // after the spy makes it run before the spy, so a swallowed key never reaches the spy.
        target->removeEventFilter(w);
        target->installEventFilter(&spy);
        target->installEventFilter(w);
        // No modifier is set even for Backtab; the filter decides by key code alone.
        QKeyEvent event(QEvent::Type(type), key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        // The spy is local to each iteration, so the count is per target.
        QCOMPARE(spy.seen, swallowed ? 0 : 1);
    }
}

void TestMainWindow::tabDoesNotMoveTheFocus()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    auto *first = new QPushButton(w->templatePage());
    auto *second = new QPushButton(w->templatePage());
    first->setFocusPolicy(Qt::StrongFocus);
    second->setFocusPolicy(Qt::StrongFocus);
    // Installed after the two buttons exist, so the filter reaches them too. Removing it from
    // first below would otherwise change nothing.
    installKeyFilter(w, w->templatePage());
    w->show();
    // Focus moves only inside an active window, so activation is awaited before any key is sent.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    first->setFocus();
    QCOMPARE(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first);
    // Backtab is sent with Shift, as a real Shift+Tab would be.
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), first);
    // Without the filter Tab would have moved it.
    first->removeEventFilter(w);
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), second);
}

void TestMainWindow::staysOnTop()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    QVERIFY(!isOnTopNatively(w));
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    QVERIFY(w->isStaysOnTop());
    QVERIFY(isOnTopNatively(w));
    // Shown again, it is on top again.
    w->hide();
    w->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
    w->show();
    QVERIFY(isOnTopNatively(w));
    // Unchecking removes the native flag at once, without hiding the window.
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    QVERIFY(!w->isStaysOnTop());
    QVERIFY(!isOnTopNatively(w));

    // Brought to the front: raised above another window and active.
    QWidget other;
    other.show();
    // Another window is made active first, so bringToFront has to win activation back.
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w->bringToFront();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestMainWindow::messageBoxLeavesTheTop()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    bool onTopDuringBox = true;
    // Runs while the recorded dialog is up, so it captures the native on-top state during the box.
    rig.dialogs().onCall = [&](const RecordingUiDialogs::Call &) { onTopDuringBox = isOnTopNatively(w); };
    // The queued answer is what criticalBox returns.
    rig.dialogs().buttonAnswers << QMessageBox::Cancel;
    QCOMPARE(w->criticalBox(QStringLiteral("Broken."), kAppTitle, QMessageBox::Ok | QMessageBox::Cancel,
                            QMessageBox::Ok),
             QMessageBox::Cancel);
    // The window is off the top while the box shows and on top again afterwards. The button and
    // the saved state are unchanged.
    QVERIFY(!onTopDuringBox);
    QVERIFY(isOnTopNatively(w));
    QVERIFY(w->isStaysOnTop());
    QVERIFY(w->btnWindowStaysOnTop->isChecked());
    QCOMPARE(w->warningBox(QStringLiteral("Careful."), kAppTitle, QMessageBox::Ok), QMessageBox::Ok);
    QVERIFY(!onTopDuringBox);
    QVERIFY(isOnTopNatively(w));

    const auto calls = rig.dialogs().calls;
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].kind, RecordingUiDialogs::Kind::Critical);
    // The boxes are shown without a parent widget.
    QCOMPARE(calls[0].parent, nullptr);
    QCOMPARE(calls[0].caption, kAppTitle);
    QCOMPARE(calls[0].text, QStringLiteral("Broken."));
    QCOMPARE(calls[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(calls[0].defaultButton, QMessageBox::Ok);
    QCOMPARE(calls[1].kind, RecordingUiDialogs::Kind::Warning);

    // A window that does not stay on top is left alone.
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    // Reset to true so that false afterwards proves the callback ran and saw no native flag.
    onTopDuringBox = true;
    w->criticalBox(QStringLiteral("Again."), kAppTitle, QMessageBox::Ok);
    QVERIFY(!onTopDuringBox);
    QVERIFY(!isOnTopNatively(w));
}

void TestMainWindow::bankEightIsTheFactoryBank()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    QVERIFY(w);
    QVERIFY(rig.dialogs().calls.isEmpty());

    // The same file read on its own.
    RemoteMemAPI reference;
    while (reference.bankCount() < 9)
        reference.addBank();
    QFile file(QStringLiteral(EDITOR_BIN_DIR "/BankPreset1.Q7E"));
    QString error;
    // The error text is shown if reading fails.
    QVERIFY2(reference.readEditorFile(8, file, false, &error), qPrintable(error));
    const QStringList expected = bankNames(reference, 8);
    QCOMPARE(bankNames(*rig.api(), 8), expected);
    // Something real was read, not the blank bank.
    QVERIFY(expected.count(QStringLiteral("|")) < expected.size());
}

void TestMainWindow::missingFactoryBankIsReported()
{
    MainWindowRig rig;
    QTemporaryDir empty;
    // Points the factory-bank lookup at an empty folder before the window starts.
    setExecutableDirForTesting(empty.path());
    EditorMainWindow *w = startQuiet(rig);

    const auto calls = rig.dialogs().calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, RecordingUiDialogs::Kind::Critical);
    QCOMPARE(calls[0].caption, kAppTitle);
    QCOMPARE(calls[0].text, QStringLiteral("Bank Preset : File was not found."));
    // A single OK button, so the message only informs.
    QCOMPARE(calls[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Start-up went on.
    QVERIFY(rig.api()->bankCount() >= 9);
    QCOMPARE(rig.api()->bankAvailableFlag(0)->value(), 1);
    QCOMPARE(w->dawName(), kOtherDaw);

    // A file that is no bank file: the reader's own words follow.
    QFile junk(QDir(empty.path()).filePath(QStringLiteral("BankPreset1.Q7E")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a bank");
    junk.close();
    // The restart adds a second message, which begins with the fixed bank-preset text followed by
    // more words.
    rig.restart();
    QCOMPARE(rig.dialogs().calls.size(), 2);
    QVERIFY(rig.dialogs().calls[1].text.startsWith(kBankPresetError));
    QVERIFY(rig.dialogs().calls[1].text.size() > kBankPresetError.size());
}

void TestMainWindow::hostChoice_data()
{
    // The host folders the rig installs; the "Other" entry always comes before them.
    QTest::addColumn<QStringList>("hosts"); // folder names of installed hosts
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("analysis");

    const QStringList none;
    const QStringList one{QStringLiteral("Cantor 13")};
    const QStringList two{QStringLiteral("Cantor 13"), QStringLiteral("Sequel 7")};
    // Nothing is installed, so "Other" is the only choice, whether or not a host name was saved.
    QTest::newRow("nothing installed") << none << QVariant() << kOtherDaw << false;
    QTest::newRow("nothing installed, host saved") << none << QVariant(QStringLiteral("Cantor 13")) << kOtherDaw
                                                   << false;
    // With no saved name the first installed host is chosen, and its plug-ins are analysed.
    QTest::newRow("first start with a host") << one << QVariant() << QStringLiteral("Cantor 13") << true;
    // A saved "Other" is kept even though a real host is installed, and nothing is analysed.
    QTest::newRow("Other saved") << one << QVariant(kOtherDaw) << kOtherDaw << false;
    QTest::newRow("saved host installed") << two << QVariant(QStringLiteral("Sequel 7")) << QStringLiteral("Sequel 7")
                                          << true;
    // A saved host that is not installed falls back to the first installed one.
    QTest::newRow("saved host gone") << two << QVariant(QStringLiteral("Cantor 12")) << QStringLiteral("Cantor 13")
                                     << true;
    // A saved name differing only in case still ends on the installed spelling.
    QTest::newRow("case differs") << one << QVariant(QStringLiteral("cantor 13")) << QStringLiteral("Cantor 13")
                                  << true;
    // An empty saved name falls back like a missing one.
    QTest::newRow("empty saved") << one << QVariant(QString()) << QStringLiteral("Cantor 13") << true;
}

void TestMainWindow::hostChoice()
{
    QFETCH(QStringList, hosts);
    QFETCH(QVariant, saved);
    QFETCH(QString, chosen);
    QFETCH(bool, analysis);
    MainWindowRig rig;
    for (const QString &host : hosts)
        rig.addHost(host, host.startsWith(QLatin1String("Sequel")) ? QStringLiteral("Sequel") : QStringLiteral("Cantor"));
    if (saved.isValid())
        rig.setSetting(kSettingDawName, saved);
    EditorMainWindow *w = rig.start(); // no keyboard: the port message waits for the analysis

    // The list shows "Other" first, then the hosts in the order they were added.
    QCOMPARE(w->hostNames(), QStringList{kOtherDaw} + hosts);
    QCOMPARE(w->dawName(), chosen);
    QCOMPARE(bool(w->analyzeVSTiPanel()), analysis);
    // The database submenu is enabled exactly when a real host was chosen.
    QCOMPARE(w->fileMenu()->actions().at(7)->isEnabled(), analysis);
    // Only one overlay is open at a time: either the analysis panel or the port message.
    QCOMPARE(w->overlayCount(), 1);
    if (!analysis) {
        QVERIFY(w->portNotFoundPanel());
        return;
    }
    QCOMPARE(w->analyzeVSTiPanel()->dawName(), chosen);
    QVERIFY(!w->portNotFoundPanel());
    // Once the analysis ends, the port message it held back appears.
    rig.finishHostAnalysis();
    QTRY_VERIFY(w->portNotFoundPanel());
    QVERIFY(!w->analyzeVSTiPanel());
    // The choice is the user's to save, in Setup.
    QCOMPARE(MainWindowRig::setting(kSettingDawName), saved);
}

void TestMainWindow::onlineIndicator()
{
    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    w->show();
    // The indicator is hidden offline. Going online shows it and disables port activation without
    // any further call, and going offline reverses both.
    QVERIFY(!w->lblOnline->isVisible());
    QVERIFY(rig.api()->isPortActivationEnabled());
    rig.api()->setOnline(true);
    QVERIFY(w->lblOnline->isVisible());
    QVERIFY(!rig.api()->isPortActivationEnabled());
    rig.api()->setOnline(false);
    QVERIFY(!w->lblOnline->isVisible());
    QVERIFY(rig.api()->isPortActivationEnabled());
}

void TestMainWindow::workingFolder()
{
    // A home of its own, where the documents folder is "Documents" (no
    // user-dirs file names another) and does not exist yet.
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME are changed for this test only. The scope guard restores them even
    // when a failed check returns early.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    // Confirms Qt now resolves the documents folder inside the temporary home.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    MainWindowRig rig;
    EditorMainWindow *w = startQuiet(rig);
    // No documents folder: the home folder, never a folder that is not
    // there (a file dialog would offer its name as the file's).
    QCOMPARE(w->workingFolder(), QDir::homePath());
    // Once the folder exists, the same call returns it, so the check is made on every call rather
    // than once.
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(w->workingFolder(), documents);

    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("bank.Q7E"));
    // Given a file path, setWorkingFolder stores that file's folder, as an absolute path, both in
    // the settings and as the working folder.
    w->setWorkingFolder(file);
    QCOMPARE(MainWindowRig::setting(kSettingWorkingFolder).toString(), QDir(folder.path()).absolutePath());
    QCOMPARE(w->workingFolder(), QDir(folder.path()).absolutePath());

    // A file in a folder that does not exist changes nothing.
    w->setWorkingFolder(QDir(folder.path()).filePath(QStringLiteral("gone/bank.Q7E")));
    QCOMPARE(w->workingFolder(), QDir(folder.path()).absolutePath());

    // The saved folder removed: the documents again.
    QVERIFY(folder.remove());
    QCOMPARE(w->workingFolder(), documents);
    // A saved file instead of a folder counts as none.
    QTemporaryDir other;
    QFile plain(QDir(other.path()).filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Written straight into the settings, bypassing setWorkingFolder's own check.
    rig.setSetting(kSettingWorkingFolder, plain.fileName());
    QCOMPARE(w->workingFolder(), documents);
    // A documents folder that is a plain file counts as none either.
    QVERIFY(QDir(documents).removeRecursively());
    QFile documentsFile(documents);
    QVERIFY(documentsFile.open(QIODevice::WriteOnly));
    documentsFile.close();
    QCOMPARE(w->workingFolder(), QDir::homePath());
}

// initTestCase checks that this entry point has set up the two screens described at the top.
TWO_SCREENS_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
