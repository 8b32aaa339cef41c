// Draws the images of the asset table. Text is drawn without antialiasing in
// the editor's own fonts, as the forms draw theirs, so a label in a picture
// looks like the text of the widgets beside it.

#include "assettable.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace assets {

namespace {

// Every colour below has an alpha byte of ff, so each paints opaque. kHeading, kPressed and
// kCaution hold the same value but are used in different places, so changing one leaves the other
// two alone.
constexpr QRgb kLabel = 0xffc9ccd1;
constexpr QRgb kHint = 0xff8f96a0;
constexpr QRgb kBright = 0xfff0f2f4;
constexpr QRgb kHeading = 0xffe3a33b;
constexpr QRgb kPressed = 0xffe3a33b;
constexpr QRgb kPressedText = 0xff1b1c1e;
constexpr QRgb kEdge = 0xff0f1113;
constexpr QRgb kPlateFace = 0xff30343b;
constexpr QRgb kTitleFace = 0xff3c424b;
constexpr QRgb kRecessFace = 0xff15171a;
constexpr QRgb kLightField = 0xffc6cfd8;
// The Base colour of the window's palette, with which a line edit that is
// hidden in some states fills its own face (the style draws none).
constexpr QRgb kEditFace = 0xffcccccc;
constexpr QRgb kStatusField = 0xffc8d8cf;
constexpr QRgb kAmberField = 0xffdcc58f;
constexpr QRgb kUnlitLcd = 0xff7e8a92;
constexpr QRgb kCaution = 0xffe3a33b;
constexpr QRgb kQuestion = 0xff49aec4;

// Sizes the font in pixels rather than points, so text height in the image does not depend on
// screen resolution. NoAntialias makes glyphs come out as whole pixels, matching the text hint
// that renderAsset turns off.
QFont editorFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    // Full hinting whatever the machine's font configuration says, so the
    // images come out the same on every machine with the same libraries.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The two sizes used below: 8 pixels for labels, headings and hints, and 10 for titles, captions,
// tabs, notices and the question mark.
QFont smallFont() { return editorFont(smallFontFamily(), 8); }
QFont largeFont() { return editorFont(largeFontFamily(), 10); }

QColor colour(QRgb rgb) { return QColor::fromRgba(rgb); }

// Saves and restores the painter around the text, so the font and pen chosen here never leak into
// the caller's later drawing.
void text(QPainter &p, const QRect &rect, const QString &s, const QFont &font, QRgb ink,
          Qt::Alignment align = Qt::AlignCenter)
{
    p.save();
    p.setFont(font);
    p.setPen(colour(ink));
    p.drawText(rect, int(align), s);
    p.restore();
}

// A rectangle one pixel in from its edges, as QPainter's outline sits.
QRectF inner(const QRect &r)
{
    // A one-pixel pen is centred on its path, so moving each edge half a pixel inwards puts the
    // stroke exactly on r's outermost pixels. For example, QRect(0,0,10,10) becomes 0.5 to 9.5,
    // and the outline covers pixels 0 and 9.
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Antialiasing is switched on only inside this save and restore, so the rounded corners are
// smoothed without changing the caller's render hint.
void roundedBox(QPainter &p, const QRect &r, qreal radius, const QBrush &fill, QRgb border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour(border), 1));
    p.setBrush(fill);
    p.drawRoundedRect(inner(r), radius, radius);
    p.restore();
}

// The gradient runs from r's top-left to its bottom-left, so the colour changes only downwards:
// top on the first row, bottom on the last.
QLinearGradient vertical(const QRect &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A sunken rectangle: dark edge at the top and left, light at the bottom and
// right, as a field set into the panel.
void sunken(QPainter &p, const QRect &r, QRgb face)
{
    // The face is filled first and the edges drawn over it. The light bottom row starts one pixel
    // right and the light right column one pixel down, so the top-left corner and both ends of the
    // dark edges stay dark.
    p.fillRect(r, colour(face));
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour(kEdge));
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour(kEdge));
    const QColor light = colour(0xff4b515a);
    p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 1, 1), light);
    p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 1), light);
}

