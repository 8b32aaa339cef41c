// The painted list: how rows and columns are laid out and found under the
// pointer, the keys, clicks, double clicks and the wheel with and without a
// scroll bar, the selected mark, what the grab shows (row colours, icons,
// the marked frame and the letters whole on it, trimmed texts cut at whole
// characters), bad property
// values, and a gallery of a library-like page.

#include "common/cputimer.h"
#include "common/fittingtexts.h"
#include "common/gallery.h"

#include "widgets/cframe.h"
#include "widgets/clistview.h"
#include "widgets/editorfonts.h"
#include "widgets/textfit.h"

#include <QMetaProperty>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>

#include <climits>
#include <memory>

namespace {

// As the windows set them up: the size in the name is the pixel size.
QFont editorFont(int size)
{
    // The pixel size is set explicitly, so widths measured in tests do not depend on the screen's
    // resolution. NoAntialias gives the plain pixels that the list draws, so text metrics and
    // grabbed images agree with the list's own measurements.
    QFont font(QStringLiteral("Zorvik KQW %1").arg(size));
    font.setPixelSize(size);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The tests compare grabbed pixels against these colours exactly, so each must equal the default
// that propertiesInFormOrderWithDefaults reads back. If a default changes there, the matching
// constant here must change with it.
const QColor oddRows(89, 89, 89);            // rows 0, 2, 4, ...
const QColor evenRows(72, 71, 71);           // rows 1, 3, 5, ...
const QColor plainText(182, 182, 182);
const QColor currentBackground(0, 102, 0);
const QColor currentText(178, 178, 178);
const QColor selectedBackground(0, 162, 0);
const QColor selectedText(255, 255, 255);
const QColor frameColour(0, 255, 0);
// The page behind the list: what the list leaves unpainted shows it.
const QColor behind(255, 0, 255);

// A list in a window beside a scroll bar, as the library page has it:
// 200 x 200 (11 rows of 15 with a spacing of 2), two columns "01" and
// "Template 1" with the first 50 pixels wide (the second 148), 50 rows.
struct ListWindow
{
    // Rows are numbered from 1 in their texts ("01", "Template 1") but from 0 in the list. With
    // withBar false the list never gets a bar; the wheel and deleted-bar tests compare against
    // such a list.
    explicit ListWindow(int rows = 50, bool withBar = true)
    {
        // The window is wider than the list, so the bar at x 210 and a strip of page colour around
        // the list both fit inside it.
        window.resize(240, 220);
        QPalette page = window.palette();
        page.setColor(QPalette::Window, behind);
        window.setPalette(page);
        // Without auto fill the window would not paint its palette. The spacing and margins that
        // the list leaves unpainted would then not show the behind colour that the tests look for.
        window.setAutoFillBackground(true);
        list->setGeometry(0, 0, 200, 200);
        bar->setGeometry(210, 0, 16, 200);
        list->setFont(editorFont(10));
        list->setColumnCount(2);
        list->setColumnWidthHint(QStringLiteral("50"));
        for (int i = 0; i < rows; ++i)
            list->appendRow({QString::asprintf("%02d", i + 1), QStringLiteral("Template %1").arg(i + 1)});
        if (withBar)
            list->setScrollBar(bar);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Activation is needed wherever a test depends on focus, as the wheel, focus and
    // selected-colour tests do. Exposure alone does not give the window focus.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // What the list shows on the page, in the list's coordinates.
    QImage grab()
    {
        // Grabbing the window rather than the list brings in the page under the list's unpainted
        // pixels. Converting to ARGB32 lets countColour compare pixel() values with QColor::rgba()
        // directly.
        return window.grab(list->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QWidget window;
    // Both widgets are children of window and are deleted with it. A test may delete the bar early
    // and set this pointer to null.
    CListView *list = new CListView(&window);
    QScrollBar *bar = new QScrollBar(Qt::Vertical, &window);
};

// Stands for the page: records the keys, presses and wheel turns that
// reach it. What the list takes never does.
class KeyCatcher : public QWidget
{
public:
    QList<int> keys;
    int presses = 0;
    int wheels = 0;

protected:
    // A parent only receives the events that the list ignores. Any entry recorded here therefore
    // means the list let that event pass on.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

// Records the wheel events a scroll bar receives.
class WheelRecorder : public QObject
{
public:
    // position is in the coordinates of the widget that received the event, which is how the wheel
    // test checks where the forwarded copy landed.
    struct Seen {
        bool spontaneous;
        QPoint position;
        QPoint angleDelta;
    };
    QList<Seen> seen;

protected:
    // Returning false lets the bar still handle the wheel after it is recorded, so the test sees
    // both the record and the resulting scroll.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            seen.append({event->spontaneous(), wheel->position().toPoint(), wheel->angleDelta()});
        }
        return false;
    }
};

// The event is sent straight to the widget, so Qt marks it not spontaneous. The pixel delta is
// empty and only the vertical angle delta is set; -120 is one notch towards the user, which
// scrolls down.
void sendWheel(QWidget *widget, const QPoint &at, int deltaY)
{
    QWheelEvent event(QPointF(at), widget->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButton button)
{
    // On a release no button is held any longer, so the buttons mask is empty. For a press or a
    // double click, the pressed button is the one held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Whole ARGB values are compared, so a pixel with a different alpha never matches. The rect is
// clipped to the image first, so callers may pass rects that reach past the grab, such as QRect(0,
// bottom + 1, 200, 200).
int countColour(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    const QRect inside = rect & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) == colour.rgba())
                ++count;
    return count;
}

// The leftmost column of rect holding a pixel of the colour, or -1.
int leftmostOf(const QImage &image, const QRect &rect, const QColor &colour)
{
    // Scans one-pixel-wide slices of rect from left to right and returns the x of the first slice
    // that holds the colour at any height.
    for (int x = rect.left(); x <= rect.right(); ++x)
        if (countColour(image, QRect(x, rect.top(), 1, rect.height()), colour) > 0)
            return x;
    return -1;
}

// A cell as it must look: its background with the text drawn as the list
// draws it (the list's font, no antialiasing) into the given place.
QImage expectedCell(const CListView &list, const QSize &cell, const QRect &place, const QColor &background,
                    const QColor &pen, const QString &text)
{
    // The image is painted in a premultiplied format and then converted to the ARGB32 format that
    // ListWindow::grab returns, so QCOMPARE compares images of the same format.
    QImage image(cell, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(list.font());
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(pen);
    // The list's own alignment is used here. With the default AlignLeft | AlignVCenter, the text
    // is centred vertically within place.
    painter.drawText(place, int(list.alignment()), text);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Cut off, the text must end at a whole character, leave room for the label
// and be as long as fits.
void checkTrim(const QString &shown, const QString &text, const QString &label, int width,
               const QFontMetrics &metrics)
{
    if (metrics.horizontalAdvance(text) <= width) {
        QCOMPARE(shown, text);
        return;
    }
    QVERIFY2(shown.endsWith(label), qPrintable(shown));
    // kept is everything before the label. It must be a prefix of the original text, so trimming
    // may only remove characters from the end.
    const QString kept = shown.left(shown.size() - label.size());
    QVERIFY(text.startsWith(kept));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Placing the finder at the cut checks that the cut falls on a grapheme boundary, so neither a
    // surrogate pair nor a base letter with its combining marks is split.
    graphemes.setPosition(kept.size());
    QVERIFY2(graphemes.isAtBoundary(), qPrintable(QStringLiteral("cut inside a character at %1").arg(kept.size())));
    QVERIFY(QStringView(shown).isValidUtf16());
    // When kept is empty, only the label is shown, and the label alone may be wider than the cell
    // (for example at width 1). The width is therefore checked only when some text remains.
    if (!kept.isEmpty())
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // One more character would not have fitted.
    const qsizetype next = graphemes.toNextBoundary();
    QVERIFY(next > kept.size());
    if (next < text.size())
        QVERIFY(metrics.horizontalAdvance(text.left(next) + label) > width);
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the test of the same
// name, and QFETCH reads them there.
class TestCListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void propertiesInFormOrderWithDefaults();
    void propertyBounds_data();
    void propertyBounds();
    void layout_data();
    void layout();
    void aHintThatIsNotAListKeepsTheWidths_data();
    void aHintThatIsNotAListKeepsTheWidths();
    void rowsAndCells();
    void theScrollBarFollowsRowsAndSize();
    void rowAt_data();
    void rowAt();
    void columnAt_data();
    void columnAt();
    void rowRect_data();
    void rowRect();
    void keys_data();
    void keys();
    void leftAndRightAreSwallowed();
    void clicks_data();
    void clicks();
    void doubleClicks();
    void theWheelScrollsWithoutMovingTheCurrentRow();
    void theWheelWithoutAScrollBarChangesNothing();
    void focusInMarksTheListSelected();
    void adjustScrollBringsTheCurrentRowIntoView();
    void aDeletedScrollBarLeavesAListWithoutOne();
    void anEmptyListShowsItsFirstRows();
    void rowColoursAndUnpaintedSpacing();
    void theCurrentRowInBothColourSets();
    void iconHalves();
    void markedFrame();
    void aMarkedRowKeepsItsLettersWhole_data();
    void aMarkedRowKeepsItsLettersWhole();
    void trimmedTexts_data();
    void trimmedTexts();
    void aCellTooNarrowForOneCharacterShowsTheLabelAlone();
    void trimCutsWholeCharacters_data();
    void trimCutsWholeCharacters();
    void trimmingMatchesCuttingFromTheEnd_data();
    void trimmingMatchesCuttingFromTheEnd();
    void trimmingMeasuresTheFontItDraws();
    void aLongNameIsTrimmedFromItsStart();
    void aNameOfOneLongGraphemeIsTrimmedFromItsStart_data();
    void aNameOfOneLongGraphemeIsTrimmedFromItsStart();
    void trimmingFollowsTheFontTheLabelAndTheText();
    void extremeValuesStayInRange();
    void gallery();
};

void TestCListView::initTestCase()
{
    // The editor fonts must load, and a family for joined emoji must be found. The joinedEmoji
    // rows of trimmingMatchesCuttingFromTheEnd depend on that family.
    QVERIFY(loadEditorFonts());
    QVERIFY(!fittingtexts::joinedEmojiFamily().isEmpty());
}

void TestCListView::cleanupTestCase()
{
    // After every test has run, the gallery's contact sheet must not be empty.
    QVERIFY(!gallery::contactSheet().isEmpty());
}

void TestCListView::propertiesInFormOrderWithDefaults()
{
    // The forms set these by name; a misspelt or missing one would be
    // skipped without a word.
    const QList<QPair<const char *, QVariant>> expected{
        {"alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter))},
        {"foregroundColor", QColor(182, 182, 182)},
        {"foregroundFocusColor", QColor(178, 178, 178)},
        {"foregroundSelectedFocusColor", QColor(255, 255, 255)},
        {"backgroundOddRowColor", QColor(89, 89, 89)},
        {"backgroundEvenRowColor", QColor(72, 71, 71)},
        {"backgroundFocusColor", QColor(0, 102, 0)},
        {"markedFrameColor", QColor(0, 255, 0)},
        {"columnWidthHint", QString()},
        {"rowHeight", 15},
        {"marginWidth", 0},
        {"marginHeight", 0},
        {"spacingWidth", 2},
        {"spacingHeight", 2},
        {"textDrawXPointOffset", 0},
        {"textDrawYPointOffset", 0},
        {"itemMarginWidth", 0},
        {"itemMarginHeight", 0},
        {"iconMarginWidth", 5},
        {"columnCount", 1},
        {"columnIcon", 0},
        {"trim", false},
        {"trimLabel", QStringLiteral("...")},
    };
    CListView list;
    const QMetaObject *meta = list.metaObject();
    // Counting from propertyOffset skips the properties inherited from QAbstractSlider. Only
    // CListView's own properties are compared, and both their number and their order must match
    // the list exactly.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        QCOMPARE(property.name(), expected[i].first);
        QVERIFY(property.isWritable());
        // Each property is read through the meta-object, just as a form would read it, so a
        // property declared without a working READ accessor would fail here.
        QCOMPARE(property.read(&list), expected[i].second);
    }
    // backgroundSelectedFocusColor is not among the properties counted above, so its default is
    // read through its getter instead.
    QCOMPARE(list.backgroundSelectedFocusColor(), QColor(0, 162, 0));
    QCOMPARE(list.focusPolicy(), Qt::ClickFocus);
    QCOMPARE(list.orientation(), Qt::Vertical);
    QVERIFY(list.invertedControls());
    QCOMPARE(list.sizeHint(), QSize(100, 200));
    QVERIFY(!list.isListSelected());
    // qt_metacast by class name succeeds only if the meta-object system knows DoubleBuffer as a
    // base. The pointer it returns must be the list's own DoubleBuffer subobject.
    QCOMPARE(static_cast<DoubleBuffer *>(list.qt_metacast("DoubleBuffer")), static_cast<DoubleBuffer *>(&list));
}

// Each row writes one value and reads back what the list keeps. rowHeight is at least 1; margins
// and spacings are at least 0; lengths are at most maximumLength; the text offsets are kept as
// written; columnCount runs from 1 to maximumColumnCount. columnIcon reads 1 for 0, a negative
// value or a single column, and at most columnCount - 1 otherwise, so 7 of 3 gives 2.
void TestCListView::propertyBounds_data()
{
    QTest::addColumn<int>("columnCount");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");

    const int maxLength = CListView::maximumLength;
    QTest::newRow("row height 0") << 1 << QByteArray("rowHeight") << 0 << 1;
    QTest::newRow("row height negative") << 1 << QByteArray("rowHeight") << -5 << 1;
    QTest::newRow("row height huge") << 1 << QByteArray("rowHeight") << INT_MAX << maxLength;
    QTest::newRow("margin width negative") << 1 << QByteArray("marginWidth") << -3 << 0;
    QTest::newRow("margin width huge") << 1 << QByteArray("marginWidth") << INT_MAX << maxLength;
    QTest::newRow("margin height negative") << 1 << QByteArray("marginHeight") << -1 << 0;
    QTest::newRow("spacing width negative") << 1 << QByteArray("spacingWidth") << -1 << 0;
    QTest::newRow("spacing height negative") << 1 << QByteArray("spacingHeight") << INT_MIN << 0;
    QTest::newRow("spacing height huge") << 1 << QByteArray("spacingHeight") << INT_MAX << maxLength;
    QTest::newRow("x offset negative kept") << 1 << QByteArray("textDrawXPointOffset") << -7 << -7;
    QTest::newRow("y offset any") << 1 << QByteArray("textDrawYPointOffset") << INT_MIN << INT_MIN;
    QTest::newRow("item margin width negative") << 1 << QByteArray("itemMarginWidth") << -2 << 0;
    QTest::newRow("item margin height negative") << 1 << QByteArray("itemMarginHeight") << -2 << 0;
    QTest::newRow("icon margin negative") << 1 << QByteArray("iconMarginWidth") << -1 << 0;
    QTest::newRow("column count 0") << 1 << QByteArray("columnCount") << 0 << 1;
    QTest::newRow("column count huge") << 1 << QByteArray("columnCount") << INT_MAX
                                       << CListView::maximumColumnCount;
    QTest::newRow("icon column 0 of 3") << 3 << QByteArray("columnIcon") << 0 << 1;
    QTest::newRow("icon column 2 of 3") << 3 << QByteArray("columnIcon") << 2 << 2;
    QTest::newRow("icon column 7 of 3") << 3 << QByteArray("columnIcon") << 7 << 2;
    QTest::newRow("icon column of 1") << 1 << QByteArray("columnIcon") << 0 << 1;
    QTest::newRow("icon column negative of 1") << 1 << QByteArray("columnIcon") << -4 << 1;
}

void TestCListView::propertyBounds()
{
    QFETCH(int, columnCount);
    QFETCH(QByteArray, property);
    QFETCH(int, written);
    QFETCH(int, read);

    CListView list;
    list.resize(200, 200);
    list.setColumnCount(columnCount);
    // setProperty returns true because the property exists and can be written, even when the list
    // then clamps the value.
    QVERIFY(list.setProperty(property.constData(), written));
    QCOMPARE(list.property(property.constData()).toInt(), read);
    // Whatever was written, the layout has one width per column and no
    // negative one.
    QCOMPARE(list.columnWidths().size(), list.columnCount());
    for (int w : list.columnWidths())
        QVERIFY(w >= 0);
    QVERIFY(list.visibleRows() >= 0);
}

// Rows of 15 with spacing 2 need 17n - 2 pixels, so 200 and 185 fit 11 rows (185 exactly), 184
// fits only 10, and margin 5 on 195 leaves 185. Hinted columns take their hint. Each other column
// but the last takes an equal share of the width left after the hints, and the last takes whatever
// remains after every spacing. Hint 50 of 3 gives 50, (200 - 50) / 2 = 75 and 200 - 50 - 75 - 4 =
// 71.
void TestCListView::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("spacingHeight");
    QTest::addColumn<int>("marginHeight");
    QTest::addColumn<int>("marginWidth");
    QTest::addColumn<int>("spacingWidth");
    QTest::addColumn<int>("columnCount");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("visibleRows");
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("11 rows of 15 and 2") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 1 << QString() << 11
                                         << QList<int>{200};
    QTest::newRow("the last row needs no spacing") << QSize(200, 185) << 15 << 2 << 0 << 0 << 2 << 1 << QString()
                                                   << 11 << QList<int>{200};
    QTest::newRow("one pixel short of 11") << QSize(200, 184) << 15 << 2 << 0 << 0 << 2 << 1 << QString() << 10
                                           << QList<int>{200};
    QTest::newRow("library list, margin 5") << QSize(198, 195) << 15 << 2 << 5 << 0 << 2 << 1 << QString() << 11
                                            << QList<int>{198};
    QTest::newRow("no spacing") << QSize(100, 30) << 1 << 0 << 0 << 0 << 0 << 1 << QString() << 30
                                << QList<int>{100};
    QTest::newRow("margins taller than the list") << QSize(100, 10) << 15 << 2 << 20 << 0 << 2 << 1 << QString()
                                                  << 0 << QList<int>{100};
    QTest::newRow("hint 50 of 3 columns") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 3 << QStringLiteral("50")
                                          << 11 << QList<int>{50, 75, 71};
    QTest::newRow("hint 250 of 3 columns") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 3
                                           << QStringLiteral("250") << 11 << QList<int>{200, 0, 0};
    // With no hint, 200 / 3 gives 67 for each of the first two columns, and the last gets 200 -
    // 134 - 2 * 2 = 62.
    QTest::newRow("3 columns, no hint") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 3 << QString() << 11
                                        << QList<int>{67, 67, 62};
    QTest::newRow("side margins") << QSize(200, 200) << 15 << 2 << 0 << 4 << 2 << 2 << QStringLiteral("50") << 11
                                  << QList<int>{50, 140};
    QTest::newRow("two hints of 3") << QSize(200, 200) << 15 << 2 << 0 << 0 << 3 << 3 << QStringLiteral("40,60")
                                    << 11 << QList<int>{40, 60, 94};
    // Hints beyond the column count are ignored, and so is the last column's own hint. Both
    // 60,80,90 and 60,80 give 60 and 200 - 60 - 2 = 138.
    QTest::newRow("more hints than columns") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 2
                                             << QStringLiteral("60,80,90") << 11 << QList<int>{60, 138};
    QTest::newRow("hints for every column") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 2
                                            << QStringLiteral("60,80") << 11 << QList<int>{60, 138};
    QTest::newRow("a zero hint") << QSize(200, 200) << 15 << 2 << 0 << 0 << 2 << 3 << QStringLiteral("0")
                                 << 11 << QList<int>{0, 100, 96};
    QTest::newRow("margins wider than the list") << QSize(10, 200) << 15 << 2 << 0 << 20 << 2 << 2 << QString()
                                                 << 11 << QList<int>{0, 0};
}

void TestCListView::layout()
{
    QFETCH(QSize, size);
    QFETCH(int, rowHeight);
    QFETCH(int, spacingHeight);
    QFETCH(int, marginHeight);
    QFETCH(int, marginWidth);
    QFETCH(int, spacingWidth);
    QFETCH(int, columnCount);
    QFETCH(QString, hint);
    QFETCH(int, visibleRows);
    QFETCH(QList<int>, widths);

    // Set before and after the list has its size: a resize lays out anew.
    for (bool sizeFirst : {false, true}) {
        QWidget window;
        CListView *list = new CListView(&window);
        if (sizeFirst) {
            list->resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        list->setRowHeight(rowHeight);
        list->setSpacingHeight(spacingHeight);
        list->setMarginHeight(marginHeight);
        list->setMarginWidth(marginWidth);
        list->setSpacingWidth(spacingWidth);
        list->setColumnCount(columnCount);
        list->setColumnWidthHint(hint);
        if (!sizeFirst) {
            list->resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // visibleRows and columnWidths are read straight after showing, so the layout must already
        // be current by then, not waiting for a paint.
        QCOMPARE(list->visibleRows(), visibleRows);
        QCOMPARE(list->columnWidths(), widths);
    }
}

void TestCListView::aHintThatIsNotAListKeepsTheWidths_data()
{
    QTest::addColumn<QString>("hint");
    QTest::newRow("a letter") << QStringLiteral("40,x");
    QTest::newRow("negative") << QStringLiteral("40,-5");
    QTest::newRow("an empty part") << QStringLiteral("40,,60");
    QTest::newRow("a trailing comma") << QStringLiteral("40,");
    QTest::newRow("a fraction") << QStringLiteral("40.5");
    QTest::newRow("too large") << QStringLiteral("99999999999");
    QTest::newRow("hexadecimal") << QStringLiteral("0x20");
}

void TestCListView::aHintThatIsNotAListKeepsTheWidths()
{
    QFETCH(QString, hint);
    QWidget window;
    CListView *list = new CListView(&window);
    list->resize(200, 200);
    list->setColumnCount(3);
    list->setColumnWidthHint(QStringLiteral("50"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(list->columnWidths(), (QList<int>{50, 75, 71}));

    list->setColumnWidthHint(hint);
    // The text is kept exactly as written, while the parsed hints are left empty. The current
    // widths are not recomputed by the failed parse.
    QCOMPARE(list->columnWidthHint(), hint);
    QVERIFY(list->columnWidthHints().isEmpty());
    QCOMPARE(list->columnWidths(), (QList<int>{50, 75, 71}));
    // Until the next layout, which has no hints to go by.
    list->resize(200, 100);
    // With no hints, 3 columns on 200 give 67, 67 and 62, the same as the unhinted row of
    // layout_data.
    QCOMPARE(list->columnWidths(), (QList<int>{67, 67, 62}));
}

void TestCListView::rowsAndCells()
{
    CListView list;
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.maximum(), 0); // an empty list points at nothing further
    // appendRow returns the index of the new row, and a row with no texts at all is accepted.
    QCOMPARE(list.appendRow({QStringLiteral("a")}), 0);
    QCOMPARE(list.appendRow({QStringLiteral("b"), QStringLiteral("b2")}), 1);
    QCOMPARE(list.appendRow({}), 2);
    // With three rows, minimum and maximum span 0 .. 2, one slider value per row.
    QCOMPARE(list.minimum(), 0);
    QCOMPARE(list.maximum(), 2);

    QCOMPARE(list.cellText(1, 1), QStringLiteral("b2"));
    // Rows and columns out of range, including negative ones, give an empty string rather than
    // failing.
    QCOMPARE(list.cellText(3, 5), QString());
    QCOMPARE(list.cellText(0, 1), QString()); // a row with fewer texts
    QCOMPARE(list.cellText(-1, 0), QString());
    QCOMPARE(list.cellText(0, -1), QString());

    // setRow only replaces an existing row. Index 3 equals rowCount, and it is refused rather than
    // appended.
    QVERIFY(list.setRow(2, {QStringLiteral("c")}));
    QCOMPARE(list.cellText(2, 0), QStringLiteral("c"));
    QVERIFY(!list.setRow(3, {QStringLiteral("d")}));
    QVERIFY(!list.setRow(-1, {QStringLiteral("d")}));
    QCOMPARE(list.rowCount(), 3);

    QPixmap icon(4, 4);
    icon.fill(Qt::red);
    QVERIFY(list.setRowIcon(1, icon));
    QVERIFY(!list.setRowIcon(3, icon));
    QVERIFY(!list.setRowIcon(-1, icon));
    QVERIFY(list.rowIcon(3).isNull());
    // A null pixmap is accepted and removes the icon from the row.
    QVERIFY(list.setRowIcon(1, QPixmap()));
    QVERIFY(list.rowIcon(1).isNull());
    QVERIFY(list.setRowMarked(2, true));
    QVERIFY(list.isRowMarked(2));
    QVERIFY(!list.setRowMarked(3, true));
    QVERIFY(!list.isRowMarked(3));
    QVERIFY(list.setRowMarked(2, false));
    QVERIFY(!list.isRowMarked(2));
}

void TestCListView::theScrollBarFollowsRowsAndSize()
{
    ListWindow w(5);
    QVERIFY(w.show());
    // The page step follows the 11 visible rows. With only five rows, everything fits and the bar
    // has nothing to scroll.
    QCOMPARE(w.bar->pageStep(), 11);
    QCOMPARE(w.bar->maximum(), 0); // five rows all fit
    for (int i = 5; i < 20; ++i)
        w.list->appendRow({QString::number(i)});
    // With 20 rows and 11 visible, the maximum is 20 - 11 = 9. At height 100, 17n - 2 <= 100 gives
    // 6 rows, hence page step 6 and maximum 14.
    QCOMPARE(w.bar->maximum(), 20 - 11);
    w.list->resize(200, 100); // 6 rows fit
    QCOMPARE(w.bar->pageStep(), 6);
    QCOMPARE(w.bar->maximum(), 14);
    w.bar->setValue(14);
    w.list->resize(200, 200);
    // Growing the list back lowers the maximum to 9, and the bar clamps its value of 14 down to 9.
    QCOMPARE(w.bar->maximum(), 9);
    QCOMPARE(w.bar->value(), 9);

    // A bar taken off no longer follows; the new one does.
    QScrollBar other(Qt::Vertical);
    w.list->setScrollBar(&other);
    // The new bar takes the current range as soon as it is set. The 21st row then raises only its
    // maximum, to 10, while the detached bar stays at 9.
    QCOMPARE(other.maximum(), 9);
    w.list->appendRow({QStringLiteral("x")});
    QCOMPARE(other.maximum(), 10);
    QCOMPARE(w.bar->maximum(), 9);
    // Pending paints are flushed first, so drawCount changes only in response to what follows.
    // Moving the old bar must not repaint the list; moving the new one must.
    QCoreApplication::processEvents();
    const int drawn = w.list->drawCount();
    w.bar->setValue(3);
    QCoreApplication::processEvents();
    QCOMPARE(w.list->drawCount(), drawn);
    other.setValue(2);
    QTRY_VERIFY(w.list->drawCount() > drawn);
    // The view's first row follows other's value of 2. With no bar at all, the view starts at row
    // 0 again.
    QCOMPARE(w.list->rowAt(0), 2);
    w.list->setScrollBar(nullptr);
    QCOMPARE(w.list->rowAt(0), 0);
}

void TestCListView::rowAt_data()
{
    QTest::addColumn<int>("marginHeight");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");

    QTest::newRow("top") << 0 << 50 << 0 << 0 << 0;
    QTest::newRow("above") << 0 << 50 << 0 << -1 << -1;
    QTest::newRow("last pixel of row 0") << 0 << 50 << 0 << 14 << 0;
    QTest::newRow("upper spacing pixel counts above") << 0 << 50 << 0 << 15 << 0;
    QTest::newRow("lower spacing pixel counts below") << 0 << 50 << 0 << 16 << 1;
    QTest::newRow("last visible row") << 0 << 50 << 0 << 184 << 10;
    QTest::newRow("below the last visible row") << 0 << 50 << 0 << 185 << -1;
    QTest::newRow("scrolled, top") << 0 << 50 << 5 << 0 << 5;
    QTest::newRow("scrolled, last") << 0 << 50 << 5 << 184 << 15;
    QTest::newRow("scrolled to the end") << 0 << 50 << 39 << 184 << 49;
    QTest::newRow("in the top margin") << 5 << 50 << 0 << 4 << -1;
    QTest::newRow("below the top margin") << 5 << 50 << 0 << 5 << 0;
    QTest::newRow("margin, last visible") << 5 << 50 << 0 << 189 << 10;
    QTest::newRow("margin, below") << 5 << 50 << 0 << 190 << -1;
    // With margin 5 and the bar at 7, y 22 is 17 pixels below the margin, the second visible row,
    // which is row 8.
    QTest::newRow("margin, scrolled") << 5 << 50 << 7 << 22 << 8;
    // With only 5 rows, y 100 falls where row 5 would start (85) if it existed, so nothing is
    // found.
    QTest::newRow("below the last row") << 0 << 5 << 0 << 100 << -1;
    QTest::newRow("the last row") << 0 << 5 << 0 << 70 << 4;
}

void TestCListView::rowAt()
{
    QFETCH(int, marginHeight);
    QFETCH(int, rows);
    QFETCH(int, barValue);
    QFETCH(int, y);
    QFETCH(int, row);

    ListWindow w(rows);
    w.list->setMarginHeight(marginHeight);
    QVERIFY(w.show());
    w.bar->setValue(barValue);
    QCOMPARE(w.bar->value(), barValue);
    QCOMPARE(w.list->rowAt(y), row);
}

void TestCListView::columnAt_data()
{
    QTest::addColumn<int>("marginWidth");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("column");

    // Columns 50 and 148 wide without margins, 50 and 140 with 4.
    QTest::newRow("left edge") << 0 << 0 << 0;
    QTest::newRow("left of the list") << 0 << -1 << -1;
    QTest::newRow("last pixel of column 0") << 0 << 49 << 0;
    QTest::newRow("left spacing pixel counts left") << 0 << 50 << 0;
    QTest::newRow("right spacing pixel counts right") << 0 << 51 << 1;
    QTest::newRow("right edge") << 0 << 199 << 1;
    QTest::newRow("right of the list") << 0 << 200 << -1;
    QTest::newRow("in the left margin") << 4 << 3 << -1;
    QTest::newRow("after the left margin") << 4 << 4 << 0;
    QTest::newRow("margin, spacing left") << 4 << 54 << 0;
    QTest::newRow("margin, spacing right") << 4 << 55 << 1;
    QTest::newRow("margin, last pixel") << 4 << 195 << 1;
    QTest::newRow("in the right margin") << 4 << 196 << -1;
}

void TestCListView::columnAt()
{
    QFETCH(int, marginWidth);
    QFETCH(int, x);
    QFETCH(int, column);

    ListWindow w;
    w.list->setMarginWidth(marginWidth);
    QVERIFY(w.show());
    QCOMPARE(w.list->columnAt(x), column);
}

void TestCListView::rowRect_data()
{
    QTest::addColumn<int>("marginWidth");
    QTest::addColumn<int>("marginHeight");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<int>("row");
    QTest::addColumn<QRect>("rect");

    QTest::newRow("first") << 0 << 0 << 0 << 0 << QRect(0, 0, 200, 15);
    QTest::newRow("last visible") << 0 << 0 << 0 << 10 << QRect(0, 170, 200, 15);
    QTest::newRow("below") << 0 << 0 << 0 << 11 << QRect();
    QTest::newRow("negative") << 0 << 0 << 0 << -1 << QRect();
    QTest::newRow("scrolled, first") << 0 << 0 << 5 << 5 << QRect(0, 0, 200, 15);
    QTest::newRow("scrolled, above") << 0 << 0 << 5 << 4 << QRect();
    QTest::newRow("scrolled, last") << 0 << 0 << 5 << 15 << QRect(0, 170, 200, 15);
    QTest::newRow("scrolled, below") << 0 << 0 << 5 << 16 << QRect();
    QTest::newRow("margins") << 4 << 5 << 0 << 0 << QRect(4, 5, 192, 15);
    QTest::newRow("margins, scrolled") << 4 << 5 << 3 << 6 << QRect(4, 56, 192, 15);
}

void TestCListView::rowRect()
{
    QFETCH(int, marginWidth);
    QFETCH(int, marginHeight);
    QFETCH(int, barValue);
    QFETCH(int, row);
    QFETCH(QRect, rect);

    ListWindow w;
    w.list->setMarginWidth(marginWidth);
    w.list->setMarginHeight(marginHeight);
    QVERIFY(w.show());
    w.bar->setValue(barValue);
    QCOMPARE(w.list->rowRect(row), rect);
    // The row found in the middle of its rectangle is the row.
    if (!rect.isNull())
        QCOMPARE(w.list->rowAt(rect.center().y()), row);
}

void TestCListView::keys_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("newCurrent");
    QTest::addColumn<int>("newBarValue");

    // 50 rows, 11 visible, page step 11 as the library page sets it.
    QTest::newRow("End") << 0 << 0 << int(Qt::Key_End) << 49 << 39;
    QTest::newRow("Home") << 49 << 39 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("Down within the view") << 5 << 0 << int(Qt::Key_Down) << 6 << 0;
    QTest::newRow("Down past the view") << 10 << 0 << int(Qt::Key_Down) << 11 << 1;
    QTest::newRow("Down at the end") << 49 << 39 << int(Qt::Key_Down) << 49 << 39;
    QTest::newRow("Up within the view") << 12 << 5 << int(Qt::Key_Up) << 11 << 5;
    QTest::newRow("Up past the view") << 20 << 20 << int(Qt::Key_Up) << 19 << 19;
    QTest::newRow("Up at the start") << 0 << 0 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("Page Down") << 0 << 0 << int(Qt::Key_PageDown) << 11 << 1;
    QTest::newRow("Page Down near the end") << 45 << 39 << int(Qt::Key_PageDown) << 49 << 39;
    QTest::newRow("Page Up") << 30 << 25 << int(Qt::Key_PageUp) << 19 << 19;
    QTest::newRow("Down from a row scrolled out above") << 5 << 30 << int(Qt::Key_Down) << 6 << 6;
    QTest::newRow("Up from a row scrolled out below") << 45 << 0 << int(Qt::Key_Up) << 44 << 34;
}

void TestCListView::keys()
{
    QFETCH(int, current);
    QFETCH(int, barValue);
    QFETCH(int, key);
    QFETCH(int, newCurrent);
    QFETCH(int, newBarValue);

    ListWindow w;
    w.list->setPageStep(11);
    QVERIFY(w.show());
    QCOMPARE(w.list->visibleRows(), 11);
    // setValue makes the row current without scrolling, so the bar is then set on its own to give
    // each case its starting view.
    w.list->setValue(current);
    w.bar->setValue(barValue);
    QSignalSpy moved(w.list, &QAbstractSlider::valueChanged);
    QTest::keyClick(w.list, Qt::Key(key));
    QCOMPARE(w.list->value(), newCurrent);
    QCOMPARE(w.bar->value(), newBarValue);
    // valueChanged fires once for a move and not at all when the key leaves the current row where
    // it was.
    QCOMPARE(moved.size(), current == newCurrent ? 0 : 1);
}

void TestCListView::leftAndRightAreSwallowed()
{
    KeyCatcher parent;
    parent.resize(240, 220);
    auto *list = new CListView(&parent);
    list->setGeometry(0, 0, 200, 200);
    for (int i = 0; i < 50; ++i)
        list->appendRow({QString::number(i)});
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The list must take Left and Right even though it does nothing with them, so the current row
    // stays 5 and the parent sees neither key.
    list->setValue(5);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(list->value(), 5);
    QVERIFY(parent.keys.isEmpty());
    // A key the list has no use for goes on to the page.
    QTest::keyClick(list, Qt::Key_A);
    QCOMPARE(parent.keys, QList<int>{Qt::Key_A});
}

void TestCListView::clicks_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("marginWidth");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("current");

    // The current row is 1 before the click.
    QTest::newRow("a row") << 50 << 0 << 0 << int(Qt::LeftButton) << QPoint(100, 60) << 3;
    QTest::newRow("right button too") << 50 << 0 << 0 << int(Qt::RightButton) << QPoint(100, 60) << 3;
    QTest::newRow("scrolled") << 50 << 0 << 20 << int(Qt::LeftButton) << QPoint(100, 60) << 23;
    QTest::newRow("left margin") << 50 << 4 << 0 << int(Qt::LeftButton) << QPoint(3, 60) << 1;
    QTest::newRow("right margin") << 50 << 4 << 0 << int(Qt::LeftButton) << QPoint(196, 60) << 1;
    QTest::newRow("inside the margins") << 50 << 4 << 0 << int(Qt::LeftButton) << QPoint(4, 60) << 3;
    QTest::newRow("below the last visible row") << 50 << 0 << 0 << int(Qt::LeftButton) << QPoint(100, 190) << 1;
    QTest::newRow("below the last row") << 5 << 0 << 0 << int(Qt::LeftButton) << QPoint(100, 120) << 1;
    QTest::newRow("spacing between columns") << 50 << 0 << 0 << int(Qt::LeftButton) << QPoint(50, 60) << 3;
}

void TestCListView::clicks()
{
    QFETCH(int, rows);
    QFETCH(int, marginWidth);
    QFETCH(int, barValue);
    QFETCH(int, button);
    QFETCH(QPoint, at);
    QFETCH(int, current);

    KeyCatcher page; // stands for the page: must not see the press
    ListWindow w(rows);
    // The window becomes a child of page, so a press the list ignored would propagate to page and
    // be counted there.
    w.window.setParent(&page);
    w.list->setMarginWidth(marginWidth);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    w.list->setValue(1);
    w.bar->setValue(barValue);
    QTest::mouseClick(w.list, Qt::MouseButton(button), {}, at);
    QCOMPARE(w.list->value(), current);
    QCOMPARE(page.presses, 0);
    QCOMPARE(w.bar->value(), barValue); // a click never scrolls
}

void TestCListView::doubleClicks()
{
    ListWindow w;
    QVERIFY(w.show());
    // With the bar at 2, y = 2 * 17 + 7 falls in the middle of the third visible row, which is row
    // 4. setValue(4) has made that row current.
    w.bar->setValue(2);
    w.list->setValue(4);
    QSignalSpy doubleClicked(w.list, &CListView::itemDoubleClick);

    // On the current row, in each column.
    QTest::mouseDClick(w.list, Qt::LeftButton, {}, QPoint(10, 2 * 17 + 7));
    QCOMPARE(doubleClicked.size(), 1);
    // The signal carries row and column: x 10 lies in column 0 and x 120 in column 1.
    QCOMPARE(doubleClicked.at(0), (QVariantList{4, 0}));
    QTest::mouseDClick(w.list, Qt::LeftButton, {}, QPoint(120, 2 * 17 + 7));
    QCOMPARE(doubleClicked.size(), 2);
    QCOMPARE(doubleClicked.at(1), (QVariantList{4, 1}));

    // The double click alone on another row only makes it current.
    sendMouse(w.list, QEvent::MouseButtonDblClick, QPoint(120, 5 * 17 + 7), Qt::LeftButton);
    // Bar 2 plus the sixth visible place (index 5) gives row 7.
    QCOMPARE(w.list->value(), 7);
    QCOMPARE(doubleClicked.size(), 2);
    // With another button, nothing.
    sendMouse(w.list, QEvent::MouseButtonDblClick, QPoint(120, 6 * 17 + 7), Qt::RightButton);
    QCOMPARE(w.list->value(), 7);
    QCOMPARE(doubleClicked.size(), 2);
    // Below the visible rows, nothing.
    sendMouse(w.list, QEvent::MouseButtonDblClick, QPoint(120, 190), Qt::LeftButton);
    QCOMPARE(w.list->value(), 7);
    QCOMPARE(doubleClicked.size(), 2);
    // A pointer's double click presses first, which makes the row current.
    const QPoint at(120, 8 * 17 + 7);
    sendMouse(w.list, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(w.list, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    sendMouse(w.list, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(w.list, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    sendMouse(w.list, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    // Row 10 is bar 2 plus visible place 8. The first press made it current before the double
    // click arrived, so the double click is on the current row and is signalled with column 1.
    QCOMPARE(w.list->value(), 10);
    QCOMPARE(doubleClicked.size(), 3);
    QCOMPARE(doubleClicked.at(2), (QVariantList{10, 1}));
}

void TestCListView::theWheelScrollsWithoutMovingTheCurrentRow()
{
    ListWindow w;
    QVERIFY(w.showActive());
    WheelRecorder recorder;
    w.bar->installEventFilter(&recorder);
    QSignalSpy selected(w.list, &CListView::listSelected);
    w.list->setValue(3);

    // One notch down (-120) moves the bar three rows, while the current row stays at 3.
    sendWheel(w.list, QPoint(100, 100), -120);
    QCOMPARE(w.bar->value(), 3);
    QCOMPARE(w.list->value(), 3);
    QCOMPARE(w.list->rowAt(0), 3);
    // The wheel gave the list the focus, and so the selected mark.
    QTRY_VERIFY(w.list->hasFocus());
    QCOMPARE(selected.size(), 1);
    QVERIFY(w.list->isListSelected());
    // The bar got a sent (not spontaneous) copy, at the pointer's place in
    // its own coordinates.
    QCOMPARE(recorder.seen.size(), 1);
    QVERIFY(!recorder.seen[0].spontaneous);
    QCOMPARE(recorder.seen[0].angleDelta, QPoint(0, -120));
    QCOMPARE(recorder.seen[0].position, w.bar->mapFromGlobal(w.list->mapToGlobal(QPoint(100, 100))));

    // Two notches up would go to -3, and the bar clamps that to 0.
    sendWheel(w.list, QPoint(100, 100), 240);
    QCOMPARE(w.bar->value(), 0);
    QCOMPARE(w.list->value(), 3);

    // A list that takes no focus from clicks takes none from the wheel.
    ListWindow unfocused;
    unfocused.list->setFocusPolicy(Qt::NoFocus);
    QVERIFY(unfocused.showActive());
    sendWheel(unfocused.list, QPoint(100, 100), -120);
    // The bar still scrolls for this list; only the focus and the selected mark are withheld.
    QCOMPARE(unfocused.bar->value(), 3);
    QVERIFY(!unfocused.list->hasFocus());
    QVERIFY(!unfocused.list->isListSelected());
}

void TestCListView::theWheelWithoutAScrollBarChangesNothing()
{
    KeyCatcher page;
    ListWindow w(50, false);
    w.window.setParent(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Without a bar the wheel neither scrolls nor moves the current row. The list must also
    // consume it, so page never receives it.
    w.list->setValue(3);
    sendWheel(w.list, QPoint(100, 100), -120);
    QCOMPARE(w.list->value(), 3);
    QCOMPARE(w.list->rowAt(0), 0);
    QCOMPARE(page.wheels, 0);
}

void TestCListView::focusInMarksTheListSelected()
{
    ListWindow w;
    QVERIFY(w.showActive());
    QSignalSpy selected(w.list, &CListView::listSelected);
    w.list->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(selected.size(), 1);
    // The signal's argument is the list itself, so a page holding several lists can tell which one
    // was selected.
    QCOMPARE(selected.at(0).at(0).value<CListView *>(), w.list);
    QVERIFY(w.list->isListSelected());

    // Losing the focus leaves the mark; the page clears it.
    w.bar->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!w.list->hasFocus());
    QVERIFY(w.list->isListSelected());
    const int drawn = w.list->drawCount();
    w.list->clearListSelected();
    QVERIFY(!w.list->isListSelected());
    // Clearing the mark must repaint the list, because the mark decides which colours the current
    // row is drawn in.
    QTRY_VERIFY(w.list->drawCount() > drawn);

    // A click gives the focus back.
    QTest::mouseClick(w.list, Qt::LeftButton, {}, QPoint(100, 40));
    QTRY_COMPARE(selected.size(), 2);
    QVERIFY(w.list->isListSelected());
    // y 40 falls in row 2 (34..48) while the bar is at 0.
    QCOMPARE(w.list->value(), 2);
}

void TestCListView::adjustScrollBringsTheCurrentRowIntoView()
{
    ListWindow w;
    QVERIFY(w.show());
    w.list->setValue(30);
    QCOMPARE(w.bar->value(), 0); // a value alone does not scroll
    w.list->adjustScroll();
    QCOMPARE(w.bar->value(), 20);
    w.list->adjustScroll();
    QCOMPARE(w.bar->value(), 20);
    w.list->setValue(4);
    w.list->adjustScroll();
    QCOMPARE(w.bar->value(), 4);
    w.list->setValue(14);
    w.list->adjustScroll();
    QCOMPARE(w.bar->value(), 4);
}

void TestCListView::aDeletedScrollBarLeavesAListWithoutOne()
{
    ListWindow w;
    QVERIFY(w.show());
    w.bar->setValue(10);
    QCOMPARE(w.list->rowAt(0), 10);
    const QImage scrolled = w.grab(); // drawn from row 10
    // The list has to notice that its bar was deleted. From then on, scrollBar() reports null and
    // the view starts at row 0.
    delete w.bar;
    w.bar = nullptr;
    // What is shown follows at once: rows from the first, as a list that
    // never had a bar shows them.
    ListWindow plain(50, false);
    QVERIFY(plain.show());
    // processEvents lets the pending paints of both lists run before either is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(plain.grab() != scrolled);
    QCOMPARE(w.grab(), plain.grab());
    QCOMPARE(w.list->scrollBar(), nullptr);
    QCOMPARE(w.list->rowAt(0), 0);
    QCOMPARE(w.list->rowRect(0), QRect(0, 0, 200, 15));
    // Keys, the wheel, adjustScroll, appends and resizes must all still work on a list whose bar
    // is gone. End still moves the current row to the last row.
    QTest::keyClick(w.list, Qt::Key_End);
    QCOMPARE(w.list->value(), 49);
    sendWheel(w.list, QPoint(10, 10), -120);
    w.list->adjustScroll();
    w.list->appendRow({QStringLiteral("51")});
    w.list->resize(200, 100);
    const QImage shot = w.grab();
    QCOMPARE(shot.pixelColor(45, 1), oddRows); // row 0 at the top again
    // Clearing a bar that is already gone is accepted.
    w.list->setScrollBar(nullptr);
}

void TestCListView::anEmptyListShowsItsFirstRows()
{
    ListWindow w(0);
    QVERIFY(w.show());
    QCOMPARE(w.list->rowAt(1), -1); // no row 0 yet
    const QImage empty = w.grab();
    // With no rows, nothing is painted, so the page shows through where row 0 would be.
    QCOMPARE(empty.pixelColor(45, 1), behind);

    // The first row keeps the range at 0 .. 0, yet it is shown and hit.
    w.list->appendRow({QStringLiteral("01"), QStringLiteral("Template 1")});
    QCOMPARE(w.list->rowAt(1), 0);
    // The first appended row becomes current. The list is not selected, so it is drawn in the
    // plain current colour.
    QTRY_COMPARE(w.grab().pixelColor(45, 1), currentBackground); // and current

    // Where no row fits, the bar scrolls over every row from the first.
    ListWindow tiny(0);
    QVERIFY(tiny.show());
    tiny.list->resize(200, 5);
    tiny.list->appendRow({QStringLiteral("01")});
    // At height 5 no row fits and visibleRows is 0, so the maximum is 1 - 0 = 1.
    QCOMPARE(tiny.bar->maximum(), 1);
}

void TestCListView::rowColoursAndUnpaintedSpacing()
{
    ListWindow w;
    QVERIFY(w.show());
    w.list->setValue(20); // out of view
    const QImage shot = w.grab();
    QCOMPARE(shot.size(), QSize(200, 200));
    // Row n occupies y n * 17 .. n * 17 + 14, with its spacing at +15 and +16. Column 0 spans x
    // 0..49 and column 1 spans x 52..199. Row 20 is current but out of view, so every visible row
    // shows the plain colours.
    for (int row = 0; row < 11; ++row) {
        const int y = row * 17;
        const QColor background = row % 2 == 0 ? oddRows : evenRows;
        QCOMPARE(shot.pixelColor(45, y + 1), background);
        QCOMPARE(shot.pixelColor(195, y + 13), background);
        // The text is drawn in the plain colour in both cells.
        QVERIFY(countColour(shot, QRect(0, y, 50, 15), plainText) > 0);
        QVERIFY(countColour(shot, QRect(52, y, 148, 15), plainText) > 0);
        // Neither the spacing between columns nor the one below the row
        // is painted.
        QCOMPARE(shot.pixelColor(50, y + 7), behind);
        QCOMPARE(shot.pixelColor(51, y + 7), behind);
        QCOMPARE(shot.pixelColor(100, y + 15), behind);
        QCOMPARE(shot.pixelColor(100, y + 16), behind);
    }
    // Below the last visible row nothing is drawn.
    QCOMPARE(countColour(shot, QRect(0, 185, 200, 15), behind), 200 * 15);

    // Scrolled by one, the first row shown is odd.
    w.bar->setValue(1);
    const QImage scrolled = w.grab();
    QCOMPARE(scrolled.pixelColor(45, 1), evenRows);
    QCOMPARE(scrolled.pixelColor(45, 18), oddRows);

    // Margins stay unpainted.
    w.list->setMarginWidth(3);
    w.list->setMarginHeight(4);
    const QImage margins = w.grab();
    QCOMPARE(margins.pixelColor(1, 10), behind);
    QCOMPARE(margins.pixelColor(198, 10), behind);
    QCOMPARE(margins.pixelColor(100, 2), behind);
    // The bar is still at 1, so the top row is row 1 and uses evenRows. Its outermost pixel
    // columns just inside margin 3 (x 3 and x 196) are checked below the 4-pixel top margin.
    // Letters may cover some of those pixels, so only more than 10 of the 15 are required.
    QVERIFY(countColour(margins, QRect(3, 4, 1, 15), evenRows) > 10);
    QVERIFY(countColour(margins, QRect(196, 4, 1, 15), evenRows) > 10);
}

void TestCListView::theCurrentRowInBothColourSets()
{
    ListWindow w;
    QVERIFY(w.showActive());
    w.list->setValue(2);
    // Row 2 starts at y 2 * 17 = 34.
    const QRect row2(0, 34, 200, 15);
    QImage shot = w.grab();
    QCOMPARE(shot.pixelColor(45, 35), currentBackground);
    QCOMPARE(shot.pixelColor(195, 35), currentBackground);
    QVERIFY(countColour(shot, row2, currentText) > 0);
    // The current row of a list that is not selected uses currentText only, so neither of the
    // other two text colours may appear in it.
    QCOMPARE(countColour(shot, row2, plainText), 0);
    QCOMPARE(countColour(shot, row2, selectedText), 0);
    QCOMPARE(shot.pixelColor(45, 18), evenRows);

    // The focus marks the list selected, which switches the current row to the selected colours;
    // the other rows keep theirs.
    w.list->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w.list->isListSelected());
    shot = w.grab();
    QCOMPARE(shot.pixelColor(45, 35), selectedBackground);
    QCOMPARE(shot.pixelColor(195, 35), selectedBackground);
    QVERIFY(countColour(shot, row2, selectedText) > 0);
    QCOMPARE(countColour(shot, row2, currentText), 0);
    QCOMPARE(shot.pixelColor(45, 18), evenRows);

    w.list->clearListSelected();
    shot = w.grab();
    QCOMPARE(shot.pixelColor(45, 35), currentBackground);

    // Moving the current row repaints both rows.
    QTest::keyClick(w.list, Qt::Key_Down);
    shot = w.grab();
    // Down makes row 3 (y 51..65) current. Row 2 returns to oddRows at y 35, and row 3 shows the
    // current colour at y 52.
    QCOMPARE(shot.pixelColor(45, 35), oddRows);
    QCOMPARE(shot.pixelColor(45, 52), currentBackground);
}

void TestCListView::iconHalves()
{
    // Red above, blue below: the upper half is a normal row's, the lower
    // half the current row's.
    QPixmap icon(10, 12);
    icon.fill(Qt::blue);
    {
        QPainter painter(&icon);
        painter.fillRect(0, 0, 10, 6, Qt::red);
    }
    ListWindow w;
    w.list->setItemMarginWidth(2);
    QVERIFY(w.show());
    QVERIFY(w.list->setRowIcon(1, icon));
    w.list->setValue(5);

    // Drawn at (item margin, centred on the half's height) in column 0.
    const QRect place(2, 17 + (15 - 6) / 2, 10, 6);
    QImage shot = w.grab();
    // (15 - 6) / 2 = 4, so the half sits at y 21 in row 1 (17..31) and at x 2..11, giving 10 * 6 =
    // 60 red pixels.
    QCOMPARE(countColour(shot, place, Qt::red), 60);
    // While row 1 is not current, none of the icon's lower, blue half may show anywhere in the
    // row.
    QCOMPARE(countColour(shot, QRect(0, 17, 50, 15), Qt::blue), 0);
    // The text moves right by the icon and its margin.
    const int textLeft = leftmostOf(shot, QRect(0, 0, 50, 15), plainText); // "01", no icon
    QVERIFY(textLeft >= 2);
    // Row 1's text starts 15 pixels further right: the icon's width of 10 plus the default
    // iconMarginWidth of 5.
    QCOMPARE(leftmostOf(shot, QRect(0, 17, 50, 15), plainText), textLeft + 10 + 5);

    w.list->setValue(1);
    shot = w.grab();
    // Row 1 is now current, so the lower half is drawn in the same place as the upper half was.
    QCOMPARE(countColour(shot, place, Qt::blue), 60);
    QCOMPARE(countColour(shot, QRect(0, 17, 50, 15), Qt::red), 0);

    // In another column when the list says so.
    w.list->setColumnIcon(1);
    shot = w.grab();
    QCOMPARE(countColour(shot, place, Qt::blue), 0);
    // 52 is the left edge of column 1: column 0's 50 pixels plus the spacing of 2.
    QCOMPARE(countColour(shot, place.translated(52, 0), Qt::blue), 60);
    // Column 0 no longer holds the icon, so row 1's text, now in the current colour, starts where
    // row 0's does.
    QCOMPARE(leftmostOf(shot, QRect(0, 17, 50, 15), currentText), textLeft);

    // Removed.
    QVERIFY(w.list->setRowIcon(1, QPixmap()));
    shot = w.grab();
    QCOMPARE(countColour(shot, place.translated(52, 0), Qt::blue), 0);
}

void TestCListView::markedFrame()
{
    ListWindow w;
    w.list->setMarginWidth(3);
    QVERIFY(w.show());
    QVERIFY(w.list->setRowMarked(4, true));
    // Row 4 spans y 68..82, and with margin 3 it spans x 3..196.
    const int top = 4 * 17, bottom = top + 14;
    QImage shot = w.grab();
    // On the row's outermost pixels, inside the margins and the row.
    for (const QPoint &p : {QPoint(3, top), QPoint(196, top), QPoint(3, bottom), QPoint(196, bottom),
                            QPoint(100, top), QPoint(100, bottom), QPoint(3, top + 7), QPoint(196, top + 7)})
        QCOMPARE(shot.pixelColor(p), frameColour);
    // Outside the frame, the margins and the spacing rows above and below the row stay unpainted.
    QCOMPARE(shot.pixelColor(2, top), behind);
    QCOMPARE(shot.pixelColor(197, top), behind);
    QCOMPARE(shot.pixelColor(100, bottom + 1), behind);
    QCOMPARE(shot.pixelColor(100, top - 1), behind);
    // Just inside the frame, the row's own background shows. Row 4 has an even index, so that is
    // oddRows.
    QCOMPARE(shot.pixelColor(195, top + 1), oddRows);
    // The frame crosses the spacing between the columns.
    QCOMPARE(shot.pixelColor(53, top), frameColour);
    // No other row has one.
    QCOMPARE(countColour(shot, QRect(0, 0, 200, top), frameColour), 0);
    QCOMPARE(countColour(shot, QRect(0, bottom + 1, 200, 200), frameColour), 0);

    w.list->setValue(4); // on the current row too
    shot = w.grab();
    QCOMPARE(shot.pixelColor(3, top), frameColour);
    // On the current row, the frame is kept and the current background fills the inside.
    QCOMPARE(shot.pixelColor(195, top + 1), currentBackground);

    QVERIFY(w.list->setRowMarked(4, false));
    shot = w.grab();
    QCOMPARE(countColour(shot, shot.rect(), frameColour), 0);
}

void TestCListView::aMarkedRowKeepsItsLettersWhole_data()
{
    // Which of the frame's lines the letters reach: the case in point.
    enum Edge { Bottom, Left };
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("itemMargin");
    QTest::addColumn<int>("textOffset");
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("current");

    // AlignBottom puts descenders on the row's last pixel line, which is where the frame's bottom
    // line is drawn.
    const int bottomLeft = int(Qt::AlignLeft | Qt::AlignBottom);
    // The library page's lists: texts on the row's bottom, 5 pixels in.
    QTest::newRow("library, Analog") << QStringLiteral("Analog") << bottomLeft << 5 << 0 << int(Bottom) << false;
    QTest::newRow("library, Analog, current row") << QStringLiteral("Analog") << bottomLeft << 5 << 0
                                                  << int(Bottom) << true;
    QTest::newRow("library, every descender") << QStringLiteral("Rhythm jumping quays") << bottomLeft << 5 << 0
                                              << int(Bottom) << false;
    // Moved left by the text offset onto the row's first column.
    QTest::newRow("on the left line") << QStringLiteral("Bass") << int(Qt::AlignLeft | Qt::AlignVCenter) << 0 << -1
                                      << int(Left) << false;
}

// The marked row's letters are those of the same row unmarked; the frame
// takes only the row's outermost pixels where no letter is.
void TestCListView::aMarkedRowKeepsItsLettersWhole()
{
    QFETCH(QString, name);
    QFETCH(int, alignment);
    QFETCH(int, itemMargin);
    QFETCH(int, textOffset);
    QFETCH(int, edge);
    QFETCH(bool, current);

    ListWindow w;
    w.list->setAlignment(Qt::Alignment(alignment));
    w.list->setItemMarginWidth(itemMargin);
    w.list->setTextDrawXPointOffset(textOffset);
    const int row = 4;
    QVERIFY(w.list->setRow(row, {name, name}));
    if (current)
        w.list->setValue(row);
    QVERIFY(w.show());
    const QRect place = w.list->rowRect(row);
    const QColor ink = current ? currentText : plainText;
    const QImage plain = w.grab();
    // An edge of 0 is Bottom in the data's enum, and any other value is Left.
    const QRect line = edge == 0 ? QRect(place.left(), place.bottom(), place.width(), 1)
                                 : QRect(place.left(), place.top(), 1, place.height());
    // This guards the case itself: unless letters touch the frame's line, the check below would
    // pass without testing anything.
    QVERIFY2(countColour(plain, line, ink) > 0, "no letter reaches the frame's line");

    QVERIFY(w.list->setRowMarked(row, true));
    const QImage marked = w.grab();
    // Every pixel of the row falls into exactly one class. A letter pixel must stay as it was, any
    // other pixel on the outermost lines must become frame, and every pixel inside must stay as it
    // was.
    int letters = 0, framed = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor before = plain.pixelColor(x, y), after = marked.pixelColor(x, y);
            const bool outermost = x == place.left() || x == place.right() || y == place.top() || y == place.bottom();
            const QString where = QStringLiteral("(%1, %2)").arg(x).arg(y);
            if (before == ink) {
                ++letters;
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": a letter's pixel covered")));
            } else if (outermost) {
                ++framed;
                QVERIFY2(after == frameColour, qPrintable(where + QStringLiteral(": no frame")));
            } else {
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": changed inside the row")));
            }
        }
    }
    QVERIFY(letters > 0);
    // The frame's lines hold 2 * width + 2 * (height - 2) pixels. Requiring more than 2 * width of
    // them framed means letters took fewer pixels than the two side lines hold.
    QVERIFY(framed > 2 * place.width());
}

void TestCListView::trimmedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("itemMargin");
    QTest::addColumn<bool>("trim");

    QTest::newRow("fits") << QStringLiteral("Lead") << QStringLiteral("...") << 0 << true;
    QTest::newRow("too long") << QStringLiteral("A rather long template name, longer than its cell")
                              << QStringLiteral("...") << 0 << true;
    QTest::newRow("too long, item margins") << QStringLiteral("A rather long template name, longer than its cell")
                                            << QStringLiteral("...") << 5 << true;
    QTest::newRow("another label") << QStringLiteral("A rather long template name, longer than its cell")
                                   << QStringLiteral("~") << 0 << true;
    QTest::newRow("trim off") << QStringLiteral("A rather long template name, longer than its cell")
                              << QStringLiteral("...") << 0 << false;
}

void TestCListView::trimmedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(int, itemMargin);
    QFETCH(bool, trim);

