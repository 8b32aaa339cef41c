// The editor's compiled-in images and fonts: every image is there with its
// size and cell grid, carries no mark made for tests, and no two cells of
// one image look alike; the committed files are what the image tool and the
// font script make, the fonts load under their family names, and their
// U+FB02, the elide mark, shows three dots. Every image goes into the
// gallery.

#include "common/gallery.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compiledInImages_data();
    void compiledInImages();
    void noTestMarks_data();
    void noTestMarks();
    void cellsDifferFromTheirSiblings_data();
    void cellsDifferFromTheirSiblings();
    void imagesAreTheToolsOutput();
    void galleryOfImages();
    void fontsAreTheScriptsOutput();
    void fontFamilies_data();
    void fontFamilies();
    void elideMarkIsThreeDots_data();
    void elideMarkIsThreeDots();
};

namespace {

const QString kSourceDir = QStringLiteral(EDITOR_SOURCE_DIR);

// The marks the images once carried for the tests, in the bottom-right
// pixel of each cell, opaque: red 0x80 | the image's place in the table,
// green 0x40 | column << 3 | row, blue a check byte of the two. Users saw
// them as red and purple dots; no shipped pixel may read as one.
bool isTestMark(QRgb pixel)
{
    const int red = qRed(pixel), green = qGreen(pixel);
    return qAlpha(pixel) == 255 && (red & 0xc0) == 0x80 && (green & 0xe0) == 0x40
           && qBlue(pixel) == ((0x3c + 5 * red + 11 * green) & 0xff);
}

QImage compiledIn(const QString &name)
{
    return QImage(QStringLiteral(":/images/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
}

QRect cellRect(const assets::AssetSpec &spec, int column, int row)
{
    return QRect(QPoint(column * spec.cell.width(), row * spec.cell.height()), spec.cell);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dark pixels of image, grouped into 4-connected blobs; each blob as its
// bounding rectangle, ordered by their left edges.
QVector<QRect> blobs(const QImage &image)
{
    const int w = image.width(), h = image.height();
    QVector<bool> seen(w * h, false);
    QVector<QRect> found;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[y * w + x] || qGray(image.pixel(x, y)) >= 128)
                continue;
            QRect box(x, y, 1, 1);
            QVector<QPoint> stack{QPoint(x, y)};
            seen[y * w + x] = true;
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                box = box.united(QRect(p, QSize(1, 1)));
                for (const QPoint &d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = p + d;
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || seen[n.y() * w + n.x()]
                        || qGray(image.pixel(n)) >= 128)
                        continue;
                    seen[n.y() * w + n.x()] = true;
                    stack.append(n);
                }
            }
            found.append(box);
        }
    }
    std::sort(found.begin(), found.end(), [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    return found;
}

} // namespace

void TestAssets::initTestCase()
{
    QVERIFY(loadEditorFonts());
    // A second call registers nothing twice and still reports success.
    QVERIFY(loadEditorFonts());
}

void TestAssets::compiledInImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    const auto add = [](const char *name, QSize cell, int columns, int rows) {
        QTest::newRow(name) << QString::fromLatin1(name) << cell << columns << rows;
    };
    // Backgrounds.
    for (const char *name : {"qev_bak_autosync", "qev_bak_port_error", "qev_bak_rename_caution", "qev_bak_set",
                             "qev_bak_save_change", "qev_bak_reset_stored", "qev_bak_reset_factoryset",
                             "qev_bak_reset_original", "qev_bak_exit_anyway", "tarv_bak_about", "tarv_bak_start"})
        add(name, QSize(442, 419), 1, 1);
    add("qev_bak_main", QSize(442, 402), 1, 1);
    add("qev_bak_library", QSize(442, 402), 1, 1);
    add("tarv_bak_1", QSize(470, 465), 1, 1);
    add("tarv_bak_s", QSize(470, 324), 1, 1);
    // Pictures.
    add("t63k_bak_remote", QSize(38, 106), 1, 1);
    add("t63k_bak_cc", QSize(38, 106), 1, 1);
    add("t63k_bak_lib_remote_off", QSize(38, 132), 1, 1);
    add("t63k_lcd_panel", QSize(71, 23), 1, 1);
    add("t63k_led_online", QSize(87, 7), 1, 1);
    add("qev_led_edit_t", QSize(9, 9), 1, 1);
    add("t63k_led_edit_f", QSize(9, 9), 1, 1);
    add("t63k_txt_error", QSize(263, 16), 1, 1);
    add("t63k_btn_back_store", QSize(48, 16), 1, 1);
    add("qev_led_autosync", QSize(35, 10), 1, 1);
    add("wq_arrow", QSize(10, 7), 1, 1);
    // Buttons: normal, pressed or checked.
    for (const char *name : {"wq_nsw_ok", "wq_nsw_cancel", "wq_nsw_yes", "wq_nsw_no", "wq_nsw_start", "wq_nsw_retry"})
        add(name, QSize(51, 15), 1, 2);
    for (const char *name : {"wq_nsw_window", "wq_nsw_window_small", "wq_nsw_window_front", "wq_nsw_close"})
        add(name, QSize(15, 15), 1, 2);
    add("wq_nsw_popup_s", QSize(19, 19), 1, 2);
    add("t63k_nsw_file", QSize(19, 19), 1, 2);
    add("wq_nsw_popup", QSize(19, 18), 1, 2);
    for (const char *name : {"wq_tsw_lib_open", "t63k_nsw_store", "t63k_nsw_lib_import", "t63k_nsw_ok_2",
                             "t63k_nsw_cancel_2"})
        add(name, QSize(46, 14), 1, 2);
    add("wq_nsw_pulldown", QSize(265, 18), 1, 2);
    add("t63k_tsw_size", QSize(19, 10), 2, 2);
    // Off, on, down; spin buttons idle, upper and lower half pressed.
    add("qev_tsw_radiobtn", QSize(19, 18), 1, 3);
    add("qev_tsw_radiobtn_cc_rem", QSize(19, 18), 1, 3);
    add("wq_nsw_inc_dec_l", QSize(19, 19), 1, 3);
    add("wq_nsw_inc_dec_s", QSize(19, 18), 1, 3);
}

