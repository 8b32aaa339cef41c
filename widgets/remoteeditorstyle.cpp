/*
 * A proxy style over a fresh Windows style that draws menus, the menu bar, scroll bars, line edits
 * and the two named popup views in a fixed look. Every other widget goes to the style the
 * application had when this one was built. Most virtuals first test the widget with
 * isCustomWidget(). Widgets that fail the test go to m_previousStyle, and widgets that pass get
 * hand-drawn parts, fixed metrics, or QProxyStyle's base. Images for branch boxes, check boxes and
 * arrows are built once from pixel runs. scrollBarRect() lays out the scroll bar, and both
 * drawScrollBar() and the base's hit test reach that layout through proxy().
 */
#include "widgets/remoteeditorstyle.h"

#include "widgets/editorfonts.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The look's colours.
const QColor grey(153, 153, 153);    // menu and popup background, branch box inside
const QColor ink(24, 15, 2);         // text, lines, slider, arrow background
const QColor green(0, 204, 0);       // highlighted text, check mark
const QColor white(255, 255, 255);   // frames
const QColor dim(102, 102, 102);     // disabled text, scroll-bar background, arrows
const QColor dark(55, 55, 55);       // inside of an empty check box
const QColor brightGreen(0, 255, 0); // a pressed arrow
const QColor menuBarText(220, 220, 220);

// The colours both palettes take, in every colour group.
const std::pair<QPalette::ColorRole, QColor> paletteColours[] = {
    {QPalette::Window, grey},          {QPalette::Base, grey},
    {QPalette::AlternateBase, grey},   {QPalette::Button, grey},
    {QPalette::WindowText, ink},       {QPalette::Text, ink},
    {QPalette::ButtonText, ink},       {QPalette::Highlight, ink},
    {QPalette::Link, ink},             {QPalette::LinkVisited, ink},
    {QPalette::BrightText, green},     {QPalette::HighlightedText, green},
    {QPalette::Light, white},          {QPalette::Midlight, white},
    {QPalette::Dark, white},           {QPalette::Mid, white},
    {QPalette::Shadow, white},
};

// Roles missing from the table keep the start palette's values. Every listed role gets the same
// colour in the Disabled, Active and Inactive groups, so the greyed text of disabled items comes
// from the drawing code below, not from the palette.
QPalette lookPalette(const QPalette &start)
{
    QPalette palette = start;
    for (QPalette::ColorGroup group : {QPalette::Disabled, QPalette::Active, QPalette::Inactive}) {
        for (const auto &[role, colour] : paletteColours)
            palette.setBrush(group, role, QBrush(colour));
    }
    return palette;
}

// One run of foreground pixels of a two-colour image: columns from..to
// (inclusive) of a row.
struct Run
{
    int row;
    int from;
    int to;
};

// Runs are inclusive: Run{4, 2, 6} colours x = 2 to 6 of row 4, which is five pixels. Callers keep
// their runs inside width by height.
QImage twoColourImage(int width, int height, const QColor &background, const QColor &foreground,
                      const std::vector<Run> &runs)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    for (const Run &run : runs) {
        for (int x = run.from; x <= run.to; ++x)
            image.setPixelColor(x, run.row, foreground);
    }
    return image;
}

// The branch boxes: a one-pixel frame with a minus, or a plus.
QImage branchImage(bool plus)
{
    // Rows 0 and 8 are full and make the top and bottom of the frame. Row 4, columns 2 to 6, is
    // the minus.
    std::vector<Run> runs{{0, 0, 8}, {8, 0, 8}, {4, 2, 6}};
    for (int row = 1; row <= 7; ++row) {
        // Columns 0 and 8 of rows 1 to 7 close the frame's sides.
        runs.push_back({row, 0, 0});
        runs.push_back({row, 8, 8});
        // The plus adds column 4 of rows 2 to 6, crossing the minus at (4, 4).
        if (plus && row >= 2 && row <= 6)
            runs.push_back({row, 4, 4});
    }
    return twoColourImage(9, 9, grey, ink, runs);
}

// The menu's check boxes: a frame around a 3 x 3 centre.
QImage checkImage(bool on)
{
    // A one-pixel dim border around the 3 x 3 centre at (1..3, 1..3).
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(dim);
    const QColor inside = on ? green : dark;
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x)
            image.setPixelColor(x, y, inside);
    }
    return image;
}

enum class Arrow { Up, Down, Left, Right };