    ListWindow w;
    w.list->setTrim(trim);
    w.list->setTrimLabel(label);
    w.list->setItemMarginWidth(itemMargin);
    QVERIFY(w.show());
    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), text}));
    // Column 1 is 148 wide, and the item margin is taken from both sides, so a margin of 5 leaves
    // 148 - 10 = 138.
    const int available = 148 - 2 * itemMargin;
    const QFontMetrics metrics(w.list->font());
    const QString shown = w.list->displayText(1, 1);
    if (trim)
        checkTrim(shown, text, label, available, metrics);
    else
        QCOMPARE(shown, text);
    // With trimming on, a text too wide for the cell must come out changed.
    if (trim && metrics.horizontalAdvance(text) > available)
        QVERIFY(shown != text);

    // The cell shows exactly that text.
    const QRect cell(52, 17, 148, 15);
    const QImage shot = w.grab().copy(cell);
    // The text is placed inside the item margins across the full 15-pixel row. Row 1 is not
    // current, so it uses evenRows and plainText.
    const QRect place(itemMargin, 0, available, 15);
    QCOMPARE(shot, expectedCell(*w.list, cell.size(), place, evenRows, plainText, shown));
}

void TestCListView::aCellTooNarrowForOneCharacterShowsTheLabelAlone()
{
    ListWindow w;
    w.list->setTrim(true);
    const QFontMetrics metrics(w.list->font());
    // The cell is one pixel wider than the label alone, so the label fits but no character plus
    // the label does.
    const int width = metrics.horizontalAdvance(QStringLiteral("...")) + 1;
    QVERIFY(metrics.horizontalAdvance(QStringLiteral("W...")) > width);
    // The hint makes column 0 exactly that wide, and the row's first text is drawn in it.
    w.list->setColumnWidthHint(QString::number(width));
    QVERIFY(w.show());
    QVERIFY(w.list->setRow(1, {QStringLiteral("WWWW"), QStringLiteral("name")}));
    QCOMPARE(w.list->displayText(1, 0), QStringLiteral("..."));

    const QRect cell(0, 17, width, 15);
    const QImage shot = w.grab().copy(cell);
    QVERIFY(countColour(shot, shot.rect(), plainText) > 0);
    QCOMPARE(shot, expectedCell(*w.list, cell.size(), QRect(QPoint(), cell.size()), evenRows, plainText,
                                QStringLiteral("...")));
}

