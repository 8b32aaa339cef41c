// The editor's small text reads true: each of the two fonts at the size the
// forms ask for (a form's point size, which fixFonts turns into pixels),
// drawn as the self-drawn widgets draw it (a CText's off-screen picture,
// without antialiasing), shows every letter and digit as one shape, keeps
// two letters side by side apart, draws a blank at least two pixels wide
// and every Latin-1 character as a picture of its own, whatever hinting the
// machine prefers. The factory bank's knob names still show whole on the
// knob displays. The gallery gets one sheet per face of every printable
// character, zoomed four times.

#include "common/gallery.h"
#include "ui/appsupport.h"
#include "ui/widgettree.h"
#include "ui_editortemplate.h"
#include "widgets/cframe.h"
#include "widgets/ctext.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <climits>
#include <functional>
#include <optional>

namespace {

const QString kSourceDir = QStringLiteral(EDITOR_SOURCE_DIR);

// A face as a form names it: family and point size.
struct Face {
    QString family;
    int points = 0;
    bool operator==(const Face &other) const { return family == other.family && points == other.points; }
};

size_t qHash(const Face &face, size_t seed = 0) { return qHashMulti(seed, face.family, face.points); }

QString charName(char32_t c)
{
    return QStringLiteral("%1 (U+%2)").arg(QString::fromUcs4(&c, 1)).arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The printable characters of Latin-1 that draw something.
QList<char32_t> printableLatin1()
{
    QList<char32_t> list;
    for (char32_t c = 0x21; c < 0x7f; ++c)
        list << c;
    for (char32_t c = 0xa1; c <= 0xff; ++c) {
        if (c != 0xad) // the soft hyphen shows only where a line breaks
            list << c;
    }
    return list;
}

// The letters and digits of Latin-1.
QList<char32_t> lettersAndDigits(bool asciiOnly)
{
    QList<char32_t> list;
    for (char32_t c : printableLatin1()) {
        const QChar ch(c);
        if ((ch.isLetter() || ch.isDigit()) && (!asciiOnly || c < 0x80))
            list << c;
    }
    return list;
}

// The dark pixels of a drawn text.
struct Ink {
    QList<QPoint> points;   // in reading order
    QSet<quint64> lookup;

    static quint64 key(int x, int y) { return (quint64(quint32(y)) << 32) | quint32(x); }
    bool has(int x, int y) const { return lookup.contains(key(x, y)); }
    void add(int x, int y)
    {
        points << QPoint(x, y);
        lookup.insert(key(x, y));
    }
    Ink shifted(int dx) const
    {
        Ink moved;
        for (const QPoint &p : points)
            moved.add(p.x() + dx, p.y());
        return moved;
    }
    Ink united(const Ink &other) const
    {
        Ink both = *this;
        for (const QPoint &p : other.points) {
            if (!both.has(p.x(), p.y()))
                both.add(p.x(), p.y());
        }
        return both;
    }
    bool sameAs(const Ink &other) const { return lookup == other.lookup; }
    int left() const
    {
        int x = INT_MAX;
        for (const QPoint &p : points)
            x = qMin(x, p.x());
        return x;
    }
    int right() const
    {
        int x = INT_MIN;
        for (const QPoint &p : points)
            x = qMax(x, p.x());
        return x;
    }
    // Whether a pixel of this ink is a pixel of other or one of its eight
    // neighbours.
    bool touches(const Ink &other) const
    {
        for (const QPoint &p : points) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (other.has(p.x() + dx, p.y() + dy))
                        return true;
                }
            }
        }
        return false;
    }
    // The number of 8-connected shapes.
    int shapes() const
    {
        QSet<quint64> left = lookup;
        int count = 0;
        for (const QPoint &start : points) {
            if (!left.remove(key(start.x(), start.y())))
                continue;
            ++count;
            QList<QPoint> stack{start};
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (left.remove(key(p.x() + dx, p.y() + dy)))
                            stack << QPoint(p.x() + dx, p.y() + dy);
                    }
                }
            }
        }
        return count;
    }
};

// Draws texts the way the editor does: a form's root frame with the face
// set as a form sets it, fixFonts over it, and a CText on it whose picture
// is read back.
class Writer
{
public:
    explicit Writer(const Face &face, std::optional<QFont::HintingPreference> hinting = std::nullopt)
    {
        QFont font(face.family);
        font.setPointSize(face.points);
        font.setStyleStrategy(QFont::NoAntialias);
        m_root.setFont(font);
        m_text = new CText(&m_root);
        fixFonts(&m_root);
        if (hinting) {
            QFont preferring = m_text->font();
            preferring.setHintingPreference(*hinting);
            m_text->setFont(preferring);
        }
        const int pixels = m_text->font().pixelSize();
        m_text->setGeometry(0, 0, 8 * pixels, 3 * pixels);
        QEvent polish(QEvent::Polish);
        QCoreApplication::sendEvent(m_text, &polish);
    }

