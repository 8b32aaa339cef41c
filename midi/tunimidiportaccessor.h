#pragma once
// Port tables filled from a list of devices per direction. refreshPorts
// rebuilds both tables and gives each device an id: the id kept for its name
// in the port-id store when there is one, else a new one.

#include "midi/portidstore.h"
#include "midi/tmidiportaccessor.h"

#include <QStringList>

#include <memory>

class TUniMIDIPortAccessor : public TMIDIPortAccessor
{
public:
    // store: where the name and id lists are kept; null means a store that
    // reads empty and keeps nothing.
    explicit TUniMIDIPortAccessor(std::shared_ptr<PortIdStore> store = nullptr);

    virtual int getDeviceCount(int direction) = 0;
    // Empty when the device cannot be asked.
    virtual QString getDeviceName(int direction, int index) = 0;

    void refreshPorts();
    // The entries of a table, in the table's order (by id).
    QStringList getPortEntries(int direction);

    PortIdStore *portIdStore() const { return m_store.get(); }

    static const QString kSettingsPrefix;

private:
    void refreshDirection(int direction);

    std::shared_ptr<PortIdStore> m_store;
};
