// The helpers the windows share: the two folders and fitting a name into a
// width.

#include "ui/appsupport.h"

#include "common/fittingtexts.h"

#include "widgets/editorfonts.h"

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