// A pale field: a thin dark frame around a light face.
void field(QPainter &p, const QRect &r, QRgb face)
{
    // Fills the whole rectangle in the frame colour, then the face inset by one pixel, leaving a
    // one-pixel frame. The last fill darkens the face's top row as a slight shadow.
    p.fillRect(r, colour(0xff5d6570));
    p.fillRect(r.adjusted(1, 1, -1, -1), colour(face));
    p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 2, 1), colour(face).darker(112));
}

// With up false, dir is 1: the flat base lies height/2 above the centre and the point height/2
// below it, so the triangle points down; up true flips both. No antialiasing, so edges stay hard
// pixels like the text.
void triangle(QPainter &p, const QPointF &centre, qreal halfWidth, qreal height, bool up, QRgb ink)
{
    const qreal dir = up ? -1 : 1;
    QPainterPath path;
    path.moveTo(centre.x() - halfWidth, centre.y() - dir * height / 2);
    path.lineTo(centre.x() + halfWidth, centre.y() - dir * height / 2);
    path.lineTo(centre.x(), centre.y() + dir * height / 2);
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour(ink));
    p.drawPath(path);
    p.restore();
}

// Antialiasing starts off here, and only Cross turns it on. column matters only for UpDown.
void glyph(QPainter &p, const QRect &cell, Glyph g, int column, QRgb ink)
{
    const QPointF c = QRectF(cell).center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour(ink), 1);
    switch (g) {
    case Glyph::None:
        break;
    case Glyph::Cross:
        pen.setWidth(2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The strokes run from 4.5 pixels inside the top-left to 3.5 inside the bottom-right.
        // right() is the last pixel, one short of left plus width, so the margins match: in a
        // 16-pixel cell the line spans 4.5 to 11.5, leaving 4.5 on each side.
        p.drawLine(QPointF(cell.left() + 4.5, cell.top() + 4.5),
                   QPointF(cell.right() - 3.5, cell.bottom() - 3.5));
        p.drawLine(QPointF(cell.right() - 3.5, cell.top() + 4.5),
                   QPointF(cell.left() + 4.5, cell.bottom() - 3.5));
        break;
    case Glyph::Minimize:
        // A bar two pixels high, with four pixels clear at each side; its rows are the sixth and
        // fifth from the bottom.
        p.fillRect(QRect(cell.left() + 4, cell.bottom() - 5, cell.width() - 8, 2), colour(ink));
        break;
    case Glyph::Pin:
        // Two windows, the front one filled: keep this window in front.
        p.setPen(pen);
        p.drawRect(QRect(cell.left() + 3, cell.top() + 3, 6, 5));
        p.fillRect(QRect(cell.left() + 6, cell.top() + 6, 6, 6), colour(ink));
        break;
    case Glyph::Down:
        // Cells at least 15 pixels wide get a triangle 8 wide and 4 high; narrower cells get one 6
        // wide and 3 high.
        triangle(p, c + QPointF(0, 0.5), cell.width() >= 15 ? 4 : 3, cell.width() >= 15 ? 4 : 3, false, ink);
        break;
    case Glyph::UpDown:
        // Only column 1 points up and every other column points down, so an up and down pair comes
        // from two columns of one asset.
        triangle(p, c + QPointF(0, 0.5), 3.5, 3.5, column == 1, ink);
        break;
    case Glyph::Folder: {
        // A two-pixel tab over the left of an 11 by 7 body. The inside of the body is then
        // darkened, leaving a rim one pixel wide at the sides and bottom and two pixels at the
        // top.
        const QRect body(cell.left() + 4, cell.top() + 7, 11, 7);
        p.fillRect(QRect(cell.left() + 4, cell.top() + 5, 5, 2), colour(ink));
        p.fillRect(body, colour(ink));
        p.fillRect(body.adjusted(1, 2, -1, -1), colour(ink).darker(160));
        break;
    }
    }
    p.restore();
}

