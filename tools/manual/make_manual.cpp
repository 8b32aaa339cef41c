// Turns the user manual's text into the PDF the Help menu opens:
//   make_manual --fonts <folder with DejaVuSans.ttf> <manual text> <output PDF>
// The text is plain, with three marks at the start of a line: "# " the
// title, "## " a section heading, "- " an item of a list; an empty line ends
// a paragraph, and the lines of a paragraph are joined. It is set in DejaVu
// Sans, the face the editor's own fonts are made from, loaded from the given
// folder, so the document does not depend on which fonts the machine
// prefers; the editor's fonts are tuned to the pixels of their screen sizes
// (whole-pixel advances, no kerning, a tighter line), which would space
// printed text unevenly. The PDF is written in one step: a failed run leaves
// no half-written file behind.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextDocument>

#include <cstdio>

namespace {

const QString kFontFile = QStringLiteral("DejaVuSans.ttf");
const QString kFontFamily = QStringLiteral("DejaVu Sans");

// The manual's text as HTML: headings, paragraphs and lists.
QString toHtml(const QString &text)
{
    QString html;
    QStringList paragraph;
    bool inList = false;
    auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + paragraph.join(QLatin1Char(' ')).toHtmlEscaped() + QStringLiteral("</p>\n");
        paragraph.clear();
    };
    auto endList = [&] {
        if (inList)
            html += QStringLiteral("</ul>\n");
        inList = false;
    };
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) {
            endParagraph();
            endList();
        } else if (line.startsWith(QLatin1String("## "))) {
            endParagraph();
            endList();
            html += QStringLiteral("<h2>") + line.mid(3).toHtmlEscaped() + QStringLiteral("</h2>\n");
        } else if (line.startsWith(QLatin1String("# "))) {
            endParagraph();
            endList();
            html += QStringLiteral("<h1>") + line.mid(2).toHtmlEscaped() + QStringLiteral("</h1>\n");
        } else if (line.startsWith(QLatin1String("- "))) {
            endParagraph();
            if (!inList)
                html += QStringLiteral("<ul>\n");
            inList = true;
            html += QStringLiteral("<li>") + line.mid(2).toHtmlEscaped() + QStringLiteral("</li>\n");
        } else if (inList) {
            // A continued list item.
            html.insert(html.size() - int(QStringLiteral("</li>\n").size()), QLatin1Char(' ') + line.toHtmlEscaped());
        } else {
            paragraph.append(line);
        }
    }
    endParagraph();
    endList();
    return html;
}

int fail(const char *what, const QString &path)
{
    std::fprintf(stderr, "make_manual: %s %s\n", what, qPrintable(path));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Typesetting needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4 || args[0] != QLatin1String("--fonts")) {
        std::fprintf(stderr, "usage: make_manual --fonts <font folder> <manual text> <output PDF>\n");
        return 2;
    }
    const QString fontFile = QDir(args[1]).filePath(kFontFile);
    const int fontId = QFontDatabase::addApplicationFont(fontFile);
    if (fontId < 0 || !QFontDatabase::applicationFontFamilies(fontId).contains(kFontFamily))
        return fail("no font", fontFile);

    QFile source(args[2]);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail("cannot read", source.fileName());
    const QString text = QString::fromUtf8(source.readAll());
    if (text.trimmed().isEmpty())
        return fail("nothing to set in", source.fileName());

    QSaveFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly))
        return fail("cannot write", out.fileName());
    {
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("TARV3/TARV5 Remote Editor - User Manual"));
        writer.setCreator(QStringLiteral("make_manual"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));

        QTextDocument document;
        QFont font(kFontFamily);
        font.setPointSizeF(10.5);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(QStringLiteral("h1 { font-size: 20pt; } h2 { font-size: 14pt; }"
                                                     " p, li { line-height: 120%; }"));
        document.setHtml(toHtml(text));
        document.print(&writer);
    }
    if (!out.commit())
        return fail("cannot write", out.fileName());
    return 0;
}