// The scroll bar's arrows: a triangle on the dark background, grey or,
// pressed, bright green.
QImage arrowImage(Arrow arrow, bool pressed)
{
    const QColor triangle = pressed ? brightGreen : dim;
    switch (arrow) {
    case Arrow::Up:
        // Each row of the upward triangle is two pixels wider than the one above: 2, 4, 6, then 8
        // pixels over rows 1 to 4. The downward triangle is the same shape reversed.
        return twoColourImage(10, 7, ink, triangle, {{1, 4, 5}, {2, 3, 6}, {3, 2, 7}, {4, 1, 8}});
    case Arrow::Down:
        return twoColourImage(10, 7, ink, triangle, {{2, 1, 8}, {3, 2, 7}, {4, 3, 6}, {5, 4, 5}});
    case Arrow::Left:
        // The left arrow's tip is column 1 of rows 4 and 5, and its flat side is column 4. The
        // right arrow mirrors it with the tip at column 5.
        return twoColourImage(7, 10, ink, triangle,
                              {{1, 4, 4}, {2, 3, 4}, {3, 2, 4}, {4, 1, 4}, {5, 1, 4}, {6, 2, 4}, {7, 3, 4}, {8, 4, 4}});
    case Arrow::Right:
        // Right falls through to the final return, so every path returns an image, even a value
        // outside the enum.
        break;
    }
    return twoColourImage(7, 10, ink, triangle,
                          {{1, 2, 2}, {2, 2, 3}, {3, 2, 4}, {4, 2, 5}, {5, 2, 5}, {6, 2, 4}, {7, 2, 3}, {8, 2, 2}});
}

// The images are made once; QImage needs no application, so they may
// outlive it.
const QImage &branchPlus()
{
    static const QImage image = branchImage(true);
    return image;
}

const QImage &branchMinus()
{
    static const QImage image = branchImage(false);
    return image;
}

const QImage &checkOn()
{
    static const QImage image = checkImage(true);
    return image;
}

const QImage &checkOff()
{
    static const QImage image = checkImage(false);
    return image;
}

const QImage &arrow(Arrow which, bool pressed)
{
    // All eight images are built on the first call. The row is chosen by pressed, and the column
    // by the enum's value, which depends on the order Up, Down, Left, Right being 0 to 3.
    static const QImage images[2][4] = {
        {arrowImage(Arrow::Up, false), arrowImage(Arrow::Down, false), arrowImage(Arrow::Left, false),
         arrowImage(Arrow::Right, false)},
        {arrowImage(Arrow::Up, true), arrowImage(Arrow::Down, true), arrowImage(Arrow::Left, true),
         arrowImage(Arrow::Right, true)},
    };
    return images[pressed ? 1 : 0][static_cast<int>(which)];
}

// Where the scroll bar's groove lies along the bar: after both arrow
// buttons, which sit at the start, and 4 pixels short of the end.
constexpr int grooveStart = 21;
// The arrows take 3..9 and 11..17 along the bar (see scrollBarRect). A bar 100 pixels long has a
// groove of 100 − 21 − 4 = 75 pixels.
constexpr int grooveEndMargin = 4;

// The slider's length for a groove of span pixels. The arithmetic is 64-bit:
// the range of a bar over all ints does not fit 32 bits, and in 32 bits
// range + page step of such a bar wraps to zero. A length that cannot be
// worked out (no positive divisor) is the minimum; it is never more than
// the span.
int sliderLength(const QStyleOptionSlider *bar, int span, int minimumLength)
{
    // For example, minimum 0, maximum 10, page step 10 and span 75 give 10 × 75 / 20 = 37. With
    // maximum 100 the result would be 10 × 75 / 110 = 6, which is below the minimum and so becomes
    // the minimum.
    const qint64 range = qint64(bar->maximum) - qint64(bar->minimum);
    // An empty range gives a slider that fills the whole groove.
    if (range == 0)
        return span;
    const qint64 divisor = range + bar->pageStep;
    qint64 length = minimumLength;
    if (divisor > 0) {
        length = qint64(bar->pageStep) * span / divisor;
        // A very long range would make a sliver of a slider.
        if (length < minimumLength || range >= (qint64(1) << 30))
            length = minimumLength;
    }
    // The minimum can exceed a short span, so the result is cut back to the span.
    return int(std::min<qint64>(length, span));
}

} // namespace