// A key: rounded, a light top edge, lit amber when pressed.
void key(QPainter &p, const QRect &r, QRgb face, bool pressed)
{
    // A pressed key takes kPressed in place of the spec's face; either way it shades from lighter
    // at the top to darker at the bottom.
    const QColor base = colour(pressed ? kPressed : face);
    roundedBox(p, r, 2, vertical(r, base.lighter(118), base.darker(118)), kEdge);
    // The highlight sits on the second row, inside the border. Only an unpressed key gets it, so a
    // pressed key reads as pushed in.
    if (!pressed)
        p.fillRect(QRect(r.left() + 2, r.top() + 1, r.width() - 4, 1), base.lighter(150));
}

// A pressed key sits on the amber face, so its ink switches to kPressedText; otherwise the spec's
// ink is kept.
QRgb inkFor(const AssetSpec &s, bool pressed)
{
    return pressed ? kPressedText : s.ink;
}

void drawWordButton(QPainter &p, const AssetSpec &s, const QRect &cell, int row)
{
    // Row 0 is the resting key and row 1 the pressed one; any other row draws the resting look.
    // When pressed, the label drops one pixel.
    const bool pressed = row == 1;
    key(p, cell, s.face, pressed);
    text(p, cell.translated(0, pressed ? 1 : 0), QString::fromLatin1(s.label), smallFont(), inkFor(s, pressed));
}

void drawGlyphButton(QPainter &p, const AssetSpec &s, const QRect &cell, int column, int row)
{
    const bool pressed = row == 1;
    key(p, cell, s.face, pressed);
    glyph(p, cell, s.glyph, column, inkFor(s, pressed));
}

void drawPulldown(QPainter &p, const AssetSpec &s, const QRect &cell, int row)
{
    const bool pressed = row == 1;
    // Only the frame and the arrow key: inside the frame the text widget
    // under the button shows through.
    p.save();
    // Row 1 turns the frame amber and presses the arrow key.
    p.setPen(colour(pressed ? kPressed : 0xff5d6570));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen on an integer QRect covers one pixel past its width and height, so both are
    // shortened by one to keep the frame inside the cell.
    p.drawRect(QRect(cell.left(), cell.top(), cell.width() - 1, cell.height() - 1));
    p.restore();
    // Starting at right() minus 20 with a width of 21 makes the arrow key end exactly on the
    // cell's last column.
    const QRect arrow(cell.right() - 20, cell.top(), 21, cell.height());
    key(p, arrow, s.face, pressed);
    glyph(p, arrow, Glyph::Down, 0, inkFor(s, pressed));
}

