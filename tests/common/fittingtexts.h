#pragma once
// Fitting a text into a width as the windows always did it, to hold the
// faster fitting to: the last character goes and the rest is measured with
// the mark, again and again, until it fits or nothing is left. Every width
// a test asks for measures the same prefixes, so the widths are remembered
// per prefix and a whole range of widths costs one pass. Also the texts
// that make cutting hard: pairs, accents, joined emoji, flags, kerning,
// zero-width and right-to-left characters, and one long enough that a
// search over its start reads it in several steps. And a font that draws a
// joined emoji as colour emoji fonts do, one picture for the whole and one
// for each of its parts, so that the start of the emoji is wider than all
// of it. And names whose start is no character a reader knows: one
// grapheme of a hundred thousand code points, or as many characters that
// take no room.

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <QTextBoundaryFinder>

#include <functional>

namespace fittingtexts {

enum class Cut { Graphemes, CodePoints };

// A measure that remembers what it measured.
class RememberingMeasure
{
public:
    explicit RememberingMeasure(std::function<int(const QString &)> measure) : m_measure(std::move(measure)) {}
    int operator()(const QString &text)
    {
        const auto known = m_widths.constFind(text);
        if (known != m_widths.constEnd())
            return *known;
        const int width = m_measure(text);
        m_widths.insert(text, width);
        return width;
    }

private:
    std::function<int(const QString &)> m_measure;
    QHash<QString, int> m_widths;
};

// The text when it fits; else its prefixes from the longest (shorter than
// the text) down, each followed by mark, until one fits; mark alone when
// none does.
inline QString cutFromTheEnd(const QString &text, int width, const QString &mark, Cut cut,
                             const std::function<int(const QString &)> &measure)
{
    if (measure(text) <= width)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    qsizetype kept = text.size();
    do {
        if (cut == Cut::Graphemes) {
            kept = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
        } else {
            --kept;
            if (kept > 0 && text.at(kept).isLowSurrogate() && text.at(kept - 1).isHighSurrogate())
                --kept;
        }
    } while (kept > 0 && measure(text.left(kept) + mark) > width);
    return text.left(kept) + mark;
}

// The emoji "kiss: woman, man": one grapheme of eight code points (woman,
// joiner, heart, emoji selector, joiner, kiss mark, joiner, man).
inline const QString kKiss = QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468");

// "Joined Emoji Test" (tests/fixtures/fonts), loaded once; empty when it
// cannot be. It draws kKiss as one picture two em wide, and each picture
// of the emoji alone as wide again: up to three of them for a part of the
// emoji, its selector and joiners taking no room. Needs the application
// object.
inline QString joinedEmojiFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(EDITOR_FIXTURES_DIR "/fonts/JoinedEmoji.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

// The font with "Joined Emoji Test" after its own families, drawing what
// they do not, as a font of colour emoji does on a desktop.
inline QFont withJoinedEmoji(QFont font)
{
    font.setFamilies(font.families() << joinedEmojiFamily());
    return font;
}

// Names with the tag the test rows take.
inline QList<QPair<const char *, QString>> hardTexts()
{
    QString words;
    for (int i = 0; words.size() < 300; ++i)
        words += QStringLiteral("Word%1 ").arg(i * 7 % 23);
    const char16_t lone[] = {u'a', u'b', 0xD800, u'c', u'd', 0xDC00, u'e', 0xD800, 0xD800, 0xDC00, u'f', 0};
    return {
        {"plain", QStringLiteral("Strings Ensemble Wide And Warm")},
        {"kerning pairs", QStringLiteral("AVAVA To. Wa Ty. LT VA Yo P. F,")},
        {"combining accents", QStringLiteral("Cafe\u0301 E\u0301\u0300te\u0301 Re\u0301sume\u0301 no\u0308el")},
        {"forty accents on one letter",
         QStringLiteral("xa") + QString(40, QChar(0x0301)) + QStringLiteral("bcdefgh")},
        {"letters outside the basic plane", QStringLiteral("\U0001D400\U0001D401\U0001D402\U0001D403\U0001D404 Bold")},
        {"joined emoji",
         QStringLiteral("Ab\U0001F468\u200D\U0001F469\u200D\U0001F467zz \U0001F44D\U0001F3FD\U0001F44D\U0001F3FF!")},
        {"a joined emoji at the end", QStringLiteral("Letters ") + kKiss},
        {"families with skin tones", QString(QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FD\u200D"
                                                         "\U0001F467\U0001F3FE\u200D\U0001F466\U0001F3FF"))
                                         .repeated(4)},
        {"subdivision flags", QStringLiteral("Fl ")
                                  + QString(QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063"
                                                           "\U000E0074\U000E007F"))
                                        .repeated(10)},
        {"decomposed accents", QStringLiteral("Ti\u1EBFng Vi\u1EC7t \u0111\u01B0\u1EE3c h\u1ECDc")
                                   .normalized(QString::NormalizationForm_D)},
        {"syllables of conjoining jamo", QString(QStringLiteral("\u1100\u1161\u11A8\u1112\u1161\u11AB")).repeated(15)},
        {"joined emoji among words", QStringLiteral("Ab ") + kKiss + QStringLiteral(" cd ") + kKiss + kKiss
                                         + QStringLiteral(" ef")},
        {"flags after one letter", QStringLiteral("x") + QString(QStringLiteral("\U0001F1E9\U0001F1EA")).repeated(12)},
        {"an odd run of regional letters", QString(QStringLiteral("\U0001F1EB")).repeated(25) + QStringLiteral("end")},
        {"zero-width spaces", QStringLiteral("A") + QString(20, QChar(0x200B)) + QStringLiteral("Long name here")},
        {"a long run of zero-width spaces", QStringLiteral("Lead") + QString(60, QChar(0x200B)) + QStringLiteral("ing name")},
        {"right to left", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "
                                         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 Lead")},
        {"wide characters", QStringLiteral("\u9375\u76E4\u306E\u30C6\u30F3\u30D7\u30EC\u30FC\u30C8\u540D\u524D")},
        {"tab and line break", QStringLiteral("Line\tone\ntwo three")},
        {"lone surrogates", QString::fromUtf16(lone)},
        {"empty", QString()},
        {"long", words},
    };
}

// Names of length UTF-16 units (about) whose start is one grapheme far
// longer than any script builds, or a run of characters of no width, with
// the tag the test rows take.
inline QList<QPair<const char *, QString>> longGraphemes(qsizetype length)
{
    const auto run = [length](const QString &lead, const QString &unit, const QString &tail) {
        QString text = lead;
        text.reserve(length + tail.size());
        while (text.size() + unit.size() <= length - tail.size())
            text += unit;
        return text + tail;
    };
    return {
        {"a letter under accents", run(QStringLiteral("x"), QStringLiteral("\u0301"), QString())},
        {"zero-width spaces", run(QStringLiteral("A"), QStringLiteral("\u200B"), QStringLiteral("Long name"))},
        {"direction marks", run(QStringLiteral("Lead"), QStringLiteral("\u200E"), QStringLiteral(" name"))},
        {"joined emoji", run(QString(), QStringLiteral("\U0001F469\u200D"), QStringLiteral("\U0001F469"))},
        {"variation selectors", run(QStringLiteral("A"), QStringLiteral("\uFE0F"), QString())},
        {"skin tones", run(QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F3FD"), QString())},
        {"conjoining jamo", run(QString(), QStringLiteral("\u1100"), QStringLiteral("\u1161"))},
        {"prepended marks", run(QString(), QStringLiteral("\u0600"), QStringLiteral("1"))},
    };
}

// The names of longGraphemes as data rows, by their tag: the column
// "index" holds the place of each in the list.
inline void addLongGraphemeRows()
{
    QTest::addColumn<int>("index");
    const auto names = longGraphemes(100);
    for (int i = 0; i < names.size(); ++i)
        QTest::addRow("%s", names[i].first) << i;
}

// A template name of length characters that starts with its number, an
// accent and a character outside the basic plane, then words.
inline QString longName(int number, qsizetype length)
{
    QString name = QStringLiteral("Template %1 Cafe\u0301 \U0001F3B9 ").arg(number);
    while (name.size() < length)
        name += QStringLiteral("long name ");
    return name.left(length);
}

} // namespace fittingtexts
