// The application style: which widgets get the dark look and which keep
// the previous style's, the scroll bar's geometry (and what a click meets),
// the pixels it draws for scroll bars, menu items, tree branches and line
// edits, its images, metrics, hints and palettes; and screenshots of the
// look for the gallery.

#include "common/gallery.h"

#include "widgets/clineedit.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QTreeWidget>

#include <climits>
#include <memory>

namespace {

// Checks the application style RemoteEditorStyle, installed once in initTestCase over the previous
// style, against exact expectations. It covers scroll bar sub-control rectangles, hit tests and
// painted pixels, menu items, tree branches and line edits, and the pixel metrics, style hints and
// palettes it gives per widget kind. Expected pictures are built from character grids through
// Picture. Painted results come from helpers that paint onto magenta-filled images, so any pixel
// the style leaves alone shows up, and firstDifference turns a mismatch into a readable message.
// Widgets come from makeWidget, whose Kind values tell the popup views, known only by object name,
// from plain views of the same class. The gallery test shows real widgets and hands screenshots to
// gallery::shoot, and cleanupTestCase requires that at least one was taken.
const QColor grey(153, 153, 153);
// The style's text and outline colour: menu text, groove outlines, slider fill, branch lines and
// the selected item's background.
const QColor ink(24, 15, 2);
// The highlighted and checked colour: selected menu text, a checked box's fill, BrightText and
// HighlightedText.
const QColor green(0, 204, 0);
const QColor white(255, 255, 255);
// The scroll bar's background, unpressed arrows, disabled menu text and the outline of a menu
// check box.
const QColor dim(102, 102, 102);
// The fill of an unchecked menu check box.
const QColor dark(55, 55, 55);
// Arrow pixels of a scroll bar button while it is drawn pressed.
const QColor brightGreen(0, 255, 0);
// Text of an enabled, unselected menu bar item, which sits on black.
const QColor menuBarText(220, 220, 220);

// The style's small images as a person would draw them: '#' is the second
// colour, '.' the first.
struct Picture
{
    // One string per pixel row; the first row's length sets the width, so all rows must be that
    // long and the list must not be empty.
    QStringList rows;
    // Colour of each '.' cell.
    QColor background;
    // Colour of each '#' cell.
    QColor foreground;

    // Builds an RGB32 image one pixel per character, for example a 5-row grid of 5-character
    // strings gives a 5 x 5 image.
    QImage image() const
    {
        QImage result(rows.first().size(), rows.size(), QImage::Format_RGB32);
        for (int y = 0; y < rows.size(); ++y) {
            for (int x = 0; x < rows[y].size(); ++x)
                result.setPixelColor(x, y, rows[y][x] == QLatin1Char('#') ? foreground : background);
        }
        return result;
    }
};

// A 9 x 9 framed plus, the closed-branch box.
const QStringList branchPlusRows = {
    "#########", "#.......#", "#...#...#", "#...#...#", "#.#####.#",
    "#...#...#", "#...#...#", "#.......#", "#########",
};
// The same 9 x 9 frame with only the horizontal bar, the open-branch box.
const QStringList branchMinusRows = {
    "#########", "#.......#", "#.......#", "#.......#", "#.#####.#",
    "#.......#", "#.......#", "#.......#", "#########",
};
// A 5 x 5 outline; Picture supplies the fill, which tells checked from unchecked.
const QStringList checkRows = {"#####", "#...#", "#...#", "#...#", "#####"};
// Up arrow, 10 wide and 7 high, the size of a vertical bar's button; the down arrow is its
// vertical flip.
const QStringList upRows = {
    "..........", "....##....", "...####...", "..######..", ".########.", "..........", "..........",
};
const QStringList downRows = {
    "..........", "..........", ".########.", "..######..", "...####...", "....##....", "..........",
};
// Left arrow, 7 wide and 10 high, the size of a horizontal bar's button.
const QStringList leftRows = {
    ".......", "....#..", "...##..", "..###..", ".####..", ".####..", "..###..", "...##..", "....#..", ".......",
};
// Right arrow, the left one flipped horizontally.
const QStringList rightRows = {
    ".......", "..#....", "..##...", "..###..", "..####.", "..####.", "..###..", "..##...", "..#....", ".......",
};

// Every arrow sits on ink; the arrow itself is brightGreen while pressed and dim otherwise.
QImage arrowPicture(const QStringList &rows, bool pressed)
{
    return Picture{rows, ink, pressed ? brightGreen : dim}.image();
}

// Exposes the widgets' own style options.
class ProbeBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;
    using QScrollBar::initStyleOption;
};

// QMenu::initStyleOption is protected; the using declaration lets menuItemTextAndShortcut fill an
// option exactly as the menu would.
class ProbeMenu : public QMenu
{
public:
    using QMenu::initStyleOption;
};

// A scroll bar as its paint event describes itself to the style.
QStyleOptionSlider barOption(const ProbeBar &bar)
{
    // Starts from the same fields the bar itself would set: range, value, page step, orientation
    // and direction.
    QStyleOptionSlider option;
    bar.initStyleOption(&option);
    // Asks for every sub-control, so drawComplexControl paints buttons, groove and slider in one
    // call.
    option.subControls = QStyle::SC_All;
    return option;
}

QImage paintedBar(const QStyleOptionSlider &option, const QWidget *bar)
{
    // Magenta is in none of the expected pictures, so any pixel the style does not paint makes the
    // comparison fail.
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // Goes through the application style, so the result is what RemoteEditorStyle draws.
    QApplication::style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
    return image;
}

// `fill` defaults to magenta for the same reason as in paintedBar; `size` may exceed option.rect,
// which lets a test look for paint outside the item.
QImage paintedControl(QStyle::ControlElement element, const QStyleOption &option, const QWidget *widget,
                      const QSize &size, const QColor &fill = Qt::magenta)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    // As a painter begun on the widget would.
    painter.setLayoutDirection(option.direction);
    QApplication::style()->drawControl(element, &option, &painter, widget);
    return image;
}

// What a vertical bar 16 wide and `length` high should show: the grey
// background, the groove's outline around (4, 21, 8, length - 25), the
// slider filled one pixel in, and the arrow buttons. A horizontal bar is
// the same picture with the axes swapped.
QImage expectedBar(Qt::Orientation orientation, int length, const QRect &verticalSlider, bool arrows,
                   bool subPressed, bool addPressed)
{
    // Everything starts dim; the groove (4, 21, 8, length - 25) gets an ink outline one pixel
    // outside it, at columns 3 and 12 and rows 20 and length - 4, for example rows 20 and 196 in a
    // bar 200 long.
    QImage image(16, length, QImage::Format_RGB32);
    image.fill(dim);
    for (int y = 20; y <= length - 4; ++y) {
        image.setPixelColor(3, y, ink);
        image.setPixelColor(12, y, ink);
    }
    for (int x = 3; x <= 12; ++x) {
        image.setPixelColor(x, 20, ink);
        image.setPixelColor(x, length - 4, ink);
    }
    QPainter painter(&image);
    // An invalid rectangle means no slider, as when there is nothing to scroll; a slider (4, 21,
    // 8, 38) is filled at (5, 22, 6, 36).
    if (verticalSlider.isValid())
        painter.fillRect(verticalSlider.adjusted(1, 1, -1, -1), ink);
    // The vertical arrows go where the style's button rectangles are, (3, 3) and (3, 11); a
    // horizontal bar gets its own arrows after the swap.
    if (arrows && orientation == Qt::Vertical) {
        painter.drawImage(3, 3, arrowPicture(upRows, subPressed));
        painter.drawImage(3, 11, arrowPicture(downRows, addPressed));
    }
    painter.end();
    if (orientation == Qt::Vertical)
        return image;
    // Swap the axes, then draw the horizontal arrows, which are not the
    // vertical ones swapped.
    QImage swapped(length, 16, QImage::Format_RGB32);
    // Transposes the picture: pixel (x, y) of the vertical picture goes to (y, x), so the groove
    // (4, 21, 8, 175) becomes (21, 4, 175, 8).
    for (int y = 0; y < length; ++y) {
        for (int x = 0; x < 16; ++x)
            swapped.setPixel(y, x, image.pixel(x, y));
    }
    // The left and right buttons lie at (3, 3) and (11, 3), the transposed places of the up and
    // down buttons.
    if (arrows) {
        QPainter p(&swapped);
        p.drawImage(3, 3, arrowPicture(leftRows, subPressed));
        p.drawImage(11, 3, arrowPicture(rightRows, addPressed));
    }
    return swapped;
}

// The first pixel where two images differ, for a readable failure.
QString firstDifference(const QImage &actual, const QImage &expected)
{
    // Size is checked first, since reading pixels past a smaller image would mean nothing.
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    // Scans row by row, so the report names the topmost, then leftmost, differing pixel; an empty
    // string means the images match.
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2) is %3, expected %4")
                    .arg(x).arg(y)
                    .arg(QColor(actual.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name());
        }
    }
    return QString();
}

// The columns of `image` inside `area` that hold a pixel of `colour`.
QList<int> columnsWith(const QImage &image, const QColor &colour, const QRect &area)
{
    // Columns come out in ascending x order, each at most once, because the inner loop stops at
    // the first match.
    QList<int> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixelColor(x, y) == colour) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

