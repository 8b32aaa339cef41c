#pragma once
// How RtMidiDriver names the ports of ALSA and JACK for the editor: ports
// are grouped by device, and a device's ports in one direction are
// "<device>-1", "<device>-2", ... in the device's own order, so a keyboard's
// five ports read "<name>-1" to "<name>-5" whatever the system calls them
// and whatever else it lists around them.
//
// What the device is, from the system's full port name:
//  - ALSA (RtMidi lists "<client>:<port> <client id>:<port id>"): the client.
//    Ports are grouped by client id; when the client name itself holds a
//    ":", the split is taken where the port names begin with the client
//    name (as ALSA names them for most hardware), else at the first ":".
//  - JACK ("<client>:<port>"): the client, except for the clients that
//    hold the ports of many devices, where the port's name tells:
//     - a2j, the ALSA-to-JACK bridge: "a2j:<device> [<ALSA client id>]
//       (capture): <port>", "(playback)" the other way, or without the id;
//       two devices of one name count as two by their ids;
//     - PipeWire's bridge: "Midi-Bridge:<device>:(capture_<n>) <port>",
//       "(playback_<n>)" the other way, n being the port's ALSA number;
//     - jackd's own ALSA MIDI ports, "system:midi_capture_<n>" and
//       "system:midi_playback_<n>": the device named by the port's alias
//       (see name() below), or "system" where no alias names one.
//    A device name may hold ":", brackets and blanks.
// The device's own order is that of the ports' numbers where the name
// gives them (PipeWire's bridge, jackd's aliases), else the system's order.
// The editor's own clients (its name, or that name with JACK's "-NN" added)
// are left out, so opening a port never renumbers the others.

#include "platform/rtmidibackend.h"

#include <QString>
#include <QVector>

#include <map>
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

    // What the system tells of its ports besides their names, for jackd's
    // own ALSA MIDI ports: their aliases, by the port's full name, and the
    // ALSA sequencer's clients. jackd's sequencer backend writes the ALSA
    // client's name into the alias with "-" for blanks and other signs
    // ("alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_1",
    // "Zorvik-TARV3/TARV5:midi/playback_1"), its raw backend only the card
    // ("in-hw-1-0-0-<port name>"); the ALSA client of that name, or of that
    // card, gives the device its name back. jack2's alsarawmidi driver
    // keeps the name ("system:2-1 Zorvik TARV3/TARV5 1 in").
    struct Details {
        std::map<std::string, std::vector<std::string>> aliases;
        std::vector<RtMidiBackend::AlsaClient> alsaClients;
    };

    static QVector<Port> name(RtMidiBackend::Api api, const std::vector<std::string> &raw,
                              const QString &ownClientName, int maxLength = 127, const Details &details = {});
    // The same for the ports backend lists as raw, asking it for the
    // details where jackd's own ports need them.
    static QVector<Port> name(RtMidiBackend &backend, const std::vector<std::string> &raw, int maxLength);

    // True for one of the editor's own clients: ownClientName itself, or
    // that name with JACK's "-NN" added.
    static bool isOwnClient(const QString &client, const QString &ownClientName);
};
