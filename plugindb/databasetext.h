#pragma once
// The text the database writer makes of the host's element, and the bytes
// it becomes in the file's own encoding.
//
// The editor writes its database in UTF-8; a database that another program
// left in another encoding (ISO-8859-1, UTF-16, ...) keeps it, so the host's
// element is written in that encoding, with every character the encoding
// cannot carry as a character reference. The element is written as Qt's
// DOM wrote it: four blanks of indentation per level, attribute values
// escaped as QDom escapes them, an element without children closed with
// "/>".

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringView>

class DatabaseEncoding
{
public:
    // UTF-8, the editor's own.
    DatabaseEncoding() = default;
    // The encoding that name stands for (as an XML declaration names it),
    // in the byte order a byte order mark gave (bom: the file's first
    // bytes); an encoding Qt does not know is not valid.
    static DatabaseEncoding named(const QByteArray &name, const QByteArray &bom);

    bool isValid() const { return m_kind != Kind::Invalid; }
    bool isUtf8() const { return m_kind == Kind::Utf8; }
    // Whether an element written in this encoding may stand between bytes
    // of a file as they are. Not so for an encoding whose writer begins each
    // text with bytes of its own (a designation, a shift) or leaves a state
    // behind that changes how the next bytes read, nor for one whose markup
    // is not ASCII.
    bool keepsBytes() const { return m_kind != Kind::Other || m_keepsBytes; }
    // One code unit of the text, four bytes or two: UTF-32 or UTF-16.
    int unitBytes() const { return m_kind == Kind::Unicode ? m_unitBytes : 0; }
    // The text as bytes of this encoding; a character the encoding cannot
    // carry is written as a character reference, so the text must be one
    // where such a character stands only in attribute values or text.
    void append(QByteArray &bytes, QStringView text) const;
    // Bytes of this encoding as text; false when they are not valid.
    bool decode(QByteArrayView bytes, QString *text) const;
    // Bytes of this encoding as the XML reader reads them: bytes that are
    // no character of it as U+FFFD, which the reader takes as it takes any
    // other character; at the start of a file (fileStart), a byte order
    // mark the encoding knows as none.
    QString read(QByteArrayView bytes, bool fileStart) const;

private:
    enum class Kind { Utf8, Unicode, Other, Invalid };
    QStringEncoder encoder() const;
    QStringDecoder decoder(bool fileStart = false) const;
    bool probeKeepsBytes() const;
    // Whether the encoding gives back what it was given for the text.
    bool carries(QStringView text) const;

    Kind m_kind = Kind::Utf8;
    QStringConverter::Encoding m_unicode = QStringConverter::Utf8;
    int m_unitBytes = 0;
    QByteArray m_name; // for Kind::Other
    bool m_keepsBytes = true;
};

// Text in QDom's form on its way into bytes. The text written so far goes
// into the bytes once it is long enough, so a large element is never held
// whole as UTF-16.
class DatabaseText
{
public:
    explicit DatabaseText(const DatabaseEncoding &encoding) : m_encoding(encoding) {}

    QString &text() { return m_text; }
    // The indentation of a node depth levels down.
    void indent(int depth) { m_text.resize(m_text.size() + qsizetype(depth) * kIndent, QLatin1Char(' ')); }
    // ' name="value"', the value escaped as QDom escapes an attribute's.
    void attribute(QLatin1String name, QStringView value);
    // Moves the text into bytes: always, or once it is long enough.
    void flushInto(QByteArray &bytes, bool always);

private:
    static constexpr int kIndent = 4;
    static constexpr qsizetype kFlushLength = 32 * 1024;

    const DatabaseEncoding &m_encoding;
    QString m_text;
};