void TestCListView::trimCutsWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Template name");
    QTest::newRow("astral emoji") << QString::fromUtf8("Pad \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x8E\xB9 keys");
    QTest::newRow("only emoji") << QString::fromUtf8("\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xBB");
    QTest::newRow("family (joined)") << QString::fromUtf8("Ab\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                           "\xF0\x9F\x91\xA7zz");
    QTest::newRow("flag") << QString::fromUtf8("Go \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!");
    QTest::newRow("combining accents") << QString::fromUtf8("Cafe\xCC\x81 E\xCC\x81\xCC\x80te\xCC\x81");
    QTest::newRow("mathematical letters") << QString::fromUtf8("\xF0\x9D\x90\x80\xF0\x9D\x90\x81\xF0\x9D\x90\x82"
                                                                "\xF0\x9D\x90\x83\xF0\x9D\x90\x84");
}

void TestCListView::trimCutsWholeCharacters()
{
    QFETCH(QString, text);
    // One column as wide as the list: every width from nothing to the
    // whole text.
    QWidget window;
    auto *list = new CListView(&window);
    list->setFont(editorFont(10));
    list->setTrim(true);
    list->appendRow({text});
    // Each later resize lays the single column out to the list's full width, so the trim width is
    // the list's width itself.
    list->resize(1, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QFontMetrics metrics(list->font());
    const int full = metrics.horizontalAdvance(text);
    QVERIFY(full > 0);
    bool cut = false;
    // The widths run from 1 to two past the full width, which covers every cut as well as the
    // widths where the whole text fits.
    for (int width = 1; width <= full + 2; ++width) {
        list->resize(width, 20);
        QCOMPARE(list->columnWidths(), QList<int>{width});
        const QString shown = list->displayText(0, 0);
        checkTrim(shown, text, QStringLiteral("..."), width, metrics);
        // A failing QVERIFY inside checkTrim returns only from checkTrim. The test therefore
        // checks for failure itself, names the width and stops.
        if (QTest::currentTestFailed()) {
            qWarning("at width %d: \"%s\"", width, qPrintable(shown));
            return;
        }
        cut = cut || shown != text;
    }
    // At least one width must have cut the text; otherwise the loop checked nothing.
    QVERIFY(cut);
    // The cut text is what is drawn.
    list->resize(full - 1, 20);
    // The list is grabbed one pixel narrower than the text. Row 0 is current as the only row,
    // hence the current colours in the expected cell.
    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shot.copy(0, 0, full - 1, 15), expectedCell(*list, QSize(full - 1, 15), QRect(0, 0, full - 1, 15),
                                                         currentBackground, currentText,
                                                         list->displayText(0, 0)));
}

