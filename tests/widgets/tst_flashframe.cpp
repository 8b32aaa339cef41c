// The flash highlight: the outline it draws (read back from a screenshot),
// how long it stays, with and without a click held on it, and the areas it
// takes.

#include "common/gallery.h"

#include "widgets/ctext.h"
#include "widgets/editorfonts.h"
#include "widgets/flashframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

const QColor background(40, 42, 46);

// A dark panel as the pages have, filled with one colour so that every
// pixel of a screenshot is either the panel's or the outline's.
class Panel : public QWidget
{
public:
    Panel()
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        resize(160, 60);
    }
};

bool showActive(QWidget &widget)
{
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// The pixels of the one-pixel ring just inside area.
bool onRing(const QRect &area, int x, int y)
{
    return area.contains(x, y)
           && (x == area.left() || x == area.right() || y == area.top() || y == area.bottom());
}

int outlinePixels(const QImage &shot)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixel(x, y) == flashFrameColour;
    return count;
}

FlashFrame *frameOf(QWidget &widget) { return widget.findChild<FlashFrame *>(); }

// Counts the timer events a widget gets, so a test can tell at which of its
// own ticks something happened however late a busy machine delivers them.
class TickCounter : public QObject
{
public:
    explicit TickCounter(QObject *target) { target->installEventFilter(this); }
    int ticks = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        ticks += event->type() == QEvent::Timer;
        return false;
    }
};

} // namespace

class TestFlashFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void theOutlineIsTheAreasBorderRing_data();
    void theOutlineIsTheAreasBorderRing();
    void theFrameGoesAfterHalfASecond();
    void aHeldClickKeepsAnInvisibleFrame_data();
    void aHeldClickKeepsAnInvisibleFrame();
    void nothingWithoutAWidgetOrAnArea();

    void gallery();
};

void TestFlashFrame::initTestCase()
{
    QVERIFY(loadEditorFonts());
}

void TestFlashFrame::cleanupTestCase()
{
    QVERIFY(!gallery::contactSheet().isEmpty());
}

// Every pixel of the panel's screenshot: the outline colour on the ring
// just inside the flashed area, the panel's own colour everywhere else,
// inside the ring too. A rectangle that is not valid flashes the whole
// panel.
void TestFlashFrame::theOutlineIsTheAreasBorderRing_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("area");   // what is flashed, in panel coordinates

    QTest::newRow("100 x 20") << QRect(10, 10, 100, 20) << QRect(10, 10, 100, 20);
    QTest::newRow("3 x 3, one pixel inside") << QRect(120, 40, 3, 3) << QRect(120, 40, 3, 3);
    QTest::newRow("2 x 2, no inside") << QRect(130, 5, 2, 2) << QRect(130, 5, 2, 2);
    QTest::newRow("1 x 1") << QRect(0, 59, 1, 1) << QRect(0, 59, 1, 1);
    QTest::newRow("1 x 5") << QRect(3, 40, 1, 5) << QRect(3, 40, 1, 5);
    QTest::newRow("5 x 1") << QRect(20, 50, 5, 1) << QRect(20, 50, 5, 1);
    QTest::newRow("crossing the right edge") << QRect(140, 30, 40, 10) << QRect(140, 30, 40, 10);
    QTest::newRow("null rectangle") << QRect() << QRect(0, 0, 160, 60);
    QTest::newRow("right left of left") << QRect(QPoint(50, 10), QPoint(40, 20)) << QRect(0, 0, 160, 60);
    QTest::newRow("bottom above top") << QRect(QPoint(10, 30), QPoint(50, 29)) << QRect(0, 0, 160, 60);
}

void TestFlashFrame::theOutlineIsTheAreasBorderRing()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, area);
    Panel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    flashWidgetArea(&panel, rect);
    FlashFrame *frame = frameOf(panel);
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->geometry(), area);

    const QImage shot = panel.grab().toImage();
    QCOMPARE(shot.size(), panel.size());
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb expected = onRing(area, x, y) ? flashFrameColour : background.rgb();
            if (shot.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shot.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }
}