QRect boundsOf(const QImage &image, const QColor &colour, const QRect &area)
{
    // Starts as a null rectangle and stays invalid when no pixel in `area` has `colour`; callers
    // use isValid() to mean "the colour was drawn here".
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QSet<QRgb> coloursIn(const QImage &image)
{
    // Distinct pixel values only; the tests compare its size or contents to count how many colours
    // were drawn.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours;
}

QFont menuFont()
{
    // The application font at 12 pixels, so text widths measured here match what the style draws
    // with option.font.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// A menu item as QMenu describes one, drawn for `menu`.
QStyleOptionMenuItem menuItem(const QString &text, const QRect &rect, const QWidget *menu)
{
    // initFrom copies the menu's direction and palette first; the palette is then replaced by the
    // style's menu palette.
    QStyleOptionMenuItem option;
    option.initFrom(menu);
    option.rect = rect;
    option.text = text;
    option.font = menuFont();
    // Only valid after initTestCase has made RemoteEditorStyle the application style, since the
    // cast is not checked.
    option.palette = static_cast<const RemoteEditorStyle *>(QApplication::style())->menuPalette();
    option.state = QStyle::State_Enabled;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    // No icon column and no room reserved for a shortcut, so tests that need them set them
    // themselves.
    option.maxIconWidth = 0;
    option.reservedShortcutWidth = 0;
    return option;
}

// The kinds of widget the style tells apart.
enum class Kind { MenuBar, Menu, ScrollBar, LineEdit, CLineEditKind, PopupTree, PopupList, PlainTree, PlainList,
                  ListNamedAsTree, TreeNamedAsList, Button, NoWidget };

// Kind::NoWidget gives an empty pointer, which the metric and hint tests pass on as a null widget.
std::unique_ptr<QWidget> makeWidget(Kind kind)
{
    std::unique_ptr<QWidget> widget;
    switch (kind) {
    case Kind::MenuBar: widget = std::make_unique<QMenuBar>(); break;
    case Kind::Menu: widget = std::make_unique<QMenu>(); break;
    case Kind::ScrollBar: widget = std::make_unique<QScrollBar>(); break;
    case Kind::LineEdit: widget = std::make_unique<QLineEdit>(); break;
    case Kind::CLineEditKind: widget = std::make_unique<CLineEdit>(); break;
    case Kind::PopupTree:
    case Kind::PlainTree:
    case Kind::TreeNamedAsList: widget = std::make_unique<QTreeWidget>(); break;
    case Kind::PopupList:
    case Kind::PlainList:
    case Kind::ListNamedAsTree: widget = std::make_unique<QListWidget>(); break;
    case Kind::Button: widget = std::make_unique<QPushButton>(); break;
    case Kind::NoWidget: break;
    }
    // The popup kinds, and the two that only borrow a popup's name, differ from the plain views by
    // object name alone; this is how the tests show that class and name must both match.
    if (kind == Kind::PopupTree || kind == Kind::ListNamedAsTree)
        widget->setObjectName(QStringLiteral("CPopupTreeWidget"));
    if (kind == Kind::PopupList || kind == Kind::TreeNamedAsList)
        widget->setObjectName(QStringLiteral("CPopupListWidget"));
    return widget;
}

// A panel of the editor's dark grey, for the gallery.
class Panel : public QWidget
{
public:
    // The gallery's backdrop: a dark window colour and light text, painted because
    // autoFillBackground is on.
    explicit Panel(const QSize &size)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 42, 46));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(QPalette::Text, QColor(230, 230, 230));
        setPalette(p);
        resize(size);
    }
};

// Sent synchronously with no button held, so a menu bar treats it as hovering and highlights the
// item under `pos` before the next screenshot.
void sendMouseMove(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace

// Lets QTest::addColumn<Kind> and QFETCH carry the enum through the data tables.
Q_DECLARE_METATYPE(Kind)

class TestRemoteEditorStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void installingKeepsThePreviousStyle();
    void scrollBarGeometry_data();
    void scrollBarGeometry();
    void fullRangeBar_data();
    void fullRangeBar();
    void tinyBarsHaveNoNegativeParts_data();
    void tinyBarsHaveNoNegativeParts();
    void scrollBarPixels_data();
    void scrollBarPixels();
    void rightToLeftBarsAreMirrorImages_data();
    void rightToLeftBarsAreMirrorImages();
    void clicksMeetThePartsWhereTheyAreDrawn_data();
    void clicksMeetThePartsWhereTheyAreDrawn();
    void images_data();
    void images();
    void branchLines_data();
    void branchLines();
    void menuItemTextAndShortcut_data();
    void menuItemTextAndShortcut();
    void menuColours_data();
    void menuColours();
    void aDefaultItemIsBold();
    void checkBoxesAreMirrored();
    void separatorText_data();
    void separatorText();
    void subMenuArrow_data();
    void subMenuArrow();
    void messageBoxButtonKeepsThePreviousLook();
    void lineEditHasNoFrameOrBackground();
    void decorationHints_data();
    void decorationHints();
    void pixelMetrics_data();
    void pixelMetrics();
    void palettes();
    void framesAndFocus();

    // QtTest runs these slots in declaration order, so gallery runs last and cleanupTestCase then
    // sees its screenshots.
    void gallery();

private:
    // Owned by the application once setStyle has been given it; the tests only borrow it.
    RemoteEditorStyle *m_style = nullptr;
    // A guarded pointer, so a deleted previous style reads as null, which
    // installingKeepsThePreviousStyle checks before using it.
    QPointer<QStyle> m_previous;
};

void TestRemoteEditorStyle::initTestCase()
{
    // The style in use before ours, captured before setStyle replaces it.
    m_previous = QApplication::style();
    QApplication::setStyle(new RemoteEditorStyle);
    // Confirms that the style the application actually uses is a RemoteEditorStyle, which later
    // casts rely on.
    m_style = qobject_cast<RemoteEditorStyle *>(QApplication::style());
    QVERIFY(m_style);
}

void TestRemoteEditorStyle::cleanupTestCase()
{
    // At least one screenshot must have reached the contact sheet, whether from gallery or
    // messageBoxButtonKeepsThePreviousLook.
    QVERIFY(!gallery::contactSheet().isEmpty());
}

void TestRemoteEditorStyle::installingKeepsThePreviousStyle()
{
    // The platform's default style lives on as ours.
    QVERIFY(m_previous);
    QCOMPARE(m_style->previousStyle(), m_previous.data());
    // Our style is the previous style's parent, so the previous style lives as long as ours.
    QCOMPARE(m_previous->parent(), m_style);
    // The platform default must be Fusion for this to pass.
    QCOMPARE(m_previous->name().toLower(), QStringLiteral("fusion"));
    // The Windows style below us sends its inner calls back to us.
    QVERIFY(m_style->baseStyle());
    QCOMPARE(m_style->baseStyle()->name().toLower(), QStringLiteral("windows"));
    // The Windows base style's proxy is ours, so metrics and sub-calls it makes internally come
    // back through RemoteEditorStyle.
    QCOMPARE(m_style->baseStyle()->proxy(), m_style);
    QCOMPARE(m_style->proxy(), m_style);
    // The application's palette stays the previous style's.
    QCOMPARE(QApplication::palette().color(QPalette::Window), m_previous->standardPalette().color(QPalette::Window));
}

void TestRemoteEditorStyle::scrollBarGeometry_data()
{
    // Inputs: the bar's orientation, direction, range, page step and value; the remaining columns
    // are the rectangles expected for each sub-control.
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("value");
    QTest::addColumn<QRect>("slider");
    QTest::addColumn<QRect>("groove");
    QTest::addColumn<QRect>("subLine");
    QTest::addColumn<QRect>("addLine");
    QTest::addColumn<QRect>("subPage");
    QTest::addColumn<QRect>("addPage");

    const auto V = Qt::Vertical;
    const auto H = Qt::Horizontal;
    const auto L = Qt::LeftToRight;
    const auto R = Qt::RightToLeft;
    // A bar 16 x 200: span 175; page 11 of 0..39 gives 11 x 175 / 50 = 38.
    QTest::newRow("vertical, top") << V << L << 0 << 39 << 11 << 0 << QRect(4, 21, 8, 38) << QRect(4, 21, 8, 175)
                                   << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7) << QRect(4, 21, 8, 0)
                                   << QRect(4, 59, 8, 137);
    // At the maximum the slider ends where the groove does: 21 + 175 - 38 = 158, leaving a
    // 137-high sub-page and an empty add-page at 196.
    QTest::newRow("vertical, bottom") << V << L << 0 << 39 << 11 << 39 << QRect(4, 158, 8, 38)
                                      << QRect(4, 21, 8, 175) << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7)
                                      << QRect(4, 21, 8, 137) << QRect(4, 196, 8, 0);
    // An empty range makes the slider the whole groove, 175 long, with both page areas empty.
    QTest::newRow("vertical, nothing to scroll") << V << L << 0 << 0 << 11 << 0 << QRect(4, 21, 8, 175)
                                                 << QRect(4, 21, 8, 175) << QRect(3, 3, 10, 7)
                                                 << QRect(3, 11, 10, 7) << QRect(4, 21, 8, 0)
                                                 << QRect(4, 196, 8, 0);
    // Direction has no effect on a vertical bar: the rectangles match the "vertical, top" row
    // exactly.
    QTest::newRow("vertical, right to left") << V << R << 0 << 39 << 11 << 0 << QRect(4, 21, 8, 38)
                                             << QRect(4, 21, 8, 175) << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7)
                                             << QRect(4, 21, 8, 0) << QRect(4, 59, 8, 137);
    // The vertical rectangles with x and y swapped; the two buttons sit side by side at the left
    // end.
    QTest::newRow("horizontal, left") << H << L << 0 << 39 << 11 << 0 << QRect(21, 4, 38, 8) << QRect(21, 4, 175, 8)
                                      << QRect(3, 3, 7, 10) << QRect(11, 3, 7, 10) << QRect(21, 4, 0, 8)
                                      << QRect(59, 4, 137, 8);
    // At the maximum the slider starts at 21 + 175 - 38 = 158, as in the vertical case.
    QTest::newRow("horizontal, right") << H << L << 0 << 39 << 11 << 39 << QRect(158, 4, 38, 8)
                                       << QRect(21, 4, 175, 8) << QRect(3, 3, 7, 10) << QRect(11, 3, 7, 10)
                                       << QRect(21, 4, 137, 8) << QRect(196, 4, 0, 8);
    // Mirrored: the buttons at the right end, the minimum next to them.
    QTest::newRow("horizontal, right to left") << H << R << 0 << 39 << 11 << 0 << QRect(141, 4, 38, 8)
                                               << QRect(4, 4, 175, 8) << QRect(190, 3, 7, 10)
                                               << QRect(182, 3, 7, 10) << QRect(179, 4, 0, 8)
                                               << QRect(4, 4, 137, 8);
    // A page longer than the range: nearly the whole groove.
    QTest::newRow("long page") << V << L << 0 << 1 << 1000 << 0 << QRect(4, 21, 8, 174) << QRect(4, 21, 8, 175)
                               << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7) << QRect(4, 21, 8, 0)
                               << QRect(4, 195, 8, 1);
    // 175 / 1001 rounds to 0: the minimum length instead.
    QTest::newRow("tiny page") << V << L << 0 << 1000 << 1 << 1000 << QRect(4, 186, 8, 10)
                               << QRect(4, 21, 8, 175) << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7)
                               << QRect(4, 21, 8, 165) << QRect(4, 196, 8, 0);
    // 2^30 and more: the minimum whatever the page.
    QTest::newRow("range of 2^30") << V << L << 0 << (1 << 30) << (1 << 30) << 0 << QRect(4, 21, 8, 10)
                                   << QRect(4, 21, 8, 175) << QRect(3, 3, 10, 7) << QRect(3, 11, 10, 7)
                                   << QRect(4, 21, 8, 0) << QRect(4, 31, 8, 165);
}