void TestCListView::trimmingMatchesCuttingFromTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("size"); // of the editor's font
    QTest::addColumn<bool>("joinedEmoji"); // a font for joined emoji follows it
    for (const auto &[tag, text] : fittingtexts::hardTexts()) {
        QTest::addRow("%s", tag) << text << QStringLiteral("...") << 10 << false;
        QTest::addRow("%s, small font", tag) << text << QStringLiteral("...") << 8 << false;
        QTest::addRow("%s, joined emoji drawn whole", tag) << text << QStringLiteral("...") << 8 << true;
    }
    const QString name = QStringLiteral("Bass Mono Legato Glide With A Long Name");
    QTest::newRow("another label") << name << QStringLiteral("~") << 10 << false;
    QTest::newRow("empty label") << name << QString() << 10 << false;
    QTest::newRow("long label") << name << QStringLiteral(" [more]") << 10 << false;
    QTest::newRow("accented label") << name << QStringLiteral("e\u0301\u0301") << 10 << false;
    QTest::newRow("joined emoji label") << name << fittingtexts::kKiss << 10 << true;
}

void TestCListView::trimmingMatchesCuttingFromTheEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(int, size);
    QFETCH(bool, joinedEmoji);
    // One column as wide as the list, at every width from nothing to the
    // whole text and beyond: the text shown is exactly what cutting one
    // character after the other from the end shows.
    QWidget window;
    auto *list = new CListView(&window);
    // The joinedEmoji rows draw with withJoinedEmoji's font. In every case, the metrics below come
    // from the font the list was given.
    list->setFont(joinedEmoji ? fittingtexts::withJoinedEmoji(editorFont(size)) : editorFont(size));
    list->setTrim(true);
    list->setTrimLabel(label);
    list->appendRow({text});
    list->resize(1, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QFontMetrics metrics(list->font());
    // The measure is passed through std::ref, so a single object serves every width instead of a
    // fresh copy for each call.
    fittingtexts::RememberingMeasure measure([&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    // The widths stop at 600 plus two, so a very long text does not make the loop run over
    // thousands of widths.
    const int full = std::min(metrics.horizontalAdvance(text), 600);
    for (int width = 0; width <= full + 2; ++width) {
        list->resize(width, 20);
        const QString expected =
            fittingtexts::cutFromTheEnd(text, width, label, fittingtexts::Cut::Graphemes, std::ref(measure));
        QVERIFY2(list->displayText(0, 0) == expected, qPrintable(QStringLiteral("width %1: \"%2\", not \"%3\"")
                                                                       .arg(width)
                                                                       .arg(list->displayText(0, 0), expected)));
    }
}

void TestCListView::trimmingMeasuresTheFontItDraws()
{
    // The list draws its text without antialiasing whatever its font asks
    // for, and with full hinting the two fonts give other widths: a text
    // is trimmed by the width it is drawn in.
    QFont font(QStringLiteral("Zorvik KQW 10"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QString text = QStringLiteral("Grand Piano Layer \u0411\u0430\u043d\u043a");
    QWidget window;
    auto *list = new CListView(&window);
    list->setFont(font);
    list->setTrim(true);
    list->appendRow({text});
    list->resize(1, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // drawn measures the font without antialiasing, as the list draws it; asked measures the font
    // exactly as it was set.
    const QFontMetrics drawn(withoutAntialiasing(font));
    const QFontMetrics asked(font);
    const auto cut = [&text](int width, const QFontMetrics &metrics) {
        return fittingtexts::cutFromTheEnd(text, width, QStringLiteral("..."), fittingtexts::Cut::Graphemes,
                                           [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    };
    int differences = 0;
    for (int width = 0; width <= drawn.horizontalAdvance(text) + 2; ++width) {
        list->resize(width, 20);
        // Counting the widths where the two measures disagree shows the case can tell them apart.
        // At every width, the list must match the drawn measure.
        differences += cut(width, drawn) != cut(width, asked) ? 1 : 0;
        QCOMPARE(list->displayText(0, 0), cut(width, drawn));
    }
    QVERIFY2(differences > 0, "the two fonts measure alike here");
}

void TestCListView::aLongNameIsTrimmedFromItsStart()
{
    // Nothing limits a name in a bank file. Trimming one reads about as
    // much of its start as the cell shows, whatever its length: a name of
    // twenty thousand characters takes no longer than a short one, and one
    // of two million shows the same.
    QString name;
    // The piece is repeated until the name reaches two million UTF-16 units.
    while (name.size() < 2'000'000)
        name += QStringLiteral("Bass Mono Legato \u00C9te\u0301 \U0001F3B9 Glide ");
    ListWindow w;
    w.list->setTrim(true);
    QVERIFY(w.show());
    const QFontMetrics metrics(w.list->font());
    const QString expected = fittingtexts::cutFromTheEnd(name.left(200), 148, QStringLiteral("..."),
                                                         fittingtexts::Cut::Graphemes,
                                                         [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    // Fewer than 100 units shown means even the 200-unit prefix overflows the 148-pixel cell, so
    // every longer name must give the same text.
    QVERIFY(expected.size() < 100);

    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), name.left(200)}));
    const QImage shortShot = w.grab();
    for (qsizetype length : {qsizetype(20'000), name.size()}) {
        QVERIFY(w.list->setRow(1, {QStringLiteral("02"), name.left(length)}));
        // Processor time for this thread is measured from just before the trim through the grab,
        // so it covers both trimming and drawing.
        ThreadCpuTimer clock;
        clock.start();
        const QString shown = w.list->displayText(1, 1);
        const QImage shot = w.grab();
        // Some milliseconds; cutting one character after the other took
        // minutes for the shorter one. Processor time, which a busy machine
        // does not stretch.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms of processor time").arg(clock.elapsed())));
        QCOMPARE(shown, expected);
        // The drawn list must be identical to the one that showed the 200-unit name.
        QCOMPARE(shot, shortShot);
    }
}

void TestCListView::aNameOfOneLongGraphemeIsTrimmedFromItsStart_data()
{
    fittingtexts::addLongGraphemeRows();
}

void TestCListView::aNameOfOneLongGraphemeIsTrimmedFromItsStart()
{
    QFETCH(int, index);
    // Nor does a name whose start is one grapheme of any length (a letter
    // under a hundred thousand accents), or any number of characters of no
    // width: a name of two million characters is trimmed as one of twenty
    // thousand, in some milliseconds of processor time where it took
    // seconds; the letter shows with its accents up to the bound, a cut
    // never falls inside a pair, and the label follows.
    const QString name = fittingtexts::longGraphemes(2'000'000).at(index).second;
    ListWindow w;
    w.list->setTrim(true);
    QVERIFY(w.show());
    // The 20 000-unit prefix sets the reference: its trimmed text and its grab.
    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), name.left(20'000)}));
    const QString shortShown = w.list->displayText(1, 1);
    const QImage shortShot = w.grab();
    QVERIFY2(shortShown.endsWith(QStringLiteral("...")), qPrintable(shortShown.right(10)));
    const QString kept = shortShown.chopped(3);
    QVERIFY(kept.isValidUtf16());
    QVERIFY(!kept.isEmpty());
    QVERIFY(name.startsWith(kept));
    // Fewer than 1000 units may be shown, and the shown text, label included, must fit in column
    // 1's 148 pixels.
    QVERIFY2(kept.size() < 1000, qPrintable(QStringLiteral("%1 characters shown").arg(kept.size())));
    QVERIFY(QFontMetrics(w.list->font()).horizontalAdvance(shortShown) <= 148);

    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), name}));
    ThreadCpuTimer clock;
    clock.start();
    const QString shown = w.list->displayText(1, 1);
    const QImage shot = w.grab();
    // This case gets one second of processor time, a tighter bound than the three seconds of the
    // long-name case.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms of processor time").arg(clock.elapsed())));
    QCOMPARE(shown, shortShown);
    QCOMPARE(shot, shortShot);
    if (index == 0) {
        gallery::shoot(&w.window, QStringLiteral("a letter under accents"));
        // kept must be exactly "x" followed by kLongestGrapheme - 1 copies of the character
        // 0x0301, so the grapheme is cut at textfit's bound.
        QCOMPARE(kept, QStringLiteral("x") + QString(textfit::kLongestGrapheme - 1, QChar(0x0301)));
    }
}

void TestCListView::trimmingFollowsTheFontTheLabelAndTheText()
{
    // The list remembers what it trimmed; a new font, label, width or text
    // trims anew.
    ListWindow w;
    w.list->setTrim(true);
    QVERIFY(w.show());
    const QString text = QStringLiteral("Strings Ensemble Wide And Warm Layer");
    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), text}));
    const auto expected = [&](const QString &t, int width) {
        const QFontMetrics metrics(w.list->font());
        return fittingtexts::cutFromTheEnd(t, width, w.list->trimLabel(), fittingtexts::Cut::Graphemes,
                                           [&metrics](const QString &s) { return metrics.horizontalAdvance(s); });
    };
    // Column 1 is 148 wide under the default hint of 50.
    QCOMPARE(w.list->displayText(1, 1), expected(text, 148));
    const QString atTen = w.list->displayText(1, 1);
    w.list->setFont(editorFont(8));
    // A smaller font fits more text, so the remembered result must be computed again and come out
    // different from the text at size 10.
    QCOMPARE(w.list->displayText(1, 1), expected(text, 148));
    QVERIFY(w.list->displayText(1, 1) != atTen);
    w.list->setTrimLabel(QStringLiteral("~"));
    QCOMPARE(w.list->displayText(1, 1), expected(text, 148));
    w.list->setColumnWidthHint(QStringLiteral("90"));
    // Hint 90 leaves 200 - 90 - 2 = 108 pixels for column 1.
    QCOMPARE(w.list->displayText(1, 1), expected(text, 108));
    QVERIFY(w.list->setRow(1, {QStringLiteral("02"), QStringLiteral("Brass")}));
    // A short text fits whole and is shown untrimmed.
    QCOMPARE(w.list->displayText(1, 1), QStringLiteral("Brass"));
}

