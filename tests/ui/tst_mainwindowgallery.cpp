// The main window as a person sees it, shot into the gallery: both sizes,
// the library page, online and on top, each menu opened from the bar, and
// the two port messages over the window, in the editor's own style. What
// an image button or a background shows is read back from its pixels.

#include "common/gallery.h"
#include "ui/mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/editorlibrary.h"
#include "ui/editortemplate.h"
#include "ui/portnotfound.h"
#include "ui/portopenerror.h"

#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

namespace {

// Whether the window's shot shows the image `name` as the background of
// widget (the window itself, a page or a panel) placed at `at`, wherever no
// child of widget covers it: "0,0" or "none".
QString backgroundText(const QImage &shot, const QPoint &at, const QWidget *widget, const char *name)
{
    return gallery::cellText(shot, QRect(at, widget->size()), QLatin1String(name), gallery::bareArea(widget));
}

// Where the pages and the overlay panels lie in the main window.
const QPoint kPage(14, 48);
const QPoint kPanel(14, 31);

QImage shootWindow(EditorMainWindow *w, const QString &state)
{
    QCoreApplication::processEvents();
    w->repaint();
    return gallery::shoot(w, state);
}

// The window with a popup menu drawn where it opens, as the screen shows
// them together.
QImage shootWithMenu(EditorMainWindow *w, QMenu *menu, const QPoint &at, const QString &state)
{
    menu->popup(w->mapToGlobal(at));
    if (!QTest::qWaitForWindowExposed(menu))
        qWarning("the menu was not shown");
    QCoreApplication::processEvents();
    const QImage window = w->grab().toImage();
    const QImage popup = menu->grab().toImage();
    const QPoint offset = menu->pos() - w->pos();
    const QRect all = QRect(QPoint(0, 0), window.size()).united(QRect(offset, popup.size()));
    QImage combined(all.size(), QImage::Format_ARGB32);
    combined.fill(Qt::transparent);
    QPainter p(&combined);
    p.drawImage(-all.topLeft(), window);
    p.drawImage(offset - all.topLeft(), popup);
    p.end();
    menu->hide();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(combined));
    label.resize(combined.size());
    return gallery::shoot(&label, state);
}

} // namespace

class TestMainWindowGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void bothSizes();
    void menus();
    void portMessages();
};

void TestMainWindowGallery::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
    // The editor's own style, as the program installs it before the window
    // is built: the menus show its dark look.
    QApplication::setStyle(new RemoteEditorStyle);
}

void TestMainWindowGallery::cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

void TestMainWindowGallery::bothSizes()
{
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    const QRect contract(437, 455, 19, 10);
    QImage shot = shootWindow(w, QStringLiteral("main window, full"));
    QCOMPARE(shot.size(), QSize(470, 465));
    // Offline: the online strip is hidden and nothing, no unlit strip and
    // no word, stands in its place.
    QVERIFY(!w->lblOnline->isVisible());
    QCOMPARE(gallery::drawnIn(shot, kOnlineStripArea), QString());
    QCOMPARE(backgroundText(shot, QPoint(0, 0), w, "tarv_bak_1"), QStringLiteral("0,0"));
    QCOMPARE(gallery::cellText(shot, contract, "t63k_tsw_size"), QStringLiteral("1,0"));
    QCOMPARE(gallery::cellText(shot, QRect(19, 6, 15, 15), "wq_nsw_window"), QStringLiteral("0,0"));
    QCOMPARE(gallery::cellText(shot, QRect(57, 6, 15, 15), "wq_nsw_window_front"), QStringLiteral("0,0"));
    // The template page fills the stack with its own background.
    QCOMPARE(backgroundText(shot, kPage, w->templatePage(), "qev_bak_main"), QStringLiteral("0,0"));
    QCOMPARE(backgroundText(shot, kPage, w->templatePage(), "qev_bak_library"), QStringLiteral("none"));

    QTest::mouseClick(w->btnWindowContract, Qt::LeftButton);
    shot = shootWindow(w, QStringLiteral("main window, short"));
    QCOMPARE(shot.size(), QSize(470, 324));
    QCOMPARE(backgroundText(shot, QPoint(0, 0), w, "tarv_bak_s"), QStringLiteral("0,0"));
    QCOMPARE(gallery::cellText(shot, QRect(437, 314, 19, 10), "t63k_tsw_size"), QStringLiteral("0,0"));

    rig.api()->setOnline(true);
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    shot = shootWindow(w, QStringLiteral("main window, short, online, on top"));
    QCOMPARE(gallery::cellText(shot, QRect(57, 6, 15, 15), "wq_nsw_window_front"), QStringLiteral("0,1"));
    QCOMPARE(gallery::cellText(shot, QRect(14, 36, 87, 7), "t63k_led_online"), QStringLiteral("0,0"));

    w->viewLibrary();
    shot = shootWindow(w, QStringLiteral("main window, library page"));
    QCOMPARE(shot.size(), QSize(470, 465));
    QCOMPARE(backgroundText(shot, QPoint(0, 0), w, "tarv_bak_1"), QStringLiteral("0,0"));
    QCOMPARE(backgroundText(shot, kPage, w->libraryPage(), "qev_bak_library"), QStringLiteral("0,0"));
    QCOMPARE(backgroundText(shot, kPage, w->libraryPage(), "qev_bak_main"), QStringLiteral("none"));
    QCOMPARE(gallery::cellText(shot, contract, "t63k_tsw_size"), QStringLiteral("none"));
}

