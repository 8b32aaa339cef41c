#pragma once
// The keyboards among the system's MIDI ports. The MIDI layer lists each
// port as "<port number>;<port name>", a port name as "<device>-<own
// number>"; a keyboard is a device whose name the editor's pattern finds,
// with exactly the own numbers 1 to 5 on both the input and the output
// side. The editor talks to it on input 1 (Active Sensing), input 5 and
// output 5.

#include <QList>
#include <QString>
#include <QStringList>

struct PortEntry {
    QString name;        // the device name
    int inputPort1 = 0;  // port numbers of the MIDI layer (from 1)
    int inputPort5 = 0;
    int outputPort5 = 0;

    bool operator==(const PortEntry &o) const
    {
        return name == o.name && inputPort1 == o.inputPort1 && inputPort5 == o.inputPort5
               && outputPort5 == o.outputPort5;
    }
    bool operator!=(const PortEntry &o) const { return !(*this == o); }
};

// The keyboards found in the two lists, ordered by device name (so the
// order is the same in every run). Entries that cannot be read are skipped;
// of two entries with the same device, direction and own number the later
// one counts.
QList<PortEntry> findKeyboardPorts(const QStringList &inputEntries, const QStringList &outputEntries);

// Whether a device name is one of the editor's keyboards.
bool isKeyboardDeviceName(const QString &deviceName);