void TestCListView::extremeValuesStayInRange()
{
    // Nothing a form or a page could write may overflow the layout's or the
    // drawing's arithmetic, nor make a list of a billion columns.
    ListWindow w;
    QVERIFY(w.show());
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    w.list->setRowIcon(0, icon);
    w.list->setRowMarked(0, true);
    w.list->setTrim(true);
    w.list->setColumnWidthHint(QString::number(INT_MAX));
    // A hint of INT_MAX is held to the 200-pixel width, which leaves column 1 with 0.
    QCOMPARE(w.list->columnWidths(), (QList<int>{200, 0}));
    w.list->setTextDrawXPointOffset(INT_MAX);
    w.list->setTextDrawYPointOffset(INT_MIN);
    w.list->setItemMarginWidth(INT_MAX);
    w.list->setIconMarginWidth(INT_MAX);
    // Each grab paints with the values set so far; only whether painting completes is exercised,
    // not what it draws.
    w.grab();
    w.list->setSpacingWidth(INT_MAX);
    w.list->setColumnCount(INT_MAX);
    // The column count is capped at maximumColumnCount.
    QCOMPARE(w.list->columnWidths().size(), CListView::maximumColumnCount);
    w.grab();
    // Under the INT_MAX hint, column 0 still takes the whole width, so x 199 falls in it.
    QCOMPARE(w.list->columnAt(199), 0);
    w.list->setMarginWidth(INT_MAX);
    w.list->setSpacingHeight(INT_MAX);
    w.list->setRowHeight(INT_MAX);
    w.list->setMarginHeight(INT_MAX);
    // Margins and rows of INT_MAX leave no row visible, so nothing is found and no row has a
    // rectangle.
    QCOMPARE(w.list->visibleRows(), 0);
    QCOMPARE(w.list->rowAt(100), -1);
    QCOMPARE(w.list->columnAt(100), -1);
    QCOMPARE(w.list->rowRect(0), QRect());
    w.grab();
    // A scroll bar set far outside the rows shows no rows and finds none.
    w.list->setMarginWidth(0);
    w.list->setMarginHeight(0);
    w.list->setRowHeight(15);
    w.list->setSpacingHeight(2);
    // The bar's range is widened beyond the rows, so its value can point before row 0 and past the
    // last row.
    w.bar->setRange(INT_MIN, INT_MAX);
    w.bar->setValue(INT_MIN);
    QCOMPARE(w.list->rowAt(0), -1);
    QCOMPARE(w.list->rowRect(0), QRect());
    QCOMPARE(countColour(w.grab(), QRect(0, 0, 200, 200), oddRows), 0);
    // With the bar at -2, the view's first two places lie before row 0 and stay unpainted. Row 0,
    // which is marked, starts at 2 * 17 = 34, and its frame's left line passes x 0 at y 39.
    w.bar->setValue(-2);
    QImage shot = w.grab();
    QCOMPARE(shot.pixelColor(100, 1), behind);
    QCOMPARE(shot.pixelColor(0, 2 * 17 + 5), frameColour); // row 0 in the third place
    w.bar->setValue(INT_MAX);
    QCOMPARE(w.list->rowAt(0), -1);
    shot = w.grab();
    // With the bar at INT_MAX, no row is in view and the whole list shows the page.
    QCOMPARE(countColour(shot, shot.rect(), behind), 200 * 200);
}

