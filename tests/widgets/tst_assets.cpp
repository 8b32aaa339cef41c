// The editor's compiled-in fonts: the committed files are what the font
// script makes, they load under their family names, and their U+FB02, the
// elide mark, shows three dots.

#include "common/gallery.h"
#include "widgets/editorfonts.h"

#include <QApplication>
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
    void fontsAreTheScriptsOutput();
    void fontFamilies_data();
    void fontFamilies();
    void elideMarkIsThreeDots_data();
    void elideMarkIsThreeDots();
};

namespace {

const QString kSourceDir = QStringLiteral(EDITOR_SOURCE_DIR);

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