// Rows the table cannot annotate follow the same arithmetic: a tiny page of 1 in 1000 gives 175 /
// 1001 = 0, so the 10-pixel minimum is used and at the maximum the slider starts at 196 - 10 =
// 186; a range of 2^30 also gives the minimum, leaving an add-page from 31 of 165 pixels.
void TestRemoteEditorStyle::scrollBarGeometry()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, pageStep);
    QFETCH(int, value);

    // A real bar 16 wide and 200 long, so the groove spans 200 - 25 = 175 pixels.
    ProbeBar bar(orientation);
    bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
    bar.setLayoutDirection(direction);
    bar.setRange(minimum, maximum);
    bar.setPageStep(pageStep);
    bar.setValue(value);
    const QStyleOptionSlider option = barOption(bar);
    // Proves that the layout direction reached the option; otherwise the right-to-left rows would
    // test nothing.
    QCOMPARE(option.direction, direction);
    // Queries through the bar's style, which is the application style, as QScrollBar itself would.
    const auto rect = [&](QStyle::SubControl part) {
        return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
    };
    QTEST(rect(QStyle::SC_ScrollBarSlider), "slider");
    QTEST(rect(QStyle::SC_ScrollBarGroove), "groove");
    QTEST(rect(QStyle::SC_ScrollBarSubLine), "subLine");
    QTEST(rect(QStyle::SC_ScrollBarAddLine), "addLine");
    QTEST(rect(QStyle::SC_ScrollBarSubPage), "subPage");
    QTEST(rect(QStyle::SC_ScrollBarAddPage), "addPage");
    // The first and last sub-controls have no area in this layout, so the style gives an empty
    // rectangle for them.
    QCOMPARE(rect(QStyle::SC_ScrollBarFirst), QRect());
    QCOMPARE(rect(QStyle::SC_ScrollBarLast), QRect());
}

void TestRemoteEditorStyle::fullRangeBar_data()
{
    // The bar spans the whole int range; sliderTop is the expected top edge, or -1 where only
    // containment is checked.
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("sliderTop");

    // Page 1: in 32 bits, maximum - minimum + 1 is zero.
    QTest::newRow("page 1, at the minimum") << 1 << INT_MIN << 21;
    // At the maximum, a 10-pixel slider ends at the groove's end: 196 - 10 = 186.
    QTest::newRow("page 1, at the maximum") << 1 << INT_MAX << 186;
    QTest::newRow("page 10, at the minimum") << 10 << INT_MIN << 21;
    // Even a page of INT_MAX gives the 10-pixel minimum slider, since the range is far above 2^30.
    QTest::newRow("largest page, at the maximum") << INT_MAX << INT_MAX << 186;
    // The halfway top is not pinned down; the slider only has to lie inside the groove.
    QTest::newRow("page 1, halfway") << 1 << 0 << -1;
}

void TestRemoteEditorStyle::fullRangeBar()
{
    QFETCH(int, pageStep);
    QFETCH(int, value);
    QFETCH(int, sliderTop);

    ProbeBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setRange(INT_MIN, INT_MAX);
    bar.setPageStep(pageStep);
    bar.setValue(value);
    const QStyleOptionSlider option = barOption(bar);
    const QRect slider = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    // Every row expects the minimum length, whatever the page, because the range exceeds 2^30.
    QCOMPARE(slider.height(), 10);
    // Wherever the value puts the slider, no part of it leaves the groove.
    QVERIFY(QRect(4, 21, 8, 175).contains(slider));
    if (sliderTop >= 0)
        QCOMPARE(slider.top(), sliderTop);
    // It draws: the slider is there, filled one pixel in.
    const QImage image = paintedBar(option, &bar);
    // Rows top + 1 and top + 8 are the first and last of a 10-high slider's inner fill; column 8
    // lies inside the fill's columns 5 to 10.
    QCOMPARE(image.pixelColor(8, slider.top() + 1), ink);
    QCOMPARE(image.pixelColor(8, slider.top() + 8), ink);
}

void TestRemoteEditorStyle::tinyBarsHaveNoNegativeParts_data()
{
    // The lengths straddle the limits: below 21 the buttons alone do not fit, 25 is where the
    // groove's length, length - 25, reaches zero, and 34 leaves a 9-pixel groove, one short of the
    // 10-pixel minimum slider.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pageStep");
    for (int length : {0, 5, 17, 24, 25, 26, 30, 34}) {
        QTest::addRow("%d long, page 1", length) << length << 1;
        QTest::addRow("%d long, page 100", length) << length << 100;
    }
}

void TestRemoteEditorStyle::tinyBarsHaveNoNegativeParts()
{
    QFETCH(int, length);
    QFETCH(int, pageStep);

    ProbeBar bar(Qt::Vertical);
    bar.resize(16, length);
    bar.setRange(0, 10);
    bar.setPageStep(pageStep);
    // Both ends and the middle of the range, since the slider's position is worked out differently
    // at each.
    for (int value : {0, 5, 10}) {
        bar.setValue(value);
        const QStyleOptionSlider option = barOption(bar);
        for (QStyle::SubControl part : {QStyle::SC_ScrollBarGroove, QStyle::SC_ScrollBarSlider,
                                        QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage}) {
            const QRect r = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
            const QString size = QStringLiteral("part %1 at value %2: %3x%4")
                                     .arg(part).arg(value).arg(r.width()).arg(r.height());
            // The message names the sub-control, the value and the size, so a failing row shows
            // which part went negative.
            QVERIFY2(r.width() >= 0 && r.height() >= 0, qPrintable(size));
            // Nothing reaches past the groove's end.
            QVERIFY(r.top() + r.height() <= std::max(21, length - 4));
        }
        const QRect slider =
            bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        // A groove shorter than the minimum slider wins: the slider never grows past the groove,
        // and at lengths of 25 or less it has no length.
        QVERIFY(slider.height() <= std::max(0, length - 25));
        // A 16 x 0 image is null and cannot be painted on; for the other lengths the painting only
        // has to run, its pixels are not checked.
        if (length > 0)
            paintedBar(option, &bar);
    }
}

void TestRemoteEditorStyle::scrollBarPixels_data()
{
    // The row gives the sub-control held down, the expected slider in vertical coordinates,
    // whether arrows are drawn, and which arrow should look pressed.
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStyle::SubControl>("pressed");
    QTest::addColumn<QRect>("verticalSlider");
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<bool>("subPressed");
    QTest::addColumn<bool>("addPressed");

    const auto none = QStyle::SC_None;
    const auto sub = QStyle::SC_ScrollBarSubLine;
    const auto add = QStyle::SC_ScrollBarAddLine;
    QTest::newRow("vertical at the top") << Qt::Vertical << 39 << 0 << none << QRect(4, 21, 8, 38) << true << false
                                         << false;
    QTest::newRow("vertical at the bottom") << Qt::Vertical << 39 << 39 << none << QRect(4, 158, 8, 38) << true
                                            << false << false;
    // At value 20 the slider top is 21 + 137 x 20 / 39 = 91 after rounding down, where 137 is the
    // 175-pixel groove less the 38-pixel slider.
    QTest::newRow("up pressed") << Qt::Vertical << 39 << 20 << sub << QRect(4, 91, 8, 38) << true << true << false;
    QTest::newRow("down pressed") << Qt::Vertical << 39 << 20 << add << QRect(4, 91, 8, 38) << true << false << true;
    // A button that cannot move the value any further does not look pressed.
    QTest::newRow("up pressed at the top") << Qt::Vertical << 39 << 0 << sub << QRect(4, 21, 8, 38) << true << false
                                           << false;
    QTest::newRow("down pressed at the bottom") << Qt::Vertical << 39 << 39 << add << QRect(4, 158, 8, 38) << true
                                                << false << false;
    // Nothing to scroll: the groove's outline only.
    QTest::newRow("nothing to scroll") << Qt::Vertical << 0 << 0 << none << QRect() << false << false << false;
    // The horizontal rows give the slider in vertical form; expectedBar transposes it, so (4, 91,
    // 8, 38) is checked at (91, 4, 38, 8).
    QTest::newRow("horizontal, left pressed") << Qt::Horizontal << 39 << 20 << sub << QRect(4, 91, 8, 38) << true
                                              << true << false;
    // At the maximum, the right button cannot move the value further, so it is drawn unpressed
    // although it is the active sub-control.
    QTest::newRow("horizontal, right pressed") << Qt::Horizontal << 39 << 39 << add << QRect(4, 158, 8, 38)
                                               << true << false << false;
    // As in the vertical case, an empty range draws neither arrows nor slider, only the background
    // and the groove's outline.
    QTest::newRow("horizontal, nothing to scroll") << Qt::Horizontal << 0 << 0 << none << QRect() << false << false
                                                   << false;
}

