#include "platform/xmlguard.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace {

qint64 lineAt(const QByteArray &bytes, qsizetype position)
{
    return 1 + std::count(bytes.cbegin(), bytes.cbegin() + position, '\n');
}

// True when text stands in the bytes at position; compared in place, since
// this runs once for every tag of a file that may hold millions.
bool standsAt(const QByteArray &bytes, qsizetype position, const char *text)
{
    const qsizetype length = qsizetype(std::strlen(text));
    return bytes.size() - position >= length && std::memcmp(bytes.constData() + position, text, std::size_t(length)) == 0;
}

// The position just past the first occurrence of end at or after from, or
// the end of the bytes.
qsizetype skipPast(const QByteArray &bytes, qsizetype from, const char *end)
{
    const qsizetype found = bytes.indexOf(end, from);
    return found < 0 ? bytes.size() : found + qsizetype(std::strlen(end));
}

// The attributes of one tag are its "=" signs outside quoted values. Comments,
// CDATA sections and processing instructions are skipped whole; they end at
// fixed texts, so the scan and the parser that follows agree on where they
// end. Every other "<" starts a new tag, also inside a document type's
// internal subset, so each declaration there is counted on its own.
std::optional<XmlRefusal> checkAttributes(const QByteArray &bytes, int maxAttributes)
{
    const char *b = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const void *open = std::memchr(b + i, '<', std::size_t(n - i));
        if (!open)
            break;
        i = static_cast<const char *>(open) - b;
        if (standsAt(bytes, i, "<!--")) {
            i = skipPast(bytes, i + 4, "-->");
        } else if (standsAt(bytes, i, "<![CDATA[")) {
            i = skipPast(bytes, i + 9, "]]>");
        } else if (standsAt(bytes, i, "<?")) {
            i = skipPast(bytes, i + 2, "?>");
        } else {
            const qsizetype tagStart = i;
            int equals = 0;
            char quote = 0;
            for (++i; i < n; ++i) {
                const char c = b[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++equals > maxAttributes)
                        return XmlRefusal{lineAt(bytes, tagStart),
                                          QStringLiteral("An element has more than %1 attributes.").arg(maxAttributes)};
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            if (i < n && b[i] == '>')
                ++i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<XmlRefusal> checkXmlLimits(const QByteArray &bytes, const XmlLimits &limits)
{
    if (auto refusal = checkAttributes(bytes, limits.maxAttributes))
        return refusal;

    QXmlStreamReader reader(bytes);
    int depth = 0;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limits.maxDepth)
                return XmlRefusal{reader.lineNumber(),
                                  QStringLiteral("Elements are nested deeper than %1 levels.").arg(limits.maxDepth)};
            if (++elements > limits.maxElements)
                return XmlRefusal{reader.lineNumber(),
                                  QStringLiteral("The document has more than %1 elements.").arg(limits.maxElements)};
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
