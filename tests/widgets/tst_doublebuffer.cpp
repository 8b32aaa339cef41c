// The off-screen buffer of the self-drawn widgets, the frame and the text,
// and the rule that picks and places a cell of a combined image; what makes
// every kind of them draw again, and text that is never smoothed.

#include "widgets/cframe.h"
#include "widgets/clistview.h"
#include "widgets/conoffbutton.h"
#include "widgets/cspinbutton.h"
#include "widgets/ctext.h"
#include "widgets/ctextslider.h"
#include "widgets/spritecell.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace {

// Lets the window system show the widget and the event loop paint it.
void showAndPaint(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
}

// A double-buffered widget of each kind, with something to show.
QWidget *makeDoubleBuffered(const QString &kind, QWidget *parent)
{
    if (kind == QLatin1String("text")) {
        auto *text = new CText(parent);
        text->setText(QStringLiteral("Wag 88"));
        return text;
    }
    if (kind == QLatin1String("slider")) {
        auto *slider = new CTextSlider(parent);
        slider->setRange(0, 127);
        slider->setValue(88);
        return slider;
    }
    if (kind == QLatin1String("spin"))
        return new CSpinButton(parent);
    if (kind == QLatin1String("button"))
        return new COnOffButton(parent);
    if (kind == QLatin1String("list")) {
        auto *list = new CListView(parent);
        list->setColumnCount(1);
        list->appendRow({QStringLiteral("Wag 88")});
        return list;
    }
    return new CFrame(parent);
}

// One of them of that size at the top left of a larger window.
QWidget *placeDoubleBuffered(const QString &kind, QWidget &window, QSize size)
{
    // The window is 40 pixels larger each way, so the widget at its top left never fills it; a
    // size of 80 x 20 gives a 120 x 60 window.
    window.resize(size + QSize(40, 40));
    QWidget *widget = makeDoubleBuffered(kind, &window);
    widget->setGeometry(QRect(QPoint(0, 0), size));
    return widget;
}

// The colours of the opaque pixels of a picture.
std::set<QRgb> opaqueColours(const QImage &image)
{
    // The set keeps each colour once, so text drawn in a single pen colour gives exactly one
    // entry; pixels of partial alpha, such as blended edges, are left out because only alpha 255
    // counts.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y));
    return colours;
}

// A data table of the kind column and a second one, a row for every pair.
void addPairedRows(const char *column, std::initializer_list<const char *> kinds,
                   std::initializer_list<const char *> variants)
{
    // Each row is named "kind, variant", such as "text, palette"; six kinds by four changes give
    // 24 rows, and two kinds by three fonts give six.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>(column);
    for (const char *kind : kinds)
        for (const char *variant : variants)
            QTest::addRow("%s, %s", kind, variant) << QString::fromLatin1(kind) << QString::fromLatin1(variant);
}

// A text of upright strokes in its own Text colours of the active, inactive
// and disabled groups, drawn unblended as the forms' fonts give it.
void setUpColouredText(CText &text, QRgb active, QRgb inactive, QRgb disabled)
{
    // Each colour group gets its own Text colour, so a test can tell from the pixel colours alone
    // which group was used to draw.
    QPalette palette = text.palette();
    palette.setColor(QPalette::Active, QPalette::Text, active);
    palette.setColor(QPalette::Inactive, QPalette::Text, inactive);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    text.setPalette(palette);
    QFont font = text.font();
    // Without antialiasing every ink pixel is opaque and exactly the pen colour, which lets
    // opaqueColours return a single colour.
    font.setStyleStrategy(QFont::NoAntialias);
    text.setFont(font);
    text.resize(60, 20);
    // Upright strokes give straight edges, so even a smoothing renderer would have few excuses for
    // partial pixels.
    text.setText(QStringLiteral("IIII"));
}

// The picture the widget shows after its next paint.
QImage paintedPicture(QWidget &widget)
{
    // repaint() paints at once, so the buffer reflects the widget's current state; the reference
    // dynamic_cast throws std::bad_cast if the widget is not a DoubleBuffer.
    widget.repaint();
    return dynamic_cast<DoubleBuffer &>(widget).buffer().toImage();
}

// An image of no pixels also counts as fully transparent, since neither loop runs.
bool fullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