void TestRemoteEditorStyle::scrollBarPixels()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QStyle::SubControl, pressed);
    QFETCH(QRect, verticalSlider);
    QFETCH(bool, arrows);
    QFETCH(bool, subPressed);
    QFETCH(bool, addPressed);

    ProbeBar bar(orientation);
    bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
    bar.setRange(0, maximum);
    bar.setPageStep(11);
    bar.setValue(value);
    QStyleOptionSlider option = barOption(bar);
    // The option marks the button as active and sunken, the state of a bar with that button held
    // down.
    if (pressed != QStyle::SC_None) {
        option.activeSubControls = pressed;
        option.state |= QStyle::State_Sunken;
    }
    const QString difference = firstDifference(
        paintedBar(option, &bar), expectedBar(orientation, 200, verticalSlider, arrows, subPressed, addPressed));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRemoteEditorStyle::rightToLeftBarsAreMirrorImages_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QStyle::SubControl>("pressed");

    // A vertical bar is expected to come out identical in both directions.
    QTest::newRow("vertical") << Qt::Vertical << QStyle::SC_None;
    QTest::newRow("horizontal") << Qt::Horizontal << QStyle::SC_None;
    QTest::newRow("horizontal, sub button pressed") << Qt::Horizontal << QStyle::SC_ScrollBarSubLine;
    QTest::newRow("horizontal, add button pressed") << Qt::Horizontal << QStyle::SC_ScrollBarAddLine;
}

// A mirrored bar is the mirror image of the bar, arrows included: the
// buttons sit at the right end and point the way they move the slider.
void TestRemoteEditorStyle::rightToLeftBarsAreMirrorImages()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QStyle::SubControl, pressed);

    // Each direction gets a fresh bar with the same range, page and value, so the two images
    // differ only in direction.
    const auto paint = [&](Qt::LayoutDirection direction) {
        ProbeBar bar(orientation);
        bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
        bar.setLayoutDirection(direction);
        bar.setRange(0, 39);
        bar.setPageStep(11);
        bar.setValue(20);
        QStyleOptionSlider option = barOption(bar);
        if (pressed != QStyle::SC_None) {
            option.activeSubControls = pressed;
            option.state |= QStyle::State_Sunken;
        }
        return paintedBar(option, &bar);
    };
    const QImage leftToRight = paint(Qt::LeftToRight);
    // Only a horizontal bar is flipped, left to right; a vertical one must be unchanged.
    const QImage expected = orientation == Qt::Vertical ? leftToRight : leftToRight.mirrored(true, false);
    const QString difference = firstDifference(paint(Qt::RightToLeft), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRemoteEditorStyle::clicksMeetThePartsWhereTheyAreDrawn_data()
{
    // Columns: the point clicked, the sub-control the style should report there, and the bar's
    // value after a real click.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QStyle::SubControl>("part");
    QTest::addColumn<int>("valueAfterClick");

    // Value 20 of 0..39, page 11, slider at (4, 91, 8, 38). Both buttons sit
    // at the top, where the common layout has only the up button.
    QTest::newRow("up button") << QPoint(8, 5) << QStyle::SC_ScrollBarSubLine << 19;
    // (8, 14) lies in the down button (3, 11, 10, 7); one single step moves 20 to 21.
    QTest::newRow("down button") << QPoint(8, 14) << QStyle::SC_ScrollBarAddLine << 21;
    // A page step of 11 moves 20 to 9 above the slider, and to 31 below it.
    QTest::newRow("above the slider") << QPoint(8, 50) << QStyle::SC_ScrollBarSubPage << 9;
    // A click on the slider without a drag leaves the value at 20.
    QTest::newRow("on the slider") << QPoint(8, 100) << QStyle::SC_ScrollBarSlider << 20;
    QTest::newRow("below the slider") << QPoint(8, 190) << QStyle::SC_ScrollBarAddPage << 31;
}

void TestRemoteEditorStyle::clicksMeetThePartsWhereTheyAreDrawn()
{
    QFETCH(QPoint, at);
    QFETCH(QStyle::SubControl, part);
    QFETCH(int, valueAfterClick);

    ProbeBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setRange(0, 39);
    bar.setPageStep(11);
    bar.setValue(20);
    const QStyleOptionSlider option = barOption(bar);
    // The style's hit test must agree with the rectangles it reports; the click below then checks
    // that QScrollBar acts on the same part.
    QCOMPARE(bar.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, &bar), part);
    // The bar must be shown and exposed for QTest's mouse events to reach it as real input.
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
    QCOMPARE(bar.value(), valueAfterClick);
}

void TestRemoteEditorStyle::images_data()
{
    // `source` names where the image is read back from; `expected` is the picture it must equal.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QImage>("expected");

    // Branch boxes are ink outlines on the grey of the popup views.
    QTest::newRow("branch plus") << "branch closed" << Picture{branchPlusRows, grey, ink}.image();
    QTest::newRow("branch minus") << "branch open" << Picture{branchMinusRows, grey, ink}.image();
    // The menu check box keeps a dim outline in both states; only its fill changes, dark when off
    // and green when on.
    QTest::newRow("check off") << "check off" << Picture{checkRows, dark, dim}.image();
    QTest::newRow("check on") << "check on" << Picture{checkRows, green, dim}.image();
    // Each arrow appears twice, unpressed and pressed, to check both foreground colours.
    QTest::newRow("arrow up") << "up" << arrowPicture(upRows, false);
    QTest::newRow("arrow up pressed") << "up pressed" << arrowPicture(upRows, true);
    QTest::newRow("arrow down") << "down" << arrowPicture(downRows, false);
    QTest::newRow("arrow down pressed") << "down pressed" << arrowPicture(downRows, true);
    QTest::newRow("arrow left") << "left" << arrowPicture(leftRows, false);
    QTest::newRow("arrow left pressed") << "left pressed" << arrowPicture(leftRows, true);
    QTest::newRow("arrow right") << "right" << arrowPicture(rightRows, false);
    QTest::newRow("arrow right pressed") << "right pressed" << arrowPicture(rightRows, true);
}

