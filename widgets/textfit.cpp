#include "widgets/textfit.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <vector>

namespace textfit {

namespace {

// The first window holds a character for every four pixels of the width
// and slack: about what the editor's fonts fit into them, and more than
// most names hold, so that a short text is measured once, whole, and a
// long one mostly once before the search.
constexpr int kPixelsPerCharacter = 4;
constexpr qsizetype kSmallestWindow = 16;
// Places tried one by one from the end before the rest is searched by
// halves.
constexpr qsizetype kStepsFromTheEnd = 32;
// How much of a text's start is ever considered: two UTF-16 units for
// every pixel of the width and slack, and some more. Text a reader knows
// fills the width before that: its densest, a row of joined emoji such as
// a family of four with skin tones (19 units drawn about 13 pixels wide),
// holds one and a half. Only a run of characters of no width, such as
// zero-width spaces or direction marks, reaches it, and the text then
// counts as going on past what the width shows.
constexpr qint64 kUnitsPerPixel = 2;
constexpr qint64 kSmallestStart = 64;

bool splitsPair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// The place after the code point at `at`.
qsizetype nextCodePoint(const QString &text, qsizetype at) { return splitsPair(text, at + 1) ? at + 2 : at + 1; }

// The places where a cut may fall in the text's start, from 1 up to
// `upTo` (at most the text's size), in order. When a grapheme of more than
// kLongestGrapheme code points begins before upTo, the places between its
// first code points follow, and the start that is considered ends after
// them, at `stop` (which may lie a little past upTo).
struct Places {
    std::vector<qsizetype> at;
    qsizetype stop = -1; // -1: no grapheme too long begins before upTo
};

// A grapheme boundary depends on what comes before it and on the one
// character after it; and whether a grapheme begun before upTo is too
// long shows only past upTo. So the start is read up to the longest
// grapheme's worth of code points beyond it.
Places placesUpTo(const QString &text, qsizetype upTo, Cut cut)
{
    Places places;
    qsizetype end = std::min(upTo + 2 * (kLongestGrapheme + 1) + 1, text.size());
    if (splitsPair(text, end))
        ++end;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QStringView(text).left(end));
    std::vector<qsizetype> inside; // the places after a grapheme's code points
    for (qsizetype from = 0; from < upTo;) {
        // The end of what is read is no boundary unless the text ends
        // there, but a grapheme that reaches it is too long anyway.
        const qsizetype boundary = graphemes.toNextBoundary();
        inside.clear();
        qsizetype at = from;
        while (at < boundary && qsizetype(inside.size()) < kLongestGrapheme) {
            at = nextCodePoint(text, at);
            inside.push_back(at);
        }
        if (at < boundary) {
            places.at.insert(places.at.end(), inside.begin(), inside.end());
            places.stop = at;
            return places;
        }
        if (cut == Cut::CodePoints) {
            for (const qsizetype place : inside) {
                if (place <= upTo)
                    places.at.push_back(place);
            }
        } else if (boundary <= upTo) {
            places.at.push_back(boundary);
        }
        from = boundary;
    }
    return places;
}

// The places of the text's start shorter than length, where cut may fall.
std::vector<qsizetype> cutsBelow(const QString &text, qsizetype length, Cut cut)
{
    if (length <= 1)
        return {};
    std::vector<qsizetype> cuts = placesUpTo(text, length - 1, cut).at;
    while (!cuts.empty() && cuts.back() >= length)
        cuts.pop_back();
    return cuts;
}

// A prefix of the text and its width, measured on the way.
struct Measured {
    qsizetype index = 0;  // its place among the cuts searched
    qsizetype length = 0; // its length in UTF-16 units
    int width = 0;
};

// The first of the places after fits (an index into cuts, -1 for none)
// whose prefix, followed by suffix, is wider than limit, found by halving
// the places between fits and one known too wide (tooWide; index
// cuts.size() for the prefix beyond the places). Where the widths along
// the places do not grow, the place found need not be the first, but it
// was measured wider and the place before it was measured to fit.
Measured firstWider(const QString &text, const std::vector<qsizetype> &cuts, const QString &suffix, int limit,
                    const Measure &measure, qsizetype fits, Measured tooWide)
{
    while (tooWide.index - fits > 1) {
        const qsizetype middle = fits + (tooWide.index - fits) / 2;
        const qsizetype length = cuts[size_t(middle)];
        const int width = measure.width(text.left(length) + suffix);
        if (width <= limit)
            fits = middle;
        else
            tooWide = {middle, length, width};
    }
    return tooWide;
}

// How much of the text's start is certainly too wide: a prefix ending
// between two graphemes, wider than width by more than the slack, which
// rules out itself and every longer prefix; or the whole text, when no
// shorter prefix is that wide. Only a prefix that ends between graphemes
// bounds the longer ones: inside a grapheme drawn as one glyph (a joined
// emoji, a flag), a prefix may be drawn as several and be far wider than
// the whole.
//
// Or, when the text goes on past what is considered of it (the prefix of
// length `length`) and that prefix is no wider than width and slack: the
// text counts as wider than any width, and only the places up to that
// prefix, itself included, may end what is shown of it.
struct Overflow {
    qsizetype length = 0;        // of the prefix found wider, or of the text, or of what is considered
    int lengthWidth = 0;         // its width
    std::vector<qsizetype> cuts; // the places a grapheme cut may fall below length (up to it when goesOn)
    bool goesOn = false;         // the text goes on past length, and that prefix is not too wide
    qsizetype kept = 0;          // how much of the text fitting it again must see to cut it alike
};

// Doubles a window of the text's start until its longest prefix ending
// between graphemes is too wide, the window holds the whole text, or it
// reaches what is ever considered of a text; then, with shortest, narrows
// that prefix down to about the shortest one too wide. Each measure of the
// doubling reads at most twice what the one before it read, so the cost is
// that of about four times the part the width holds, and never more than
// that of four times what is considered.
Overflow overflowOf(const QString &text, int width, const Measure &measure, bool shortest)
{
    constexpr Cut cut = Cut::Graphemes;
    const int limit = int(std::min<qint64>(qint64(width) + std::max(0, measure.slack), INT_MAX));
    const qint64 considered = kSmallestStart + kUnitsPerPixel * std::max(0, limit);
    const qsizetype n = text.size();
    Overflow result;
    qsizetype window = std::max<qsizetype>(kSmallestWindow, limit / kPixelsPerCharacter);
    for (;; window *= 2) {
        window = qsizetype(std::min<qint64>(window, considered));
        const bool whole = n <= window;
        // A text that cannot hold a grapheme too long is read only when it
        // is too wide.
        Places places = whole && n <= kLongestGrapheme ? Places() : placesUpTo(text, whole ? n : window, cut);
        if (places.stop < 0 && !whole && qint64(window) == considered) {
            places.stop = splitsPair(text, window) ? window - 1 : window;
            while (!places.at.empty() && places.at.back() > places.stop)
                places.at.pop_back();
        }
        if (places.stop >= 0) {
            // Only the start up to the stop is considered, and the text
            // goes on past it.
            const qsizetype probe = places.at.empty() ? 0 : places.at.back();
            const int probeWidth = probe > 0 ? measure.width(text.left(probe)) : 0;
            // A code point more shows that the text goes on, or that the
            // grapheme cut is too long.
            const qsizetype past = nextCodePoint(text, places.stop);
            if (probeWidth > limit) {
                places.at.pop_back();
                result = {probe, probeWidth, std::move(places.at), false, probe == places.stop ? past : probe};
            } else {
                result = {places.stop, probeWidth, std::move(places.at), true, past};
            }
            break;
        }
        if (whole) {
            result.length = result.kept = n;
            result.lengthWidth = measure.width(text);
            if (result.lengthWidth > width) {
                if (n <= kLongestGrapheme)
                    places = placesUpTo(text, n, cut);
                if (!places.at.empty() && places.at.back() == n)
                    places.at.pop_back();
                result.cuts = std::move(places.at);
            }
            break;
        }
        if (places.at.empty())
            continue; // one grapheme longer than the window
        const qsizetype probe = places.at.back();
        const int probeWidth = measure.width(text.left(probe));
        if (probeWidth > limit) {
            places.at.pop_back();
            result = {probe, probeWidth, std::move(places.at), false, probe};
            break;
        }
    }
    if (shortest && !result.goesOn && result.lengthWidth > limit) {
        const Measured found = firstWider(text, result.cuts, QString(), limit, measure, -1,
                                          {qsizetype(result.cuts.size()), result.length, result.lengthWidth});
        result.length = found.length;
        result.lengthWidth = found.width;
        result.cuts.resize(size_t(found.index));
    }
    return result;
}

} // namespace