    // Room for longer texts than two letters and a blank.
    void setWidth(int width) { m_text->resize(width, m_text->height()); }
    // About where the baseline lies in a picture (give or take the
    // rounding of a centred line).
    int baseline() const
    {
        const QFontMetrics metrics(font());
        return (m_text->height() - metrics.height()) / 2 + metrics.ascent();
    }
    QFont font() const { return m_text->font(); }
    int advance(const QString &text) const { return QFontMetrics(font()).horizontalAdvance(text); }

    QImage picture(const QString &text)
    {
        // Each text is drawn afresh, even one just drawn.
        m_text->setText(QString());
        m_text->setText(text);
        m_text->DoubleBuffer::render();
        return m_text->buffer().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // The text's ink; a pixel that is neither ink nor blank (antialiasing)
    // is reported in partial.
    Ink ink(const QString &text, bool *partial = nullptr)
    {
        const QImage image = picture(text);
        Ink found;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                if (alpha == 255)
                    found.add(x, y);
                else if (alpha != 0 && partial)
                    *partial = true;
            }
        }
        return found;
    }

private:
    CFrame m_root;
    CText *m_text = nullptr;
};

// Draws every pair of the characters, the first, then between, then the
// second, and checks that each is drawn as the characters' own pictures
// side by side, one advance apart; visit sees each pair that is, with the
// two inks where they stand. Returns the pairs that are not.
QStringList drawPairs(Writer &writer, const QList<char32_t> &characters, const QString &between,
                      const std::function<void(const QString &, const Ink &, const Ink &)> &visit)
{
    QHash<char32_t, Ink> alone;
    QHash<char32_t, int> advance;
    for (char32_t c : characters) {
        alone.insert(c, writer.ink(QString::fromUcs4(&c, 1)));
        advance.insert(c, writer.advance(QString::fromUcs4(&c, 1)));
    }
    const int gap = between.isEmpty() ? 0 : writer.advance(between);
    QStringList redrawn;
    for (char32_t a : characters) {
        const Ink &first = *alone.constFind(a);
        for (char32_t b : characters) {
            const QString text = QString::fromUcs4(&a, 1) + between + QString::fromUcs4(&b, 1);
            const Ink second = alone.constFind(b)->shifted(advance.value(a) + gap);
            if (writer.ink(text).sameAs(first.united(second)))
                visit(text, first, second);
            else
                redrawn << text;
        }
    }
    return redrawn;
}

// Every face the forms set, read from the forms themselves.
QList<Face> formFaces()
{
    QList<Face> faces;
    const QDir forms(kSourceDir + QStringLiteral("/ui/forms"));
    for (const QString &name : forms.entryList({QStringLiteral("*.ui")}, QDir::Files)) {
        QFile file(forms.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDomDocument document;
        if (!document.setContent(&file))
            continue;
        const QDomNodeList fonts = document.elementsByTagName(QStringLiteral("font"));
        for (int i = 0; i < fonts.size(); ++i) {
            const QDomElement font = fonts.at(i).toElement();
            const Face face{font.firstChildElement(QStringLiteral("family")).text(),
                            font.firstChildElement(QStringLiteral("pointsize")).text().toInt()};
            if (!faces.contains(face))
                faces << face;
        }
    }
    return faces;
}

QString describe(const Face &face) { return QStringLiteral("%1 at %2 px").arg(face.family).arg(face.points); }

} // namespace

class TestSmallText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lettersAreOneShape_data() { faces(); }
    void lettersAreOneShape();
    void lettersNeverTouch_data() { faces(); }
    void lettersNeverTouch();
    void blankIsTwoPixelsWide_data() { faces(); }
    void blankIsTwoPixelsWide();
    void everyCharacterIsItsOwnPicture_data() { faces(); }
    void everyCharacterIsItsOwnPicture();
    void picturesIgnoreTheHintingPreference_data() { faces(); }
    void picturesIgnoreTheHintingPreference();
    void factoryKnobNamesShowWhole();
    void galleryOfCharacters();

private:
    void faces();

    QList<Face> m_faces;
};

