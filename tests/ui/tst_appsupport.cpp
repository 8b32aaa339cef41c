// The helpers the windows share: the two folders and fitting a name into a
// width.

#include "ui/appsupport.h"

#include "common/fittingtexts.h"

#include "widgets/editorfonts.h"
#include "widgets/textfit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestAppSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elideText_data();
    void elideText();
    void elideKeepsCodePointsWhole_data();
    void elideKeepsCodePointsWhole();
    void elideNeverSplitsAPair();
    void elideMatchesCuttingFromTheEnd_data();
    void elideMatchesCuttingFromTheEnd();
    void elideThroughAJoinedEmoji();
    void elideMeasuresTheFontItDraws();
    void elideReadsOnlyTheStart();
    void longGraphemesMeasureOnlyTheirStart_data();
    void longGraphemesMeasureOnlyTheirStart();
    void longGraphemesShowTheirStart_data();
    void longGraphemesShowTheirStart();
    void visiblePartOfLongGraphemes_data();
    void visiblePartOfLongGraphemes();
    void applicationDataDir();
    void executableDir();

private:
    QWidget m_widget;
};

namespace {

const QString kMark(kElideMark);

// The longest prefix, cut between code points, that fits with the mark;
// the mark alone when none does.
QString expectedElision(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QString best;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            continue; // not a boundary
        const QString prefix = text.left(i);
        if (metrics.horizontalAdvance(prefix + kMark) <= width)
            best = prefix;
    }
    return best + kMark;
}

QString longGrapheme(int index, qsizetype length) { return fittingtexts::longGraphemes(length).at(index).second; }

} // namespace

void TestAppSupport::initTestCase()
{
    QVERIFY(loadEditorFonts());
    QVERIFY(!fittingtexts::joinedEmojiFamily().isEmpty());
    QFont font(QStringLiteral("Zorvik KQW 8"));
    font.setPixelSize(8);
    font.setStyleStrategy(QFont::NoAntialias);
    m_widget.setFont(font);
}

void TestAppSupport::elideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("extra"); // the width: the text's own width plus this
    QTest::addColumn<bool>("unchanged");

    const QString name = QStringLiteral("Grand Piano Layer");
    QTest::newRow("fits with room") << name << 10 << true;
    QTest::newRow("fits exactly") << name << 0 << true;
    QTest::newRow("one pixel short") << name << -1 << false;
    QTest::newRow("half the width") << name << -40 << false;
    QTest::newRow("empty") << QString() << 0 << true;
    QTest::newRow("single character, too narrow") << QStringLiteral("W") << -1 << false;
}

void TestAppSupport::elideText()
{
    QFETCH(QString, text);
    QFETCH(int, extra);
    QFETCH(bool, unchanged);
    const QFontMetrics metrics(m_widget.font());
    const int width = metrics.horizontalAdvance(text) + extra;

    const QString result = ::elideText(text, &m_widget, width);
    if (unchanged) {
        QCOMPARE(result, text);
        return;
    }
    QVERIFY(result.endsWith(kMark));
    QVERIFY(text.startsWith(result.chopped(1)));
    if (result != kMark)
        QVERIFY(metrics.horizontalAdvance(result) <= width);
    QCOMPARE(result, expectedElision(text, metrics, width));
}

void TestAppSupport::elideKeepsCodePointsWhole_data()
{
    QTest::addColumn<QString>("text");
    // Characters outside the basic plane: musical symbols and an emoji,
    // each two UTF-16 units.
    QTest::newRow("clef at the end") << QStringLiteral("Strings \U0001D11E\U0001D11E\U0001D11E");
    QTest::newRow("emoji inside") << QStringLiteral("Pad \U0001F3B9 Warm \U0001F3B9 Long");
    QTest::newRow("only pairs") << QStringLiteral("\U0001F3B9\U0001F3B9\U0001F3B9\U0001F3B9");
}

void TestAppSupport::elideKeepsCodePointsWhole()
{
    QFETCH(QString, text);
    const QFontMetrics metrics(m_widget.font());
    const int full = metrics.horizontalAdvance(text);
    // Every width from nothing to the whole text: wherever the cut falls,
    // no pair is split and the cut is the longest that fits.
    for (int width = -1; width <= full; ++width) {
        const QString result = ::elideText(text, &m_widget, width);
        QVERIFY2(result.isValidUtf16(), qPrintable(QStringLiteral("width %1").arg(width)));
        QCOMPARE(result, expectedElision(text, metrics, width));
    }
}

