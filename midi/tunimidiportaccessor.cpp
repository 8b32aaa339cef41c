/*
 * Rebuilds the two port tables from the device list, reusing the id stored for a device's name
 * when the store holds one. For each direction it reads the stored name and id lists and keeps
 * them only if they pair up. It then strips the direction tag from each stored name and walks the
 * devices by index, giving each named device either a stored id or a new GUID. Finally it writes
 * both lists back.
 */
#include "midi/tunimidiportaccessor.h"

#include "platform/winkernel.h"

const QString TUniMIDIPortAccessor::kSettingsPrefix = QStringLiteral("/preferences/SystemPorts/");

TUniMIDIPortAccessor::TUniMIDIPortAccessor(std::shared_ptr<PortIdStore> store)
    : m_store(store ? std::move(store) : std::make_shared<NullPortIdStore>())
{
}

void TUniMIDIPortAccessor::refreshPorts()
{
    m_portTables[0].clear();
    m_portTables[1].clear();
    refreshDirection(0);
    refreshDirection(1);
}

void TUniMIDIPortAccessor::refreshDirection(int direction)
{
    const QString side = direction == 0 ? QStringLiteral("Input") : QStringLiteral("Output");
    const QString tag = direction == 0 ? QStringLiteral("<[Inp]>") : QStringLiteral("<[Out]>");
    const QString namesKey = kSettingsPrefix + side + QStringLiteral("/portNames");
    const QString idsKey = kSettingsPrefix + side + QStringLiteral("/portIds");

    QStringList names = m_store->value(namesKey);
    // Ids are read only when names are stored, so a store that holds ids alone starts over.
    QStringList ids = m_store->contains(namesKey) ? m_store->value(idsKey) : QStringList();

    // Stored lists that do not fit together are discarded and rebuilt.
    QStringList knownNames;
    // The lists must have equal length and every id must parse. An entry without ";" empties
    // knownNames, and an empty knownNames clears both lists so they are rebuilt.
    bool consistent = names.size() == ids.size();
    for (const QString &id : std::as_const(ids))
        consistent = consistent && !QUuid::fromString(id).isNull();
    if (consistent) {
        for (const QString &entry : std::as_const(names)) {
            const QStringList parts = entry.split(QLatin1Char(';'), Qt::KeepEmptyParts);
            if (parts.size() < 2) {
                knownNames.clear();
                break;
            }
            QString name = parts.at(1);
            name.remove(tag);
            knownNames.append(name);
        }
    }
    if (knownNames.isEmpty()) {
        names.clear();
        ids.clear();
    }

    // knownNames[i] and freeIds[i] stay paired: a stored id is handed out at
    // most once, and two devices of one name each keep their own.
    QStringList freeIds = ids;
    const int count = getDeviceCount(direction);
    for (int j = 0; j < count; ++j) {
        const QString name = getDeviceName(direction, j);
        if (name.isEmpty())
            continue;
        // Port numbers are index + 1: device 0 gets the entry "1;<name>".
        const QString entry = QString::number(j + 1) + QLatin1Char(';') + name;
        QUuid id;
        const int w = knownNames.indexOf(name);
        if (w >= 0) {
            const QString idText = freeIds.at(w);
            id = QUuid::fromString(idText);
            // Every slot carrying the same id text is removed. A second device with the same name
            // then finds a later pair or gets a new id.
            for (int k = freeIds.size() - 1; k >= 0; --k) {
                if (freeIds.at(k) == idText) {
                    freeIds.removeAt(k);
                    knownNames.removeAt(k);
                }
            }
        } else {
            GUID guid;
            CoCreateGuid(&guid);
            id = QUuid(guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                       guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                       guid.Data4[7]);
            // Only new ids are appended to the stored lists; reused pairs stay where they were.
            names.append(entry + tag);
            ids.append(id.toString());
        }
        m_portTables[direction].insert(id, entry);
    }

    m_store->setValue(namesKey, names);
    m_store->setValue(idsKey, ids);
}

QStringList TUniMIDIPortAccessor::getPortEntries(int direction)
{
    return m_portTables[direction == 0 ? 0 : 1].values();
}
