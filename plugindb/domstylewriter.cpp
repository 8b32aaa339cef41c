/*
 * Turns the tokens of a QXmlStreamReader into text in QDom's form, one token per add call, and
 * moves that text as UTF-8 into before() or after(). Each open element is a stack entry that
 * remembers whether its start tag still lacks its ">" and what kind of node its last child was.
 * beginNode reads and updates that state before every node, so the line ends and indentation
 * around a node depend only on its neighbours. Nothing reaches the bytes until the root element
 * starts; then the declaration and the type are put in front of whatever stood before the root.
 * addGap moves all text so far into before() and sends the rest into after(), and finish writes
 * the last line end and moves everything left.
 */
#include "domstylewriter.h"

#include <QXmlStreamReader>

namespace {

// QDom's escaping: "<" and "&" always, ">" after "]]", and the rest as the
// kind of text asks.
void appendEscaped(QString &out, QStringView text, bool quotes, bool attributeValue, bool carriageReturns)
{
    // Appends the untouched run since the last replacement, then the reference, and skips the
    // replaced character: for "a<b" that gives "a", "&lt;", and at the end "b", so "a&lt;b".
    qsizetype start = 0;
    auto replace = [&](qsizetype at, QLatin1String by) {
        out.append(text.mid(start, at - start));
        out.append(by);
        start = at + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'<':
            replace(i, QLatin1String("&lt;"));
            break;
        case u'&':
            replace(i, QLatin1String("&amp;"));
            break;
        case u'"':
            if (quotes)
                replace(i, QLatin1String("&quot;"));
            break;
        case u'>':
            // "]]>" may not stand in character data, so a ">" is escaped only when it would
            // complete that sequence.
            if (i >= 2 && text[i - 1] == u']' && text[i - 2] == u']')
                replace(i, QLatin1String("&gt;"));
            break;
        case u'\r':
            // A reader turns a carriage return into a line feed, so it survives only as a
            // reference. appendText asks for this in text and appendAttributeValue in values; a
            // namespace URI gets neither.
            if (attributeValue || carriageReturns)
                replace(i, QLatin1String("&#xd;"));
            break;
        case u'\n':
            // Line feeds and tabs matter only in attribute values, where a reader turns them into
            // spaces.
            if (attributeValue)
                replace(i, QLatin1String("&#xa;"));
            break;
        case u'\t':
            if (attributeValue)
                replace(i, QLatin1String("&#x9;"));
            break;
        default:
            break;
        }
    }
    out.append(text.mid(start));
}

// Appends every part in turn: Qt 6.4 cannot add a QStringView to a
// QLatin1String.
template <typename... Parts>
void append(QString &out, const Parts &...parts)
{
    (out.append(parts), ...);
}

// A public or system id in the document type: in single quotes unless it
// holds one.
QString quoted(QStringView text)
{
    // An id holding a single quote, such as it's, goes in double quotes; any other id goes in
    // single quotes.
    const QChar quote = text.contains(u'\'') ? u'"' : u'\'';
    return quote + text.toString() + quote;
}

} // namespace

// Quotes, carriage returns, line feeds and tabs are escaped, as a value inside double quotes
// needs.
void DomText::appendAttributeValue(QString &out, QStringView value) { appendEscaped(out, value, true, true, false); }

// Quotes stay as they are; of the blanks, only carriage returns are escaped.
void DomText::appendText(QString &out, QStringView text) { appendEscaped(out, text, false, false, true); }

void DomText::flushInto(QByteArray &bytes, bool always)
{
    // Flushes once 32 Ki UTF-16 units have collected, or whenever always is set; the text goes in
    // as UTF-8 and the buffer starts over.
    if (!always && m_text.size() < kFlushLength)
        return;
    bytes.append(m_text.toUtf8());
    m_text.clear();
}

// Reading <a><b>x</b></a> gives "<a"; for b, ">\n", four blanks and "<b"; for x, ">x"; for b's
// end, "</b>" with no line end or indentation, since its last child is text; and for a's end,
// "\n</a>".
void DomStyleWriter::beginNode(Kind kind)
{
    // The first child of an element closes its start tag with ">"; the line end comes only when
    // that child is not text, so text follows the tag directly.
    if (!m_open.isEmpty() && m_open.last().startTagOpen) {
        out().append(QLatin1Char('>'));
        if (kind != Kind::Text)
            out().append(QLatin1Char('\n'));
        m_open.last().startTagOpen = false;
    } else if (lastKind() == Kind::Markup && kind != Kind::Text) {
        out().append(QLatin1Char('\n'));
    }
    // lastKind() is still the previous sibling's kind here, so markup after text stands directly
    // behind it. Indentation counts the open elements, so a child of the root gets four blanks.
    if (kind == Kind::Markup && lastKind() != Kind::Text)
        indent();
    // Kept for the next sibling and for the end tag; at the top level this is m_topLast, which
    // finish reads.
    lastKind() = kind;
}