void TestCListView::gallery()
{
    // The library page's lists on its own background: two columns, number
    // and name, 50 rows, the bars beside them.
    CFrame page;
    page.resize(442, 402);
    page.setBackgroundPixmap(QPixmap(QStringLiteral(":/images/qev_bak_library.png")));
    QFont pageFont = editorFont(8);
    page.setFont(pageFont);

    const QStringList names{QStringLiteral("Analog Lead"), QStringLiteral("Warm Pad"),
                            QStringLiteral("Init Template"), QStringLiteral("Bass Mono Legato Glide Long Name"),
                            QString::fromUtf8("Strings \xF0\x9F\x8E\xBB Ensemble Wide"), QStringLiteral("Drums")};
    // makeList builds a list the way the page sets it up: its own row colours, bottom-aligned text
    // with item margin 5, trimmed names, a 28-pixel number column, and a bar of its own.
    auto makeList = [&](const QRect &geometry, int marginHeight, const QRect &barGeometry) {
        auto *list = new CListView(&page);
        list->setGeometry(geometry);
        list->setFont(editorFont(10));
        list->setPageStep(11);
        list->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        list->setBackgroundOddRowColor(QColor(71, 71, 71));
        list->setBackgroundEvenRowColor(QColor(89, 89, 89));
        list->setMarginHeight(marginHeight);
        list->setItemMarginWidth(5);
        list->setTrim(true);
        list->setColumnCount(2);
        list->setColumnWidthHint(QStringLiteral("28"));
        auto *bar = new QScrollBar(Qt::Vertical, &page);
        bar->setGeometry(barGeometry);
        bar->setFocusPolicy(Qt::ClickFocus);
        list->setScrollBar(bar);
        for (int i = 0; i < 50; ++i)
            list->appendRow({QString::asprintf("%02d", i + 1), names.at(i % names.size())});
        return list;
    };
    // The import list, 185 high with no margin, and the library list, 195 high with margin 5, both
    // show 11 rows (17 * 11 - 2 = 185).
    CListView *import = makeList(QRect(7, 43, 198, 185), 0, QRect(207, 40, 16, 191));
    CListView *library = makeList(QRect(225, 38, 198, 195), 5, QRect(425, 40, 16, 191));
    QPixmap icon(9, 10);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 170, 40));
        // Each ellipse lies within one 5-pixel half of the 10-pixel-high icon, which gives the two
        // halves that iconHalves describes.
        painter.drawEllipse(0, 0, 8, 4);
        painter.setBrush(QColor(255, 255, 255));
        painter.drawEllipse(0, 5, 8, 4);
    }
    // Row indices here start at 0, while the shot names count from 1, so index 2 appears as "row
    // 3".
    library->setColumnIcon(1);
    library->setRowIcon(2, icon);
    library->setRowIcon(4, icon);
    library->setRowMarked(6, true);
    library->setValue(4);
    import->setValue(1);

    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // processEvents lets pending repaints land before each shot, and the picture that shoot
    // returns is used below.
    auto shoot = [&](const QString &state) {
        QCoreApplication::processEvents();
        return gallery::shoot(&page, state);
    };
    shoot(QStringLiteral("library, neither list selected"));
    library->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(library->isListSelected());
    shoot(QStringLiteral("library list selected, icon on rows 3 and 5, row 7 marked"));
    // Marked rows, the current one among them, whose descenders lie on the
    // frame's bottom line.
    library->setRowMarked(4, true);
    library->setRowMarked(9, true);
    shoot(QStringLiteral("library list selected, rows 5, 7 and 10 marked, their descenders whole"));
    library->setRowMarked(4, false);
    library->setRowMarked(9, false);
    import->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(import->isListSelected());
    // The selected mark stays after the focus leaves a list, so the other list's mark is cleared
    // by hand, as a page would do.
    library->clearListSelected();
    shoot(QStringLiteral("import list selected"));
    library->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(library->isListSelected());
    import->clearListSelected();
    QTest::keyClick(library, Qt::Key_End);
    const QImage end = shoot(QStringLiteral("library list at its end"));
    // End makes row 49 current and scrolls the bar to 49 - 10 = 39.
    QCOMPARE(library->scrollBar()->value(), 39);
    // The current (last) row is at the bottom of the list, in the selected
    // colours.
    const QRect last = library->rowRect(49).translated(library->pos());
    // rowRect gives the row in the list's coordinates, and translating it by pos gives the page
    // coordinates that the shot uses.
    QCOMPARE(end.pixelColor(last.right() - 2, last.center().y()), selectedBackground);
    sendWheel(library, QPoint(100, 100), 360);
    // Three notches up at three rows each take the bar to 39 - 9 = 30, which leaves row 49 below
    // the view.
    QCOMPARE(library->scrollBar()->value(), 30);
    shoot(QStringLiteral("library list wheeled up, current row out of view"));
}

QTEST_MAIN(TestCListView)
#include "tst_clistview.moc"
