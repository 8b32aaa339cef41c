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

bool splitsPair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// The places between 1 and limit (limit < text size) where cut may fall,
// in order, from the text's start alone. A grapheme boundary depends on
// what comes before it and on the one character after it, so the start is
// read up to that character, whole.
std::vector<qsizetype> cutsUpTo(const QString &text, qsizetype limit, Cut cut)
{
    std::vector<qsizetype> cuts;
    if (cut == Cut::CodePoints) {
        for (qsizetype at = 1; at <= limit; ++at) {
            if (!splitsPair(text, at))
                cuts.push_back(at);
        }
        return cuts;
    }
    qsizetype end = limit + 1;
    if (splitsPair(text, end))
        ++end;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QStringView(text).left(end));
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at <= limit; at = graphemes.toNextBoundary())
        cuts.push_back(at);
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
struct Overflow {
    qsizetype length = 0;        // of the prefix found wider, or of the text
    int lengthWidth = 0;         // its width
    std::vector<qsizetype> cuts; // the grapheme boundaries below length
};

// Doubles a window of the text's start until its longest prefix ending
// between graphemes is too wide, or the window holds the whole text; then,
// with shortest, narrows that prefix down to about the shortest one too
// wide. Each measure of the doubling reads at most twice what the one
// before it read, so the cost is that of about four times the part the
// width holds. For a text that fits, the cuts are not needed.
Overflow overflowOf(const QString &text, int width, const Measure &measure, bool shortest)
{
    constexpr Cut cut = Cut::Graphemes;
    const int limit = int(std::min<qint64>(qint64(width) + std::max(0, measure.slack), INT_MAX));
    Overflow result;
    const qsizetype n = text.size();
    for (qsizetype window = std::max<qsizetype>(kSmallestWindow, limit / kPixelsPerCharacter);; window *= 2) {
        if (window >= n) {
            result.length = n;
            result.lengthWidth = measure.width(text);
            if (result.lengthWidth > width)
                result.cuts = cutsUpTo(text, n - 1, cut);
            break;
        }
        std::vector<qsizetype> cuts = cutsUpTo(text, window, cut);
        if (cuts.empty())
            continue; // one grapheme longer than the window
        const qsizetype probe = cuts.back();
        const int probeWidth = measure.width(text.left(probe));
        if (probeWidth > limit) {
            cuts.pop_back();
            result.length = probe;
            result.lengthWidth = probeWidth;
            result.cuts = std::move(cuts);
            break;
        }
    }
    if (shortest && result.lengthWidth > limit) {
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
    if (overflow.length == text.size() && overflow.lengthWidth <= width)
        return text;
    // From the longest prefix left down, as a reader cuts: the first that
    // fits with the mark. Only the slack's worth of places lies between the
    // overflow and the answer, unless the text holds a run of characters
    // of no width there; beyond some steps, the rest is searched by halves.
    const std::vector<qsizetype> cuts =
        cut == Cut::Graphemes ? std::move(overflow.cuts) : cutsUpTo(text, overflow.length - 1, cut);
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
    return text.left(overflowOf(text, width, measure, false).length);
}

Measure advanceIn(const QFontMetrics &metrics)
{
    return {[metrics](const QString &text) { return metrics.horizontalAdvance(text); }, metrics.maxWidth()};
}

} // namespace textfit