// QProxyStyle takes ownership of the Windows style passed to it as its base.
RemoteEditorStyle::RemoteEditorStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))), m_previousStyle(QApplication::style())
{
    // Ours from now on: QApplication::setStyle deletes the style it replaces
    // only while the application owns it.
    m_previousStyle->setParent(this);
    // Built once from the previous style's standard palette, then given to popups and menus in
    // polish().
    m_lookPalette = lookPalette(m_previousStyle->standardPalette());
}

RemoteEditorStyle::~RemoteEditorStyle() = default;

// A view counts as a popup only if both its class and its object name match, so other tree and
// list views keep the previous style.
bool RemoteEditorStyle::isPopupTree(const QWidget *widget)
{
    return qobject_cast<const QTreeView *>(widget) && widget->objectName() == QLatin1String("CPopupTreeWidget");
}

bool RemoteEditorStyle::isPopupList(const QWidget *widget)
{
    return qobject_cast<const QListView *>(widget) && widget->objectName() == QLatin1String("CPopupListWidget");
}

bool RemoteEditorStyle::isCustomWidget(const QWidget *widget)
{
    if (!widget)
        return false;
    // A null widget never matches, so calls that name no widget go to the previous style. The
    // focus rectangle in drawPrimitive() is the one exception.
    return qobject_cast<const QMenuBar *>(widget) || qobject_cast<const QMenu *>(widget)
           || qobject_cast<const QScrollBar *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || isPopupTree(widget) || isPopupList(widget);
}

// Where the look leaves a widget of its own to the Windows style, it calls
// QProxyStyle's implementation, which passes the call to that base style.

void RemoteEditorStyle::polish(QPalette &palette)
{
    // Both the previous style and the Windows base see the application-wide palette and polish,
    // the previous style first.
    m_previousStyle->polish(palette);
    QProxyStyle::polish(palette);
}

void RemoteEditorStyle::polish(QApplication *application)
{
    m_previousStyle->polish(application);
    QProxyStyle::polish(application);
}

void RemoteEditorStyle::polish(QWidget *widget)
{
    if (!isCustomWidget(widget)) {
        m_previousStyle->polish(widget);
        return;
    }
    QProxyStyle::polish(widget);
    // Only the popups and menus take the look palette. The menu bar and scroll bars are painted in
    // the fixed colours below, and line edits keep whatever palette they have.
    if (isPopupTree(widget) || isPopupList(widget) || qobject_cast<QMenu *>(widget))
        widget->setPalette(m_lookPalette);
}

void RemoteEditorStyle::unpolish(QApplication *application)
{
    m_previousStyle->unpolish(application);
    QProxyStyle::unpolish(application);
}

void RemoteEditorStyle::unpolish(QWidget *widget)
{
    // The choice mirrors polish(), so each widget is unpolished by the same style that polished
    // it.
    if (isCustomWidget(widget))
        QProxyStyle::unpolish(widget);
    else
        m_previousStyle->unpolish(widget);
}

QRect RemoteEditorStyle::itemTextRect(const QFontMetrics &metrics, const QRect &rect, int flags, bool enabled,
                                      const QString &text) const
{
    // These item-level calls name no widget to test, so they always use the previous style, for
    // this look's own menus too.
    return m_previousStyle->itemTextRect(metrics, rect, flags, enabled, text);
}

QRect RemoteEditorStyle::itemPixmapRect(const QRect &rect, int flags, const QPixmap &pixmap) const
{
    return m_previousStyle->itemPixmapRect(rect, flags, pixmap);
}

void RemoteEditorStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                                     bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    m_previousStyle->drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void RemoteEditorStyle::drawItemPixmap(QPainter *painter, const QRect &rect, int alignment,
                                       const QPixmap &pixmap) const
{
    m_previousStyle->drawItemPixmap(painter, rect, alignment, pixmap);
}

QPalette RemoteEditorStyle::standardPalette() const
{
    return m_previousStyle->standardPalette();
}

void RemoteEditorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    // Item views draw their focus rectangles on the viewport without
    // naming a widget: the view is the viewport's parent.
    const QWidget *tested = widget;
    // For example, a popup tree's viewport paints its focus rectangle with a null widget. The
    // painter's device is the viewport, and its parent is the CPopupTreeWidget view, so the
    // rectangle counts as custom and the case below draws nothing. The previous style still
    // receives the original widget argument.
    if (element == PE_FrameFocusRect && !tested && painter && painter->device()
        && painter->device()->devType() == QInternal::Widget)
        tested = static_cast<const QWidget *>(painter->device())->parentWidget();
    if (!isCustomWidget(tested)) {
        m_previousStyle->drawPrimitive(element, option, painter, widget);
        return;
    }
    // For custom widgets, nothing is drawn without an option and a painter.
    if (!option || !painter)
        return;
    // The hint stays on the painter for the text the widget draws next
    // (Qt 6's raster engine ignores it; see withoutAntialiasing).
    painter->setRenderHint(QPainter::TextAntialiasing, false);
    switch (element) {
    case PE_Frame:
    case PE_FrameMenu:
        // A frame is a solid white fill of the frame rect, not a bevel.
        painter->fillRect(option->rect, white);
        return;
    case PE_FrameFocusRect:
    case PE_PanelMenuBar:
    case PE_PanelLineEdit:
        // The focus rectangle, the menu bar panel and the line-edit panel are drawn as nothing, so
        // the widget's own background shows through.
        return;
    case PE_IndicatorBranch:
        drawBranch(option, painter);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
}

void RemoteEditorStyle::drawBranch(const QStyleOption *option, QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(ink);
    const QRect r = option->rect;
    // For example, a branch rect spanning x 0 to 19 gives mx = 10. The lines meet at the centre
    // (mx, my).
    const int mx = r.left() + r.width() / 2;
    const int my = r.top() + r.height() / 2;
    const State state = option->state;
    // An item's horizontal stub runs from the centre to the right edge, or to the left edge in a
    // right-to-left layout.
    if (state & State_Item) {
        if (option->direction == Qt::RightToLeft)
            painter->drawLine(r.left(), my, mx, my);
        else
            painter->drawLine(mx, my, r.right(), my);
    }
    if (state & State_Sibling)
        painter->drawLine(mx, my, mx, r.bottom());
    // Any branch state draws the line from the top edge down to the centre, joining the item to
    // the one above.
    if (state & (State_Item | State_Sibling | State_Children | State_Open))
        painter->drawLine(mx, r.top(), mx, my);
    if (state & State_Children) {
        // The 9 x 9 box is centred on the same point. For x 0 to 19, (0 + 19) / 2 − 4 = 5, so the
        // box covers 5 to 13 over the meeting lines. It shows a minus when open and a plus when
        // closed.
        const QRect box((r.left() + r.right()) / 2 - 4, (r.top() + r.bottom()) / 2 - 4, 9, 9);
        painter->drawImage(box, (state & State_Open) ? branchMinus() : branchPlus());
    }
    painter->restore();
}

void RemoteEditorStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (!isCustomWidget(widget)) {
        m_previousStyle->drawControl(element, option, painter, widget);
        return;
    }
    switch (element) {
    case CE_MenuBarEmptyArea:
        if (option && painter)
            painter->fillRect(option->rect, QColor(0, 0, 0, 0));
        return;
    case CE_MenuBarItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option); item && painter)
            drawMenuBarItem(item, painter, widget);
        return;
    case CE_MenuItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option); item && painter)
            drawMenuItem(item, painter, widget);
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
}

void RemoteEditorStyle::drawMenuBarItem(const QStyleOptionMenuItem *item, QPainter *painter,
                                        const QWidget *widget) const
{
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, false);
    const bool enabled = item->state & State_Enabled;
    const bool selected = item->state & State_Selected;
    // Each menu bar item sits on black. Its text is dim when disabled, green when selected, and
    // light grey otherwise.
    painter->fillRect(item->rect, Qt::black);
    painter->setPen(!enabled ? dim : selected ? green : menuBarText);
    painter->setFont(withoutAntialiasing(painter->font()));
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    // Mnemonic underlines are hidden whenever the style hint says not to show them.
    if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
        flags |= Qt::TextHideMnemonic;
    const int extent = proxy()->pixelMetric(PM_SmallIconSize);
    const QPixmap pixmap =
        item->icon.pixmap(QSize(extent, extent), enabled ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
    // An item whose icon yields a pixmap shows only that pixmap, not its text.
    if (pixmap.isNull())
        painter->drawText(item->rect, flags, item->text);
    else
        proxy()->drawItemPixmap(painter, item->rect, flags, pixmap);
    painter->restore();
}

