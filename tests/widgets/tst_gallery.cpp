// The screenshot rig of the window tests: shots land where people look for
// them, the contact sheet holds every shot, and a cell of one of our images
// is told by its pixels only where it is shown as drawn.

#include "common/gallery.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

class TestGallery : public QObject
{
    Q_OBJECT

private slots:
    void firstShotEmptiesTheFolder();
    void shotsAndContactSheet();
    void cellShownInsideWidget();
    void cellToldByItsPixels_data();
    void cellToldByItsPixels();
    void bareAreaLeavesOutVisibleChildren();
};

namespace {

// One cell of the editor's image `name`, as a button shows it.
QImage cellImage(const QString &name, int column, int row)
{
    const assets::AssetSpec *spec = assets::findAsset(name);
    const QImage image(QStringLiteral(":/images/%1.png").arg(name));
    return image.copy(QRect(QPoint(column * spec->cell.width(), row * spec->cell.height()), spec->cell));
}

QPixmap cellPicture(const char *name, int column, int row)
{
    return QPixmap::fromImage(cellImage(QLatin1String(name), column, row));
}

} // namespace

void TestGallery::firstShotEmptiesTheFolder()
{
    const QDir dir = gallery::folder();
    QVERIFY(QDir().mkpath(dir.path()));
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("left-from-an-earlier-run.png"));

    QLabel label(QStringLiteral("first"));
    gallery::shoot(&label, QStringLiteral("first"));
    QCOMPARE(dir.entryList({QStringLiteral("*.png")}, QDir::Files), QStringList{"first.png"});
}

void TestGallery::shotsAndContactSheet()
{
    QWidget wide;
    wide.resize(300, 40);
    wide.setStyleSheet(QStringLiteral("background: rgb(10, 120, 200)"));
    const QImage shot = gallery::shoot(&wide, QStringLiteral("wide / blue"));
    QCOMPARE(shot.size(), QSize(300, 40));

    // The state becomes a file name; the file holds the grab.
    const QString path = gallery::folder().filePath(QStringLiteral("wide___blue.png"));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), shot.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(QColor(shot.pixel(150, 20)), QColor(10, 120, 200));

    const QString sheetPath = gallery::contactSheet();
    QCOMPARE(sheetPath, gallery::folder().filePath(QStringLiteral("contact-sheet.png")));
    const QImage sheet(sheetPath);
    QVERIFY(sheet.width() > 300);
    QVERIFY(sheet.height() > 40);
    // The blue shot is on the sheet at its own size.
    int blue = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            blue += QColor(sheet.pixel(x, y)) == QColor(10, 120, 200);
    QCOMPARE(blue, 300 * 40);
}

void TestGallery::cellShownInsideWidget()
{
    QWidget window;
    window.resize(200, 80);
    auto *ok = new QLabel(&window);
    ok->setPixmap(cellPicture("wq_nsw_ok", 0, 1));
    ok->setGeometry(20, 30, 51, 15);
    // A cell drawn at an offset inside its widget, as an aligned button
    // draws it.
    auto *size = new QLabel(&window);
    size->setPixmap(cellPicture("t63k_tsw_size", 1, 0));
    size->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    size->setGeometry(120, 20, 40, 40);

    const QImage shot = gallery::shoot(&window, QStringLiteral("two cells"));
    QCOMPARE(gallery::cellText(shot, ok->geometry(), QStringLiteral("wq_nsw_ok")), QStringLiteral("0,1"));
    QCOMPARE(gallery::cellText(shot, size->geometry(), QStringLiteral("t63k_tsw_size")), QStringLiteral("1,0"));
    // Neither is anywhere else, nor is another image's cell.
    QVERIFY(!gallery::cellShown(shot, QRect(0, 0, 20, 80), QStringLiteral("wq_nsw_ok")));
    QVERIFY(!gallery::cellShown(shot, ok->geometry(), QStringLiteral("wq_nsw_cancel")));
    QVERIFY(!gallery::cellShown(shot, ok->geometry(), QStringLiteral("no_such_image")));
    // A rectangle reaching out of the shot is clipped, not read past.
    QVERIFY(!gallery::cellShown(shot, QRect(180, -10, 100, 200), QStringLiteral("t63k_tsw_size")));
    QCOMPARE(gallery::cellText(shot, QRect(100, -10, 200, 200), QStringLiteral("t63k_tsw_size")),
             QStringLiteral("1,0"));
}

