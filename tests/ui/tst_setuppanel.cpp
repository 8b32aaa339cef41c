// The Setup panel on the main window (File > Setup) with two keyboards
// among the MIDI ports and two hosts installed: leaving without a choice,
// choosing another keyboard, none, or one whose place in the list moved,
// choosing the host, and the pull-down menus at the screens' edges and
// dropped on no screen (twoscreens.h).

#include "common/gallery.h"
#include "ui/mainwindowrig.h"
#include "ui/twoscreens.h"
#include "ui/standinexecutabledir.h"

#include "ui/analyzevsti.h"
#include "ui/autosync.h"
#include "ui/editortemplate.h"
#include "ui/pulldownmenu.h"
#include "ui/setup.h"

#include "remotemem/memaddress.h"
#include "widgets/conoffbutton.h"
#include "widgets/ctext.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

const QString kFirst = QStringLiteral("Zorvik TARV3/TARV5 B");
const QString kSecond = QStringLiteral("Zorvik TARV3/TARV5 C");
const QString kSequel = QStringLiteral("Sequel 7");

bool portsOpen(VirtualMidiDriver &driver, const QString &device)
{
    return driver.isPortOpen(MidiDirection::Input, device + QStringLiteral("-1"))
           && driver.isPortOpen(MidiDirection::Input, device + QStringLiteral("-5"))
           && driver.isPortOpen(MidiDirection::Output, device + QStringLiteral("-5"));
}

// What a pull-down menu looked like while it was open.
struct MenuSeen {
    QRect geometry;
    QStringList texts;
    QFont font;
    QPixmap picture;
};

// Clicks the pull-down button and, in the menu it opens, chooses the entry
// at index (-1: closes the menu without a choice).
MenuSeen chooseFromMenu(QAbstractButton *button, int index)
{
    MenuSeen seen;
    bool opened = false;
    QTimer::singleShot(0, button, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        seen.geometry = menu->geometry();
        seen.font = menu->font();
        seen.picture = menu->grab();
        for (QAction *action : menu->actions())
            seen.texts.append(action->text());
        if (index < 0) {
            menu->close();
            return;
        }
        menu->setActiveAction(menu->actions().at(index));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    if (!opened)
        qWarning("no menu opened");
    // The offscreen platform has no window manager to give the window back
    // its activation when the popup goes; a desktop's does.
    QApplication::setActiveWindow(button->window());
    return seen;
}

// Two keyboards (the first in use), "Other" and two hosts, "Cantor 13"
// chosen and its start-up analysis over.
struct SetupRig : MainWindowRig {
    explicit SetupRig(bool showWindow = true)
    {
        addDevice(kFirst);
        addDevice(kSecond);
        setSetting(kSettingPortName, kFirst);
        addHost(fixtureHost(), QStringLiteral("Cantor"));
        addHost(kSequel, QStringLiteral("Sequel"));
        setSetting(kSettingDawName, fixtureHost());
        QVERIFY(useStandInExecutableDir(path(QStringLiteral("bin"))));
        window = start(false); // a file named: no idle AutoSync panel
        QVERIFY(window->portsOpened());
        finishHostAnalysis();
        // The setting as the user left it; the tests see what Setup writes.
        settings().remove(kSettingPortName);
        if (showWindow) {
            window->show();
            QApplication::setActiveWindow(window);
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }

    Setup *openSetup()
    {
        QMetaObject::invokeMethod(window, "fileSetup");
        return window->setupPanel();
    }

    EditorMainWindow *window = nullptr;
};

} // namespace

class TestSetupPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelShowsTheChoicesInUse();
    void leavingChangesNothing_data();
    void leavingChangesNothing();
    void okOnTheOtherKeyboard();
    void notAssigned();
    void deviceAddedAheadOfTheOneInUse();
    void hostChoice_data();
    void hostChoice();
    void menusStayOnScreen_data();
    void menusStayOnScreen();
    void padding();
};

void TestSetupPanel::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
    QCOMPARE(QGuiApplication::screens().size(), 2);
}

