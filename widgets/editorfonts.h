#pragma once
// The editor's two fonts, "Zorvik KQW 8" and "Zorvik KQW 10", compiled in
// under :/fonts/. The forms ask for them by family name at 8 and 10 points,
// which fixFonts turns into pixel sizes, without antialiasing.

// Registers both fonts with the application's font database (once; later
// calls only retry a font that failed). Needs the application object and
// runs on the GUI thread. Returns whether both are loaded.
bool loadEditorFonts();

class QFont;

// The font with antialiasing off, whatever else its style strategy asks
// for. The editor's text is never smoothed, and Qt 6's raster engine
// ignores a painter without QPainter::TextAntialiasing: only the font's
// style strategy turns it off.
QFont withoutAntialiasing(QFont font);