void drawRadio(QPainter &p, const AssetSpec &s, const QRect &cell, int row)
{
    // The state comes from the row: 0 off, 1 on, 2 pressed. Any other row draws the off look.
    const QPointF c = QRectF(cell).center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Socket.
    p.setPen(QPen(colour(kEdge), 1));
    p.setBrush(vertical(cell, colour(0xff2a2d33), colour(0xff4a5059)));
    p.drawEllipse(c, 7.5, 7.5);
    // Lamp: dark when off, lit when on, half lit while pressed.
    const QColor lit = colour(s.face);
    // The pressed lamp is lit.darker(170), between off and on. The small highlight at the upper
    // left is drawn only when on, and the amber ring over the socket only when pressed.
    QColor lamp = colour(0xff3a3f46);
    if (row == 1)
        lamp = lit;
    else if (row == 2)
        lamp = lit.darker(170);
    p.setPen(QPen(row == 1 ? lit.darker(140) : colour(kEdge), 1));
    p.setBrush(lamp);
    p.drawEllipse(c, 4.5, 4.5);
    if (row == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(lit.lighter(150));
        p.drawEllipse(c + QPointF(-1.5, -1.5), 1.5, 1.5);
    }
    if (row == 2) {
        p.setPen(QPen(colour(kPressed), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 7.5, 7.5);
    }
    p.restore();
}

void drawSpin(QPainter &p, const AssetSpec &s, const QRect &cell, int row)
{
    // The halves split at height / 2, as the spin button's halves do.
    const QRect upper(cell.left(), cell.top(), cell.width(), cell.height() / 2);
    const QRect lower(cell.left(), cell.top() + cell.height() / 2, cell.width(),
                      cell.height() - cell.height() / 2);
    // Row 1 presses the upper half, row 2 the lower and row 0 neither. With an odd height the
    // lower half gets the extra pixel: a height of 21 gives an upper half of 10 rows and a lower
    // half of 11 starting at top plus 10.
    key(p, upper, s.face, row == 1);
    key(p, lower, s.face, row == 2);
    // Each arrow's ink follows its own half, so only the pressed half's arrow switches to
    // kPressedText.
    triangle(p, QRectF(upper).center() + QPointF(0, 0.5), 3, 3, true, inkFor(s, row == 1));
    triangle(p, QRectF(lower).center() + QPointF(0, 0.5), 3, 3, false, inkFor(s, row == 2));
}

void drawSideTab(QPainter &p, const QRect &r, QRgb face, QRgb ink, const char *label, const QFont &font)
{
    const QColor c = colour(face);
    roundedBox(p, r, 3, vertical(r, c.lighter(112), c.darker(112)), kEdge);
    p.save();
    // The painter moves to the tab's centre, one pixel down and right, and turns a quarter
    // anticlockwise, so text runs bottom to top. The rect below swaps width and height so it is
    // centred on the new origin.
    p.translate(r.center().x() + 1, r.center().y() + 1);
    p.rotate(-90);
    const QRect rotated(-r.height() / 2, -r.width() / 2, r.height(), r.width());
    text(p, rotated, QString::fromLatin1(label), font, ink);
    p.restore();
}

void drawLcd(QPainter &p, const QRect &r, QRgb face, QRgb frame)
{
    // A one-pixel frame in the frame colour, then the inside shaded from slightly lighter at the
    // top to slightly darker at the bottom.
    p.fillRect(r, colour(frame));
    const QRect inside = r.adjusted(1, 1, -1, -1);
    p.fillRect(inside, vertical(inside, colour(face).lighter(104), colour(face).darker(106)));
}

void drawLed(QPainter &p, const QRect &r, QRgb face)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c = colour(face);
    // The ring is the face darkened; a 3 by 3 highlight sits two pixels in from the top-left
    // corner.
    p.setPen(QPen(c.darker(220), 1));
    p.setBrush(c);
    p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c.lighter(160));
    p.drawEllipse(QRectF(r.left() + 2, r.top() + 2, 3, 3));
    p.restore();
}

// Letters five pixels high for the words lit inside a LED strip, where no
// font of the editor fits: each row a string, '#' lit. Only the letters
// the strips spell are here.
struct PixelLetter {
    char letter;
    // All rows of a letter have the same length, and the letter's width is read from the first
    // row.
    const char *rows[5];
};
// Letters missing from this table are skipped by both pixelWordWidth and drawPixelWord, so they
// take no space and draw nothing.
const PixelLetter kPixelLetters[] = {
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}},
};

const PixelLetter *pixelLetter(char c)
{
    // A linear search; returns null when c is not in the table.
    for (const PixelLetter &l : kPixelLetters) {
        if (l.letter == c)
            return &l;
    }
    return nullptr;
}

int pixelWordWidth(const QByteArray &word)
{
    // Each letter's width plus a one-pixel gap, less the last gap. For "ONLINE": 3+4+3+3+4+3 = 20,
    // plus 6 gaps is 26, less one is 25. An empty word gives 0, not -1.
    int width = 0;
    for (char c : word) {
        if (const PixelLetter *l = pixelLetter(c))
            width += int(qstrlen(l->rows[0])) + 1;
    }
    return qMax(0, width - 1);
}

void drawPixelWord(QPainter &p, const QPoint &at, const QByteArray &word, const QColor &ink)
{
    // Lights one pixel for each '#', with at as the top-left of the first letter. x advances by
    // width plus one, matching pixelWordWidth.
    int x = at.x();
    for (char c : word) {
        const PixelLetter *l = pixelLetter(c);
        if (!l)
            continue;
        const int width = int(qstrlen(l->rows[0]));
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < width; ++column) {
                if (l->rows[row][column] == '#')
                    p.fillRect(QRect(x + column, at.y() + row, 1, 1), ink);
            }
        }
        x += width + 1;
    }
}