void RemoteEditorStyle::drawMenuItem(const QStyleOptionMenuItem *item, QPainter *painter,
                                     const QWidget *widget) const
{
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, false);
    const QRect r = item->rect;
    const bool enabled = item->state & State_Enabled;
    const bool selected = item->state & State_Selected;
    const bool sunken = item->state & State_Sunken;

    // A separator is a grey strip with an optional text 5 pixels in from the left and an ink line
    // through its vertical middle.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(r, grey);
        int textWidth = 0;
        if (!item->text.isEmpty()) {
            painter->setFont(withoutAntialiasing(item->font));
            proxy()->drawItemText(painter, QRect(r.left() + 5, r.top(), r.width() - 10, r.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, item->palette, enabled, item->text,
                                  QPalette::Text);
            // The text's advance plus a 5-pixel gap before the line starts.
            textWidth = QFontMetrics(item->font).horizontalAdvance(item->text) + 5;
        }
        painter->setPen(ink);
        const int y = (r.top() + r.bottom()) / 2;
        // For example, r spanning 0 to 199 with textWidth 45 gives a line from 50 to 194. In
        // right-to-left layout the line runs from 5 to 149.
        int from = r.left() + 5 + textWidth;
        int to = r.right() - 5;
        if (item->direction == Qt::RightToLeft) {
            from = r.left() + 5;
            to = r.right() - textWidth - 5;
        }
        // A text that fills the item leaves no room for the line; a line
        // from its end back over the text would strike it through.
        if (from <= to)
            painter->drawLine(from, y, to, y);
        painter->restore();
        return;
    }

    // The item's background is black while pressed, ink when highlighted, and grey otherwise.
    painter->fillRect(r, sunken ? QColor(Qt::black) : selected ? ink : grey);

    const bool checkable = item->checkType != QStyleOptionMenuItem::NotCheckable;
    const bool checked = item->checked;
    if (checkable && item->icon.isNull()) {
        // The box shows as on while an enabled item is held down, before the click toggles it.
        const bool on = checked || (enabled && sunken);
        // A 5 x 5 box 5 pixels from the left edge. For top 0 and bottom 19 it takes rows 7 to 11.
        // visualRect mirrors it in right-to-left layout.
        const QRect box = visualRect(item->direction, r, QRect(r.left() + 5, (r.top() + r.bottom()) / 2 - 2, 5, 5));
        painter->drawImage(box, on ? checkOn() : checkOff());
    }

    // The check column is at least 7 pixels wide, so text starts at least 12 pixels in from the
    // left.
    const int checkColumn = std::max(item->maxIconWidth, 7);
    if (!item->icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const int extent = proxy()->pixelMetric(PM_SmallIconSize);
        const QPixmap pixmap = item->icon.pixmap(QSize(extent, extent), mode, checked ? QIcon::On : QIcon::Off);
        QRect place(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        place.moveCenter(visualRect(item->direction, r, QRect(r.left(), r.top(), checkColumn, r.height())).center());
        // A checked, checkable item's icon is drawn one pixel right and down.
        if (checkable && checked)
            place.translate(1, 1);
        painter->drawPixmap(place.topLeft(), pixmap);
    }

    // Text is dim when disabled, green when pressed or highlighted, and ink otherwise.
    painter->setPen(!enabled ? dim : (sunken || selected) ? green : ink);

    // For example, width 200, checkColumn 7 and reservedShortcutWidth 40 give text from left + 12,
    // 200 − 7 − 40 − 19 = 134 pixels wide.
    const QRect textRect(r.left() + checkColumn + 5, r.top() + 2,
                         r.width() - checkColumn - item->reservedShortcutWidth - 19, r.height() - 4);
    QString text = item->text;
    if (!text.isEmpty()) {
        painter->save();
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
            flags |= Qt::TextHideMnemonic;
        const int tab = text.indexOf(QLatin1Char('\t'));
        // Text after a tab is the shortcut. It is drawn in the painter's current font, from
        // textRect's top-right to the item's bottom-right, and the label is cut at the tab.
        if (tab >= 0) {
            painter->setFont(withoutAntialiasing(painter->font()));
            const QRect shortcutRect(textRect.topRight(), r.bottomRight());
            painter->drawText(visualRect(item->direction, r, shortcutRect), flags, text.mid(tab + 1));
            text.truncate(tab);
        }
        QFont font = item->font;
        // The menu's default item is drawn in bold.
        if (item->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        painter->setFont(withoutAntialiasing(font));
        painter->drawText(visualRect(item->direction, r, textRect), flags, text);
        painter->restore();
    }

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // For example, an item 20 pixels high gets an 8-pixel arrow, placed 8 pixels in from the
        // right edge and centred vertically.
        const int size = (r.height() - 4) / 2;
        const PrimitiveElement element =
            QApplication::isRightToLeft() ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight;
        QStyleOptionMenuItem arrowOption = *item;
        arrowOption.rect = visualRect(item->direction, r,
                                      QRect(r.left() + r.width() - 8 - size, r.top() + r.height() / 2 - size / 2,
                                            size, size));
        // Only the enabled bit is passed on, so the arrow is never drawn as selected or pressed.
        // Selection reaches it only as green in ButtonText.
        arrowOption.state = enabled ? State_Enabled : State_None;
        if (selected)
            arrowOption.palette.setColor(QPalette::ButtonText, green);
        // Through proxy() this comes back to drawPrimitive() above. The menu is custom, so the
        // arrow falls to the default case and QProxyStyle's base.
        proxy()->drawPrimitive(element, &arrowOption, painter, widget);
    }
    painter->restore();
}