void TestSetupPanel::panelShowsTheChoicesInUse()
{
    SetupRig rig;
    QPointer<Setup> setup = rig.openSetup();
    QVERIFY(setup);
    QCOMPARE(setup->portList(), (QStringList{kNotAssignedPort, kFirst, kSecond}));
    QCOMPARE(setup->portIndex(), 1);
    QCOMPARE(setup->txtMidiPort->text(), kFirst);
    QCOMPARE(setup->hostList(), (QStringList{kOtherDaw, MainWindowRig::fixtureHost(), kSequel}));
    QCOMPARE(setup->txtDAWName->text(), MainWindowRig::fixtureHost());
    QVERIFY(setup->btnDAWName->isVisible());
    QCOMPARE(setup->windowTitle(), QStringLiteral("Setup"));
    gallery::shoot(rig.window, QStringLiteral("setup"));
    // Opened again while it is up: nothing new.
    rig.openSetup();
    QCOMPARE(rig.window->setupPanel(), setup.data());
    QCOMPARE(rig.window->overlayCount(), 1);
}

void TestSetupPanel::leavingChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Close") << "Close";
    QTest::newRow("Escape") << "Escape";
}

void TestSetupPanel::leavingChangesNothing()
{
    QFETCH(QString, how);
    SetupRig rig;
    EditorMainWindow *w = rig.window;
    QPointer<Setup> setup = rig.openSetup();
    chooseFromMenu(setup->btnMidiPort, 2);
    chooseFromMenu(setup->btnDAWName, 2);
    QCOMPARE(setup->txtMidiPort->text(), kSecond);
    QCOMPARE(setup->txtDAWName->text(), kSequel);

    if (how == QLatin1String("Cancel"))
        QTest::mouseClick(setup->btnCancel, Qt::LeftButton);
    else if (how == QLatin1String("Close"))
        QTest::mouseClick(setup->btnClose, Qt::LeftButton);
    else
        QTest::keyClick(setup.data(), Qt::Key_Escape);
    QTRY_VERIFY(!setup);

    QCOMPARE(w->portIndex(), 1);
    QVERIFY(portsOpen(rig.driver(), kFirst));
    QVERIFY(!portsOpen(rig.driver(), kSecond));
    QVERIFY(!MainWindowRig::setting(kSettingPortName).isValid());
    QCOMPARE(w->dawName(), MainWindowRig::fixtureHost());
    QCOMPARE(MainWindowRig::setting(kSettingDawName).toString(), MainWindowRig::fixtureHost());
    QTest::qWait(200);
    QVERIFY(!w->analyzeVSTiPanel());
    QCOMPARE(w->overlayCount(), 0);
}

void TestSetupPanel::okOnTheOtherKeyboard()
{
    SetupRig rig;
    EditorMainWindow *w = rig.window;
    rig.api()->setOnline(true);
    QPointer<Setup> setup = rig.openSetup();
    // Looked at and left: no choice.
    chooseFromMenu(setup->btnMidiPort, -1);
    QCOMPARE(setup->portIndex(), 1);
    chooseFromMenu(setup->btnMidiPort, 2);
    QVERIFY(portsOpen(rig.driver(), kFirst)); // nothing before OK
    QTest::keyClick(setup.data(), Qt::Key_Return);
    QTRY_VERIFY(!setup);

    QCOMPARE(w->portIndex(), 2);
    QVERIFY(portsOpen(rig.driver(), kSecond));
    QVERIFY(!portsOpen(rig.driver(), kFirst));
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kSecond);
    QVERIFY(!rig.api()->isOnline());
    QVERIFY(rig.api()->isPortActivationEnabled());
    // The host stayed: no scan.
    QTest::qWait(200);
    QVERIFY(!w->analyzeVSTiPanel());
}

void TestSetupPanel::notAssigned()
{
    SetupRig rig;
    EditorMainWindow *w = rig.window;
    QPointer<Setup> setup = rig.openSetup();
    chooseFromMenu(setup->btnMidiPort, 0);
    QCOMPARE(setup->txtMidiPort->text(), kNotAssignedPort);
    QTest::mouseClick(setup->btnOK, Qt::LeftButton);
    QTRY_VERIFY(!setup);

    QCOMPARE(w->portIndex(), 0);
    QVERIFY(!w->portsOpened());
    QVERIFY(!portsOpen(rig.driver(), kFirst));
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kNotAssignedPort);
    QTest::qWait(200);
    QVERIFY(!w->autoSyncPanel());
    QCOMPARE(w->overlayCount(), 0);
}