void TestFlashFrame::theFrameGoesAfterHalfASecond()
{
    Panel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QElapsedTimer clock;
    clock.start();
    flashWidgetArea(&panel, QRect(10, 10, 100, 20));
    const QPointer<FlashFrame> frame = frameOf(panel);
    QVERIFY(frame);
    QCOMPARE(outlinePixels(panel.grab().toImage()), 2 * 100 + 2 * 18);

    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 10000);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 475, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(outlinePixels(panel.grab().toImage()), 0);
}

// A press on the frame gives it the focus; while the button is held the
// frame stays, without its outline, and it goes about 100 ms after the
// release. A button held elsewhere (the frame has no focus) does not keep
// it.
void TestFlashFrame::aHeldClickKeepsAnInvisibleFrame_data()
{
    QTest::addColumn<QPoint>("press");   // in the panel
    QTest::addColumn<bool>("kept");
    QTest::newRow("pressed on the frame") << QPoint(50, 20) << true;
    QTest::newRow("pressed beside the frame") << QPoint(150, 50) << false;
}

void TestFlashFrame::aHeldClickKeepsAnInvisibleFrame()
{
    QFETCH(QPoint, press);
    QFETCH(bool, kept);
    Panel panel;
    QVERIFY(showActive(panel));
    flashWidgetArea(&panel, QRect(10, 10, 100, 20));
    const QPointer<FlashFrame> frame = frameOf(panel);
    QVERIFY(frame);

    // Through the window, as the window system delivers it, so that the
    // application knows the button is held.
    QTest::mousePress(panel.windowHandle(), Qt::LeftButton, {}, press);
    QCOMPARE(QApplication::mouseButtons(), Qt::LeftButton);
    QCOMPARE(frame->hasFocus(), kept);

    if (!kept) {
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 10000);
        QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, press);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frame || frame->pixmap().isNull(), 10000);
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(outlinePixels(panel.grab().toImage()), 0);
    // Several of its 100 ms checks go by while the button is held.
    QTest::qWait(350);
    QVERIFY(frame);

    // It goes at the first of its checks after the release.
    TickCounter checks(frame);
    QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, press);
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 10000);
    QCOMPARE(checks.ticks, 1);
    QCOMPARE(outlinePixels(panel.grab().toImage()), 0);
}

void TestFlashFrame::nothingWithoutAWidgetOrAnArea()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const qsizetype widgets = QApplication::allWidgets().size();
    flashWidgetArea(nullptr, QRect(0, 0, 10, 10));
    flashWidgetArea(nullptr, QRect());
    flashRect(nullptr, 0, 0, 10, 10);
    QCOMPARE(QApplication::allWidgets().size(), widgets);

    // A widget without a size has nothing to outline.
    Panel panel;
    panel.resize(0, 0);
    flashWidgetArea(&panel, QRect());
    flashRect(&panel, 5, 5, 0, 4);
    QCOMPARE(frameOf(panel), nullptr);
}

// A flash over a row of the library's dark list, for the gallery.
void TestFlashFrame::gallery()
{
    QFont font(QStringLiteral("Zorvik KQW 8"));
    font.setPixelSize(8);
    font.setStyleStrategy(QFont::NoAntialias);
    Panel panel;
    panel.resize(180, 70);
    QPalette text = panel.palette();
    text.setColor(QPalette::Text, QColor(220, 220, 220));
    text.setColor(QPalette::WindowText, QColor(220, 220, 220));
    const char *rows[] = {"  1 : Init Template", "  2 : Grand Piano", "  3 : Warm Pad", "  4 : Bass Mono"};
    for (int i = 0; i < 4; ++i) {
        auto *row = new CText(&panel);
        row->setGeometry(6, 6 + 14 * i, 168, 12);
        row->setFont(font);
        row->setPalette(text);
        row->setText(QString::fromLatin1(rows[i]));
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();
    flashWidgetArea(&panel, QRect(4, 18, 172, 16));
    gallery::shoot(&panel, QStringLiteral("flash over a row"));
    const QPointer<FlashFrame> frame = frameOf(panel);
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 10000);
    gallery::shoot(&panel, QStringLiteral("after the flash"));
}

QTEST_MAIN(TestFlashFrame)
#include "tst_flashframe.moc"