void TestAssets::compiledInImages()
{
    QFETCH(QString, name);
    QFETCH(QSize, cell);
    QFETCH(int, columns);
    QFETCH(int, rows);

    const QImage image(QStringLiteral(":/images/%1.png").arg(name));
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), QSize(cell.width() * columns, cell.height() * rows));

    // The table that draws it knows the same grid, so the gallery cuts the
    // cells where the widgets do.
    const assets::AssetSpec *spec = assets::findAsset(name);
    QVERIFY(spec);
    QCOMPARE(spec->cell, cell);
    QCOMPARE(spec->columns, columns);
    QCOMPARE(spec->rows, rows);

    // Nothing else is under :/images/.
    if (QByteArray(QTest::currentDataTag()) == "qev_bak_autosync")
        QCOMPARE(QDir(QStringLiteral(":/images")).entryList(QDir::Files).size(), 50);
}

void TestAssets::noTestMarks_data()
{
    QTest::addColumn<QString>("name");
    for (const assets::AssetSpec &spec : assets::assetTable())
        QTest::newRow(spec.name) << QString::fromLatin1(spec.name);
}

void TestAssets::noTestMarks()
{
    QFETCH(QString, name);
    const QImage image = compiledIn(name);
    QVERIFY(!image.isNull());
    // Not in the corners where the marks were, nor anywhere else.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isTestMark(image.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("%1,%2 is a test mark, %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(QColor::fromRgba(image.pixel(x, y)).name())));
        }
    }
}

void TestAssets::cellsDifferFromTheirSiblings_data()
{
    noTestMarks_data();
}

// The gallery tells a cell by its opaque pixels (the others blend with what
// lies under them): every cell has some, and any two cells of an image
// differ in a pixel that is opaque in both, so one cell never passes for
// another.
void TestAssets::cellsDifferFromTheirSiblings()
{
    QFETCH(QString, name);
    const assets::AssetSpec &spec = *assets::findAsset(name);
    const QImage image = compiledIn(name);
    QCOMPARE(image.size(), spec.size());
    std::vector<QImage> cells;
    for (int row = 0; row < spec.rows; ++row) {
        for (int column = 0; column < spec.columns; ++column) {
            cells.push_back(image.copy(cellRect(spec, column, row)));
            int opaque = 0;
            for (int y = 0; y < spec.cell.height(); ++y)
                for (int x = 0; x < spec.cell.width(); ++x)
                    opaque += qAlpha(cells.back().pixel(x, y)) == 255;
            QVERIFY2(opaque > 0, qPrintable(QStringLiteral("cell %1,%2 has no opaque pixel").arg(column).arg(row)));
        }
    }
    for (size_t a = 0; a < cells.size(); ++a) {
        for (size_t b = a + 1; b < cells.size(); ++b) {
            bool differ = false;
            for (int y = 0; y < spec.cell.height() && !differ; ++y) {
                for (int x = 0; x < spec.cell.width() && !differ; ++x) {
                    const QRgb pa = cells[a].pixel(x, y), pb = cells[b].pixel(x, y);
                    differ = qAlpha(pa) == 255 && qAlpha(pb) == 255 && pa != pb;
                }
            }
            QVERIFY2(differ, qPrintable(QStringLiteral("cells %1 and %2 look alike").arg(a).arg(b)));
        }
    }
}