// QTest runs the private slots in the order they are declared, and each *_data slot supplies the
// rows for the test slot of the same name.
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
    void changesOfTheLookDrawAgain_data();
    void changesOfTheLookDrawAgain();
    void textShowsTheColoursOfItsEnabledState();
    void textShowsTheColoursOfItsWindowsActivation();
    void aTextHiddenWhileItsWindowChangesShowsItsNewColours();
    void textIsNeverSmoothed_data();
    void textIsNeverSmoothed();
    void aNewFontIsDrawnAtOnce();
    void spriteCells_data();
    void spriteCells();
};

void TestDoubleBuffer::nothingIsDrawnBeforeTheFirstShow()
{
    CText text;
    text.resize(80, 20);
    text.setText(QStringLiteral("before"));
    // Before the first show the widget is neither ready nor drawn, although it already has a size
    // and a text.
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
    // With zero width the window's paint leaves the text dirty and undrawn, so a draw is never
    // made into an empty buffer.
    QVERIFY(text.isDirty());
    QCOMPARE(text.drawCount(), 0);

    // The first paint after it gets a size draws it, without an invalidate.
    text.resize(40, 20);
    text.repaint();
    // The repaint right after the resize is enough; no setter marks it dirty again.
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
    // Being ready without a draw shows that polishing and drawing are separate steps, and a hidden
    // widget gets only the first.
    QVERIFY(hidden.isReady());
    QCOMPARE(hidden.drawCount(), 0);
    QVERIFY(hidden.buffer().isNull());
    QCOMPARE(shown.drawCount(), 1);

    hidden.show();
    // No events are processed after show(), so the draw must happen during show() itself.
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
    // QTRY_VERIFY spins the event loop until the pending paint clears the dirty flag; two setters
    // before that paint must still cost only one draw.
    QTRY_VERIFY(!text.isDirty());
    // Letting further events run would expose a second draw queued by the second setter.
    QCoreApplication::processEvents();
    QCOMPARE(text.drawCount(), before + 1);

    // Setting what it already shows draws nothing again.
    text.setText(QStringLiteral("one"));
    text.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Setting equal values must leave the widget clean, so neither setter may mark it dirty
    // unconditionally.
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
    // With no picture every pixel has alpha 0, so the buffer starts out transparent rather than
    // filled.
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
    // The 10 x 8 picture ends at pixel (9, 7); a scaled or tiled picture would also be red at (10,
    // 7) or (9, 8), which must stay transparent.
    QCOMPARE(shown.pixelColor(9, 7), QColor(Qt::red));
    QCOMPARE(qAlpha(shown.pixel(10, 7)), 0);
    QCOMPARE(qAlpha(shown.pixel(9, 8)), 0);
}

void TestDoubleBuffer::textIsDrawnInThePaletteTextColour()
{
    CText text;
    const QRgb textColour = qRgb(0, 200, 0);
    setUpColouredText(text, textColour, textColour, textColour);
    // Not the window text colour, which the painter starts with.
    QPalette palette = text.palette();
    // WindowText is red and Text is green, so finding a green pixel proves that Text was chosen
    // over the painter's default pen.
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    text.setPalette(palette);
    showAndPaint(text);
    const QImage shown = text.buffer().toImage();
    bool green = false;
    // The !green in both loop conditions stops the scan at the first green pixel found.
    for (int y = 0; y < shown.height() && !green; ++y)
        for (int x = 0; x < shown.width() && !green; ++x)
            green = shown.pixelColor(x, y) == QColor(0, 200, 0);
    QVERIFY(green);
}

void TestDoubleBuffer::changesOfTheLookDrawAgain_data()
{
    addPairedRows("change", {"text", "slider", "spin", "button", "list", "frame"},
                  {"disabled", "parent disabled", "palette", "font"});
}

void TestDoubleBuffer::changesOfTheLookDrawAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QWidget window;
    QWidget *widget = placeDoubleBuffered(kind, window, QSize(80, 20));
    showAndPaint(window);
    // The pointer dynamic_cast yields null for a widget that is not a DoubleBuffer, which the
    // QVERIFY then reports.
    auto *buffer = dynamic_cast<DoubleBuffer *>(widget);
    QVERIFY(buffer);
    QVERIFY(!buffer->isDirty());
    const int before = buffer->drawCount();

    if (change == QLatin1String("disabled")) {
        widget->setEnabled(false);
    } else if (change == QLatin1String("parent disabled")) {
        // Disabling the window disables its children too, so the widget must notice a change it
        // did not receive through its own setter.
        window.setEnabled(false);
    } else if (change == QLatin1String("palette")) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Text, QColor(1, 2, 3));
        widget->setPalette(palette);
    } else {
        QFont font = widget->font();
        // pixelSize() is -1 for a font sized in points, and 17 is used then; otherwise the size
        // grows by 3, for example from 12 to 15.
        font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 3 : 17);
        widget->setFont(font);
    }
    // The widget must be dirty straight after the change, before any event has been processed.
    QVERIFY(buffer->isDirty());
    // Drawn again once, at the next paint.
    QTRY_VERIFY(!buffer->isDirty());
    QCoreApplication::processEvents();
    QCOMPARE(buffer->drawCount(), before + 1);
}