// Each image is read back from where the style draws it.
void TestRemoteEditorStyle::images()
{
    QFETCH(QString, source);
    QFETCH(QImage, expected);

    QImage shown;
    // A branch is drawn alone into a 9 x 9 image, exactly the box's size, for a tree named as the
    // tree popup.
    if (source.startsWith(QLatin1String("branch"))) {
        QTreeWidget tree;
        tree.setObjectName(QStringLiteral("CPopupTreeWidget"));
        QStyleOption option;
        option.rect = QRect(0, 0, 9, 9);
        // State_Children asks for a box; State_Open makes it the minus box.
        option.state = QStyle::State_Children | (source.endsWith(QLatin1String("open")) ? QStyle::State_Open
                                                                                        : QStyle::State_None);
        // Magenta underneath, so a pixel the style leaves unpainted fails the comparison.
        shown = QImage(9, 9, QImage::Format_RGB32);
        shown.fill(Qt::magenta);
        QPainter painter(&shown);
        m_style->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, &tree);
    } else if (source.startsWith(QLatin1String("check"))) {
        QMenu menu;
        // The item is 13 high, so its bottom is 12 and the box lands at y = 12 / 2 - 2 = 4.
        QStyleOptionMenuItem option = menuItem(QStringLiteral("Hold"), QRect(0, 0, 100, 13), &menu);
        option.checkType = QStyleOptionMenuItem::NonExclusive;
        option.checked = source.endsWith(QLatin1String("on"));
        // The box at (left + 5, (top + bottom) / 2 - 2).
        shown = paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(100, 13)).copy(5, 4, 5, 5);
    } else {
        // Left and right arrows are read from a horizontal bar, up and down from a vertical one;
        // down and right are the add button.
        const bool horizontal = source.startsWith(QLatin1String("left")) || source.startsWith(QLatin1String("right"));
        const bool add = source.startsWith(QLatin1String("down")) || source.startsWith(QLatin1String("right"));
        ProbeBar bar(horizontal ? Qt::Horizontal : Qt::Vertical);
        bar.resize(horizontal ? QSize(200, 16) : QSize(16, 200));
        // Value 20 keeps the value away from both ends, so a pressed button is really drawn
        // pressed.
        bar.setRange(0, 39);
        bar.setValue(20);
        QStyleOptionSlider option = barOption(bar);
        if (source.endsWith(QLatin1String("pressed"))) {
            option.activeSubControls = add ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine;
            option.state |= QStyle::State_Sunken;
        }
        // The button's rectangle comes from the style itself, so the crop follows the style's own
        // layout.
        const QRect button = m_style->subControlRect(
            QStyle::CC_ScrollBar, &option, add ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, &bar);
        shown = paintedBar(option, &bar).copy(button);
    }
    const QString difference = firstDifference(shown, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRemoteEditorStyle::branchLines_data()
{
    // `state` holds QStyle::State flags as an int, `direction` the layout direction of the
    // drawing.
    QTest::addColumn<int>("state");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QStringList>("expected");   // 21 x 21, '#' the line colour

    // Each grid row starts blank, 21 cells wide.
    const QString blank(21, QLatin1Char('.'));
    // The centre is (10, 10); `up` and `down` draw column 10 from the centre to each end, `right`
    // and `left` draw row 10 likewise, and the centre cell belongs to every arm.
    const auto picture = [&](bool up, bool down, bool right, bool left) {
        QStringList rows(21, blank);
        for (int y = 0; y < 21; ++y) {
            if ((up && y <= 10) || (down && y >= 10))
                rows[y][10] = QLatin1Char('#');
        }
        for (int x = 0; x < 21; ++x) {
            if ((right && x >= 10) || (left && x <= 10))
                rows[10][x] = QLatin1Char('#');
        }
        return rows;
    };
    const auto L = Qt::LeftToRight;
    QTest::newRow("nothing") << int(QStyle::State_None) << L << picture(false, false, false, false);
    // The last child: the line comes down from above and turns right toward the item.
    QTest::newRow("last item") << int(QStyle::State_Item) << L << picture(true, false, true, false);
    // An item with a sibling below: the line runs through, with the arm to the right.
    QTest::newRow("item with a sibling below")
        << int(QStyle::State_Item | QStyle::State_Sibling) << L << picture(true, true, true, false);
    // A sibling passing by only: a straight vertical line.
    QTest::newRow("sibling passing by") << int(QStyle::State_Sibling) << L << picture(true, true, false, false);
    // Mirrored, the item's arm points left.
    QTest::newRow("last item, right to left") << int(QStyle::State_Item) << Qt::RightToLeft
                                              << picture(true, false, false, true);
    // State_Open without State_Children draws no box; only the upper half of the line is expected.
    QTest::newRow("open, without children") << int(QStyle::State_Open) << L << picture(true, false, false, false);

    // A group row: its box over the lines, centred at (10, 10).
    const auto withBox = [](QStringList rows, const QStringList &box) {
        // The 9 x 9 box replaces rows 6 to 14 and columns 6 to 14, so it is centred on (10, 10).
        for (int y = 0; y < 9; ++y)
            rows[6 + y].replace(6, 9, box[y]);
        return rows;
    };
    // A closed group with a sibling below: the plus box over a full vertical line and a right arm.
    QTest::newRow("closed group") << int(QStyle::State_Item | QStyle::State_Sibling | QStyle::State_Children) << L
                                  << withBox(picture(true, true, true, false), branchPlusRows);
    // The last group, open: the minus box over the elbow.
    QTest::newRow("open group, last")
        << int(QStyle::State_Item | QStyle::State_Children | QStyle::State_Open) << L
        << withBox(picture(true, false, true, false), branchMinusRows);
}

void TestRemoteEditorStyle::branchLines()
{
    QFETCH(int, state);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QStringList, expected);

    QTreeWidget tree;
    // Named as the tree popup, like the view in the gallery, so the style treats it as one of its
    // own widgets.
    tree.setObjectName(QStringLiteral("CPopupTreeWidget"));
    QStyleOption option;
    option.rect = QRect(0, 0, 21, 21);
    option.state = QStyle::State(state);
    option.direction = direction;
    QImage shown(21, 21, QImage::Format_RGB32);
    // White is not grey or ink, so the comparison also checks what the style leaves unpainted.
    shown.fill(white);
    QPainter painter(&shown);
    m_style->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, &tree);
    painter.end();

    // Inside a box the background is the box's grey, elsewhere untouched.
    QImage picture = Picture{expected, white, ink}.image();
    // Inside a box's border, rows and columns 7 to 13, each non-line cell must be the box's grey
    // instead of white.
    if (state & QStyle::State_Children) {
        for (int y = 7; y <= 13; ++y) {
            for (int x = 7; x <= 13; ++x) {
                if (expected[y][x] == QLatin1Char('.'))
                    picture.setPixelColor(x, y, grey);
            }
        }
    }
    const QString difference = firstDifference(shown, picture);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRemoteEditorStyle::menuItemTextAndShortcut_data()
{
    // The same item is checked in both directions.
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// "Save\tCtrl+S": Save from the text rectangle's left edge, Ctrl+S from its
// right edge; mirrored, the other way round.
void TestRemoteEditorStyle::menuItemTextAndShortcut()
{
    QFETCH(Qt::LayoutDirection, direction);

    // A real menu sets up the option, so the shortcut text and its reserved width come from QMenu
    // and not from the test.
    ProbeMenu menu;
    menu.setFont(menuFont());
    menu.setLayoutDirection(direction);
    QAction *save = menu.addAction(QStringLiteral("Save"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    save->setShortcutVisibleInContextMenu(true);
    // Polishing and resizing first, so actionGeometry returns the item's final rectangle.
    menu.ensurePolished();
    menu.adjustSize();
    QStyleOptionMenuItem option;
    menu.initStyleOption(&option, save);
    option.rect = menu.actionGeometry(save);
    // QMenu joins the label and the shortcut with a tab; the style has to split them.
    QCOMPARE(option.text, QStringLiteral("Save\tCtrl+S"));
    QVERIFY(option.reservedShortcutWidth > 0);

    const QRect r = option.rect;
    // For a 100-wide item with no icons and a 30-pixel shortcut reserve, checkColumn is 7, so the
    // text rectangle starts 12 in and is 100 - 7 - 30 - 19 = 44 wide.
    const int checkColumn = std::max(option.maxIconWidth, 7);
    const QRect textRect(r.left() + checkColumn + 5, r.top() + 2,
                         r.width() - checkColumn - option.reservedShortcutWidth - 19, r.height() - 4);
    // Painted on an image of the whole menu's size, so the item's rectangle can be used as it is.
    const QImage image = paintedControl(QStyle::CE_MenuItem, option, &menu, menu.size());

    // The text's columns fall into two runs: the label and the shortcut.
    const QList<int> columns = columnsWith(image, ink, r);
    QVERIFY(!columns.isEmpty());
    int gapAt = -1;
    for (int i = 1; i < columns.size(); ++i) {
        // More than 8 columns between two inked columns counts as the gap between label and
        // shortcut.
        if (columns[i] - columns[i - 1] > 8) {
            QVERIFY2(gapAt < 0, "more than two runs of text");
            gapAt = i;
        }
    }
    // Exactly one gap was found, so there are two runs.
    QVERIFY(gapAt > 0);
    const QList<int> first = columns.mid(0, gapAt);
    const QList<int> second = columns.mid(gapAt);
    const QFontMetrics metrics(menuFont());
    const int saveWidth = metrics.horizontalAdvance(QStringLiteral("Save"));
    const int shortcutWidth = metrics.horizontalAdvance(QStringLiteral("Ctrl+S"));
    // Left to right, Save starts within 2 pixels of the text rectangle's left edge and the
    // shortcut within 2 pixels of its right edge.
    if (direction == Qt::LeftToRight) {
        QVERIFY2(first.first() >= textRect.left() && first.first() <= textRect.left() + 2,
                 qPrintable(QStringLiteral("Save starts at %1, the text at %2")
                                .arg(first.first()).arg(textRect.left())));
        // Each run ends before its start plus the text's advance, so neither run is some other
        // wider drawing.
        QVERIFY(first.last() < textRect.left() + saveWidth);
        QVERIFY2(second.first() >= textRect.right() && second.first() <= textRect.right() + 2,
                 qPrintable(QStringLiteral("Ctrl+S starts at %1, the text ends at %2")
                                .arg(second.first()).arg(textRect.right())));
        QVERIFY(second.last() < textRect.right() + shortcutWidth);
    } else {
        // Mirrored, and aligned to the right as in a right-to-left menu:
        // the shortcut ends where the label's rectangle begins, the label at
        // the item's right.
        const QRect label = QStyle::visualRect(direction, r, textRect);
        const QRect shortcut = QStyle::visualRect(direction, r, QRect(textRect.topRight(), r.bottomRight()));
        // The first run, now the shortcut, ends within 2 pixels of its area's right edge.
        QVERIFY2(first.last() <= shortcut.right() && first.last() >= shortcut.right() - 2,
                 qPrintable(QStringLiteral("Ctrl+S ends at %1, its place at %2")
                                .arg(first.last()).arg(shortcut.right())));
        QVERIFY(first.first() > shortcut.right() - shortcutWidth);
        // The second run, now the label, ends within 2 pixels of the mirrored label rectangle's
        // right edge.
        QVERIFY2(second.last() <= label.right() && second.last() >= label.right() - 2,
                 qPrintable(QStringLiteral("Save ends at %1, its place at %2").arg(second.last()).arg(label.right())));
        QVERIFY(second.first() > label.right() - saveWidth);
    }
    // Between the text rectangle's top and bottom.
    const QRect ink = boundsOf(image, ::ink, r);
    // Here `ink` is the bounding rectangle, which hides the colour of the same name; the colour is
    // reached as ::ink.
    QVERIFY(ink.top() >= textRect.top() && ink.bottom() <= textRect.bottom());
}

void TestRemoteEditorStyle::menuColours_data()
{
    // `menuBar` chooses between a menu bar item and a menu item; `state` holds the QStyle::State
    // flags as an int.
    QTest::addColumn<bool>("menuBar");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    const int enabled = QStyle::State_Enabled;
    // Without State_Enabled an item counts as disabled and its text is dim, whatever else the
    // state says.
    QTest::newRow("menu item") << false << enabled << grey << ink;
    // Selected: the background turns ink and the text green.
    QTest::newRow("menu item, selected") << false << (enabled | QStyle::State_Selected) << ink << green;
    // Sunken: a black background, still with green text.
    QTest::newRow("menu item, pressed") << false << (enabled | QStyle::State_Sunken) << QColor(Qt::black) << green;
    QTest::newRow("menu item, disabled") << false << int(QStyle::State_None) << grey << dim;
    // Disabled but selected: the selected background, with dim text.
    QTest::newRow("menu item, disabled and selected") << false << int(QStyle::State_Selected) << ink << dim;
    // Menu bar items sit on black in all three states; only the text colour changes.
    QTest::newRow("menu bar item") << true << enabled << QColor(Qt::black) << menuBarText;
    QTest::newRow("menu bar item, selected") << true << (enabled | QStyle::State_Selected) << QColor(Qt::black)
                                             << green;
    QTest::newRow("menu bar item, disabled") << true << int(QStyle::State_None) << QColor(Qt::black) << dim;
}

// Plain colours and no antialiased text: two colours in all.
void TestRemoteEditorStyle::menuColours()
{
    QFETCH(bool, menuBar);
    QFETCH(int, state);
    QFETCH(QColor, background);
    QFETCH(QColor, text);

    QMenu menu;
    QMenuBar bar;
    // The option is drawn for either widget; menuItem gives both the style's menu palette.
    QWidget *widget = menuBar ? static_cast<QWidget *>(&bar) : &menu;
    QStyleOptionMenuItem option = menuItem(QStringLiteral("Cutoff"), QRect(0, 0, 80, 20), widget);
    option.state = QStyle::State(state);
    const QImage image =
        paintedControl(menuBar ? QStyle::CE_MenuBarItem : QStyle::CE_MenuItem, option, widget, QSize(80, 20));
    // The corner pixel is always background, since the text is drawn away from the item's edges.
    QCOMPARE(image.pixelColor(0, 0), background);
    // Exactly two colours: no frame, no gradient and no antialiased edge. Because the sets must be
    // equal, the text colour also has to appear, so the label was drawn.
    QCOMPARE(coloursIn(image), (QSet<QRgb>{background.rgb(), text.rgb()}));
}

void TestRemoteEditorStyle::aDefaultItemIsBold()
{
    QMenu menu;
    // Counts the ink pixels of the "Open" label drawn as the given item type.
    const auto inkCount = [&](QStyleOptionMenuItem::MenuItemType type) {
        QStyleOptionMenuItem option = menuItem(QStringLiteral("Open"), QRect(0, 0, 120, 20), &menu);
        option.menuItemType = type;
        const QImage image = paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(120, 20));
        int count = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 120; ++x)
                count += image.pixelColor(x, y) == ink;
        }
        return count;
    };
    const int normal = inkCount(QStyleOptionMenuItem::Normal);
    QVERIFY(normal > 0);
    // The default item needs more than a quarter more ink, for example more than 250 pixels where
    // the normal item has 200.
    QVERIFY2(inkCount(QStyleOptionMenuItem::DefaultItem) > normal * 5 / 4,
             "the default item's label is not drawn heavier");
}

