#pragma once
// One parameter offered for a knob, and the conversions of remote numbers.
//
// A remote number has two text forms: the internal one of 9 characters (a
// type digit and 8 hexadecimal digits, lower case as made here) and the
// database one of 11 characters (the type digit and the 8 hexadecimal digits'
// value as 10 zero-padded decimal digits).

#include <QString>
#include <QStringView>
#include <QStringList>

struct ParameterEntry {
    QString remoteNumber; // internal form
    QStringList namePath; // enclosing groups, outermost first, then the name

    bool operator==(const ParameterEntry &other) const
    {
        return remoteNumber == other.remoteNumber && namePath == other.namePath;
    }
};

// The parameter id: the last 8 characters as hexadecimal (either case); 0
// when they are not a number.
quint32 remoteNumberId(QStringView remoteNumber);
// The type: the first character as a hexadecimal digit; 0 when it is not one.
quint32 remoteNumberType(const QString &remoteNumber);
// Database form to internal form; an id that is no number or does not fit 32
// bits becomes 0.
QString remoteNumberFromDecimal(QStringView decimal);
// Internal form to database form.
QString remoteNumberToDecimal(QStringView remoteNumber);
