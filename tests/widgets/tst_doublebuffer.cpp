// The off-screen buffer of the self-drawn widgets, the frame and the text,
// and the rule that picks and places a cell of a combined image.

#include "widgets/cframe.h"
#include "widgets/ctext.h"
#include "widgets/spritecell.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Lets the window system show the widget and the event loop paint it.
void showAndPaint(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
}

bool fullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class TestDoubleBuffer : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsDrawnBeforeTheFirstShow();
    void aWidgetWithoutSizeStaysDirtyUntilItHasOne();
    void aHiddenWidgetHoldsNoBufferUntilShown();
    void twoInvalidationsDrawOnce();
    void aFrameWithoutPictureIsTransparent();
    void aFrameShowsItsPictureUnscaled();
    void textIsDrawnInThePaletteTextColour();
    void spriteCells_data();
    void spriteCells();
};

void TestDoubleBuffer::nothingIsDrawnBeforeTheFirstShow()
{
    CText text;
    text.resize(80, 20);
    text.setText(QStringLiteral("before"));
    QVERIFY(!text.isReady());
    QCOMPARE(text.drawCount(), 0);
    showAndPaint(text);
    QVERIFY(text.isReady());
    QCOMPARE(text.drawCount(), 1);
    QVERIFY(!text.isDirty());
}

void TestDoubleBuffer::aWidgetWithoutSizeStaysDirtyUntilItHasOne()
{
    QWidget window;
    window.resize(100, 50);
    CText text(&window);
    text.resize(0, 20);
    text.setText(QStringLiteral("x"));
    showAndPaint(window);
    QVERIFY(text.isDirty());
    QCOMPARE(text.drawCount(), 0);

    // The first paint after it gets a size draws it, without an invalidate.
    text.resize(40, 20);
    text.repaint();
    QVERIFY(!text.isDirty());
    QCOMPARE(text.drawCount(), 1);
    QCOMPARE(text.buffer().size(), QSize(40, 20));
}

void TestDoubleBuffer::aHiddenWidgetHoldsNoBufferUntilShown()
{
    // A hidden page of a stack, say: polished with its window, but nothing
    // of it is seen until it is shown, so it holds no picture till then.
    QWidget window;
    window.resize(300, 200);
    CFrame hidden(&window);
    hidden.resize(300, 200);
    hidden.hide();
    CText shown(&window);
    shown.resize(80, 20);
    showAndPaint(window);
    QVERIFY(hidden.isReady());
    QCOMPARE(hidden.drawCount(), 0);
    QVERIFY(hidden.buffer().isNull());
    QCOMPARE(shown.drawCount(), 1);

    hidden.show();
    QCOMPARE(hidden.drawCount(), 1);
    QCOMPARE(hidden.buffer().size(), QSize(300, 200));
}

void TestDoubleBuffer::twoInvalidationsDrawOnce()
{
    CText text;
    text.resize(80, 20);
    showAndPaint(text);
    const int before = text.drawCount();
    text.setText(QStringLiteral("one"));
    text.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(text.isDirty());
    QTRY_VERIFY(!text.isDirty());
    QCoreApplication::processEvents();
    QCOMPARE(text.drawCount(), before + 1);

    // Setting what it already shows draws nothing again.
    text.setText(QStringLiteral("one"));
    text.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(!text.isDirty());
    QCoreApplication::processEvents();
    QCOMPARE(text.drawCount(), before + 1);
}

void TestDoubleBuffer::aFrameWithoutPictureIsTransparent()
{
    CFrame frame;
    frame.resize(30, 20);
    showAndPaint(frame);
    QCOMPARE(frame.drawCount(), 1);
    QVERIFY(fullyTransparent(frame.buffer().toImage()));
}

void TestDoubleBuffer::aFrameShowsItsPictureUnscaled()
{
    QPixmap picture(10, 8);
    picture.fill(Qt::red);
    CFrame frame;
    frame.resize(30, 20);
    frame.setBackgroundPixmap(picture);
    showAndPaint(frame);
    const QImage shown = frame.buffer().toImage();
    QCOMPARE(shown.pixelColor(9, 7), QColor(Qt::red));
    QCOMPARE(qAlpha(shown.pixel(10, 7)), 0);
    QCOMPARE(qAlpha(shown.pixel(9, 8)), 0);
}

void TestDoubleBuffer::textIsDrawnInThePaletteTextColour()
{
    CText text;
    QPalette palette = text.palette();
    palette.setColor(QPalette::Text, QColor(0, 200, 0));
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    text.setPalette(palette);
    // Unblended pixels, as the forms' fonts give them.
    QFont font = text.font();
    font.setStyleStrategy(QFont::NoAntialias);
    text.setFont(font);
    text.resize(60, 20);
    text.setText(QStringLiteral("IIII"));
    showAndPaint(text);
    const QImage shown = text.buffer().toImage();
    bool green = false;
    for (int y = 0; y < shown.height() && !green; ++y)
        for (int x = 0; x < shown.width() && !green; ++x)
            green = shown.pixelColor(x, y) == QColor(0, 200, 0);
    QVERIFY(green);
}

void TestDoubleBuffer::spriteCells_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QPoint>("target");

    const int centred = int(Qt::AlignHCenter | Qt::AlignVCenter);
    QTest::newRow("three rows") << QSize(90, 60) << 3 << 3 << 2 << 1 << QSize(30, 20) << centred
                                << QRect(60, 20, 30, 20) << QPoint(0, 0);
    QTest::newRow("two rows") << QSize(90, 60) << 3 << 2 << 1 << 1 << QSize(30, 30) << centred
                              << QRect(30, 30, 30, 30) << QPoint(0, 0);
    QTest::newRow("remainder never shown") << QSize(31, 61) << 2 << 3 << 1 << 2 << QSize(15, 20) << centred
                                           << QRect(15, 40, 15, 20) << QPoint(0, 0);
    QTest::newRow("centred") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30) << centred
                             << QRect(0, 0, 20, 10) << QPoint(5, 10);
    QTest::newRow("right and bottom") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30)
                                      << int(Qt::AlignRight | Qt::AlignBottom) << QRect(0, 0, 20, 10)
                                      << QPoint(10, 20);
    QTest::newRow("justify counts as left") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30)
                                            << int(Qt::AlignJustify | Qt::AlignTop) << QRect(0, 0, 20, 10)
                                            << QPoint(0, 0);
    QTest::newRow("odd margin truncates") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(31, 31) << centred
                                          << QRect(0, 0, 20, 10) << QPoint(5, 10);
    QTest::newRow("larger than the widget") << QSize(40, 30) << 1 << 3 << 0 << 0 << QSize(31, 5) << centred
                                            << QRect(0, 0, 40, 10) << QPoint(-4, -2);
}

void TestDoubleBuffer::spriteCells()
{
    QFETCH(QSize, image);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QSize, widget);
    QFETCH(int, alignment);
    QFETCH(QRect, source);
    QFETCH(QPoint, target);
    const SpriteCell cell = spriteCell(image, columns, rows, column, row, widget, Qt::Alignment(alignment));
    QCOMPARE(cell.source, source);
    QCOMPARE(cell.target, target);
}

QTEST_MAIN(TestDoubleBuffer)
#include "tst_doublebuffer.moc"