QRect RemoteEditorStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->subElementRect(element, option, widget);
    // The text sits one pixel higher than the Windows style puts it, with
    // no frame around it.
    if (element == SE_LineEditContents)
        return QRect(0, -1, widget->width(), widget->height() + 1);
    return QProxyStyle::subElementRect(element, option, widget);
}

// "QCommonStyle's" geometry and hit testing come through the base: the
// Windows style overrides neither subControlRect nor hitTestComplexControl,
// so its answer is QCommonStyle's own code, and that code's inner calls
// (the hit test asks proxy()->subControlRect for each part) come back here,
// so a click on a scroll bar meets the parts where this style draws them.
// A QCommonStyle of our own would test against its own geometry instead.
QStyle::SubControl RemoteEditorStyle::hitTestComplexControl(ComplexControl control,
                                                             const QStyleOptionComplex *option, const QPoint &pos,
                                                             const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->hitTestComplexControl(control, option, pos, widget);
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

QRect RemoteEditorStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                        SubControl subControl, const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->subControlRect(control, option, subControl, widget);
    // Only a scroll bar with a slider option gets this style's layout. Other complex controls of
    // custom widgets use the base's layout.
    const auto *bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider *>(option) : nullptr;
    if (!bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    return scrollBarRect(bar, subControl, widget);
}

QRect RemoteEditorStyle::scrollBarRect(const QStyleOptionSlider *bar, SubControl subControl,
                                       const QWidget *widget) const
{
    // For example, a vertical bar 16 wide and 100 long, with range 0 to 100, page step 10 and
    // value 100, gives span 75 and slider 10. The slider then covers 86 to 95, the sub page 21 to
    // 85, and the add page has height 0.
    const int extent = proxy()->pixelMetric(PM_ScrollBarExtent, bar, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? bar->rect.width() : bar->rect.height();
    // A bar too short for its arrows and margins has an empty groove, not
    // one of negative length.
    const int span = std::max(0, length - grooveStart - grooveEndMargin);
    const int slider = sliderLength(bar, span, proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget));
    // The value is mapped onto 0 to span − slider, then offset by grooveStart.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, span - slider,
                                              bar->upsideDown)
                      + grooveStart;

    // Worked out for a vertical bar; a horizontal one swaps the axes.
    QRect r;
    switch (subControl) {
    case SC_ScrollBarSubLine:
        // The arrow buttons are inset 3 across, so with an extent of 16 each is 10 x 7, the same
        // size as the arrow images, which are then drawn unscaled.
        r = QRect(3, 3, extent - 6, 7);
        break;
    case SC_ScrollBarAddLine:
        r = QRect(3, 11, extent - 6, 7);
        break;
    case SC_ScrollBarGroove:
        // The groove and the page areas are inset 4 across, which makes them 8 wide at extent 16.
        r = QRect(4, grooveStart, extent - 8, span);
        break;
    case SC_ScrollBarSubPage:
        r = QRect(4, grooveStart, extent - 8, start - grooveStart);
        break;
    case SC_ScrollBarSlider:
        r = QRect(4, start, extent - 8, slider);
        break;
    case SC_ScrollBarAddPage:
        // The add page runs from the slider's end to 4 pixels short of the bar's end. std::max
        // keeps its length from going negative.
        r = QRect(4, start + slider, extent - 8, std::max(0, length - grooveEndMargin - start - slider));
        break;
    default:
        return QRect();
    }
    if (horizontal)
        r = QRect(r.y(), r.x(), r.height(), r.width());
    // Worked out in bar-local coordinates with the rect at (0, 0). A right-to-left bar is
    // mirrored, which puts its buttons at the right end.
    return visualRect(bar->direction, QRect(QPoint(0, 0), bar->rect.size()), r);
}

void RemoteEditorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                           QPainter *painter, const QWidget *widget) const
{
    if (!isCustomWidget(widget)) {
        m_previousStyle->drawComplexControl(control, option, painter, widget);
        return;
    }
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option); bar && painter)
        drawScrollBar(bar, painter, widget);
}

void RemoteEditorStyle::drawScrollBar(const QStyleOptionSlider *bar, QPainter *painter, const QWidget *widget) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The whole bar is first filled dim, and everything else is drawn on top.
    painter->fillRect(bar->rect, dim);
    // When the minimum equals the maximum both flags are false, so only the groove outline is
    // drawn, with no slider or arrows.
    const bool canSub = bar->sliderValue > bar->minimum;
    const bool canAdd = bar->sliderValue < bar->maximum;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const auto partRect = [&](SubControl part) {
        return (bar->subControls & part) ? proxy()->subControlRect(CC_ScrollBar, bar, part, widget) : QRect();
    };

    const QRect groove = partRect(SC_ScrollBarGroove);
    if (groove.isValid()) {
        painter->setPen(ink);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel ink ring drawn just outside the groove.
        painter->drawRect(QRect(QPoint(groove.left() - 1, groove.top() - 1), groove.bottomRight()));
    }

    if (canSub || canAdd) {
        const QRect slider = partRect(SC_ScrollBarSlider);
        if (slider.isValid())
            painter->fillRect(slider.adjusted(1, 1, -1, -1), ink);

        const bool sunken = bar->state & State_Sunken;
        // A mirrored horizontal bar has its buttons at the right end, and
        // the value grows to the left: the arrows point the other way.
        const bool mirrored = horizontal && bar->direction == Qt::RightToLeft;
        const Arrow subArrow = !horizontal ? Arrow::Up : mirrored ? Arrow::Right : Arrow::Left;
        const Arrow addArrow = !horizontal ? Arrow::Down : mirrored ? Arrow::Left : Arrow::Right;

        const QRect subLine = partRect(SC_ScrollBarSubLine);
        if (subLine.isValid()) {
            // An arrow shows as pressed only while its button is active, the bar is sunken, and
            // the value can still move in that direction.
            const bool pressed = canSub && (bar->activeSubControls & SC_ScrollBarSubLine) && sunken;
            painter->drawImage(subLine, arrow(subArrow, pressed));
        }
        const QRect addLine = partRect(SC_ScrollBarAddLine);
        if (addLine.isValid()) {
            const bool pressed = canAdd && (bar->activeSubControls & SC_ScrollBarAddLine) && sunken;
            painter->drawImage(addLine, arrow(addArrow, pressed));
        }
    }
    painter->restore();
}

int RemoteEditorStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_DefaultFrameWidth:
        return 1;
    case PM_ScrollBarExtent:
        // An extent of 16 leaves 16 − 6 = 10 pixels for the arrow buttons, the width of the arrow
        // images.
        return 16;
    case PM_ScrollBarSliderMin:
        return 10;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuBarPanelWidth:
        // Menus have no margins and the menu bar has no panel border.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize RemoteEditorStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                          const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->sizeFromContents(type, option, contentsSize, widget);
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

int RemoteEditorStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->styleHint(hint, option, widget, returnData);
    // The popup tree's selection leaves its branch column unhighlighted, while the popup list's
    // selection covers the decoration too.
    if (hint == SH_ItemView_ShowDecorationSelected) {
        if (isPopupTree(widget))
            return 0;
        if (isPopupList(widget))
            return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QPixmap RemoteEditorStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption *option,
                                          const QWidget *widget) const
{
    if (!isCustomWidget(widget))
        return m_previousStyle->standardPixmap(pixmap, option, widget);
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}

QPixmap RemoteEditorStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap,
                                               const QStyleOption *option) const
{
    // This call names no widget to test, so it always goes to the previous style.
    return m_previousStyle->generatedIconPixmap(mode, pixmap, option);
}
