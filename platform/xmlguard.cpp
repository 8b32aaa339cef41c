#include "platform/xmlguard.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace {

qint64 lineAt(const QByteArray &bytes, qsizetype position)
{
    return 1 + std::count(bytes.cbegin(), bytes.cbegin() + position, '\n');
}

XmlRefusal tooDeep(qint64 line, const XmlLimits &limits)
{
    return {line, QStringLiteral("Elements are nested deeper than %1 levels.").arg(limits.maxDepth)};
}

XmlRefusal tooMany(qint64 line, const XmlLimits &limits)
{
    return {line, QStringLiteral("The document has more than %1 elements.").arg(limits.maxElements)};
}

// The position just past the first occurrence of end at or after from, or
// the end of the bytes.
qsizetype skipPast(const QByteArray &bytes, qsizetype from, const char *end)
{
    const qsizetype found = bytes.indexOf(end, from);
    return found < 0 ? bytes.size() : found + qsizetype(std::strlen(end));
}

// Whether the bytes may be in an encoding in which "<" is not the byte 0x3C
// on its own (UTF-16 or UTF-32): a byte order mark, or a NUL among the first
// bytes, which a document in an ASCII-compatible encoding never has.
bool mayBeWideEncoding(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(4);
    return head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || head.contains('\0');
}

enum class Scan { Passed, Refused, NeedsReader };

// One pass over the bytes that sees every tag as the parser will: comments,
// CDATA sections and processing instructions end at fixed texts and are
// skipped whole; quoted attribute values may hold ">". An element's
// attributes are its "=" signs outside quoted values. Only a document type
// with an internal subset can declare entities whose text makes elements
// that no "<" in the bytes shows: such a document is left to the reader.
// Without countElements only the attributes are counted.
Scan scanTags(const QByteArray &bytes, const XmlLimits &limits, bool countElements, XmlRefusal *refusal)
{
    const char *b = bytes.constData();
    const qsizetype n = bytes.size();
    int depth = 0;
    qint64 elements = 0;
    qsizetype i = 0;
    while (i < n) {
        const void *open = std::memchr(b + i, '<', std::size_t(n - i));
        if (!open)
            break;
        const qsizetype tagStart = static_cast<const char *>(open) - b;
        i = tagStart + 1;
        const char next = i < n ? b[i] : '\0';
        if (next == '?') {
            i = skipPast(bytes, i + 1, "?>");
            continue;
        }
        if (next == '!') {
            if (bytes.mid(i, 3) == "!--") {
                i = skipPast(bytes, i + 3, "-->");
                continue;
            }
            if (bytes.mid(i, 8) == "![CDATA[") {
                i = skipPast(bytes, i + 8, "]]>");
                continue;
            }
        }

        // A start tag, an end tag or a declaration, up to its ">".
        int equals = 0;
        char quote = 0;
        for (; i < n; ++i) {
            const char c = b[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++equals > limits.maxAttributes) {
                    *refusal = {lineAt(bytes, tagStart),
                                QStringLiteral("An element has more than %1 attributes.").arg(limits.maxAttributes)};
                    return Scan::Refused;
                }
            } else if (c == '>' || c == '<') {
                break;
            } else if (c == '[' && next == '!') {
                return Scan::NeedsReader;
            }
        }
        const bool closed = i < n && b[i] == '>';
        if (countElements && next == '/') {
            --depth;
        } else if (countElements && next != '!') {
            if (++elements > limits.maxElements) {
                *refusal = tooMany(lineAt(bytes, tagStart), limits);
                return Scan::Refused;
            }
            if (depth + 1 > limits.maxDepth) {
                *refusal = tooDeep(lineAt(bytes, tagStart), limits);
                return Scan::Refused;
            }
            if (!(closed && b[i - 1] == '/'))
                ++depth;
        }
        if (closed)
            ++i;
    }
    return Scan::Passed;
}

// The same limits through QXmlStreamReader, which expands entities as the
// DOM builder does: slower, and only needed where the byte scan cannot see
// every element.
std::optional<XmlRefusal> readTags(const QByteArray &bytes, const XmlLimits &limits)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limits.maxDepth)
                return tooDeep(reader.lineNumber(), limits);
            if (++elements > limits.maxElements)
                return tooMany(reader.lineNumber(), limits);
            if (reader.attributes().size() + reader.namespaceDeclarations().size() > limits.maxAttributes)
                return XmlRefusal{reader.lineNumber(),
                                  QStringLiteral("An element has more than %1 attributes.").arg(limits.maxAttributes)};
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            return std::nullopt; // not well-formed: the parser that follows says where and why
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<XmlRefusal> checkXmlLimits(const QByteArray &bytes, const XmlLimits &limits)
{
    // In a wide encoding "=", quotes and brackets are still bytes of their
    // own, so the attributes are counted all the same, before any reader
    // meets an element with thousands of them; the nesting is left to the
    // reader there.
    const bool wide = mayBeWideEncoding(bytes);
    XmlRefusal refusal;
    const Scan scan = scanTags(bytes, limits, !wide, &refusal);
    if (scan == Scan::Refused)
        return refusal;
    if (scan == Scan::NeedsReader || wide)
        return readTags(bytes, limits);
    return std::nullopt;
}
