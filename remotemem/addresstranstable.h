#pragma once
// The fixed table of address names ("knobA1", "ccNumber", "isOnline", ...)
// that controls and notifiers use instead of numeric addresses.

#include <QHash>
#include <QString>

class AddressTransTable
{
public:
    AddressTransTable();
    virtual ~AddressTransTable();

    // The whole table; shared and copy-on-write, so handing it out is cheap.
    QHash<QString, int> names() const { return m_names; }
    // The value for one name, -1 when the name is not in the table.
    int value(const QString &name) const { return m_names.value(name, -1); }

private:
    QHash<QString, int> m_names;
};