void TestSmallText::initTestCase()
{
    QVERIFY(loadEditorFonts());
    // The forms set the two faces at exactly these sizes; the fonts carry
    // their hand-drawn pictures for these sizes only (tools/fonts).
    m_faces = formFaces();
    QCOMPARE(QSet<Face>(m_faces.cbegin(), m_faces.cend()),
             (QSet<Face>{{QStringLiteral("Zorvik KQW 8"), 8}, {QStringLiteral("Zorvik KQW 10"), 10}}));
    for (const Face &face : m_faces) {
        Writer writer(face);
        QCOMPARE(writer.font().family(), face.family);
        QCOMPARE(writer.font().pixelSize(), face.points);
        QCOMPARE(QFontInfo(writer.font()).family(), face.family);
    }
}

void TestSmallText::faces()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    for (const Face &face : m_faces)
        QTest::newRow(qPrintable(describe(face))) << face.family << face.points;
}

// Every ASCII letter and digit without a dot (all but i and j) is one
// 8-connected shape: no stroke breaks off.
void TestSmallText::lettersAreOneShape()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    Writer writer({family, points});
    QStringList broken;
    for (char32_t c : lettersAndDigits(true)) {
        if (c == U'i' || c == U'j')
            continue;
        bool partial = false;
        const Ink ink = writer.ink(QString::fromUcs4(&c, 1), &partial);
        QVERIFY2(!partial, "the text is antialiased");
        if (ink.shapes() != 1)
            broken << QStringLiteral("%1 in %2 pieces").arg(charName(c)).arg(ink.shapes());
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1String(", "))));
}

// Two letters or digits of Latin-1 side by side are drawn as the two
// pictures one advance apart, and a blank pixel (in all eight directions)
// lies between their inks.
void TestSmallText::lettersNeverTouch()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    Writer writer({family, points});
    QStringList touching;
    const QStringList redrawn = drawPairs(writer, lettersAndDigits(false), QString(),
                                          [&](const QString &text, const Ink &first, const Ink &second) {
                                              if (first.touches(second))
                                                  touching << text;
                                          });
    QVERIFY2(redrawn.isEmpty(), qPrintable(QStringLiteral("not drawn as two pictures side by side: ")
                                           + redrawn.mid(0, 40).join(QLatin1Char(' '))));
    QVERIFY2(touching.isEmpty(), qPrintable(QStringLiteral("%1 pairs touch: ").arg(touching.size())
                                            + touching.mid(0, 80).join(QLatin1Char(' '))));
}

// A blank between two letters or digits adds at least two blank columns to
// the space between their inks, which is then at least two columns wide;
// the no-break space is the same blank.
void TestSmallText::blankIsTwoPixelsWide()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    Writer writer({family, points});
    QVERIFY(writer.ink(QStringLiteral("a\u00a0b")).sameAs(writer.ink(QStringLiteral("a b"))));
    QCOMPARE(writer.advance(QStringLiteral("\u00a0")), writer.advance(QStringLiteral(" ")));
    const int blank = writer.advance(QStringLiteral(" "));
    QStringList narrow;
    const QStringList redrawn = drawPairs(writer, lettersAndDigits(true), QStringLiteral(" "),
                                          [&](const QString &text, const Ink &first, const Ink &second) {
                                              const int apart = second.left() - first.right() - 1;
                                              const int together = apart - blank;
                                              if (apart < 2 || apart < together + 2)
                                                  narrow << QStringLiteral("\"%1\" (%2 blank columns, %3 "
                                                                           "without the blank)")
                                                                .arg(text)
                                                                .arg(apart)
                                                                .arg(together);
                                          });
    QVERIFY2(redrawn.isEmpty(), qPrintable(QStringLiteral("not drawn as the pictures and the blank side by side: ")
                                           + redrawn.mid(0, 20).join(QLatin1String(", "))));
    QVERIFY2(narrow.isEmpty(), qPrintable(narrow.mid(0, 20).join(QLatin1String(", "))));
}

// No two printable characters of Latin-1 look the same: each has a picture
// or an advance of its own.
void TestSmallText::everyCharacterIsItsOwnPicture()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    Writer writer({family, points});
    QList<std::pair<char32_t, Ink>> seen;
    QStringList same;
    for (char32_t c : printableLatin1()) {
        const QString text = QString::fromUcs4(&c, 1);
        const Ink ink = writer.ink(text);
        QVERIFY2(!ink.points.isEmpty(), qPrintable(charName(c) + QStringLiteral(" draws nothing")));
        for (const auto &[other, otherInk] : seen) {
            if (otherInk.sameAs(ink) && writer.advance(QString::fromUcs4(&other, 1)) == writer.advance(text))
                same << charName(other) + QStringLiteral(" and ") + charName(c);
        }
        seen.append({c, ink});
    }
    QVERIFY2(same.isEmpty(), qPrintable(same.join(QLatin1String(", "))));
}

