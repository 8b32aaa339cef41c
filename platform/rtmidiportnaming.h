#pragma once
// How RtMidiDriver names the ports of ALSA and JACK for the editor: each
// client is a device, and its ports in one direction are "<device>-1",
// "<device>-2", ... in the system's order, so a keyboard's five ports read
// "<name>-1" to "<name>-5" whatever the system calls them.
//
// Where the device name comes from:
//  - ALSA (RtMidi lists "<client>:<port> <client id>:<port id>"): the client
//    name. Ports are grouped by client id; when the client name itself holds
//    a ":", the split is taken where the port names begin with the client
//    name (as ALSA names them for most hardware), else at the first ":".
//  - JACK ("<client>:<port>"): the text before the first ":".
// The editor's own clients (its name, or that name with JACK's "-NN" added)
// are left out, so opening a port never renumbers the others.

#include "platform/rtmidibackend.h"

#include <QString>
#include <QVector>

#include <string>
#include <vector>

class RtMidiPortNaming
{
public:
    struct Port {
        unsigned int index = 0; // the library's port number
        QString device;
        QString name; // "<device>-<k>", at most maxLength characters
    };

    static QVector<Port> name(RtMidiBackend::Api api, const std::vector<std::string> &raw,
                              const QString &ownClientName, int maxLength = 127);

    // True for one of the editor's own clients: ownClientName itself, or
    // that name with JACK's "-NN" added.
    static bool isOwnClient(const QString &client, const QString &ownClientName);
};