void TestRemoteEditorStyle::checkBoxesAreMirrored()
{
    QMenu menu;
    // With no text, the check box is the only thing drawn on the item.
    QStyleOptionMenuItem option = menuItem(QString(), QRect(0, 0, 200, 20), &menu);
    option.checkType = QStyleOptionMenuItem::NonExclusive;
    option.checked = true;
    const QImage checkOn = Picture{checkRows, green, dim}.image();
    // A 20-high item puts the box at y = 19 / 2 - 2 = 7, 5 pixels in from the left edge.
    QCOMPARE(paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(200, 20)).copy(5, 7, 5, 5), checkOn);
    option.direction = Qt::RightToLeft;
    const QImage mirrored = paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(200, 20));
    // Mirrored within the 200-pixel item, columns 5 to 9 become 190 to 194.
    QCOMPARE(mirrored.copy(190, 7, 5, 5), checkOn);
    // Where the box stood left to right, the mirrored item shows only its background.
    QCOMPARE(mirrored.pixelColor(7, 9), grey);
}

void TestRemoteEditorStyle::separatorText_data()
{
    // The separator's label, if any, and the layout direction.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    // With no text the line spans the whole item less 5 pixels at each end, columns 5 to 114.
    QTest::newRow("no text") << QString() << Qt::LeftToRight;
    QTest::newRow("text") << QStringLiteral("Sound") << Qt::LeftToRight;
    QTest::newRow("text, right to left") << QStringLiteral("Sound") << Qt::RightToLeft;
    // Longer than the item: no room for a line.
    QTest::newRow("text longer than the item") << QStringLiteral("Sound and sound and sound and sound")
                                               << Qt::LeftToRight;
}

void TestRemoteEditorStyle::separatorText()
{
    QFETCH(QString, text);
    QFETCH(Qt::LayoutDirection, direction);

    QMenu menu;
    QStyleOptionMenuItem option = menuItem(text, QRect(0, 0, 120, 20), &menu);
    option.menuItemType = QStyleOptionMenuItem::Separator;
    option.direction = direction;
    // Drawn into a wider picture: nothing may land right of the item.
    const QImage image = paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(160, 20));
    // Row 9, where the line is drawn, must stay magenta to the right of the 120-wide item, even
    // when the text is too long for it.
    for (int x = 120; x < 160; ++x)
        QCOMPARE(image.pixelColor(x, 9), QColor(Qt::magenta));

    // `a` is the room taken by the text and its 5-pixel gap, or 0 without text; if "Sound" were 30
    // pixels wide, `a` would be 35.
    const int a = text.isEmpty() ? 0 : QFontMetrics(menuFont()).horizontalAdvance(text) + 5;
    // Left to right the line runs from 5 + a to 114, so 40 to 114 in that example; mirrored it
    // runs from 5 to 114 - a, 5 to 79.
    int from = 5 + a, to = 114;
    if (direction == Qt::RightToLeft) {
        from = 5;
        to = 114 - a;
    }
    // The line at y = (top + bottom) / 2 = 9, and only there on that row
    // outside the text.
    const int y = 9;
    // Each column of row 9 is on the line, inside the text, or neither.
    for (int x = 0; x < 120; ++x) {
        const bool onLine = x >= from && x <= to;
        // The text's columns, before its 5-pixel gap, are left unchecked because glyphs may cross
        // row 9; the gap itself must be background.
        const bool inText = direction == Qt::LeftToRight ? (x >= 5 && x < 5 + a - 5) : (x > 114 - a + 5 && x <= 114);
        if (onLine)
            QVERIFY2(image.pixelColor(x, y) == ink, qPrintable(QStringLiteral("no line at %1").arg(x)));
        else if (!inText || text.isEmpty())
            QVERIFY2(image.pixelColor(x, y) == grey, qPrintable(QStringLiteral("line at %1").arg(x)));
    }
    if (!text.isEmpty()) {
        // The text is there, in the text colour, 5 pixels in from the
        // item's start (its right edge when mirrored).
        const QRect bounds = boundsOf(image, ink, QRect(0, 0, 120, 9));
        // Ink was found above the line's row, so the text was drawn.
        QVERIFY(bounds.isValid());
        // Left to right the text starts 5 to 7 pixels in; mirrored it ends 5 to 7 pixels before
        // the item's right edge, at 112 to 114.
        if (direction == Qt::LeftToRight)
            QVERIFY(bounds.left() >= 5 && bounds.left() <= 7);
        else
            QVERIFY(bounds.right() <= 114 && bounds.right() >= 112);
    }
}

void TestRemoteEditorStyle::subMenuArrow_data()
{
    // The item's height, whether it is selected, and the square the arrow is expected in.
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRect>("arrow");

    // dim = (height - 4) / 2 at (left + width - 8 - dim, top + height / 2 - dim / 2).
    QTest::newRow("30 high") << 30 << false << QRect(179, 9, 13, 13);
    // For 30 pixels, dim = 13, x = 200 - 8 - 13 = 179 and y = 15 - 6 = 9; selection changes only
    // the colours.
    QTest::newRow("30 high, selected") << 30 << true << QRect(179, 9, 13, 13);
    // For 20 pixels, dim = 8, x = 200 - 8 - 8 = 184 and y = 10 - 4 = 6.
    QTest::newRow("20 high") << 20 << false << QRect(184, 6, 8, 8);
}

// The arrow is the Windows style's, drawn in the 13 x 13 square of a 30
// pixel high item.
void TestRemoteEditorStyle::subMenuArrow()
{
    QFETCH(int, height);
    QFETCH(bool, selected);
    QFETCH(QRect, arrow);

    QMenu menu;
    QStyleOptionMenuItem option = menuItem(QStringLiteral("Recent"), QRect(0, 0, 200, height), &menu);
    option.menuItemType = QStyleOptionMenuItem::SubMenu;
    if (selected)
        option.state |= QStyle::State_Selected;
    // A selected item's background is ink, otherwise the menu grey.
    const QColor background = selected ? ink : grey;
    const QImage image = paintedControl(QStyle::CE_MenuItem, option, &menu, QSize(200, height));

    // A separate Windows style draws the reference arrow into the expected image.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    QImage expected(200, height, QImage::Format_RGB32);
    expected.fill(background);
    QStyleOption arrowOption;
    arrowOption.rect = arrow;
    arrowOption.state = QStyle::State_Enabled;
    // The arrow takes its colour from ButtonText: ink in the menu palette, green when the item is
    // selected.
    arrowOption.palette = m_style->menuPalette();
    if (selected)
        arrowOption.palette.setColor(QPalette::ButtonText, green);
    QPainter painter(&expected);
    windows->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrowOption, &painter, nullptr);
    painter.end();

    // Right of the label, the item shows exactly that arrow.
    const QRect right(150, 0, 50, height);
    // Only the item's right 50 pixels are compared, so the label does not enter into it.
    const QString difference = firstDifference(image.copy(right), expected.copy(right));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The arrow's colour has to be found in that strip.
    const QRect drawn = boundsOf(image, selected ? green : ink, right);
    QVERIFY(drawn.isValid());
    QVERIFY(arrow.contains(drawn));
    // At least a third of the square's height, 4 of 13 pixels, so a stray pixel does not pass for
    // an arrow.
    QVERIFY(drawn.height() >= arrow.height() / 3);
}

// A message box's button is the previous style's, pixel for pixel.
void TestRemoteEditorStyle::messageBoxButtonKeepsThePreviousLook()
{
    // Reference styles, held for the whole test; the button's style is reset to the application
    // style before they are destroyed.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save"), QStringLiteral("The bank has changed."),
                    QMessageBox::Save | QMessageBox::Cancel);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *button = qobject_cast<QPushButton *>(box.button(QMessageBox::Save));
    QVERIFY(button);
    // The button uses the application style, so its Fusion look has to come from RemoteEditorStyle
    // passing it on.
    QCOMPARE(button->style(), m_style);

    const QImage ours = button->grab().toImage();
    gallery::shoot(&box, QStringLiteral("message box, previous style"));
    // The same button is grabbed under Fusion and then under Windows, so both references have its
    // exact size and text.
    button->setStyle(fusion.get());
    const QImage previous = button->grab().toImage();
    button->setStyle(windows.get());
    const QImage windowsLook = button->grab().toImage();
    // Clearing the widget's own style returns it to the application style.
    button->setStyle(nullptr);

    // Our rendering must equal Fusion's exactly.
    const QString difference = firstDifference(ours, previous);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The comparison can tell the styles apart.
    QVERIFY(ours != windowsLook);
}

