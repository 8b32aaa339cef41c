#include "assettable.h"

namespace assets {

namespace {

// Colours of the look: a dark panel, light labels, amber for what is lit or
// pressed, pale fields wherever a form draws dark text.
constexpr QRgb kPanel = 0xff23262b;
constexpr QRgb kKey = 0xff454a52;
constexpr QRgb kKeyText = 0xffe9ebee;
constexpr QRgb kStoreKey = 0xff8c3b32;
constexpr QRgb kAmber = 0xffe3a33b;
constexpr QRgb kTeal = 0xff49aec4;
constexpr QRgb kGreen = 0xff56d46a;
constexpr QRgb kRed = 0xffe0463e;
constexpr QRgb kLcdLit = 0xffd3e6f4;
constexpr QRgb kLedBlue = 0xff1d64c8;
constexpr QRgb kErrorRed = 0xff7c1f1c;
constexpr QRgb kErrorText = 0xffffe4df;
constexpr QRgb kDarkText = 0xff16191d;

const QRect kPlate(58, 86, 326, 230);
const QRect kTitleBar(60, 88, 322, 28);
// Left of the title, where the panels that have no close button show a sign.
const QRect kTitleIcon(67, 94, 17, 17);
const QRect kBigIcon(201, 138, 40, 36);
const Qt::Alignment kCentre = Qt::AlignCenter;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

AssetSpec image(const char *name, QSize cell, Kind kind, QRgb face, QRgb ink = 0,
                const char *label = nullptr)
{
    AssetSpec s;
    s.name = name;
    s.cell = cell;
    s.kind = kind;
    s.face = face;
    s.ink = ink;
    s.label = label;
    return s;
}

AssetSpec grid(AssetSpec s, int columns, int rows)
{
    s.columns = columns;
    s.rows = rows;
    return s;
}

AssetSpec withGlyph(AssetSpec s, Glyph glyph)
{
    s.glyph = glyph;
    return s;
}

AssetSpec overlay(const char *name, std::vector<PanelMark> marks)
{
    AssetSpec s = image(name, QSize(442, 419), Kind::Overlay, 0xff1b1d21);
    s.marks = std::move(marks);
    return s;
}

// The common start of a panel: the plate and its title; a sign left of the
// title comes with the rest.
std::vector<PanelMark> plate(const char *title, std::vector<PanelMark> rest)
{
    std::vector<PanelMark> marks{
        {Mark::Plate, kPlate},
        {Mark::TitleBar, kTitleBar, title},
    };
    marks.insert(marks.end(), rest.begin(), rest.end());
    return marks;
}

// The window buttons and the online strip draw themselves: the close button
// is hidden while a panel works, the strip while the editor is offline.
std::vector<PanelMark> mainWindowMarks(int pageHeight)
{
    return {
        {Mark::Recess, QRect(13, 47, 444, pageHeight + 2)},
        {Mark::Recess, QRect(78, 5, 99, 17)},   // behind the menu bar
        {Mark::Caption, QRect(190, 4, 264, 19), "TARV3/TARV5 Remote Editor", kRight},
    };
}

std::vector<PanelMark> templatePageMarks()
{
    std::vector<PanelMark> m{
        // Top row: the file name. The edit LEDs, Store, the plug-in name
        // and the control type come and go with the state and the host.
        {Mark::Label, QRect(4, 2, 55, 13), "File", kRight},
        {Mark::AmberField, QRect(62, 1, 236, 15)},
        // Template number and name.
        {Mark::DarkField, QRect(8, 26, 108, 16)},
        {Mark::EditFace, QRect(118, 27, 135, 14)},
        {Mark::Line, QRect(4, 49, 434, 1)},
        // The knob display: four columns A to D, three rows.
        {Mark::Bezel, QRect(80, 94, 343, 163)},
    };
    const char *columns[] = {"KNOB A", "KNOB B", "KNOB C", "KNOB D"};
    const char *rows[] = {"1", "2", "3"};
    for (int c = 0; c < 4; ++c)
        m.push_back({Mark::Heading, QRect(82 + 84 * c, 100, 71, 12), columns[c], kCentre});
    for (int r = 0; r < 3; ++r) {
        m.push_back({Mark::Label, QRect(64, 116 + 49 * r, 14, 23), rows[r], kCentre});
        for (int c = 0; c < 4; ++c)
            m.push_back({Mark::UnlitLcd, QRect(82 + 84 * c, 116 + 49 * r, 71, 23)});
    }
    const std::vector<PanelMark> settings{
        {Mark::Line, QRect(4, 262, 434, 1)},
        {Mark::Heading, QRect(10, 270, 200, 12), "SELECTED KNOB"},
        // The remote side (the knob's parameter in the plug-in) exists only
        // with a host and its lit tab only in remote mode: all of it is
        // drawn by its widgets. The CC side is always there: number,
        // display name and display format.
        {Mark::Label, QRect(278, 290, 130, 12), "CC number"},
        {Mark::EditFace, QRect(278, 306, 44, 15)},
        {Mark::Label, QRect(350, 306, 60, 14), "Name list", kRight},
        {Mark::Label, QRect(278, 325, 130, 12), "Display name"},
        {Mark::EditFace, QRect(277, 340, 123, 15)},
        {Mark::Label, QRect(278, 361, 130, 12), "Display format"},
        {Mark::Label, QRect(347, 376, 32, 18), "0..127"},
        {Mark::Label, QRect(378, 376, 33, 18), "-64..63", kRight},
    };
    m.insert(m.end(), settings.begin(), settings.end());
    return m;
}

std::vector<PanelMark> libraryPageMarks()
{
    std::vector<PanelMark> m{
        // The import list, its file name and Import appear once a file
        // is read; the plug-in name and the remote tab of the preview only
        // with a host.
        {Mark::Heading, QRect(10, 6, 200, 12), "IMPORT FROM A BANK FILE"},
        {Mark::Heading, QRect(278, 25, 145, 13), "LIBRARY BANK"},
        {Mark::Recess, QRect(224, 37, 218, 197)},  // library list and its scroll bar
        {Mark::Line, QRect(4, 238, 434, 1)},
        {Mark::Heading, QRect(95, 246, 150, 12), "PREVIEW"},
    };
    const char *columns[] = {"A", "B", "C", "D"};
    const char *rows[] = {"1", "2", "3"};
    const int rowY[] = {298, 334, 369};
    for (int c = 0; c < 4; ++c)
        m.push_back({Mark::Heading, QRect(104 + 84 * c, 284, 71, 12), columns[c], kCentre});
    for (int r = 0; r < 3; ++r) {
        m.push_back({Mark::Label, QRect(86, rowY[r], 16, 21), rows[r], kCentre});
        for (int c = 0; c < 4; ++c)
            m.push_back({Mark::LightField, QRect(104 + 84 * c, rowY[r], 71, 21)});
    }
    return m;
}

std::vector<AssetSpec> buildTable()
{
    const QSize word(51, 15), small(46, 14), window(15, 15);
    std::vector<AssetSpec> t;

    // Backgrounds of the main window, its pages and the overlays.
    AssetSpec full = image("tarv_bak_1", QSize(470, 465), Kind::MainWindow, 0xff1e2024);
    full.marks = mainWindowMarks(402);
    t.push_back(full);
    AssetSpec shortForm = image("tarv_bak_s", QSize(470, 324), Kind::MainWindow, 0xff1e2024);
    shortForm.marks = mainWindowMarks(261);
    t.push_back(shortForm);
    AssetSpec main = image("qev_bak_main", QSize(442, 402), Kind::Page, kPanel);
    main.marks = templatePageMarks();
    t.push_back(main);
    AssetSpec library = image("qev_bak_library", QSize(442, 402), Kind::Page, kPanel);
    library.marks = libraryPageMarks();
    t.push_back(library);

    t.push_back(overlay("qev_bak_autosync", plate("AutoSync", {
        {Mark::Label, QRect(90, 134, 200, 13), "MIDI port"},
        {Mark::LightField, QRect(89, 149, 265, 18)},
        // The status line is drawn on its pale window, which stays empty
        // until a start.
        {Mark::Label, QRect(90, 182, 200, 13), "Status"},
        {Mark::StatusWindow, QRect(88, 196, 267, 20)},
        {Mark::Hint, QRect(66, 226, 310, 13), "AutoSync exchanges every template with the keyboard.", kCentre},
        {Mark::Hint, QRect(66, 240, 310, 13), "Keep the keyboard connected while it runs.", kCentre},
    })));
    t.push_back(overlay("qev_bak_set", plate("Setup", {
        {Mark::Label, QRect(90, 134, 200, 13), "MIDI port of the keyboard"},
        {Mark::LightField, QRect(89, 149, 265, 18)},
        {Mark::Label, QRect(90, 182, 200, 13), "Host application (DAW)"},
        {Mark::LightField, QRect(89, 197, 265, 18)},
        {Mark::Hint, QRect(66, 230, 310, 13), "The host's plug-ins are offered for the knobs.", kCentre},
        {Mark::Hint, QRect(66, 244, 310, 13), "OK applies both choices.", kCentre},
    })));
    t.push_back(overlay("qev_bak_port_error", plate("MIDI Port Error", {
        {Mark::CautionIcon, kTitleIcon},
        {Mark::Caption, QRect(66, 182, 310, 16), "This MIDI port could not be opened:", kCentre},
        {Mark::DarkField, QRect(74, 205, 296, 18)},
        {Mark::Hint, QRect(66, 232, 310, 13), "Another program may be using it.", kCentre},
        {Mark::Hint, QRect(66, 246, 310, 13), "Choose the port again under File > Setup.", kCentre},
    })));
    t.push_back(overlay("qev_bak_rename_caution", plate("Caution", {
        {Mark::CautionIcon, kTitleIcon},
        {Mark::CautionIcon, kBigIcon},
        {Mark::DarkField, QRect(74, 197, 296, 18)},
        {Mark::Hint, QRect(66, 232, 310, 13), "Connect the keyboard, then choose", kCentre},
        {Mark::Hint, QRect(66, 246, 310, 13), "its port under File > Setup.", kCentre},
    })));
    t.push_back(overlay("qev_bak_save_change", plate("Unsaved Changes", {
        {Mark::QuestionIcon, kBigIcon},
        {Mark::DarkField, QRect(98, 198, 245, 17)},
        {Mark::Hint, QRect(66, 232, 310, 13), "Yes saves the bank file first,", kCentre},
        {Mark::Hint, QRect(66, 246, 310, 13), "No goes on without saving.", kCentre},
    })));
    t.push_back(overlay("qev_bak_exit_anyway", plate("Please Confirm", {
        {Mark::QuestionIcon, kBigIcon},
        {Mark::DarkField, QRect(98, 198, 245, 17)},
    })));
    // The three resets carry their question in the picture; the panel only
    // adds OK and Cancel.
    t.push_back(overlay("qev_bak_reset_stored", plate("Reset to Stored Data", {
        {Mark::QuestionIcon, kTitleIcon},
        {Mark::QuestionIcon, kBigIcon},
        {Mark::Question, QRect(62, 192, 318, 16), "Go back to the templates stored", kCentre},
        {Mark::Question, QRect(62, 208, 318, 16), "in the keyboard?", kCentre},
        {Mark::Hint, QRect(66, 234, 310, 13), "Every change made since the last store is lost.", kCentre},
    })));
    t.push_back(overlay("qev_bak_reset_factoryset", plate("Reset to Factory Settings", {
        {Mark::QuestionIcon, kTitleIcon},
        {Mark::QuestionIcon, kBigIcon},
        {Mark::Question, QRect(62, 192, 318, 16), "Replace all templates with", kCentre},
        {Mark::Question, QRect(62, 208, 318, 16), "the factory set?", kCentre},
        {Mark::Hint, QRect(66, 234, 310, 13), "Your own templates in the edit buffer are lost.", kCentre},
    })));
    t.push_back(overlay("qev_bak_reset_original", plate("Reset to Original Data", {
        {Mark::QuestionIcon, kTitleIcon},
        {Mark::QuestionIcon, kBigIcon},
        {Mark::Question, QRect(62, 192, 318, 16), "Return to the data the keyboard", kCentre},
        {Mark::Question, QRect(62, 208, 318, 16), "sent when the editor started?", kCentre},
        {Mark::Hint, QRect(66, 234, 310, 13), "Every change made since then is lost.", kCentre},
    })));
    t.push_back(overlay("tarv_bak_about", plate("About", {
        {Mark::Caption, QRect(62, 126, 318, 18), "TARV3/TARV5 Remote Editor", kCentre},
        {Mark::KnobRow, QRect(171, 150, 100, 48)},
        {Mark::LightField, QRect(64, 206, 314, 58)},
        {Mark::Hint, QRect(62, 276, 318, 13), "Templates for the twelve knobs of the keyboard.", kCentre},
    })));
    // The scan at start, after a change of host, Update and Full Scan each
    // analyse other plug-ins (Full Scan all of them): the words hold for
    // every one of them.
    t.push_back(overlay("tarv_bak_start", plate("VSTi Database", {
        {Mark::KnobRow, QRect(181, 130, 80, 40)},
        {Mark::Caption, QRect(62, 172, 318, 16), "Scanning the host's plug-ins", kCentre},
        {Mark::Hint, QRect(62, 190, 318, 13), "The instruments found are offered for the knobs.", kCentre},
        {Mark::StatusWindow, QRect(88, 208, 267, 40)},
    })));

    // Pictures of one cell.
    t.push_back(image("t63k_bak_remote", QSize(38, 106), Kind::SideTab, kTeal, kDarkText, "REMOTE"));
    t.push_back(image("t63k_bak_cc", QSize(38, 106), Kind::SideTab, kAmber, kDarkText, "CC"));
    t.push_back(image("t63k_bak_lib_remote_off", QSize(38, 132), Kind::SideTab, kTeal, kDarkText, "REMOTE"));
    t.push_back(image("t63k_lcd_panel", QSize(71, 23), Kind::LcdPanel, kLcdLit));
    t.push_back(image("t63k_led_online", QSize(87, 7), Kind::LedBar, kGreen, 0, "ONLINE"));
    t.push_back(image("qev_led_edit_t", QSize(9, 9), Kind::Led, kAmber));
    t.push_back(image("t63k_led_edit_f", QSize(9, 9), Kind::Led, kRed));
    t.push_back(image("qev_led_autosync", QSize(35, 10), Kind::LedStrip, kLedBlue));
    // One picture for every way AutoSync fails: the keyboard silent, the
    // port not opened, no port chosen. Its words hold for all of them.
    t.push_back(image("t63k_txt_error", QSize(263, 16), Kind::Notice, kErrorRed, kErrorText,
                      "AutoSync did not complete"));
    t.push_back(image("t63k_btn_back_store", QSize(48, 16), Kind::Glow, 0xffffb43a));
    t.push_back(withGlyph(image("wq_arrow", QSize(10, 7), Kind::Arrow, 0, 0xffc9ccd1), Glyph::Down));

    // Buttons: row 0 normal, row 1 pressed or checked.
    const char *words[][2] = {{"wq_nsw_ok", "OK"},       {"wq_nsw_cancel", "Cancel"},
                              {"wq_nsw_yes", "Yes"},     {"wq_nsw_no", "No"},
                              {"wq_nsw_start", "Start"}, {"wq_nsw_retry", "Retry"}};
    for (const auto &w : words)
        t.push_back(grid(image(w[0], word, Kind::WordButton, kKey, kKeyText, w[1]), 1, 2));
    t.push_back(grid(image("wq_tsw_lib_open", small, Kind::WordButton, kKey, kKeyText, "Library"), 1, 2));
    t.push_back(grid(image("t63k_nsw_store", small, Kind::WordButton, kStoreKey, kKeyText, "Store"), 1, 2));
    t.push_back(grid(image("t63k_nsw_lib_import", small, Kind::WordButton, kKey, kKeyText, "Import"), 1, 2));
    t.push_back(grid(image("t63k_nsw_ok_2", small, Kind::WordButton, kKey, kKeyText, "OK"), 1, 2));
    t.push_back(grid(image("t63k_nsw_cancel_2", small, Kind::WordButton, kKey, kKeyText, "Cancel"), 1, 2));

    const std::pair<const char *, Glyph> windowKeys[] = {
        {"wq_nsw_window", Glyph::Cross},
        {"wq_nsw_window_small", Glyph::Minimize},
        {"wq_nsw_window_front", Glyph::Pin},
        {"wq_nsw_close", Glyph::Cross}};
    for (const auto &k : windowKeys)
        t.push_back(withGlyph(grid(image(k.first, window, Kind::GlyphButton, kKey, kKeyText), 1, 2), k.second));
    t.push_back(withGlyph(grid(image("wq_nsw_popup_s", QSize(19, 19), Kind::GlyphButton, kKey, kKeyText), 1, 2),
                          Glyph::Down));
    t.push_back(withGlyph(grid(image("wq_nsw_popup", QSize(19, 18), Kind::GlyphButton, kKey, kKeyText), 1, 2),
                          Glyph::Down));
    t.push_back(withGlyph(grid(image("t63k_nsw_file", QSize(19, 19), Kind::GlyphButton, kKey, kKeyText), 1, 2),
                          Glyph::Folder));
    // Column 0 is shown in the short form (the arrow makes the window
    // taller), column 1 in the full form.
    t.push_back(withGlyph(grid(image("t63k_tsw_size", QSize(19, 10), Kind::GlyphButton, kKey, kKeyText), 2, 2),
                          Glyph::UpDown));
    t.push_back(grid(image("wq_nsw_pulldown", QSize(265, 18), Kind::Pulldown, kKey, kKeyText), 1, 2));

    // Rows 0 off, 1 on, 2 down; for the spin buttons idle, upper half
    // pressed, lower half pressed.
    t.push_back(grid(image("qev_tsw_radiobtn", QSize(19, 18), Kind::Radio, kGreen), 1, 3));
    t.push_back(grid(image("qev_tsw_radiobtn_cc_rem", QSize(19, 18), Kind::Radio, kAmber), 1, 3));
    t.push_back(grid(image("wq_nsw_inc_dec_l", QSize(19, 19), Kind::Spin, kKey, kKeyText), 1, 3));
    t.push_back(grid(image("wq_nsw_inc_dec_s", QSize(19, 18), Kind::Spin, kKey, kKeyText), 1, 3));
    return t;
}

} // namespace

const std::vector<AssetSpec> &assetTable()
{
    static const std::vector<AssetSpec> table = buildTable();
    return table;
}

const AssetSpec *findAsset(const QString &name)
{
    for (const AssetSpec &spec : assetTable()) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

QString smallFontFamily()
{
    return QStringLiteral("Zorvik KQW 8");
}

QString largeFontFamily()
{
    return QStringLiteral("Zorvik KQW 10");
}

} // namespace assets