void TestSetupPanel::deviceAddedAheadOfTheOneInUse()
{
    SetupRig rig;
    EditorMainWindow *w = rig.window;
    rig.api()->setOnline(true);
    const QString ahead = QStringLiteral("Zorvik TARV3/TARV5 A");
    rig.addDevice(ahead);
    QPointer<Setup> setup = rig.openSetup();
    QCOMPARE(setup->portList(), (QStringList{kNotAssignedPort, ahead, kFirst, kSecond}));
    // The keyboard in use keeps its name, at its new place.
    QCOMPARE(setup->portIndex(), 2);
    QCOMPARE(setup->txtMidiPort->text(), kFirst);
    QTest::mouseClick(setup->btnOK, Qt::LeftButton);
    QTRY_VERIFY(!setup);

    // Nothing reopened: the ports stay open and the editor online.
    QCOMPARE(w->portIndex(), 2);
    QVERIFY(portsOpen(rig.driver(), kFirst));
    QVERIFY(!portsOpen(rig.driver(), ahead));
    QVERIFY(rig.api()->isOnline());
    QCOMPARE(MainWindowRig::setting(kSettingPortName).toString(), kFirst);
}

void TestSetupPanel::hostChoice_data()
{
    QTest::addColumn<int>("choice"); // in the host menu
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("scan");

    QTest::newRow("Other") << 0 << kOtherDaw << false;
    QTest::newRow("the same host") << 1 << MainWindowRig::fixtureHost() << false;
    QTest::newRow("a new host") << 2 << kSequel << true;
}

void TestSetupPanel::hostChoice()
{
    QFETCH(int, choice);
    QFETCH(QString, chosen);
    QFETCH(bool, scan);
    SetupRig rig;
    EditorMainWindow *w = rig.window;
    // Template 1 in remote mode: the page shows parameter names, except
    // under "Other", where it shows CC numbers.
    rig.api()->setValue(MemAddress(0, 0, MemAddress::ControlType), 0);
    CText *knobA1 = w->templatePage()->knobText(0);
    QVERIFY(!knobA1->text().startsWith(QLatin1String("CC")));

    QPointer<Setup> setup = rig.openSetup();
    chooseFromMenu(setup->btnDAWName, choice);
    QCOMPARE(setup->txtDAWName->text(), chosen);
    QTest::mouseClick(setup->btnOK, Qt::LeftButton);
    QCOMPARE(w->dawName(), chosen);
    QCOMPARE(MainWindowRig::setting(kSettingDawName).toString(), chosen);
    QCOMPARE(w->fileMenu()->actions().at(7)->isEnabled(), chosen != kOtherDaw);
    // The scan waits for Setup to be gone.
    QVERIFY(!w->analyzeVSTiPanel());
    QTRY_VERIFY(!setup);
    if (scan) {
        QVERIFY(w->analyzeVSTiPanel());
        QCOMPARE(w->analyzeVSTiPanel()->dawName(), kSequel);
        QPointer<AnalyzeVSTi> analysis = w->analyzeVSTiPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!analysis, 20000);
    } else {
        QTest::qWait(200);
        QVERIFY(!w->analyzeVSTiPanel());
    }
    QCOMPARE(knobA1->text().startsWith(QLatin1String("CC")), chosen == kOtherDaw);
    QCOMPARE(w->overlayCount(), 0);
}

void TestSetupPanel::menusStayOnScreen_data()
{
    QTest::addColumn<QPoint>("windowPosition");
    QTest::addColumn<bool>("hostMenu");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("menuPosition"); // (-1, -1): where it drops
    QTest::addColumn<bool>("onAScreen");       // the point it drops from

    // The menu drops from the panel point (89, 167) or (89, 215): the
    // window's point (103, 198) or (103, 246).
    const QPoint dropped(-1, -1);
    QTest::newRow("in the open") << QPoint(100, 50) << false << "left" << dropped << true;
    QTest::newRow("host menu in the open") << QPoint(100, 50) << true << "left" << dropped << true;
    QTest::newRow("right edge") << QPoint(600, 50) << false << "left" << QPoint(799 - 269, 50 + 198) << true;
    QTest::newRow("right edge of the right screen")
        << QPoint(1250, 200) << true << "right" << QPoint(1439 - 269, 200 + 246) << true;
    QTest::newRow("bottom edge") << QPoint(100, 370) << false << "left" << QPoint(-1, -2) << true;
    // Dropped right of the right screen: kept on that screen, the nearest.
    QTest::newRow("on no screen") << QPoint(1400, 200) << false << "right" << QPoint(1439 - 269, 200 + 198) << false;
}

