#pragma once
// Fitting a text into a width: the list view's trimmed cells, the pages'
// elided captions and the choosers' rows. Names come from bank files and
// nothing limits their length, so the cost must not follow it: only the
// text's start is measured, about as much of it as the width can show.
//
// Appending to a text mostly makes it wider, but not always: a letter may
// take a narrower form when the next one joins it (Arabic), a kerning pair
// closes up, the sum rounds another way. A measure says by how much a text
// that ends between two graphemes can at most become narrower that way
// (its slack); a prefix ending there that is wider than the width by more
// than that rules out every longer one. Inside a grapheme no such bound
// holds: the start of a joined emoji is drawn as separate pictures, each
// as wide as the whole, so the search for that prefix stops only between
// graphemes, and cuts between code points are tried only below it.
//
// So fitted() gives exactly what cutting one piece at a time from the end,
// measuring the rest with the mark each time, gives, provided that the
// measure keeps to its slack, and that where more than a few dozen places
// lie between that prefix and the answer (a run of characters of no width,
// such as joiners or zero-width spaces, near the width) the widths along
// them do not shrink: those places are searched by halves.
//
// Two bounds that no text a reader knows comes near keep a cell's cost to
// about what its width shows, whatever the text: a grapheme of more than
// kLongestGrapheme code points (a letter under thousands of accents, a run
// of joined emoji or of conjoining jamo) is cut between its code points,
// and only its first kLongestGrapheme are considered; and no more of a
// text's start is considered than two UTF-16 units per pixel of the width
// and slack (and some more), which only a run of characters of no width
// (zero-width spaces, direction marks) reaches. A text that goes on past
// what is considered counts as wider than any width: what fits of the part
// considered is shown, followed by the mark.

#include <QFontMetrics>
#include <QString>

#include <functional>

namespace textfit {

// The most code points of one grapheme a cut considers: twice what
// Unicode's stream-safe text lets a letter carry, and far more than the
// longest joined emoji.
constexpr qsizetype kLongestGrapheme = 64;

// What a cut may fall between.
enum class Cut {
    Graphemes,  // characters as a reader sees them: a base letter with its
                // accents, a joined emoji, a flag
    CodePoints, // code points: a surrogate pair is never split
};

struct Measure {
    // A text's width in pixels.
    std::function<int(const QString &)> width;
    // How much narrower than itself a text that ends between two
    // graphemes can become when more is appended to it; 0 when appending
    // never narrows.
    int slack = 0;
};

// A text's advance in the font of metrics. The slack is the font's widest
// character: no change of form or kerning between graphemes gives back
// more than that.
Measure advanceIn(const QFontMetrics &metrics);

// The text itself when it is no wider than width (and does not go on past
// what is considered). Otherwise its longest prefix shorter than the text,
// ending at a cut, that fits with mark appended (prefix + mark no wider
// than width), followed by mark; mark alone when no non-empty prefix fits.
QString fitted(const QString &text, int width, const QString &mark, Cut cut, const Measure &measure);

// The text itself when it is no wider than width plus the slack;
// otherwise a prefix of it, ending between two graphemes, wider than that
// and at most about twice as long as needed; or, for a text that goes on
// past what is considered of it, that part and a code point more. Fitted
// or elided to width or less, the prefix shows what the whole text shows;
// clipped, every glyph drawn has the same neighbours.
QString overflowingPrefix(const QString &text, int width, const Measure &measure);

} // namespace textfit
