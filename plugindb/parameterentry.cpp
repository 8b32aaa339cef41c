#include "parameterentry.h"

namespace {

// Strict unsigned parse: every character a digit of the base, at least one,
// and the value within 32 bits. QString's own conversions would accept signs
// and blanks that these texts never carry.
bool parseUnsigned(QStringView text, int base, quint32 *value)
{
    if (text.isEmpty())
        return false;
    quint64 n = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (base == 16 && c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                          : (base == 16 && c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                                                     : -1;
        if (digit < 0 || digit >= base)
            return false;
        n = n * quint64(base) + quint64(digit);
        if (n > 0xFFFFFFFFull)
            return false;
    }
    *value = quint32(n);
    return true;
}

} // namespace

quint32 remoteNumberId(QStringView remoteNumber)
{
    quint32 id = 0;
    return parseUnsigned(remoteNumber.right(8), 16, &id) ? id : 0;
}

quint32 remoteNumberType(const QString &remoteNumber)
{
    quint32 type = 0;
    return parseUnsigned(QStringView(remoteNumber).left(1), 16, &type) ? type : 0;
}

QString remoteNumberFromDecimal(QStringView decimal)
{
    // The text right-justified to 11 characters with "0" (a longer one stays
    // whole): its first character is the type, its last 10 the id. The
    // database holds hundreds of thousands of these, so no text is made on
    // the way.
    const QChar type = decimal.size() >= 11 ? decimal.front() : QLatin1Char('0');
    const QStringView digits = decimal.size() >= 10 ? decimal.right(10) : decimal;
    quint32 id = 0;
    if (!digits.isEmpty() && !parseUnsigned(digits, 10, &id))
        id = 0;
    QString result(9, Qt::Uninitialized);
    QChar *out = result.data();
    out[0] = type;
    for (int i = 8; i >= 1; --i, id >>= 4)
        out[i] = QLatin1Char("0123456789abcdef"[id & 15]);
    return result;
}

QString remoteNumberToDecimal(QStringView remoteNumber)
{
    quint32 id = remoteNumberId(remoteNumber);
    const qsizetype typeLength = remoteNumber.isEmpty() ? 0 : 1;
    QString result(typeLength + 10, Qt::Uninitialized);
    QChar *out = result.data();
    if (typeLength)
        out[0] = remoteNumber.front();
    for (qsizetype i = typeLength + 9; i >= typeLength; --i, id /= 10)
        out[i] = QLatin1Char(char('0' + id % 10));
    return result;
}
