// The screenshot rig of the window tests: shots land where people look for
// them, the contact sheet holds every shot, and a marker is read back from a
// screenshot only where a cell of one of our images is shown.

#include "common/gallery.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

class TestGallery : public QObject
{
    Q_OBJECT

private slots:
    void firstShotEmptiesTheFolder();
    void shotsAndContactSheet();
    void cellShownInsideWidget();
    void pixelsThatAreNoMarker_data();
    void pixelsThatAreNoMarker();
};

namespace {

// A picture of one cell of `name`: plain grey with the cell's marker in its
// corner, as the image tool draws it.
QPixmap cellPicture(const char *name, int column, int row)
{
    const assets::AssetSpec *spec = assets::findAsset(QLatin1String(name));
    QImage image(spec->cell, QImage::Format_ARGB32);
    image.fill(QColor(60, 60, 60));
    image.setPixel(assets::markerPosition(spec->cell),
                   assets::markerColour(assets::assetIndex(QLatin1String(name)), column, row));
    return QPixmap::fromImage(image);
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
    const auto okCell = gallery::cellShown(shot, ok->geometry());
    QVERIFY(okCell);
    QCOMPARE(okCell->imageName(), QStringLiteral("wq_nsw_ok"));
    QCOMPARE(okCell->column, 0);
    QCOMPARE(okCell->row, 1);

    const auto sizeCell = gallery::cellShown(shot, size->geometry());
    QVERIFY(sizeCell);
    QCOMPARE(sizeCell->imageName(), QStringLiteral("t63k_tsw_size"));
    QCOMPARE(sizeCell->column, 1);
    QCOMPARE(sizeCell->row, 0);

    QVERIFY(!gallery::cellShown(shot, QRect(0, 0, 20, 80)));
    // A rectangle reaching out of the shot is clipped, not read past.
    QVERIFY(!gallery::cellShown(shot, QRect(180, -10, 100, 200)));
}

void TestGallery::pixelsThatAreNoMarker_data()
{
    QTest::addColumn<QRgb>("pixel");
    const int ok = assets::assetIndex(QStringLiteral("wq_nsw_ok"));
    const QRgb good = assets::markerColour(ok, 0, 1);
    QTest::newRow("a marker") << good;
    QTest::newRow("not opaque") << qRgba(qRed(good), qGreen(good), qBlue(good), 254);
    QTest::newRow("check byte off by one") << qRgb(qRed(good), qGreen(good), (qBlue(good) + 1) & 0xff);
    QTest::newRow("column outside the grid") << assets::markerColour(ok, 1, 0);
    QTest::newRow("row outside the grid") << assets::markerColour(ok, 0, 2);
    QTest::newRow("no such image") << assets::markerColour(int(assets::assetTable().size()), 0, 0);
    QTest::newRow("grey") << qRgb(0x80, 0x80, 0x80);
    QTest::newRow("white") << qRgb(255, 255, 255);
    QTest::newRow("black") << qRgb(0, 0, 0);
}

void TestGallery::pixelsThatAreNoMarker()
{
    QFETCH(QRgb, pixel);
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(2, 2, pixel);
    const bool isMarker = QByteArray(QTest::currentDataTag()) == "a marker";
    QCOMPARE(bool(gallery::cellShown(image, image.rect())), isMarker);
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