void TestAssets::imagesAreTheToolsOutput()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // Under ThreadSanitizer, Qt's image code spreads large conversions over
    // its own thread pool, inside the uninstrumented library, which the
    // sanitizer reports as races in the tool. The tool is here only for its
    // output.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("TSAN_OPTIONS")))
        environment.insert(QStringLiteral("TSAN_OPTIONS"),
                           environment.value(QStringLiteral("TSAN_OPTIONS")) + QStringLiteral(":report_bugs=0"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(EDITOR_BIN_DIR "/make_images"),
               {"--fonts", kSourceDir + "/resources/fonts", out.path()});
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, tool.readAll().constData());

    const QDir committed(kSourceDir + "/resources/images");
    const QStringList names = committed.entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files), names);
    QCOMPARE(names.size(), 50);
    for (const QString &file : names) {
        const QImage fresh = QImage(out.filePath(file)).convertToFormat(QImage::Format_ARGB32);
        const QImage kept = QImage(committed.filePath(file)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!fresh.isNull() && fresh == kept,
                 qPrintable(QStringLiteral("resources/images/%1 differs from make_images' output; "
                                           "build the target images_update and commit the result")
                                .arg(file)));
    }
}

// Every image, one shot each, with the contact sheet of all of them. Each
// cell of a shot reads back as itself through the gallery, as a window
// test reads a button's state.
void TestAssets::galleryOfImages()
{
    for (const assets::AssetSpec &spec : assets::assetTable()) {
        const QString name = QString::fromLatin1(spec.name);
        QLabel label;
        label.setPixmap(QPixmap(QStringLiteral(":/images/%1.png").arg(name)));
        label.setFixedSize(spec.size());
        const QImage shot = gallery::shoot(&label, name);
        for (int row = 0; row < spec.rows; ++row) {
            for (int column = 0; column < spec.columns; ++column) {
                QCOMPARE(gallery::cellText(shot, cellRect(spec, column, row), name),
                         QStringLiteral("%1,%2").arg(column).arg(row));
            }
        }
    }
    QVERIFY(QFileInfo::exists(gallery::contactSheet()));
}

void TestAssets::fontsAreTheScriptsOutput()
{
    const QString python = QStringLiteral(EDITOR_PYTHON3);
    if (python.isEmpty() || QProcess::execute(python, {"-c", "import fontTools"}) != 0)
        QSKIP("python3-fonttools is not installed (scripts/setup.sh --tests installs it), "
              "so the fonts cannot be remade for the comparison");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(python, {kSourceDir + "/tools/fonts/make_fonts.py", "--out", out.path()});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
             script.readAll().constData());
    for (const char *name : {"ZorvikKQW8.ttf", "ZorvikKQW10.ttf"}) {
        const QByteArray fresh = readAll(out.filePath(name));
        QVERIFY(!fresh.isEmpty());
        QVERIFY2(fresh == readAll(kSourceDir + "/resources/fonts/" + name),
                 qPrintable(QStringLiteral("resources/fonts/%1 differs from the script's output; "
                                           "run tools/fonts/make_fonts.py and commit the result")
                                .arg(name)));
    }
}

void TestAssets::fontFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::newRow("8") << QStringLiteral("Zorvik KQW 8") << 8;
    QTest::newRow("10") << QStringLiteral("Zorvik KQW 10") << 10;
}

void TestAssets::fontFamilies()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontInfo info(font);
    QCOMPARE(info.family(), family);
    QCOMPARE(info.pixelSize(), pixels);
    QVERIFY(!info.bold());
    QVERIFY(!info.italic());
}

void TestAssets::elideMarkIsThreeDots_data()
{
    fontFamilies_data();
}

void TestAssets::elideMarkIsThreeDots()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);

    QImage image(4 * pixels, 3 * pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignCenter, QString(QChar(0xFB02)));
    }
    const QVector<QRect> dots = blobs(image);
    QCOMPARE(dots.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Small, on one baseline, apart from each other.
        QVERIFY2(dots[i].width() <= pixels / 4 && dots[i].height() <= pixels / 4,
                 qPrintable(QStringLiteral("dot %1 is %2 x %3").arg(i).arg(dots[i].width()).arg(dots[i].height())));
        QCOMPARE(dots[i].bottom(), dots[0].bottom());
        if (i > 0)
            QVERIFY(dots[i].left() > dots[i - 1].right() + 1);
    }
}

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
