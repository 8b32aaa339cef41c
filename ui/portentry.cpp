/*
 * Turns the MIDI layer's input and output port lists into keyboard entries. addEntries reads each
 * entry into a port number, a device and an own number, and files them per device and direction.
 * findKeyboardPorts feeds it the inputs and then the outputs. It keeps the devices whose name
 * matches and whose own numbers on both sides are exactly 1 to 5.
 */
#include "ui/portentry.h"

#include "ui/appconstants.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// Own number -> port number, for one direction of one device.
using PortsByOwnNumber = QMap<int, int>;

struct DevicePorts {
    PortsByOwnNumber inputs;
    PortsByOwnNumber outputs;
};

void addEntries(const QStringList &entries, bool output, QMap<QString, DevicePorts> *devices)
{
    for (const QString &entry : entries) {
        const qsizetype p = entry.indexOf(kPortEntrySeparator);
        // A result of -1 means the entry has no separator, and 0 means nothing stands before it;
        // either way there is no port number to read.
        if (p <= 0)
            continue;
        bool numberOk = false;
        const int number = entry.left(p).toInt(&numberOk, 10);
        const QString portName = entry.mid(p + 1);
        if (!numberOk || portName.isEmpty())
            continue;
        const qsizetype q = portName.lastIndexOf(kPortSuffixSeparator);
        // The split is at the last suffix separator, so a device name may itself contain one; 0
        // would leave the device name empty.
        if (q <= 0)
            continue;
        const QString device = portName.left(q);
        bool ownOk = false;
        const int own = portName.mid(q + 1).toInt(&ownOk, 10);
        if (!ownOk || device.isEmpty())
            continue;
        DevicePorts &ports = (*devices)[device];
        (output ? ports.outputs : ports.inputs).insert(own, number);
    }
}

bool hasPortsOneToFive(const PortsByOwnNumber &ports)
{
    // QMap keys come sorted in ascending order, so only these five pass: own numbers 0 to 5, 1 to
    // 6 or 1 to 4 all fail.
    return ports.keys() == QList<int>{1, 2, 3, 4, 5};
}

} // namespace

bool isKeyboardDeviceName(const QString &deviceName)
{
    static const QRegularExpression pattern(kPortNamePattern);
    return pattern.match(deviceName).hasMatch();
}

QList<PortEntry> findKeyboardPorts(const QStringList &inputEntries, const QStringList &outputEntries)
{
    // A map, not a hash: the list shows the devices in the same order in
    // every run, and a saved choice's position means the same each time.
    QMap<QString, DevicePorts> devices;
    addEntries(inputEntries, false, &devices);
    addEntries(outputEntries, true, &devices);

    QList<PortEntry> found;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        const DevicePorts &ports = it.value();
        if (!isKeyboardDeviceName(it.key()) || !hasPortsOneToFive(ports.inputs)
            || !hasPortsOneToFive(ports.outputs))
            continue;
        // Both value calls find their keys here, because hasPortsOneToFive has just checked that 1
        // and 5 are present.
        found.append({it.key(), ports.inputs.value(1), ports.inputs.value(5), ports.outputs.value(5)});
    }
    return found;
}