void TestDoubleBuffer::textShowsTheColoursOfItsEnabledState()
{
    const QRgb enabled = qRgb(0, 200, 0);
    const QRgb disabled = qRgb(200, 0, 0);
    CText text;
    // Inactive shares the enabled colour, so a change in window activation cannot be mistaken for
    // a change in the enabled state.
    setUpColouredText(text, enabled, enabled, disabled);
    showAndPaint(text);
    QCOMPARE(opaqueColours(paintedPicture(text)), std::set<QRgb>{enabled});
    text.setEnabled(false);
    QCOMPARE(opaqueColours(paintedPicture(text)), std::set<QRgb>{disabled});
    // Re-enabling must bring back the enabled colour, so the widget has to redraw in both
    // directions.
    text.setEnabled(true);
    QCOMPARE(opaqueColours(paintedPicture(text)), std::set<QRgb>{enabled});
}

void TestDoubleBuffer::textShowsTheColoursOfItsWindowsActivation()
{
    const QRgb active = qRgb(0, 200, 0);
    const QRgb inactive = qRgb(0, 0, 200);
    CText text;
    setUpColouredText(text, active, inactive, inactive);
    // The second window gives activation somewhere else to go; with inactive and disabled sharing
    // a colour, only activation decides the result.
    QWidget other;
    other.resize(60, 20);
    other.show();
    showAndPaint(text);

    text.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&text));
    QCOMPARE(opaqueColours(paintedPicture(text)), std::set<QRgb>{active});
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // This confirms that the text's window really lost activation before its colours are checked.
    QVERIFY(!text.isActiveWindow());
    QCOMPARE(opaqueColours(paintedPicture(text)), std::set<QRgb>{inactive});
}

void TestDoubleBuffer::aTextHiddenWhileItsWindowChangesShowsItsNewColours()
{
    // Qt tells only the visible widgets of a window that it became active
    // or inactive: a text hidden meanwhile learns it when shown again.
    const QRgb active = qRgb(0, 200, 0);
    const QRgb inactive = qRgb(0, 0, 200);
    QWidget window;
    window.resize(80, 40);
    // The window owns the text through its parent and deletes it.
    auto *text = new CText(&window);
    setUpColouredText(*text, active, inactive, inactive);
    QWidget other;
    other.resize(60, 20);
    other.show();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(opaqueColours(paintedPicture(*text)), std::set<QRgb>{active});

    // The text is hidden across the activation change and shown again only afterwards.
    text->hide();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    text->show();
    QCOMPARE(opaqueColours(paintedPicture(*text)), std::set<QRgb>{inactive});

    text->hide();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    text->show();
    // The change back to active while hidden is checked as well, so both directions are covered.
    QCOMPARE(opaqueColours(paintedPicture(*text)), std::set<QRgb>{active});
}

void TestDoubleBuffer::textIsNeverSmoothed_data()
{
    addPairedRows("font", {"text", "slider"}, {"application font", "large and bold", "asking for antialiasing"});
}

void TestDoubleBuffer::textIsNeverSmoothed()
{
    QFETCH(QString, kind);
    QFETCH(QString, font);
    QWidget window;
    QWidget *widget = placeDoubleBuffered(kind, window, QSize(200, 60));
    // An ordinary font, as a widget has it unless told otherwise.
    QFont given = QApplication::font();
    if (font == QLatin1String("large and bold")) {
        given.setPixelSize(24);
        given.setBold(true);
    } else if (font == QLatin1String("asking for antialiasing")) {
        // PreferAntialias is a request the widgets must override, so that row must still show no
        // blended pixels.
        given.setStyleStrategy(QFont::PreferAntialias);
    }
    widget->setFont(given);
    showAndPaint(window);

    // Every pixel of the text is the pen's colour, none blended with what
    // lies beneath.
    const QImage shown = dynamic_cast<DoubleBuffer *>(widget)->buffer().toImage();
    int opaque = 0;
    int blended = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int alpha = qAlpha(shown.pixel(x, y));
            // The comparisons add 1 or 0, counting opaque and partly transparent pixels
            // separately.
            opaque += alpha == 255;
            blended += alpha > 0 && alpha < 255;
        }
    }
    // At least one opaque pixel is required so that zero blended pixels cannot pass on an empty
    // picture.
    QVERIFY(opaque > 0);
    QCOMPARE(blended, 0);
}