// The OK key's pressed cell drawn at (20, 10) of a plain 100 x 40 ground,
// then changed as the row says; the cell is looked for in rect.
void TestGallery::cellToldByItsPixels_data()
{
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<bool>("onePixelChanged");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRegion>("part");
    QTest::addColumn<QString>("found");

    const QColor grey(40, 42, 46);
    const QRect cell(20, 10, 51, 15);
    const QString ok = QStringLiteral("wq_nsw_ok");
    QTest::newRow("as drawn") << ok << 1 << grey << false << cell << QRegion() << "0,1";
    QTest::newRow("the other row") << ok << 0 << grey << false << cell << QRegion() << "0,0";
    // Its edges blend with the ground; they are not compared.
    QTest::newRow("on another ground") << ok << 1 << QColor(200, 30, 30) << false << cell << QRegion() << "0,1";
    QTest::newRow("in a larger rectangle") << ok << 1 << grey << false << QRect(0, 0, 100, 40) << QRegion()
                                           << "0,1";
    QTest::newRow("one opaque pixel changed") << ok << 1 << grey << true << cell << QRegion() << "none";
    // The changed pixel is in the cell's right half.
    QTest::newRow("changed outside the part compared")
        << ok << 1 << grey << true << cell << QRegion(0, 0, 25, 15) << "0,1";
    QTest::newRow("rectangle cutting the cell") << ok << 1 << grey << false << cell.adjusted(0, 0, -1, 0)
                                                << QRegion() << "none";
    QTest::newRow("another image's cell") << QStringLiteral("wq_nsw_cancel") << 1 << grey << false << cell
                                          << QRegion() << "none";
}

void TestGallery::cellToldByItsPixels()
{
    QFETCH(QString, drawn);
    QFETCH(int, row);
    QFETCH(QColor, ground);
    QFETCH(bool, onePixelChanged);
    QFETCH(QRect, rect);
    QFETCH(QRegion, part);
    QFETCH(QString, found);

    QImage shot(100, 40, QImage::Format_RGB32);
    shot.fill(ground);
    const QImage cell = cellImage(drawn, 0, row);
    {
        QPainter p(&shot);
        p.drawImage(QPoint(20, 10), cell);
    }
    if (onePixelChanged) {
        // An opaque pixel right of the cell's middle, made a little lighter.
        QPoint at(-1, -1);
        for (int x = 30; x < cell.width() && at.x() < 0; ++x) {
            if (qAlpha(cell.pixel(x, 7)) == 255)
                at = QPoint(x, 7);
        }
        QVERIFY(at.x() >= 0);
        const QPoint onShot = at + QPoint(20, 10);
        shot.setPixel(onShot, QColor(shot.pixel(onShot)).lighter(110).rgb());
        QVERIFY(shot.pixel(onShot) != cell.pixel(at));
    }
    QCOMPARE(gallery::cellText(shot, rect, QStringLiteral("wq_nsw_ok"), part), found);
}

// A widget's own background shows where none of its visible children lies;
// a hidden child leaves its place to the background.
void TestGallery::bareAreaLeavesOutVisibleChildren()
{
    QWidget panel;
    panel.resize(100, 50);
    auto *shown = new QWidget(&panel);
    shown->setGeometry(10, 10, 20, 20);
    auto *hidden = new QWidget(&panel);
    hidden->setGeometry(50, 10, 20, 20);
    hidden->hide();
    auto *inner = new QWidget(shown);
    inner->setGeometry(0, 0, 5, 5);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    const QRegion bare = gallery::bareArea(&panel);
    QCOMPARE(bare, QRegion(0, 0, 100, 50) - QRegion(10, 10, 20, 20));
    QVERIFY(bare.contains(QPoint(55, 15)));
    QCOMPARE(gallery::bareArea(shown), QRegion(0, 0, 20, 20) - QRegion(0, 0, 5, 5));
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
