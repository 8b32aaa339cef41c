#pragma once
// Writes a document as it is read, node by node from a QXmlStreamReader,
// in exactly the form QDomDocument::toByteArray(4) gives the document that
// QDom builds from the same reader: the database writer keeps the parts of
// the file it does not change (other hosts' elements, comments, the
// declaration) without holding the whole document as a DOM, which costs
// some seventy times the file.
//
// QDom's form: UTF-8; four blanks of indentation per level before an
// element or a comment, and a line end after it, except next to text, which
// is written as it stands; a processing instruction on a line of its own
// without indentation; an element without children closed with "/>"; text
// that trims to nothing left out (blanks, also when written as character
// references, and no-break spaces; CDATA sections kept); entity references the
// reader could not resolve kept as they stood; the declaration and the type
// first, the type's public and system ids and its notations and external
// entities kept, its internal entities not. QDom writes attributes in the
// order of its hash, which changes from run to run; they are written here
// in the order they stand in.
//
// One element's place can be left open (a gap): its bytes are added later,
// between before() and after(), with no indentation or line end of their own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

class QXmlStreamReader;

// Text in QDom's form on its way into UTF-8 bytes: the pieces that the
// writer below and the database writer's own elements share. The text
// written so far goes into the bytes once it is long enough, so a large
// document is never held twice as UTF-16.
class DomText
{
public:
    QString &text() { return m_text; }
    // The indentation of a node depth levels down.
    void indent(int depth) { m_text.resize(m_text.size() + qsizetype(depth) * kIndent, QLatin1Char(' ')); }
    // ' name="value"', the value escaped as QDom escapes an attribute's.
    template <typename Name>
    void attribute(const Name &name, QStringView value)
    {
        m_text.append(QLatin1Char(' '));
        m_text.append(name);
        m_text.append(QLatin1String("=\""));
        appendAttributeValue(m_text, value);
        m_text.append(QLatin1Char('"'));
    }
    // Moves the text into bytes: always, or once it is long enough.
    void flushInto(QByteArray &bytes, bool always);

    // Text as QDom escapes it in an attribute value, and in a text node.
    static void appendAttributeValue(QString &out, QStringView value);
    static void appendText(QString &out, QStringView text);

private:
    static constexpr int kIndent = 4;
    static constexpr qsizetype kFlushLength = 32 * 1024;

    QString m_text;
};

class DomStyleWriter
{
public:
    // The node the reader stands on. Call it for every token of the
    // document, the end of each element included.
    void add(const QXmlStreamReader &reader);
    // A document type or an element of a document made from nothing.
    void addDocumentType(const QString &name);
    void addStartElement(const QString &name);
    void addEndElement();
    // An element whose bytes come later, as a child of the element open now.
    void addGap();
    // Ends the document; before() and after() are complete from here on.
    void finish();

    // Everything before the gap (all of the document when there is none),
    // and everything after it.
    const QByteArray &before() const { return m_before; }
    const QByteArray &after() const { return m_after; }
    bool hasGap() const { return m_inAfter; }
    int depth() const { return int(m_open.size()); }

private:
    // How a node sits among its siblings: text has no indentation and no
    // line end; an element or a comment is indented unless text comes
    // before it and ends its line unless text comes after it; a processing
    // instruction (and the document type) always ends its line; an entity
    // reference is neither indented nor ends its line, but is no text to
    // its neighbours.
    enum class Kind { None, Text, Markup, Line, Inline };
    struct Open {
        QString name;
        bool startTagOpen = true; // "<name ..." written, ">" or "/>" not yet
        Kind lastChild = Kind::None;
    };

    void beginNode(Kind kind);
    void startElement(const QXmlStreamReader &reader);
    void documentType(const QXmlStreamReader &reader);
    void startRoot();
    Kind &lastKind() { return m_open.isEmpty() ? m_topLast : m_open.last().lastChild; }
    // The text not yet in the bytes.
    QString &out() { return m_out.text(); }
    // The indentation of a node at the depth now open.
    void indent() { m_out.indent(depth()); }
    // Moves the text written so far into the bytes, once the root has come.
    void flush(bool always);

    QList<Open> m_open;
    Kind m_topLast = Kind::None;
    // The declaration, the document type and what stands before the root,
    // held back until the root: QDom writes the type right after the
    // declaration, wherever it stood.
    QString m_declaration;
    QString m_documentType;
    bool m_rootSeen = false;
    DomText m_out;
    QByteArray m_before;
    QByteArray m_after;
    bool m_inAfter = false;
};