void TestSetupPanel::menusStayOnScreen()
{
    QFETCH(QPoint, windowPosition);
    QFETCH(bool, hostMenu);
    QFETCH(QString, screen);
    QFETCH(QPoint, menuPosition);
    QFETCH(bool, onAScreen);
    const QString longName = QStringLiteral("Zorvik TARV3/TARV5 on a port with a name far too long for its field");
    SetupRig rig(false);
    rig.addDevice(longName);
    EditorMainWindow *w = rig.window;
    w->move(windowPosition);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QPointer<Setup> setup = rig.openSetup();
    const QPoint drop = setup->mapToGlobal(hostMenu ? QPoint(89, 215) : QPoint(89, 167));
    QScreen *expected = nullptr;
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == screen)
            expected = s;
    }
    QVERIFY(expected);
    QCOMPARE(QGuiApplication::screenAt(drop) != nullptr, onAScreen);

    const MenuSeen seen = chooseFromMenu(hostMenu ? setup->btnDAWName : setup->btnMidiPort, -1);
    QVERIFY(seen.geometry.isValid());
    QCOMPARE(seen.geometry.width(), 265);
    QVERIFY2(expected->geometry().contains(seen.geometry),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(seen.geometry.x())
                            .arg(seen.geometry.y())
                            .arg(seen.geometry.width())
                            .arg(seen.geometry.height())));
    if (menuPosition == QPoint(-1, -1)) {
        QCOMPARE(seen.geometry.topLeft(), drop);
    } else if (menuPosition == QPoint(-1, -2)) {
        QCOMPARE(seen.geometry.x(), drop.x());
        QCOMPARE(seen.geometry.bottom(), expected->geometry().bottom());
    } else {
        // Moved left to keep it on the screen (Qt's own placement, which
        // goes by the width the entries ask for, may take it a little
        // further), at the height it drops from.
        QVERIFY(seen.geometry.x() <= menuPosition.x());
        QVERIFY(seen.geometry.x() >= menuPosition.x() - 60);
        QCOMPARE(seen.geometry.y(), menuPosition.y());
    }

    // The entries, padded with blanks to line up under the field; one too
    // long for it as it is.
    const QStringList entries = hostMenu ? setup->hostList() : setup->portList();
    QCOMPARE(seen.texts.size(), entries.size());
    const QFontMetrics metrics(seen.font);
    for (int i = 0; i < entries.size(); ++i) {
        QVERIFY(seen.texts[i].startsWith(entries[i]));
        QCOMPARE(seen.texts[i].trimmed(), entries[i]);
        if (metrics.horizontalAdvance(entries[i] + QLatin1Char(' ')) >= 230) {
            QCOMPARE(seen.texts[i], entries[i]);
        } else {
            QVERIFY(metrics.horizontalAdvance(seen.texts[i] + QLatin1Char(' ')) >= 230);
            QVERIFY(metrics.horizontalAdvance(seen.texts[i]) < 230);
        }
    }
    if (!hostMenu)
        QVERIFY(seen.texts.contains(longName));

    if (QTest::currentDataTag() == QLatin1String("in the open")) {
        // The window with its menu open, as the user sees it.
        QPixmap picture = w->grab();
        {
            QPainter painter(&picture);
            painter.drawPixmap(seen.geometry.topLeft() - w->pos(), seen.picture);
        }
        QLabel sheet;
        sheet.setPixmap(picture);
        sheet.resize(picture.size());
        gallery::shoot(&sheet, QStringLiteral("setup-port-menu-open"));
    }
}

void TestSetupPanel::padding()
{
    // Six pixels a character.
    const auto plain = [](const QString &text) { return int(text.size()) * 6; };
    // With one blank more it measures 60.
    QCOMPARE(padMenuEntry(QStringLiteral("Port"), plain, 60), QStringLiteral("Port     "));
    QCOMPARE(padMenuEntry(QStringLiteral("A port far too long"), plain, 60), QStringLiteral("A port far too long"));
    // A font that draws the blank with no width: the padding ends.
    const auto blankless = [](const QString &text) { return int(QString(text).remove(QLatin1Char(' ')).size()) * 6; };
    QCOMPARE(padMenuEntry(QStringLiteral("Port"), blankless, 60), QStringLiteral("Port"));
    QCOMPARE(padMenuEntry(QString(), blankless, 60), QString());
}

TWO_SCREENS_TEST_MAIN(TestSetupPanel)

#include "tst_setuppanel.moc"
