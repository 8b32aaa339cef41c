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

quint32 remoteNumberId(const QString &remoteNumber)
{
    quint32 id = 0;
    return parseUnsigned(QStringView(remoteNumber).right(8), 16, &id) ? id : 0;
}

quint32 remoteNumberType(const QString &remoteNumber)
{
    quint32 type = 0;
    return parseUnsigned(QStringView(remoteNumber).left(1), 16, &type) ? type : 0;
}

QString remoteNumberFromDecimal(const QString &decimal)
{
    const QString text = decimal.rightJustified(11, QLatin1Char('0'));
    quint32 id = 0;
    if (!parseUnsigned(QStringView(text).right(10), 10, &id))
        id = 0;
    return text.left(1) + QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
}

QString remoteNumberToDecimal(const QString &remoteNumber)
{
    return remoteNumber.left(1) + QStringLiteral("%1").arg(remoteNumberId(remoteNumber), 10, 10, QLatin1Char('0'));
}