// The lit online strip: segments, then its word lit at the right end, so
// that strip and word appear and vanish together.
void drawLedBar(QPainter &p, const QRect &r, QRgb face, const char *word)
{
    // For r 100 wide at left 0 with "ON" (8 pixels): right() is 99 and wordLeft is 90, so the word
    // covers columns 90 to 97 and segmentsEnd is 87. Segments start at 2 and step by 7; the last
    // starts at 79, since 86 plus 6 exceeds 87.
    p.fillRect(r, colour(0xff0c110d));
    const QColor on = colour(face);
    // A null word counts as empty: the segments then run to the right edge and no letters are
    // drawn.
    const QByteArray text(word ? word : "");
    const int wordWidth = pixelWordWidth(text);
    const int wordLeft = r.right() - 1 - wordWidth;
    const int segmentsEnd = text.isEmpty() ? r.right() : wordLeft - 3;
    // A segment is drawn only when its six columns end before segmentsEnd, so at least three dark
    // columns separate the last segment from the word.
    for (int x = r.left() + 2; x + 6 <= segmentsEnd; x += 7) {
        const QRect seg(x, r.top() + 1, 6, r.height() - 2);
        p.fillRect(seg, on);
        p.fillRect(QRect(seg.left(), seg.top(), seg.width(), 1), on.lighter(140));
    }
    drawPixelWord(p, QPoint(wordLeft, r.top() + 1), text, on.lighter(120));
}

void drawCaution(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.moveTo(r.center().x() + 0.5, r.top() + 0.5);
    path.lineTo(r.right() + 0.5, r.bottom() + 0.5);
    path.lineTo(r.left() + 0.5, r.bottom() + 0.5);
    path.closeSubpath();
    p.setPen(QPen(colour(kEdge), 1));
    p.setBrush(colour(kCaution));
    p.drawPath(path);
    // The exclamation mark, scaled with the sign.
    const qreal w = qMax<qreal>(2, r.width() / 8.0);
    const qreal x = r.center().x() + 0.5 - w / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(colour(kPressedText));
    p.drawRect(QRectF(x, r.top() + r.height() * 0.36, w, r.height() * 0.34));
    p.drawRect(QRectF(x, r.top() + r.height() * 0.76, w, w));
    p.restore();
}

void drawQuestion(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour(kEdge), 1));
    p.setBrush(colour(kQuestion));
    // d is the smaller side less one. Only circles wider than 20 pixels enlarge the font: d of 31
    // gives 21-pixel glyphs, the int of 21.7. Smaller circles keep the 10-pixel large font.
    const qreal d = qMin(r.width(), r.height()) - 1;
    const QRectF circle(r.center().x() + 0.5 - d / 2, r.center().y() + 0.5 - d / 2, d, d);
    p.drawEllipse(circle);
    p.restore();
    QFont font = largeFont();
    if (d > 20)
        font.setPixelSize(int(d * 0.7));
    text(p, circle.toAlignedRect().translated(1, 1), QStringLiteral("?"), font, kPressedText);
}

// The twelve knobs of the keyboard in their four columns and three rows.
void drawKnobs(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const int columns = 4, rows = 3;
    // Each knob is centred in its own share of r. The radius is 36% of the smaller pitch, so knobs
    // stay round and apart when r is not 4 by 3.
    const qreal dx = r.width() / qreal(columns), dy = r.height() / qreal(rows);
    const qreal radius = qMin(dx, dy) * 0.36;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            const QPointF c(r.left() + dx * (col + 0.5), r.top() + dy * (row + 0.5));
            p.setPen(QPen(colour(kEdge), 1));
            p.setBrush(vertical(r, colour(0xff5a616b), colour(0xff32363d)));
            p.drawEllipse(c, radius, radius);
            // The pointer sweeps 270 degrees, from -225 to 45, in six steps chosen by the knob's
            // index modulo 7. Index 3 points at -90 degrees, straight up because y grows
            // downwards, and knob 7 repeats knob 0.
            const qreal angle = qDegreesToRadians(-225.0 + 270.0 * ((row * columns + col) % 7) / 6.0);
            p.setPen(QPen(colour(kHeading), 1.5));
            p.drawLine(c, c + QPointF(qCos(angle), qSin(angle)) * (radius - 1));
        }
    }
    p.restore();
}