void TestRemoteEditorStyle::lineEditHasNoFrameOrBackground()
{
    // A green distinct from every style colour, so any pixel the line edits paint can be seen.
    const QColor panelColour(10, 120, 30);
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette p = panel.palette();
    p.setColor(QPalette::Window, panelColour);
    panel.setPalette(p);
    panel.resize(240, 40);
    CLineEdit edit(&panel);
    edit.setGeometry(10, 10, 100, 20);
    QLineEdit framed(&panel);   // a plain line edit with a frame
    framed.setGeometry(120, 10, 100, 20);
    // The plain line edit has a frame, so no frame in the picture means the style draws none.
    QVERIFY(framed.hasFrame());
    // Without the focus: no text cursor either.
    edit.setFocusPolicy(Qt::NoFocus);
    // Neither widget can take the focus, so no text cursor appears in the screenshot.
    framed.setFocusPolicy(Qt::NoFocus);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Empty and without the focus, both show the panel and nothing else.
    const QImage shot = panel.grab().toImage();
    // Both rectangles show the panel's colour and nothing else: no frame and no background, even
    // on the framed QLineEdit.
    for (const QRect &r : {edit.geometry(), framed.geometry()})
        QCOMPARE(coloursIn(shot.copy(r)), QSet<QRgb>{panelColour.rgb()});

    QStyleOptionFrame option;
    option.initFrom(&edit);
    QImage untouched(100, 20, QImage::Format_RGB32);
    untouched.fill(Qt::magenta);
    // A copy of the untouched picture; drawing the panel must leave it unchanged.
    QImage drawn = untouched;
    QPainter painter(&drawn);
    edit.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &edit);
    painter.end();
    QCOMPARE(drawn, untouched);
    // The contents rectangle is the widget's own rectangle with its top raised one pixel: top -1
    // and 21 high, so its bottom is still row 19.
    QCOMPARE(edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit), QRect(0, -1, 100, 21));

    // The text itself is still drawn.
    edit.setText(QStringLiteral("Grand Piano"));
    // Once there is text, the line edit shows more than the panel's colour.
    QVERIFY(coloursIn(panel.grab().toImage().copy(edit.geometry())).size() > 1);
}

void TestRemoteEditorStyle::decorationHints_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("expected");   // -1: the previous style's answer

    // The tree popup gets 0 and the list popup 1 for showing the decoration as selected.
    QTest::newRow("tree popup") << Kind::PopupTree << 0;
    QTest::newRow("list popup") << Kind::PopupList << 1;
    QTest::newRow("plain tree") << Kind::PlainTree << -1;
    QTest::newRow("plain list") << Kind::PlainList << -1;
    // A popup's object name on the other class is not enough: such views are not custom and get
    // the previous style's answer.
    QTest::newRow("list named as the tree popup") << Kind::ListNamedAsTree << -1;
    QTest::newRow("tree named as the list popup") << Kind::TreeNamedAsList << -1;
}

void TestRemoteEditorStyle::decorationHints()
{
    QFETCH(Kind, kind);
    QFETCH(int, expected);

    const std::unique_ptr<QWidget> widget = makeWidget(kind);
    // No style option, so the answer can depend only on the widget.
    const int hint = m_style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, widget.get());
    if (expected < 0) {
        QCOMPARE(hint, m_previous->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, widget.get()));
        // isCustomWidget must agree with the hint: custom exactly when the style answered for
        // itself.
        QCOMPARE(RemoteEditorStyle::isCustomWidget(widget.get()), false);
    } else {
        QCOMPARE(hint, expected);
        QCOMPARE(RemoteEditorStyle::isCustomWidget(widget.get()), true);
    }
}

void TestRemoteEditorStyle::pixelMetrics_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStyle::PixelMetric>("metric");
    QTest::addColumn<int>("expected");   // -1: the previous style's, -2: the Windows style's

    // The metrics the style answers for its own widgets; -2 means the Windows style's answer is
    // expected instead of a fixed number.
    const QList<std::pair<QStyle::PixelMetric, int>> ours = {
        {QStyle::PM_DefaultFrameWidth, 1}, {QStyle::PM_ScrollBarExtent, 16}, {QStyle::PM_ScrollBarSliderMin, 10},
        {QStyle::PM_MenuHMargin, 0},       {QStyle::PM_MenuVMargin, 0},      {QStyle::PM_MenuBarPanelWidth, 0},
        {QStyle::PM_SmallIconSize, -2},    {QStyle::PM_MenuBarItemSpacing, -2}, {QStyle::PM_ButtonMargin, -2},
        // The Windows style asks for the default frame width, and gets ours.
        {QStyle::PM_MenuPanelWidth, 1},
    };
    // Each custom widget kind is checked against every metric in the table.
    const QList<std::pair<Kind, const char *>> custom = {
        {Kind::MenuBar, "menu bar"},   {Kind::Menu, "menu"},           {Kind::ScrollBar, "scroll bar"},
        {Kind::LineEdit, "line edit"}, {Kind::CLineEditKind, "CLineEdit"}, {Kind::PopupTree, "tree popup"},
        {Kind::PopupList, "list popup"},
    };
    // Row names join the widget's name with the metric's number, so each pair is a separate test
    // row.
    for (const auto &[kind, name] : custom) {
        for (const auto &[metric, value] : ours)
            QTest::addRow("%s, metric %d", name, int(metric)) << kind << metric << value;
    }
    // Every other widget, and no widget at all, must get the previous style's answer for every
    // metric.
    const QList<std::pair<Kind, const char *>> others = {
        {Kind::Button, "button"}, {Kind::PlainTree, "plain tree"}, {Kind::NoWidget, "no widget"}};
    for (const auto &[kind, name] : others) {
        for (const auto &[metric, value] : ours)
            QTest::addRow("%s, metric %d", name, int(metric)) << kind << metric << -1;
    }
}

void TestRemoteEditorStyle::pixelMetrics()
{
    QFETCH(Kind, kind);
    QFETCH(QStyle::PixelMetric, metric);
    QFETCH(int, expected);

    const std::unique_ptr<QWidget> widget = makeWidget(kind);
    // No option, so the result depends only on the metric and the widget.
    const int value = m_style->pixelMetric(metric, nullptr, widget.get());
    if (expected == -1) {
        QCOMPARE(value, m_previous->pixelMetric(metric, nullptr, widget.get()));
    } else if (expected == -2) {
        // A fresh Windows style answers for the -2 rows.
        std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
        QCOMPARE(value, windows->pixelMetric(metric, nullptr, widget.get()));
    } else {
        QCOMPARE(value, expected);
    }
}

void TestRemoteEditorStyle::palettes()
{
    // Both palettes: the table's colours in every group, the rest the
    // previous style's.
    const QList<std::pair<QPalette::ColorRole, QColor>> table = {
        {QPalette::Window, grey},        {QPalette::Base, grey},           {QPalette::AlternateBase, grey},
        {QPalette::Button, grey},        {QPalette::WindowText, ink},      {QPalette::Text, ink},
        {QPalette::ButtonText, ink},     {QPalette::Highlight, ink},       {QPalette::Link, ink},
        {QPalette::LinkVisited, ink},    {QPalette::BrightText, green},    {QPalette::HighlightedText, green},
        {QPalette::Light, white},        {QPalette::Midlight, white},      {QPalette::Dark, white},
        {QPalette::Mid, white},          {QPalette::Shadow, white},
    };
    // The previous style's standard palette supplies the roles the table leaves out.
    const QPalette standard = m_previous->standardPalette();
    // The popup and menu palettes are expected to agree on every listed role, in every colour
    // group.
    for (const QPalette &palette : {m_style->popupPalette(), m_style->menuPalette()}) {
        for (QPalette::ColorGroup group : {QPalette::Disabled, QPalette::Active, QPalette::Inactive}) {
            for (const auto &[role, colour] : table) {
                // Solid brushes only; the colours alone would not show a gradient or pattern.
                QCOMPARE(palette.brush(group, role).style(), Qt::SolidPattern);
                QCOMPARE(palette.color(group, role), colour);
            }
            // Roles outside the table keep the previous style's colours.
            QCOMPARE(palette.color(group, QPalette::ToolTipBase), standard.color(group, QPalette::ToolTipBase));
            QCOMPARE(palette.color(group, QPalette::PlaceholderText),
                     standard.color(group, QPalette::PlaceholderText));
        }
    }

    // Polishing hands them out.
    for (Kind kind : {Kind::PopupList, Kind::PopupTree, Kind::Menu, Kind::PlainList, Kind::ScrollBar, Kind::MenuBar}) {
        // A fresh widget of each kind, polished so the style can give it a palette.
        const std::unique_ptr<QWidget> widget = makeWidget(kind);
        widget->ensurePolished();
        const QColor base = widget->palette().color(QPalette::Active, QPalette::Base);
        const QColor highlighted = widget->palette().color(QPalette::Inactive, QPalette::HighlightedText);
        // The popup views and menus get the style's grey base and green highlighted text.
        if (kind == Kind::PopupList || kind == Kind::PopupTree || kind == Kind::Menu) {
            QCOMPARE(base, grey);
            QCOMPARE(highlighted, green);
        } else {
            // Every other widget keeps the application's palette.
            QCOMPARE(base, QApplication::palette().color(QPalette::Active, QPalette::Base));
            // The application's base is not the popup grey, so this comparison can tell the two
            // apart.
            QVERIFY(base != grey);
        }
    }
}

// The popup views' frames are white; a focus rectangle on an item view's
// viewport (no widget named) is not drawn, on another widget it is.
void TestRemoteEditorStyle::framesAndFocus()
{
    QTreeWidget tree;
    tree.setObjectName(QStringLiteral("CPopupTreeWidget"));
    tree.resize(150, 100);
    tree.setHeaderHidden(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage shot = tree.grab().toImage();
    // The frame's top-left corner and a point on its right edge are white.
    QCOMPARE(shot.pixelColor(0, 0), white);
    QCOMPARE(shot.pixelColor(149, 50), white);
    QCOMPARE(shot.pixelColor(75, 50), grey);   // the view's base

    // A widget that draws a focus rectangle without naming a widget, as
    // item views do on their viewports.
    class FocusProbe : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        // Magenta first, then the focus rectangle two pixels inside, with no widget passed to the
        // style.
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::magenta);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect().adjusted(2, 2, -2, -2);
            option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, nullptr);
        }
    };
    // The probe's image has only magenta unless the focus rectangle was drawn; more than one
    // colour means it was.
    const auto focusDrawn = [](QWidget *parent) {
        // The probe is a child of `parent`; it differs between the two calls only in that parent.
        FocusProbe probe(parent);
        probe.resize(50, 20);
        return coloursIn(probe.grab().toImage()).size() > 1;
    };
    // Under the tree popup no focus rectangle appears.
    QVERIFY(!focusDrawn(&tree));
    QWidget plain;
    // Under a plain widget it does.
    QVERIFY(focusDrawn(&plain));
}

