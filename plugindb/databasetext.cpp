#include "databasetext.h"

#include <QList>

#include <algorithm>

namespace {

// An attribute value as QDom escapes it: "<", "&" and '"' always, ">" after
// "]]", and the blanks that a reader would turn into spaces.
void appendAttributeValue(QString &out, QStringView value)
{
    qsizetype start = 0;
    auto replace = [&](qsizetype at, QLatin1String by) {
        out.append(value.mid(start, at - start));
        out.append(by);
        start = at + 1;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        switch (value[i].unicode()) {
        case u'<':
            replace(i, QLatin1String("&lt;"));
            break;
        case u'&':
            replace(i, QLatin1String("&amp;"));
            break;
        case u'"':
            replace(i, QLatin1String("&quot;"));
            break;
        case u'>':
            if (i >= 2 && value[i - 1] == u']' && value[i - 2] == u']')
                replace(i, QLatin1String("&gt;"));
            break;
        case u'\r':
            replace(i, QLatin1String("&#xd;"));
            break;
        case u'\n':
            replace(i, QLatin1String("&#xa;"));
            break;
        case u'\t':
            replace(i, QLatin1String("&#x9;"));
            break;
        default:
            break;
        }
    }
    out.append(value.mid(start));
}

} // namespace

DatabaseEncoding DatabaseEncoding::named(const QByteArray &name, const QByteArray &bom)
{
    DatabaseEncoding encoding;
    const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForName(name.constData());
    if (known == QStringConverter::Utf8)
        return encoding;
    if (known == QStringConverter::Utf16 || known == QStringConverter::Utf16LE || known == QStringConverter::Utf16BE
        || known == QStringConverter::Utf32 || known == QStringConverter::Utf32LE
        || known == QStringConverter::Utf32BE) {
        encoding.m_kind = Kind::Unicode;
        encoding.m_unicode = *known;
        const bool wide = *known == QStringConverter::Utf32 || *known == QStringConverter::Utf32LE
                          || *known == QStringConverter::Utf32BE;
        encoding.m_unitBytes = wide ? 4 : 2;
        // A name without a byte order takes the one of the byte order mark;
        // without one, the reader took the machine's, as the encoder does.
        if (*known == QStringConverter::Utf16 && bom.startsWith("\xFF\xFE"))
            encoding.m_unicode = QStringConverter::Utf16LE;
        else if (*known == QStringConverter::Utf16 && bom.startsWith("\xFE\xFF"))
            encoding.m_unicode = QStringConverter::Utf16BE;
        else if (*known == QStringConverter::Utf32 && bom.startsWith(QByteArray("\xFF\xFE\0\0", 4)))
            encoding.m_unicode = QStringConverter::Utf32LE;
        else if (*known == QStringConverter::Utf32 && bom.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
            encoding.m_unicode = QStringConverter::Utf32BE;
        return encoding;
    }
    encoding.m_kind = Kind::Other;
    encoding.m_name = name;
    if (!encoding.encoder().isValid() || !encoding.decoder().isValid())
        encoding.m_kind = Kind::Invalid;
    else
        encoding.m_keepsBytes = encoding.probeKeepsBytes();
    return encoding;
}

bool DatabaseEncoding::probeKeepsBytes() const
{
    // The markup and the names of the element's tags must be their ASCII
    // bytes and nothing more: HZ begins every text with "~}", ISO-2022-KR
    // with a designation, EBCDIC and UCS-2 have other bytes.
    const QString markup = QStringLiteral("\t\n\r <>/=\"&#;?!-_.:0123456789"
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QStringEncoder toBytes = encoder();
    QString back;
    const QByteArray markupBytes = toBytes(markup);
    if (markupBytes != markup.toLatin1() || toBytes.hasError() || !decode(markup.toLatin1(), &back)
        || back != markup)
        return false;
    // Another character must not shift the reader into a state of its own
    // (an escape or a shift byte: ISO-2022-JP, SCSU), in which the bytes of
    // markup, looked for in the file, may be halves of characters. And a
    // piece of the element that holds one must leave the reader as it found
    // it, or the next piece (or the file's bytes after the element) reads as
    // something else: UTF-7 left inside its base64.
    static const char16_t *const samples[] = {u"\u00e9", u"\u00df", u"\u00a5", u"\u0416", u"\u20ac", u"\u65e5",
                                              u"\u4e2d", u"\ud55c", u"\u30a2", u"\U0001F600"};
    for (const char16_t *sample : samples) {
        const QString character = QString::fromUtf16(sample);
        if (!carries(character))
            continue;
        const QByteArray own = toBytes(character);
        const auto shiftsOrMarkup = [](char c) { return uchar(c) < 0x20 || c == '<' || c == '>' || c == '&'; };
        if (std::any_of(own.cbegin(), own.cend(), shiftsOrMarkup))
            return false;
        const QString piece = QStringLiteral(" <a b=\"") + character + QStringLiteral("\">\n");
        const QString next = QStringLiteral(" <c/>\n");
        QByteArray bytes = toBytes(piece);
        bytes.append(QByteArray(toBytes(next)));
        if (toBytes.hasError() || !decode(bytes, &back) || back != piece + next)
            return false;
    }
    return true;
}

QStringEncoder DatabaseEncoding::encoder() const
{
    switch (m_kind) {
    case Kind::Utf8:
        return QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    case Kind::Unicode:
        return QStringEncoder(m_unicode, QStringConverter::Flag::Stateless);
    default:
        return QStringEncoder(m_name.constData(), QStringConverter::Flag::Stateless);
    }
}

QStringDecoder DatabaseEncoding::decoder(bool fileStart) const
{
    // A byte order mark is taken as a character, except at the start of a
    // file, whose mark the reader leaves out.
    const auto flags = fileStart ? QStringConverter::Flags(QStringConverter::Flag::Stateless)
                                 : QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    switch (m_kind) {
    case Kind::Utf8:
        return QStringDecoder(QStringConverter::Utf8, flags);
    case Kind::Unicode:
        return QStringDecoder(m_unicode, flags);
    default:
        return QStringDecoder(m_name.constData(), flags);
    }
}

bool DatabaseEncoding::decode(QByteArrayView bytes, QString *text) const
{
    QStringDecoder toText = decoder();
    *text = toText(bytes);
    return !toText.hasError();
}

QString DatabaseEncoding::read(QByteArrayView bytes, bool fileStart) const
{
    QStringDecoder toText = decoder(fileStart);
    return toText(bytes);
}

bool DatabaseEncoding::carries(QStringView text) const
{
    QStringEncoder toBytes = encoder();
    const QByteArray bytes = toBytes(text);
    QString back;
    return !toBytes.hasError() && decode(bytes, &back) && back == text;
}

void DatabaseEncoding::append(QByteArray &bytes, QStringView text) const
{
    // Nothing to write; some of ICU's writers (ISO-2022-KR) crash on an
    // empty text.
    if (text.isEmpty())
        return;
    if (m_kind == Kind::Utf8) {
        bytes.append(text.toUtf8());
        return;
    }
    if (m_kind == Kind::Unicode || carries(text)) {
        QStringEncoder toBytes = encoder();
        bytes.append(toBytes(text));
        return;
    }
    // Some character the encoding cannot carry: each such one becomes a
    // character reference.
    QString carried;
    carried.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character = text.mid(i, length);
        if (carries(character))
            carried.append(character);
        else
            carried.append(QStringLiteral("&#x%1;").arg(character.toUcs4().value(0), 0, 16));
        i += length;
    }
    QStringEncoder toBytes = encoder();
    bytes.append(toBytes(carried));
}

void DatabaseText::attribute(QLatin1String name, QStringView value)
{
    m_text.append(QLatin1Char(' '));
    m_text.append(name);
    m_text.append(QLatin1String("=\""));
    appendAttributeValue(m_text, value);
    m_text.append(QLatin1Char('"'));
}

void DatabaseText::flushInto(QByteArray &bytes, bool always)
{
    if (!always && m_text.size() < kFlushLength)
        return;
    m_encoding.append(bytes, m_text);
    m_text.clear();
}