void TestDoubleBuffer::aNewFontIsDrawnAtOnce()
{
    CText text;
    const QRgb black = qRgb(0, 0, 0);
    setUpColouredText(text, black, black, black);
    QFont font = text.font();
    font.setPixelSize(8);
    text.setFont(font);
    text.resize(60, 40);
    showAndPaint(text);
    // The ink height is the span between the topmost and the bottommost row that has any pixel of
    // nonzero alpha.
    auto inkHeight = [&text] {
        const QImage shown = paintedPicture(text);
        // With no ink, bottom stays -1 and the result is 1 - height or less, which fails the check
        // that small is positive.
        int top = shown.height();
        int bottom = -1;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (qAlpha(shown.pixel(x, y)) != 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return bottom - top + 1;
    };
    const int small = inkHeight();
    QVERIFY(small > 0);
    font.setPixelSize(24);
    text.setFont(font);
    // paintedPicture repaints straight after setFont, so the font's growth from 8 to 24 pixels
    // must show in that same repaint.
    QVERIFY(inkHeight() > small + 8);
}

// The image splits into columns x rows cells, each cell sized by integer division; source is the
// chosen cell in the image, and target is where its top left lands in the widget.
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
    // A 90 x 60 image in 3 x 3 cells gives cells of 30 x 20; column 2, row 1 starts at (60, 20),
    // and a widget of exactly the cell's size puts it at (0, 0).
    QTest::newRow("three rows") << QSize(90, 60) << 3 << 3 << 2 << 1 << QSize(30, 20) << centred
                                << QRect(60, 20, 30, 20) << QPoint(0, 0);
    QTest::newRow("two rows") << QSize(90, 60) << 3 << 2 << 1 << 1 << QSize(30, 30) << centred
                              << QRect(30, 30, 30, 30) << QPoint(0, 0);
    // 31 / 2 = 15 and 61 / 3 = 20, so cell (1, 2) starts at (15, 40); the extra column and row of
    // pixels belong to no cell.
    QTest::newRow("remainder never shown") << QSize(31, 61) << 2 << 3 << 1 << 2 << QSize(15, 20) << centred
                                           << QRect(15, 40, 15, 20) << QPoint(0, 0);
    // A 20 x 10 cell centred in 30 x 30 has margins of 10 and 20, halved to (5, 10).
    QTest::newRow("centred") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30) << centred
                             << QRect(0, 0, 20, 10) << QPoint(5, 10);
    QTest::newRow("right and bottom") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30)
                                      << int(Qt::AlignRight | Qt::AlignBottom) << QRect(0, 0, 20, 10)
                                      << QPoint(10, 20);
    // Justify is treated as left alignment, and with top alignment the cell sits at (0, 0).
    QTest::newRow("justify counts as left") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(30, 30)
                                            << int(Qt::AlignJustify | Qt::AlignTop) << QRect(0, 0, 20, 10)
                                            << QPoint(0, 0);
    // The margins of 11 and 21 halve to 5 and 10 by integer division.
    QTest::newRow("odd margin truncates") << QSize(20, 30) << 1 << 3 << 0 << 0 << QSize(31, 31) << centred
                                          << QRect(0, 0, 20, 10) << QPoint(5, 10);
    // A 40 x 10 cell in 31 x 5 gives (31 - 40) / 2 = -4 and (5 - 10) / 2 = -2, because C++
    // division truncates toward zero; the cell spills past both edges.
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
    // The alignment travels through the table as an int and is cast back to Qt::Alignment here.
    const SpriteCell cell = spriteCell(image, columns, rows, column, row, widget, Qt::Alignment(alignment));
    QCOMPARE(cell.source, source);
    QCOMPARE(cell.target, target);
}

// QTEST_MAIN builds the QApplication and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDoubleBuffer)
#include "tst_doublebuffer.moc"