void TestMainWindowGallery::menus()
{
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QMenuBar *bar = w->menuBar();
    const QList<QAction *> entries = bar->actions();
    const QStringList names{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Help")};
    for (int i = 0; i < entries.size(); ++i) {
        const QRect item = bar->actionGeometry(entries.at(i));
        QVERIFY2(item.right() < bar->width(), qPrintable(names.at(i) + QStringLiteral(" is cut off the bar")));
        const QPoint below = bar->mapTo(w, item.bottomLeft() + QPoint(0, 1));
        shootWithMenu(w, entries.at(i)->menu(), below, QStringLiteral("menu %1").arg(names.at(i)));
    }
    QMenu *database = w->fileMenu()->actions().last()->menu();
    shootWithMenu(w, database, QPoint(150, 60), QStringLiteral("menu VSTi Database"));
}

void TestMainWindowGallery::portMessages()
{
    MainWindowRig rig;
    EditorMainWindow *w = rig.start(); // no keyboard
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->portNotFoundPanel());
    QImage shot = shootWindow(w, QStringLiteral("port not found"));
    const QRect ok(kPanel + QPoint(304, 287), QSize(51, 15));
    QCOMPARE(backgroundText(shot, kPanel, w->portNotFoundPanel(), "qev_bak_rename_caution"), QStringLiteral("0,0"));
    QCOMPARE(backgroundText(shot, kPanel, w->portNotFoundPanel(), "qev_bak_port_error"), QStringLiteral("none"));
    QCOMPARE(gallery::cellText(shot, ok, "wq_nsw_ok"), QStringLiteral("0,0"));
    QCOMPARE(gallery::cellText(shot, QRect(437, 455, 19, 10), "t63k_tsw_size"), QStringLiteral("none"));
    gallery::shoot(w->portNotFoundPanel(), QStringLiteral("port not found, panel"));
    QTest::mousePress(w->portNotFoundPanel()->btnOK, Qt::LeftButton);
    shot = shootWindow(w, QStringLiteral("port not found, OK pressed"));
    QCOMPARE(gallery::cellText(shot, ok, "wq_nsw_ok"), QStringLiteral("0,1"));
    QTest::mouseRelease(w->portNotFoundPanel()->btnOK, Qt::LeftButton);
    QTRY_COMPARE(w->overlayCount(), 0);

    w->showPortOpenError(QStringLiteral("Zorvik TARV3/TARV5"));
    shot = shootWindow(w, QStringLiteral("port open error"));
    QCOMPARE(backgroundText(shot, kPanel, w->portOpenErrorPanel(), "qev_bak_port_error"), QStringLiteral("0,0"));
    QCOMPARE(backgroundText(shot, kPanel, w->portOpenErrorPanel(), "qev_bak_rename_caution"), QStringLiteral("none"));
    QCOMPARE(gallery::cellText(shot, ok, "wq_nsw_ok"), QStringLiteral("0,0"));
    gallery::shoot(w->portOpenErrorPanel(), QStringLiteral("port open error, panel"));
    QVERIFY(w->portOpenErrorPanel()->close());
    QTRY_COMPARE(w->overlayCount(), 0);

    // The idle AutoSync panel (a stand-in) as the start-up shows it with a
    // keyboard connected.
    MainWindowRig withKeyboard;
    withKeyboard.addKeyboard();
    EditorMainWindow *w2 = withKeyboard.start(true);
    w2->show();
    QVERIFY(QTest::qWaitForWindowExposed(w2));
    QVERIFY(w2->autoSyncPanel());
    shot = shootWindow(w2, QStringLiteral("start-up with a keyboard: AutoSync"));
    QCOMPARE(backgroundText(shot, kPanel, w2->autoSyncPanel(), "qev_bak_autosync"), QStringLiteral("0,0"));
}

QTEST_MAIN(TestMainWindowGallery)
#include "tst_mainwindowgallery.moc"
