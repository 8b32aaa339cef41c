#pragma once
// The port tables: for each direction (0 input, 1 output) a map from port id
// to port entry, "<port number>;<port name>", where the port number is the
// winmm device index + 1. Callers must not rely on the order of the entries:
// it follows the ids.

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

class TMIDIPortAccessor
{
public:
    virtual ~TMIDIPortAccessor();
    // Appends the ids of a direction's table, ordered by port number.
    virtual void getPortIds(int direction, QList<QUuid> &ids);
    // The entry, from the input table first; a null or unknown id gives
    // "0;<unknown port name>".
    virtual QString getPortEntry(QUuid id);
    // The part of the entry after its first ";" and before a second one.
    virtual QString getPortName(QUuid id);
    // The port number of the entry; 0 for a null or unknown id.
    virtual int getPortNumber(QUuid id);

    static QString fallbackEntry();

protected:
    const QMap<QUuid, QString> *tableWith(const QUuid &id) const;
    QMap<QUuid, QString> m_portTables[2];
};