void TestAppSupport::elideNeverSplitsAPair()
{
    // A measure under which half a pair is narrower than the whole pair
    // (as with a wide colour emoji): 10 pixels a code point, nothing for a
    // lone surrogate. Cutting one unit at a time would stop inside the pair.
    const auto measure = [](const QString &text) {
        int width = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                width += 10;
                ++i;
            } else if (!text.at(i).isSurrogate()) {
                width += 10;
            }
        }
        return width;
    };
    const QString text = QStringLiteral("ab\U0001F3B9cd");
    QCOMPARE(measure(text), 50);
    QCOMPARE(::elideText(text, measure, 39), QStringLiteral("ab") + kMark);
    QCOMPARE(::elideText(text, measure, 40), QStringLiteral("ab\U0001F3B9") + kMark);
    QCOMPARE(::elideText(text, measure, 50), text);
}

void TestAppSupport::elideMatchesCuttingFromTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("joinedEmoji"); // a font for joined emoji follows the editor's
    for (const auto &[tag, text] : fittingtexts::hardTexts()) {
        QTest::addRow("%s", tag) << text << false;
        QTest::addRow("%s, joined emoji drawn whole", tag) << text << true;
    }
}

void TestAppSupport::elideMatchesCuttingFromTheEnd()
{
    QFETCH(QString, text);
    QFETCH(bool, joinedEmoji);
    // At every width from nothing to the whole text and beyond, exactly
    // what cutting one code point after the other from the end gives.
    QWidget widget;
    widget.setFont(joinedEmoji ? fittingtexts::withJoinedEmoji(m_widget.font()) : m_widget.font());
    const QFontMetrics metrics(widget.font());
    fittingtexts::RememberingMeasure measure([&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    const int full = std::min(metrics.horizontalAdvance(text), 600);
    for (int width = -1; width <= full + 2; ++width) {
        const QString expected =
            fittingtexts::cutFromTheEnd(text, width, kMark, fittingtexts::Cut::CodePoints, std::ref(measure));
        const QString result = ::elideText(text, &widget, width);
        QVERIFY2(result == expected,
                 qPrintable(QStringLiteral("width %1: \"%2\", not \"%3\"").arg(width).arg(result, expected)));
    }
}

void TestAppSupport::elideThroughAJoinedEmoji()
{
    // The start of the emoji is three pictures, each as wide as the whole
    // emoji and wider than any letter of the editor's font: a text that
    // fits is never elided for it, and an elided one never ends inside it
    // unless that part fits.
    QWidget widget;
    widget.setFont(fittingtexts::withJoinedEmoji(m_widget.font()));
    const QFontMetrics metrics(widget.font());
    const int emoji = metrics.horizontalAdvance(fittingtexts::kKiss);
    const int start = metrics.horizontalAdvance(fittingtexts::kKiss.left(8)); // woman, heart, kiss mark
    QVERIFY2(start - emoji > metrics.maxWidth(),
             qPrintable(QStringLiteral("%1 and %2 pixels").arg(start).arg(emoji)));
    for (const QString &before : {QStringLiteral("Letters "), QStringLiteral("Ab"), QString()}) {
        const QString text = before + fittingtexts::kKiss;
        const int whole = metrics.horizontalAdvance(text);
        QCOMPARE(::elideText(text, &widget, whole), text);
        QCOMPARE(::elideText(text, &widget, whole - 1), expectedElision(text, metrics, whole - 1));
    }
}

void TestAppSupport::elideMeasuresTheFontItDraws()
{
    // Text is drawn without antialiasing whatever the widget's font asks
    // for, and with full hinting the two fonts give other widths: a name
    // is cut by the width it is drawn in.
    QFont font(QStringLiteral("Zorvik KQW 8"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    QWidget widget;
    widget.setFont(font);
    const QFontMetrics drawn(withoutAntialiasing(font));
    const QFontMetrics asked(font);
    const QString text = QStringLiteral("Grand Piano Layer \u0411\u0430\u043d\u043a");
    int differences = 0;
    for (int width = 0; width <= drawn.horizontalAdvance(text) + 2; ++width) {
        const QString expected = expectedElision(text, drawn, width);
        differences += expected != expectedElision(text, asked, width) ? 1 : 0;
        QCOMPARE(::elideText(text, &widget, width), expected);
    }
    QVERIFY2(differences > 0, "the two fonts measure alike here");
}

void TestAppSupport::elideReadsOnlyTheStart()
{
    // A name of any length costs what its start costs: the measure is
    // asked about as much text for a name of twenty thousand characters as
    // for one of two million, and little more than the width holds (ten
    // characters of 10 pixels here).
    qsizetype measured = 0;
    const auto measure = [&measured](const QString &text) {
        measured += text.size();
        return int(std::min<qsizetype>(text.size(), 1'000'000)) * 10;
    };
    QString name;
    while (name.size() < 2'000'000)
        name += QStringLiteral("Strings \U0001D11E Ensemble ");
    QList<qsizetype> costs;
    for (qsizetype length : {qsizetype(20'000), name.size()}) {
        measured = 0;
        QCOMPARE(::elideText(name.left(length), measure, 100), QStringLiteral("Strings ") + kMark);
        QVERIFY2(measured < 1000, qPrintable(QStringLiteral("%1 characters measured").arg(measured)));
        costs << measured;
    }
    QCOMPARE(costs[1], costs[0]);
}

void TestAppSupport::longGraphemesMeasureOnlyTheirStart_data() { fittingtexts::addLongGraphemeRows(); }

void TestAppSupport::longGraphemesMeasureOnlyTheirStart()
{
    QFETCH(int, index);
    // A name whose start is one grapheme of any length, or any number of
    // characters of no width, costs what a cell shows of it: eliding,
    // trimming and keeping the visible part of a name of a million
    // characters measure what they measure for twenty thousand, and a few
    // times the width (here 200 pixels) at most. Each piece is counted, not
    // timed.
    const QFontMetrics metrics(withoutAntialiasing(m_widget.font()));
    qsizetype measured = 0;
    const auto count = [&measured, &metrics](const QString &text) {
        measured += text.size();
        return metrics.horizontalAdvance(text);
    };
    const textfit::Measure withSlack{count, metrics.maxWidth()};
    QList<QStringList> shown;
    QList<QList<qsizetype>> costs;
    for (qsizetype length : {qsizetype(20'000), qsizetype(1'000'000)}) {
        const QString name = longGrapheme(index, length);
        QStringList results;
        QList<qsizetype> cost;
        measured = 0;
        results << ::elideText(name, count, 200);
        cost << measured;
        measured = 0;
        results << textfit::fitted(name, 200, QStringLiteral("..."), textfit::Cut::Graphemes, withSlack);
        cost << measured;
        measured = 0;
        results << textfit::overflowingPrefix(name, 200, withSlack);
        cost << measured;
        for (const qsizetype units : cost)
            QVERIFY2(units < 4000, qPrintable(QStringLiteral("%1 characters measured").arg(units)));
        QVERIFY2(results.last().size() < 1000, qPrintable(QStringLiteral("%1 characters kept").arg(results.last().size())));
        shown << results;
        costs << cost;
    }
    QCOMPARE(shown[1], shown[0]);
    QCOMPARE(costs[1], costs[0]);
}

void TestAppSupport::longGraphemesShowTheirStart_data()
{
    // What must show of the name: its lead, and then
    //   Exactly:   nothing more;
    //   Invisibly: only more that takes no room;
    //   Longest:   as many code points as fit, up to the most one
    //              grapheme's cut considers.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<int>("rest");
    QTest::addColumn<int>("width");
    enum { Exactly, Invisibly, Longest };
    const auto names = fittingtexts::longGraphemes(100);
    const auto bounded = [](const QString &letter, QChar mark) {
        return letter + QString(textfit::kLongestGrapheme - 1, mark);
    };
    const QMap<QByteArray, std::pair<QString, int>> expected{
        {"a letter under accents", {bounded(QStringLiteral("x"), QChar(0x0301)), Exactly}},
        {"zero-width spaces", {QStringLiteral("A"), Invisibly}},
        {"direction marks", {QStringLiteral("Lead"), Invisibly}},
        {"joined emoji", {QStringLiteral("\U0001F469"), Longest}},
        {"variation selectors", {bounded(QStringLiteral("A"), QChar(0xFE0F)), Exactly}},
        {"skin tones", {QStringLiteral("\U0001F44D"), Longest}},
        {"conjoining jamo", {QStringLiteral("\u1100"), Longest}},
        {"prepended marks", {QStringLiteral("\u0600"), Longest}},
    };
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(expected.contains(names[i].first), names[i].first);
        const auto &[lead, rest] = expected[names[i].first];
        for (int width : {40, 200})
            QTest::addRow("%s, %d pixels", names[i].first, width) << i << lead << rest << width;
    }
}

void TestAppSupport::longGraphemesShowTheirStart()
{
    QFETCH(int, index);
    QFETCH(QString, lead);
    QFETCH(int, rest);
    QFETCH(int, width);
    enum { Exactly, Invisibly, Longest };
    // Elided between code points, or trimmed between graphemes as the list
    // does: the name's start, as much of it as fits up to the bound, and
    // the mark for the rest; never half of a pair.
    const QString name = longGrapheme(index, 100'000);
    const QFontMetrics metrics(withoutAntialiasing(m_widget.font()));
    const QString dots = QStringLiteral("...");
    const QList<std::pair<QString, QString>> results{
        {::elideText(name, &m_widget, width), kMark},
        {textfit::fitted(name, width, dots, textfit::Cut::Graphemes, textfit::advanceIn(metrics)), dots},
    };
    for (const auto &[result, mark] : results) {
        QVERIFY2(result.endsWith(mark), qPrintable(result.right(10)));
        const QString shown = result.chopped(mark.size());
        QVERIFY(shown.isValidUtf16());
        QVERIFY(name.startsWith(shown));
        QVERIFY2(shown.startsWith(lead), qPrintable(QStringLiteral("%1 characters shown").arg(shown.size())));
        QVERIFY(metrics.horizontalAdvance(result) <= width);
        switch (rest) {
        case Exactly:
            QCOMPARE(shown, lead);
            break;
        case Invisibly:
            QCOMPARE(metrics.horizontalAdvance(shown), metrics.horizontalAdvance(lead));
            break;
        case Longest: {
            const qsizetype codePoints = shown.toUcs4().size();
            QVERIFY(codePoints <= textfit::kLongestGrapheme);
            if (codePoints < textfit::kLongestGrapheme) {
                const qsizetype next = name.at(shown.size()).isHighSurrogate() ? 2 : 1;
                QVERIFY(metrics.horizontalAdvance(name.left(shown.size() + next) + mark) > width);
            }
            break;
        }
        }
    }
}

void TestAppSupport::visiblePartOfLongGraphemes_data() { fittingtexts::addLongGraphemeRows(); }

void TestAppSupport::visiblePartOfLongGraphemes()
{
    QFETCH(int, index);
    // The lists keep only the visible part of a name, put their number in
    // front, and then trim or elide it to a cell no wider than the list:
    // that shows what the whole name shows.
    const QString name = longGrapheme(index, 100'000);
    const QFontMetrics metrics(withoutAntialiasing(m_widget.font()));
    const QString number = QStringLiteral("01  ");
    for (int width : {0, 40, 200}) {
        const QString kept = ::visiblePart(name, &m_widget, width);
        QVERIFY2(kept.size() < 1000, qPrintable(QStringLiteral("%1 characters kept").arg(kept.size())));
        QVERIFY(name.startsWith(kept));
        for (int cell : {width, width - 20}) {
            const auto trimmed = [&](const QString &text) {
                return textfit::fitted(number + text, cell, QStringLiteral("..."), textfit::Cut::Graphemes,
                                       textfit::advanceIn(metrics));
            };
            QCOMPARE(trimmed(kept), trimmed(name));
            QCOMPARE(::elideText(number + kept, &m_widget, cell), ::elideText(number + name, &m_widget, cell));
        }
    }
}

void TestAppSupport::applicationDataDir()
{
    // The test environment points the user's data folder into the build.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!dataHome.isEmpty());
    QCOMPARE(::applicationDataDir().path(), QDir(dataHome + kAppDataSubfolder).path());

    QTemporaryDir elsewhere;
    setApplicationDataDirForTesting(elsewhere.path());
    QCOMPARE(::applicationDataDir().path(), QDir(elsewhere.path()).path());
    setApplicationDataDirForTesting(QString());
    QCOMPARE(::applicationDataDir().path(), QDir(dataHome + kAppDataSubfolder).path());
}

void TestAppSupport::executableDir()
{
    QCOMPARE(::executableDir().absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QTemporaryDir elsewhere;
    setExecutableDirForTesting(elsewhere.path());
    QCOMPARE(::executableDir().path(), QDir(elsewhere.path()).path());
    setExecutableDirForTesting(QString());
    QCOMPARE(::executableDir().absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
}

QTEST_MAIN(TestAppSupport)
#include "tst_appsupport.moc"