// The machine's font settings choose how much to hint when the editor
// prefers nothing; every choice draws each character, and lays out the
// line, as the default does, so what the tests above find holds everywhere.
void TestSmallText::picturesIgnoreTheHintingPreference()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    Writer editor({family, points});
    QList<char32_t> characters = printableLatin1();
    characters << U' ' << char32_t(0xFB02);
    QStringList differing;
    const QFontMetrics line(editor.font());
    for (const auto hinting : {QFont::PreferNoHinting, QFont::PreferVerticalHinting, QFont::PreferFullHinting}) {
        Writer writer({family, points}, hinting);
        const QFontMetrics metrics(writer.font());
        if (metrics.ascent() != line.ascent() || metrics.descent() != line.descent()
            || metrics.leading() != line.leading())
            differing << QStringLiteral("the line with preference %1").arg(int(hinting));
        for (char32_t c : characters) {
            const QString text = QString::fromUcs4(&c, 1) + QStringLiteral("Hx");
            if (!writer.ink(text).sameAs(editor.ink(text)) || writer.advance(text) != editor.advance(text))
                differing << QStringLiteral("%1 with preference %2").arg(charName(c)).arg(int(hinting));
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.mid(0, 20).join(QLatin1String(", "))));
}

// The knob displays shorten a name that does not fit; every knob name of
// the factory bank still shows whole.
void TestSmallText::factoryKnobNamesShowWhole()
{
    CFrame page;
    Ui::EditorTemplate form;
    form.setupUi(&page);
    fixFonts(&page);
    const CText *display = form.txtKnobA1;

    QFile bank(kSourceDir + QStringLiteral("/resources/BankPreset1.Q7E"));
    QVERIFY(bank.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&bank));
    const QDomNodeList names = document.elementsByTagName(QStringLiteral("displayname"));
    QVERIFY(names.size() > 100);
    QStringList shortened;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i).toElement().text();
        if (elideText(name, display, display->width()) != name)
            shortened << name;
    }
    QVERIFY2(shortened.isEmpty(), qPrintable(shortened.join(QLatin1String(", "))));
}

// One sheet per face: every printable character in rows of sixteen, then a
// few texts the editor shows, each drawn as the editor draws it, black on
// white and zoomed four times.
void TestSmallText::galleryOfCharacters()
{
    for (const Face &face : m_faces) {
        Writer writer(face);
        const int pixels = face.points;
        const int cell = pixels + 4, line = 2 * pixels;
        writer.setWidth(16 * cell);
        const int underline = writer.baseline() + QFontMetrics(writer.font()).descent() + 1;
        const QStringList samples = {QStringLiteral("Zorvik TARV3/TARV5-1  E00 Tmpl 1"),
                                     QStringLiteral("Envelope Amount  Portamento Time"),
                                     QStringLiteral("Illegal 1Il| O0o rn m rv"),
                                     QStringLiteral("\u00c5ngstr\u00f6m \u00e9t\u00e9 na\u00efve \u00fcber")};
        QImage sheet(16 * cell + 8, (12 + samples.size()) * line + 3 * pixels, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        const auto put = [&](const QString &text, int x, int y) {
            const QImage picture = writer.picture(text);
            for (int py = 0; py < picture.height(); ++py) {
                for (int px = 0; px < picture.width(); ++px) {
                    if (qAlpha(picture.pixel(px, py)) != 0 && x + px < sheet.width() && y + py < sheet.height())
                        sheet.setPixel(x + px, y + py, qRgb(0, 0, 0));
                }
            }
        };
        // Sixteen characters a row, from U+0020 and from U+00A0; a light
        // bar under each shows its advance.
        for (int i = 0; i < 0xc0; ++i) {
            const char32_t c = (i < 0x60 ? 0x20 : 0xa0 - 0x60) + i;
            if (c == 0x7f)
                continue;
            const QString text = QString::fromUcs4(&c, 1);
            const int x = 4 + i % 16 * cell, y = 4 + i / 16 * line;
            painter.fillRect(QRect(x, y + underline, writer.advance(text), 1), QColor(160, 176, 208));
            put(text, x, y);
        }
        painter.end();
        for (int i = 0; i < samples.size(); ++i)
            put(samples[i], 4, 8 + (12 + i) * line);
        QLabel label;
        const QImage zoomed = sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        label.setPixmap(QPixmap::fromImage(zoomed));
        label.setFixedSize(zoomed.size());
        gallery::shoot(&label, describe(face));
    }
    QVERIFY(QFileInfo::exists(gallery::contactSheet()));
}

QTEST_MAIN(TestSmallText)
#include "tst_smalltext.moc"