void drawMark(QPainter &p, const PanelMark &m)
{
    // A null text becomes an empty string, so text marks without text draw nothing.
    const QString s = m.text ? QString::fromLatin1(m.text) : QString();
    const QRect &r = m.rect;
    switch (m.mark) {
    case Mark::Plate: {
        roundedBox(p, r, 4, vertical(r, colour(kPlateFace).lighter(108), colour(kPlateFace)), kEdge);
        // The highlight on the plate's second row stops three pixels short of each side, clear of
        // the rounded corners.
        p.fillRect(QRect(r.left() + 3, r.top() + 1, r.width() - 6, 1), colour(0xff565c66));
        break;
    }
    case Mark::TitleBar:
        p.fillRect(r, vertical(r, colour(kTitleFace).lighter(110), colour(kTitleFace)));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour(kEdge));
        // The title starts 30 pixels in and stops 6 short of the right edge.
        text(p, QRect(r.left() + 30, r.top(), r.width() - 36, r.height()), s, largeFont(), kBright,
             Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case Mark::Heading:
        text(p, r, s, smallFont(), kHeading, m.align);
        break;
    case Mark::Label:
        text(p, r, s, smallFont(), kLabel, m.align);
        break;
    case Mark::Hint:
        text(p, r, s, smallFont(), kHint, m.align);
        break;
    case Mark::Question:
        text(p, r, s, largeFont(), kBright, m.align);
        break;
    case Mark::Caption:
        text(p, r, s, largeFont(), 0xffdfe3e8, m.align);
        break;
    case Mark::LightField:
        field(p, r, kLightField);
        break;
    case Mark::EditFace:
        p.fillRect(r, colour(kEditFace));
        break;
    case Mark::AmberField:
        field(p, r, kAmberField);
        break;
    case Mark::StatusWindow:
        field(p, r, kStatusField);
        break;
    case Mark::DarkField:
    case Mark::Recess:
        sunken(p, r, kRecessFace);
        break;
    case Mark::UnlitLcd:
        drawLcd(p, r, kUnlitLcd, 0xff4a545b);
        break;
    case Mark::Bezel:
        roundedBox(p, r, 3, colour(0xff1a1d21), kEdge);
        break;
    case Mark::Line:
        // A dark band with a lighter copy one pixel lower, so the line covers one row more than r.
        p.fillRect(r, colour(kEdge));
        p.fillRect(r.translated(0, 1), colour(0xff3d424a));
        break;
    case Mark::CautionIcon:
        drawCaution(p, r);
        break;
    case Mark::QuestionIcon:
        drawQuestion(p, r);
        break;
    case Mark::KnobRow:
        drawKnobs(p, r);
        break;
    }
}

void drawBackground(QPainter &p, const AssetSpec &s)
{
    // Paints the whole panel from the image origin, whatever the cell; renderAsset's clip limits
    // it to the cell. Marks are drawn in list order, so later marks paint over earlier ones.
    const QRect all(QPoint(0, 0), s.size());
    const QColor face = colour(s.face);
    p.fillRect(all, vertical(all, face.lighter(106), face));
    if (s.kind == Kind::MainWindow) {
        // Only the main window gets a bevel. The dark lines are drawn last, so the top-right and
        // bottom-left corner pixels end up dark.
        p.fillRect(QRect(0, 0, all.width(), 1), face.lighter(160));
        p.fillRect(QRect(0, 0, 1, all.height()), face.lighter(140));
        p.fillRect(QRect(0, all.bottom(), all.width(), 1), colour(kEdge));
        p.fillRect(QRect(all.right(), 0, 1, all.height()), colour(kEdge));
    }
    for (const PanelMark &m : s.marks)
        drawMark(p, m);
}