void TestRemoteEditorStyle::gallery()
{
    // The menu bar over a dark window, Edit under the pointer.
    Panel window(QSize(320, 60));
    // A child of the dark panel, 22 high, so the open menu later pops up at y = 22.
    QMenuBar menuBar(&window);
    menuBar.setGeometry(0, 0, 320, 22);
    QMenu *file = menuBar.addMenu(QStringLiteral("&File"));
    menuBar.addMenu(QStringLiteral("&Edit"));
    // A disabled entry, so the screenshot shows the disabled text colour too.
    menuBar.addMenu(QStringLiteral("&View"))->menuAction()->setEnabled(false);
    menuBar.addMenu(QStringLiteral("&Help"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    gallery::shoot(&window, QStringLiteral("menu bar"));
    // Hovers over Edit, the second action, to highlight it without opening its menu.
    sendMouseMove(&menuBar, menuBar.actionGeometry(menuBar.actions().at(1)).center());
    const QImage highlighted = gallery::shoot(&window, QStringLiteral("menu bar, Edit highlighted"));
    // Green in Edit's rectangle shows the highlight, since green is the selected menu bar text.
    QCOMPARE(boundsOf(highlighted, green, menuBar.actionGeometry(menuBar.actions().at(1))).isValid(), true);

    // An open menu with every kind of item.
    file->addSection(QStringLiteral("Bank"));
    // The default action is drawn in bold, as aDefaultItemIsBold checks.
    QAction *open = file->addAction(QStringLiteral("&Open..."));
    file->setDefaultAction(open);
    QAction *save = file->addAction(QStringLiteral("&Save"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    save->setShortcutVisibleInContextMenu(true);
    // A disabled item shows the dim text.
    file->addAction(QStringLiteral("Save &As..."))->setEnabled(false);
    QMenu *recent = file->addMenu(QStringLiteral("&Recent"));
    recent->addAction(QStringLiteral("BankPreset1.Q7E"));
    file->addSeparator();
    QAction *hold = file->addAction(QStringLiteral("Stay on &top"));
    hold->setCheckable(true);
    hold->setChecked(true);
    QAction *latch = file->addAction(QStringLiteral("Auto &sync"));
    latch->setCheckable(true);
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"));
    // Opens just below the menu bar, whose bottom is at y = 22.
    file->popup(window.mapToGlobal(QPoint(0, 22)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    gallery::shoot(file, QStringLiteral("menu open"));
    file->setActiveAction(save);
    const QImage menuShot = gallery::shoot(file, QStringLiteral("menu, Save highlighted"));
    // The highlighted item's text is green.
    QVERIFY(boundsOf(menuShot, green, file->actionGeometry(save)).isValid());
    file->setActiveAction(recent->menuAction());
    // Polled, since the sub-menu need not be visible when setActiveAction returns.
    QTRY_VERIFY(recent->isVisible());
    gallery::shoot(file, QStringLiteral("menu, Recent highlighted"));
    gallery::shoot(recent, QStringLiteral("sub-menu"));
    file->close();

    // Scroll bars in a few positions.
    Panel bars(QSize(260, 230));
    // Four vertical bars, 24 pixels apart from x = 10: at the top (value 0), the middle (20), the
    // bottom (39), and one with nothing to scroll.
    QList<ProbeBar *> vertical;
    for (int i = 0; i < 4; ++i) {
        auto *bar = new ProbeBar(Qt::Vertical, &bars);
        bar->setGeometry(10 + 24 * i, 10, 16, 200);
        bar->setRange(0, i == 3 ? 0 : 39);
        bar->setPageStep(11);
        bar->setValue(i == 0 ? 0 : i == 1 ? 20 : 39);
        vertical.append(bar);
    }
    QList<ProbeBar *> horizontal;
    // Three horizontal bars with values 0, 50 and 100; QScrollBar clamps the last to the maximum,
    // 99.
    for (int i = 0; i < 3; ++i) {
        auto *bar = new ProbeBar(Qt::Horizontal, &bars);
        bar->setGeometry(110, 10 + 24 * i, 140, 16);
        bar->setRange(0, 99);
        bar->setPageStep(20);
        bar->setValue(i * 50);
        horizontal.append(bar);
    }
    bars.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bars));
    gallery::shoot(&bars, QStringLiteral("scroll bars: top, middle, bottom, nothing to scroll"));
    // (8, 5) falls in the middle vertical bar's up button (3, 3, 10, 7); (14, 8) falls in the
    // horizontal bar's right button (11, 3, 7, 10), so the screenshot shows one button pressed in
    // each direction.
    QTest::mousePress(vertical[1], Qt::LeftButton, {}, QPoint(8, 5));
    QTest::mousePress(horizontal[1], Qt::LeftButton, {}, QPoint(14, 8));
    const QImage pressed = gallery::shoot(&bars, QStringLiteral("scroll bars, arrows pressed"));
    // (7, 6) in the vertical bar is (4, 3) in its up arrow, a '#' of upRows, so it must be the
    // pressed colour.
    QCOMPARE(pressed.pixelColor(vertical[1]->geometry().topLeft() + QPoint(7, 6)), brightGreen);
    // Both buttons are released, so neither stays held when the test moves on.
    QTest::mouseRelease(vertical[1], Qt::LeftButton, {}, QPoint(8, 5));
    QTest::mouseRelease(horizontal[1], Qt::LeftButton, {}, QPoint(14, 8));

    // Line edits: no frame, no background.
    Panel edits(QSize(240, 60));
    // The CLineEdit is 16 high and the plain line edit 20, both without frame or background.
    CLineEdit name(&edits);
    name.setGeometry(10, 10, 100, 16);
    name.setText(QStringLiteral("Grand Piano"));
    QLineEdit plainEdit(&edits);
    plainEdit.setGeometry(10, 34, 100, 20);
    plainEdit.setText(QStringLiteral("Strings"));
    edits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edits));
    gallery::shoot(&edits, QStringLiteral("line edits"));

    // The tree popup's view.
    QTreeWidget tree;
    // Named as the tree popup so it gets the white frame, grey base and branch boxes checked
    // above.
    tree.setObjectName(QStringLiteral("CPopupTreeWidget"));
    tree.setHeaderHidden(true);
    tree.setColumnCount(1);
    tree.resize(150, 250);
    const QStringList groups = {"Oscillator", "Filter", "Envelope", "LFO", "Effects"};
    const QStringList parameters = {"Waveform", "Pitch", "Cutoff", "Resonance", "Attack", "Decay"};
    // The first "Pitch", under Oscillator, becomes the current item, so the screenshot shows a
    // highlighted row.
    QTreeWidgetItem *pitch = nullptr;
    for (const QString &group : groups) {
        auto *item = new QTreeWidgetItem(&tree, {group});
        for (const QString &parameter : parameters) {
            auto *child = new QTreeWidgetItem(item, {parameter});
            if (!pitch && parameter == QLatin1String("Pitch"))
                pitch = child;
        }
    }
    // The first and third groups are open; the rest show closed boxes.
    tree.topLevelItem(0)->setExpanded(true);
    tree.topLevelItem(2)->setExpanded(true);
    tree.setCurrentItem(pitch);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    gallery::shoot(&tree, QStringLiteral("tree popup"));

    // The main window's menu bar: 97 x 15 in the editor's 8-pixel font.
    QVERIFY(loadEditorFonts());
    // The editor's font, which loadEditorFonts has just made available, at 8 pixels.
    QFont small(QStringLiteral("Zorvik KQW 8"));
    small.setPixelSize(8);
    // No antialiasing, so the small text keeps the style's two-colour look.
    small.setStyleStrategy(QFont::NoAntialias);
    Panel mainWindow(QSize(200, 30));
    mainWindow.setFont(small);
    QMenuBar smallBar(&mainWindow);
    // The bar's place and size, 97 x 15, inside a 200 x 30 panel.
    smallBar.setGeometry(79, 6, 97, 15);
    QMenu *smallFile = smallBar.addMenu(QStringLiteral("&File"));
    smallBar.addMenu(QStringLiteral("&Edit"));
    smallBar.addMenu(QStringLiteral("&Help"));
    smallFile->addAction(QStringLiteral("&Open..."))->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    smallFile->addAction(QStringLiteral("&Save"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    smallFile->addSeparator();
    // A section heading right after a separator, so both kinds appear in one menu.
    smallFile->addSection(QStringLiteral("Setup"));
    smallFile->addMenu(QStringLiteral("&VSTi Database"))->addAction(QStringLiteral("Update"));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    sendMouseMove(&smallBar, smallBar.actionGeometry(smallBar.actions().at(0)).center());
    gallery::shoot(&mainWindow, QStringLiteral("editor font: menu bar, File highlighted"));
    // Opens at the small bar's bottom-left corner: x = 79, y = 6 + 15 = 21.
    smallFile->popup(mainWindow.mapToGlobal(QPoint(79, 21)));
    QVERIFY(QTest::qWaitForWindowExposed(smallFile));
    gallery::shoot(smallFile, QStringLiteral("editor font: File menu"));
    smallFile->close();

    // A plain button keeps the previous look.
    Panel buttons(QSize(200, 50));
    // A plain push button, which is not one of the style's own widgets.
    QPushButton button(QStringLiteral("Send to keyboard"), &buttons);
    button.setGeometry(10, 10, 150, 28);
    buttons.show();
    QVERIFY(QTest::qWaitForWindowExposed(&buttons));
    gallery::shoot(&buttons, QStringLiteral("push button, previous style"));
}

// Builds the QApplication the widgets need and runs the test slots in order.
QTEST_MAIN(TestRemoteEditorStyle)
#include "tst_remoteeditorstyle.moc"
