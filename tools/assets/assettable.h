#pragma once
// The table of the editor's 50 compiled-in images.
//
// Every image is a grid of equal cells: columns are the categories a control
// chooses from, rows its states (normal, pressed or checked, down). A
// background or a plain picture is a grid of one cell. The table below gives,
// per image, its name (the file is ":/images/<name>.png"), the cell size, the
// grid, the colours and the label drawn on it; `renderAsset` draws it.
//
// An image carries its picture and nothing else: no pixel is set aside for
// tests. A test tells the cells of an image apart by their pixels, which
// works because no two cells of one image look alike (the assets test holds
// that), and tells which image a widget shows by comparing its pixels with
// the image's own.

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <vector>

namespace assets {

// What kind of picture an image is; it decides how `renderAsset` draws it.
enum class Kind {
    MainWindow,    // the frame of the main window (full or short form)
    Page,          // a page of the main window's stack
    Overlay,       // an overlay panel behind the widgets of its form
    SideTab,       // the lit tab beside the remote or CC settings
    LcdPanel,      // the backlit field of the selected knob
    LedBar,        // the online indicator
    Led,           // a round status LED
    LedStrip,      // the running LED segment of the working panels
    Notice,        // a strip of text shown as a picture
    Glow,          // the soft halo behind the store button
    Arrow,         // a small arrow glyph
    WordButton,    // a key with a word on it
    GlyphButton,   // a small key with a symbol on it
    Pulldown,      // the frame and arrow of a pull-down field
    Radio,         // a round radio button
    Spin,          // a spin button of two halves
};

// Symbols of the glyph buttons and of the arrow.
enum class Glyph {
    None,
    Cross,     // close
    Minimize,
    Pin,       // keep the window in front
    Down,      // open a list
    Folder,    // open a file
    UpDown,    // column 0 down (make the window taller), column 1 up
};

// One thing drawn on a main-window, page or overlay background.
//
// A background shows only what is true whatever the window's state: no
// control (a field, a well, a socket, a button) and no word that only some
// states make true. Whatever comes and goes (the close button hidden while a
// panel works, the online strip while offline, the host's controls while no
// host is chosen) is drawn by its own widget and leaves plain panel behind
// when hidden; the words that name such a control are text widgets of the
// form, shown exactly while the control is. A field stays only behind a
// text that is always shown and could not be read without it.
enum class Mark {
    Plate,        // the raised plate of an overlay's dialog
    TitleBar,     // the title strip of the plate, text = title
    Heading,      // a section heading (accent colour, 8 px font)
    Label,        // a label (light grey, 8 px font)
    Hint,         // a line of help (dim, 8 px font)
    Question,     // the question of a confirmation (bright, 10 px font)
    Caption,      // larger text (bright, 10 px font)
    LightField,   // a pale field behind dark text
    EditFace,     // the face of a field that is always shown, as the line
                  // edits that come and go fill their own (the forms' Base)
    AmberField,   // a warm pale field behind dark brown text
    DarkField,    // a recessed field behind light text
    StatusWindow, // the pale window of a working panel's status line
    UnlitLcd,     // a knob field of the LCD that is not backlit
    Bezel,        // the frame around the knob display
    Recess,       // a large dark recess (lists, the page area)
    Line,         // a one-pixel separator
    CautionIcon,  // a warning sign
    QuestionIcon, // a question sign
    KnobRow,      // a row of small knob symbols (the about panel)
};

struct PanelMark {
    Mark mark;
    QRect rect;
    const char *text = nullptr;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

struct AssetSpec {
    const char *name;
    QSize cell;
    int columns = 1;
    int rows = 1;
    Kind kind;
    QRgb face = 0;          // the body colour (background, key, lit part)
    QRgb ink = 0;           // text and glyph colour in the normal row
    const char *label = nullptr;  // word of a button, text of a notice
    Glyph glyph = Glyph::None;
    std::vector<PanelMark> marks; // backgrounds only

    QSize size() const { return QSize(cell.width() * columns, cell.height() * rows); }
    QString fileName() const { return QString::fromLatin1(name) + QLatin1String(".png"); }
};

// The 50 images.
const std::vector<AssetSpec> &assetTable();

// The entry of that name, or null.
const AssetSpec *findAsset(const QString &name);

// The families of the two editor fonts; `renderAsset` draws its text in them,
// so they must be loaded before it is called.
QString smallFontFamily();   // "Zorvik KQW 8", used at 8 pixels
QString largeFontFamily();   // "Zorvik KQW 10", used at 10 pixels

// Draws one image of the table as a non-premultiplied ARGB32 image of
// spec.size().
QImage renderAsset(const AssetSpec &spec);

} // namespace assets