void drawCell(QPainter &p, const AssetSpec &s, const QRect &cell, int column, int row)
{
    // column and row select the state of the interactive kinds; the background kinds ignore them
    // and the cell.
    switch (s.kind) {
    case Kind::MainWindow:
    case Kind::Page:
    case Kind::Overlay:
        drawBackground(p, s);
        break;
    case Kind::SideTab:
        drawSideTab(p, cell, s.face, s.ink, s.label, largeFont());
        break;
    case Kind::LcdPanel:
        drawLcd(p, cell, s.face, 0xff6f8aa3);
        break;
    case Kind::LedBar:
        drawLedBar(p, cell, s.face, s.label);
        break;
    case Kind::Led:
        drawLed(p, cell, s.face);
        break;
    case Kind::LedStrip: {
        // Five segments at the 7-pixel step of the animation, brightest at
        // the head on the right.
        for (int i = 0; i < 5; ++i) {
            QColor c = colour(s.face);
            // Alphas run 60, 108, 157, 206 and 255 from left to right, with segments 5 wide
            // starting 7 apart.
            c.setAlpha(60 + 195 * i / 4);
            p.fillRect(QRect(cell.left() + 1 + 7 * i, cell.top() + 1, 5, cell.height() - 2), c);
        }
        break;
    }
    case Kind::Notice:
        roundedBox(p, cell, 2, colour(s.face), kEdge);
        text(p, cell, QString::fromLatin1(s.label), largeFont(), s.ink);
        break;
    case Kind::Glow: {
        // A soft amber halo: solid at the rim, thinning inwards.
        QColor c = colour(s.face);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            c.setAlpha(255 - 60 * i);
            p.setBrush(c);
            // Source mode replaces pixels instead of blending, so each smaller, fainter rectangle
            // overwrites the last. Alphas 255, 195, 135 and 75 leave one-pixel rings, with
            // everything inside at 75.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawRoundedRect(QRectF(cell).adjusted(i, i, -i, -i), 3, 3);
        }
        p.restore();
        break;
    }
    case Kind::Arrow:
        // Always points down: 8 wide and 5 high, half a pixel below the centre.
        triangle(p, QRectF(cell).center() + QPointF(0, 0.5), 4, 5, false, s.ink);
        break;
    case Kind::WordButton:
        drawWordButton(p, s, cell, row);
        break;
    case Kind::GlyphButton:
        drawGlyphButton(p, s, cell, column, row);
        break;
    case Kind::Pulldown:
        drawPulldown(p, s, cell, row);
        break;
    case Kind::Radio:
        drawRadio(p, s, cell, row);
        break;
    case Kind::Spin:
        drawSpin(p, s, cell, row);
        break;
    }
}

} // namespace

QImage renderAsset(const AssetSpec &spec)
{
    // The cell at (column, row) starts at column times cell width and row times cell height. Each
    // cell is drawn under its own clip between save and restore, so drawing cannot spill into a
    // neighbour and painter state never carries over. The painter ends with its scope before any
    // pixel is read.
    QImage image(spec.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        for (int row = 0; row < spec.rows; ++row) {
            for (int column = 0; column < spec.columns; ++column) {
                const QRect cell(QPoint(column * spec.cell.width(), row * spec.cell.height()), spec.cell);
                p.save();
                p.setClipRect(cell);
                drawCell(p, spec, cell, column, row);
                p.restore();
            }
        }
    }
    // Undone by hand rather than by convertToFormat: Qt's conversion takes a
    // path that depends on the processor, and rounds the halves of the
    // semi-transparent edges up on one machine and down on another, so the
    // committed files would match the tool on some machines only.
    QImage out(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *from = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb *to = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(from[x]);
            // Undoes premultiplication, rounding to nearest by adding alpha/2 before dividing.
            // With alpha 128, a stored 64 gives (16320 + 64) / 128 = 128; with alpha 255, each
            // channel comes back unchanged. A fully transparent pixel becomes 0, which also keeps
            // a zero alpha out of the divisor.
            const auto straight = [alpha](int premultiplied) { return (premultiplied * 255 + alpha / 2) / alpha; };
            to[x] = alpha == 0 ? 0
                               : qRgba(straight(qRed(from[x])), straight(qGreen(from[x])), straight(qBlue(from[x])),
                                       alpha);
        }
    }
    return out;
}

} // namespace assets
