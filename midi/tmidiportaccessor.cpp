/*
 * Answers port queries from the two direction tables, whose entries are "number;name" strings.
 * Each query finds the table holding an id and splits that id's entry. getPortIds orders ids by
 * the number parsed from each entry.
 */
#include "midi/tmidiportaccessor.h"

TMIDIPortAccessor::~TMIDIPortAccessor() = default;

QString TMIDIPortAccessor::fallbackEntry()
{
    return QStringLiteral("0;<unknown port name>");
}

const QMap<QUuid, QString> *TMIDIPortAccessor::tableWith(const QUuid &id) const
{
    if (id.isNull())
        return nullptr;
    // The input table is searched first, so an id present in both tables resolves to its input
    // entry.
    for (const auto &table : m_portTables)
        if (table.contains(id))
            return &table;
    return nullptr;
}

void TMIDIPortAccessor::getPortIds(int direction, QList<QUuid> &ids)
{
    const QMap<QUuid, QString> &table = m_portTables[direction == 0 ? 0 : 1];
    QMap<uint, QUuid> byNumber;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const QStringList parts = it.value().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Entries without a name part are left out. When two entries share a number, only the one
        // later in id order is kept.
        if (parts.size() < 2)
            continue;
        byNumber.insert(parts.at(0).toUInt(), it.key());
    }
    for (const QUuid &id : std::as_const(byNumber))
        ids.append(id);
}

QString TMIDIPortAccessor::getPortEntry(QUuid id)
{
    const QMap<QUuid, QString> *table = tableWith(id);
    return table ? table->value(id) : fallbackEntry();
}

QString TMIDIPortAccessor::getPortName(QUuid id)
{
    const QStringList parts = getPortEntry(id).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    return parts.size() >= 2 ? parts.at(1) : QString();
}

int TMIDIPortAccessor::getPortNumber(QUuid id)
{
    const QMap<QUuid, QString> *table = tableWith(id);
    if (!table)
        return 0;
    bool ok = false;
    // An entry whose number does not parse, such as "x;name", gives 0.
    const int number = table->value(id).split(QLatin1Char(';'), Qt::KeepEmptyParts).at(0).toInt(&ok);
    return ok ? number : 0;
}
