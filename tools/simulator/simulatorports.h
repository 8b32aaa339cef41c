#pragma once
// The keyboard's five ports in each direction on a real MIDI system, for the
// keyboard simulator as a program of its own. One client named after the
// device holds them, in the order 1 to 5 (on JACK, also the client of a MIDI
// bridge, see JackSimulatorPorts), so the editor's RtMidi driver lists them
// as "<device>-1" to "<device>-5" in each direction.
//
// Life cycle: open() registers the client and its ports; start() begins
// delivering what arrives; stop() ends that (no receiver call after it has
// returned); the destructor closes the client. send() may be called from one
// thread at a time once open() has succeeded.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SimulatorPorts
{
public:
    enum class System { Jack, Alsa };

    // A message as it arrived on port k (1 to the port count): a whole
    // message, or a piece of a system-exclusive one. Called on a thread of
    // the ports' own, never on the MIDI system's realtime thread.
    using Receiver = std::function<void(int port, const QByteArray &bytes)>;

    virtual ~SimulatorPorts() = default;

    virtual System system() const = 0;
    // Registers the client deviceName with portCount ports each way; false
    // with the reason in *error (no server, the name taken, ...).
    virtual bool open(const QString &deviceName, int portCount, QString *error) = 0;
    virtual bool start(Receiver receiver, QString *error) = 0;
    virtual void stop() = 0;
    // Sends one whole message on port k, waiting while the system's queue is
    // full; false when it cannot go out (the server went away, a message
    // too long for the system).
    virtual bool send(int port, const QByteArray &bytes) = 0;
    // Called once, from any thread, when the MIDI system goes away under
    // the open client. Set before start().
    virtual void setLostHandler(std::function<void()> handler) = 0;

    // The ports on system (not yet opened).
    static std::unique_ptr<SimulatorPorts> create(System system);
    static QString systemName(System system);
};