QString fitted(const QString &text, int width, const QString &mark, Cut cut, const Measure &measure)
{
    Overflow overflow = overflowOf(text, width, measure, true);
    if (!overflow.goesOn && overflow.length == text.size() && overflow.lengthWidth <= width)
        return text;
    // From the longest prefix left down, as a reader cuts: the first that
    // fits with the mark. Only the slack's worth of places lies between the
    // overflow and the answer, unless the text holds a run of characters
    // of no width there; beyond some steps, the rest is searched by halves.
    std::vector<qsizetype> cuts;
    if (cut == Cut::Graphemes)
        cuts = std::move(overflow.cuts);
    else
        cuts = cutsBelow(text, overflow.goesOn ? overflow.length + 1 : overflow.length, cut);
    const qsizetype count = qsizetype(cuts.size());
    Measured tooWide{count, overflow.length, overflow.lengthWidth};
    for (qsizetype index = count - 1; index >= 0; --index) {
        if (index < count - kStepsFromTheEnd) {
            tooWide = firstWider(text, cuts, mark, width, measure, -1, tooWide);
            break;
        }
        const QString kept = text.left(cuts[size_t(index)]);
        const int keptWidth = measure.width(kept + mark);
        if (keptWidth <= width)
            return kept + mark;
        tooWide = {index, cuts[size_t(index)], keptWidth};
    }
    return (tooWide.index == 0 ? QString() : text.left(cuts[size_t(tooWide.index - 1)])) + mark;
}

QString overflowingPrefix(const QString &text, int width, const Measure &measure)
{
    return text.left(overflowOf(text, width, measure, false).kept);
}

Measure advanceIn(const QFontMetrics &metrics)
{
    return {[metrics](const QString &text) { return metrics.horizontalAdvance(text); }, metrics.maxWidth()};
}

} // namespace textfit