void DomStyleWriter::add(const QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartDocument:
        // Only a document with a declaration gets one, written in single quotes; it waits in
        // m_declaration until the root starts.
        if (!reader.documentVersion().isEmpty()) {
            append(m_declaration, QLatin1String("<?xml version='"), reader.documentVersion(), QLatin1Char('\''));
            if (!reader.documentEncoding().isEmpty())
                append(m_declaration, QLatin1String(" encoding='"), reader.documentEncoding(), QLatin1Char('\''));
            if (reader.isStandaloneDocument())
                m_declaration += QLatin1String(" standalone='yes'");
            m_declaration += QLatin1String("?>\n");
        }
        break;
    case QXmlStreamReader::DTD:
        documentType(reader);
        break;
    case QXmlStreamReader::StartElement:
        startElement(reader);
        break;
    case QXmlStreamReader::EndElement:
        addEndElement();
        break;
    case QXmlStreamReader::Characters:
        // QDom's builder drops blank text, and text that trims to nothing:
        // blanks written as character references, a no-break space.
        if (m_open.isEmpty() || reader.isWhitespace()
            || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
            break;
        beginNode(Kind::Text);
        // A CDATA section keeps its content unescaped inside its own markers; other text is
        // escaped as QDom escapes text.
        if (reader.isCDATA())
            append(out(), QLatin1String("<![CDATA["), reader.text(), QLatin1String("]]>"));
        else
            DomText::appendText(out(), reader.text());
        break;
    case QXmlStreamReader::Comment:
        beginNode(Kind::Markup);
        append(out(), QLatin1String("<!--"), reader.text());
        // A comment may not end in "--->", so "a-" is written "<!--a- -->".
        if (reader.text().endsWith(u'-'))
            out().append(QLatin1Char(' '));
        out().append(QLatin1String("-->"));
        break;
    case QXmlStreamReader::ProcessingInstruction:
        // No indentation; the line end written here puts the next sibling on a line of its own.
        beginNode(Kind::Line);
        append(out(), QLatin1String("<?"), reader.processingInstructionTarget(), QLatin1Char(' '),
               reader.processingInstructionData(), QLatin1String("?>\n"));
        break;
    case QXmlStreamReader::EntityReference:
        // An entity the reader could not resolve is written back as its reference.
        beginNode(Kind::Inline);
        append(out(), QLatin1Char('&'), reader.name(), QLatin1Char(';'));
        break;
    case QXmlStreamReader::EndDocument:
        finish();
        break;
    default:
        break;
    }
    // Runs after every token, so the pending text never grows far past the flush length.
    flush(false);
}

void DomStyleWriter::documentType(const QXmlStreamReader &reader)
{
    // A type without a name is left out.
    if (reader.dtdName().isEmpty())
        return;
    QString text;
    append(text, QLatin1String("<!DOCTYPE "), reader.dtdName());
    // isNull rather than isEmpty: a public id that is present but empty is still written.
    if (!reader.dtdPublicId().isNull()) {
        append(text, QLatin1String(" PUBLIC "), quoted(reader.dtdPublicId()));
        if (!reader.dtdSystemId().isNull())
            append(text, QLatin1Char(' '), quoted(reader.dtdSystemId()));
    } else if (!reader.dtdSystemId().isNull()) {
        append(text, QLatin1String(" SYSTEM "), quoted(reader.dtdSystemId()));
    }
    // QDom keeps the notations and the external entities; the reader
    // expands the internal ones itself.
    QString declarations;
    for (const QXmlStreamNotationDeclaration &notation : reader.notationDeclarations()) {
        append(declarations, QLatin1String("<!NOTATION "), notation.name(), QLatin1Char(' '));
        if (!notation.publicId().isNull()) {
            append(declarations, QLatin1String("PUBLIC "), quoted(notation.publicId()));
            if (!notation.systemId().isNull())
                append(declarations, QLatin1Char(' '), quoted(notation.systemId()));
        } else {
            append(declarations, QLatin1String("SYSTEM "), quoted(notation.systemId()));
        }
        declarations += QLatin1String(">\n");
    }
    for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations()) {
        // Internal entities, which have neither id, are expanded by the reader and not kept.
        if (entity.publicId().isEmpty() && entity.systemId().isEmpty())
            continue;
        const QStringView name = entity.name();
        declarations += QLatin1String("<!ENTITY ");
        // A parameter entity's name comes with its "%", and it is written as "<!ENTITY % name
        // ...".
        if (name.startsWith(u'%'))
            append(declarations, QLatin1String("% "), name.mid(1), QLatin1Char(' '));
        else
            append(declarations, name, QLatin1Char(' '));
        if (entity.publicId().isNull())
            append(declarations, QLatin1String("SYSTEM "), quoted(entity.systemId()));
        else
            append(declarations, QLatin1String("PUBLIC "), quoted(entity.publicId()), QLatin1Char(' '),
                   quoted(entity.systemId()));
        // An unparsed entity keeps its notation.
        if (!entity.notationName().isNull())
            append(declarations, QLatin1String(" NDATA "), entity.notationName());
        declarations += QLatin1String(">\n");
    }
    // The internal subset gets brackets only when something is kept; otherwise the type reads like
    // "<!DOCTYPE db SYSTEM 'db.dtd'>".
    if (!declarations.isEmpty())
        text += QLatin1String(" [\n") + declarations + QLatin1Char(']');
    // Only stored here; startRoot writes it.
    m_documentType = text + QLatin1String(">\n");
}

void DomStyleWriter::addDocumentType(const QString &name)
{
    // Just the name, with no ids and no internal subset.
    m_documentType = QLatin1String("<!DOCTYPE ") + name + QLatin1String(">\n");
}

void DomStyleWriter::startRoot()
{
    // The type right after the declaration, before any comment that stood
    // between them.
    out().prepend(m_declaration + m_documentType);
    // From here on flush moves text into bytes, and a later top-level element does not put the
    // declaration in front again.
    m_rootSeen = true;
}

void DomStyleWriter::startElement(const QXmlStreamReader &reader)
{
    // The first element outside every other is the root. What was written before it is still in
    // out(), because flush waits for m_rootSeen.
    if (m_open.isEmpty() && !m_rootSeen)
        startRoot();
    beginNode(Kind::Markup);
    const QStringView prefix = reader.prefix();
    append(out(), QLatin1Char('<'), reader.qualifiedName());
    // QDom declares an element's namespace on the element itself, and an
    // attribute's prefix where the element's own prefix differs, once.
    if (!reader.namespaceUri().isNull()) {
        if (prefix.isEmpty())
            out().append(QLatin1String(" xmlns=\""));
        else
            append(out(), QLatin1String(" xmlns:"), prefix, QLatin1String("=\""));
        // A namespace URI has its quotes escaped but not its blanks.
        appendEscaped(out(), reader.namespaceUri(), true, false, false);
        out().append(QLatin1Char('"'));
    }
    QList<QStringView> declared;
    // Each attribute is written before the declaration of its prefix. A prefix equal to the
    // element's was declared above, and each other prefix is declared once per element.
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        m_out.attribute(attribute.qualifiedName(), attribute.value());
        if (attribute.namespaceUri().isNull() || attribute.prefix() == prefix
            || declared.contains(attribute.prefix()))
            continue;
        declared.append(attribute.prefix());
        append(out(), QLatin1String(" xmlns:"), attribute.prefix(), QLatin1String("=\""));
        DomText::appendAttributeValue(out(), attribute.namespaceUri());
        out().append(QLatin1Char('"'));
    }
    // The start tag stays open: the first child closes it with ">", or addEndElement closes it
    // with "/>".
    m_open.append({reader.qualifiedName().toString()});
}

void DomStyleWriter::addStartElement(const QString &name)
{
    if (m_open.isEmpty() && !m_rootSeen)
        startRoot();
    beginNode(Kind::Markup);
    // No attributes and no namespace; the start tag stays open, as for an element that was read.
    out().append(QLatin1Char('<') + name);
    m_open.append({name});
}

void DomStyleWriter::addEndElement()
{
    // An end with nothing open is dropped.
    if (m_open.isEmpty())
        return;
    const Open element = m_open.takeLast();
    // No child came, so the tag closes itself.
    if (element.startTagOpen) {
        out().append(QLatin1String("/>"));
        return;
    }
    // An element or comment as the last child still lacks its line end; after a processing
    // instruction the line has already ended.
    if (element.lastChild == Kind::Markup)
        out().append(QLatin1Char('\n'));
    // depth() is now the element's own level, so the end tag lines up with its start tag; after
    // text it stands right behind the text.
    if (element.lastChild != Kind::Text)
        indent();
    out().append(QLatin1String("</") + element.name + QLatin1Char('>'));
}

void DomStyleWriter::addGap()
{
    // Closes the open start tag and indents the gap's place as for a child element, so the next
    // node or end tag begins with a line end. Everything so far goes into before(); once the root
    // has been seen, all later text goes into after().
    beginNode(Kind::Markup);
    flush(true);
    m_inAfter = true;
}

void DomStyleWriter::finish()
{
    // A document ending in the root or in a comment at the top level gets its last line end;
    // m_topLast then reads Line, so a second finish adds no other.
    if (m_topLast == Kind::Markup) {
        out().append(QLatin1Char('\n'));
        m_topLast = Kind::Line;
    }
    flush(true);
}

void DomStyleWriter::flush(bool always)
{
    // What comes before the root waits for the declaration and the type.
    if (m_rootSeen)
        m_out.flushInto(m_inAfter ? m_after : m_before, always);
}
