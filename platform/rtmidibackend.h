#pragma once
// The seam between RtMidiDriver and the RtMidi library: listing ports,
// opening them, sending, and linking an open port again to a port that has
// come back. RtMidiSystem is the real thing; tests put a fake in its place
// to exercise naming, packing, relinking and error handling without a MIDI
// server. Every member may throw RtMidiError (or another std::exception);
// the driver turns those into winmm result codes.

#include "platform/mididriver.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RtMidiBackend
{
public:
    enum class Api { Alsa, Jack };

    // Receives each whole message of an open input, on the library's thread.
    using InputCallback = std::function<void(const unsigned char *bytes, std::size_t length)>;
    // Told that ports came or went; returns false when something it tried
    // failed, so that it is told again a little later.
    using PortsChanged = std::function<bool()>;

    // A port of the editor's own, linked to the port it was opened on.
    class Port
    {
    public:
        // Returns once a link carries messages; see linkAwait().
        using Await = std::function<void()>;

        virtual ~Port() = default;
        // Links the port to the port the library lists as port now: the one
        // it was opened on, back after it had gone, perhaps under another
        // name. Cheap when the link is there; a link made earlier to another
        // port goes. Not called at the same time as the destructor, nor as
        // linkAwait().
        virtual void relink(const std::string &port) = 0;
        // The wait until the link made by relink() carries messages: JACK
        // runs a new connection only from a later period on. So the ports of
        // a device that came back are all relinked first, then awaited, and
        // start carrying messages together. The wait holds nothing of the
        // port, which may close while it runs (it then returns, or throws);
        // it must end before the backend goes.
        virtual Await linkAwait() const = 0;
        void awaitLink() const { linkAwait()(); }
    };

    // Destroying an input closes it: no callback runs once the destructor
    // has returned. The callback stays the same across relinks.
    class Input : public Port
    {
    };

    class Output : public Port
    {
    public:
        // Sends one whole message.
        virtual void send(const unsigned char *bytes, std::size_t length) = 0;
    };

    // A client of the ALSA sequencer: its name, and the number of the
    // sound card it stands for (-1 for a program's client).
    struct AlsaClient {
        std::string name;
        int card = -1;
    };

    virtual ~RtMidiBackend() = default;
    virtual Api api() const = 0;
    // The client name the editor's own ports appear under.
    virtual std::string ownClientName() const = 0;
    // The library's names of the ports the editor can open, in its order
    // (index = the library's port number).
    virtual std::vector<std::string> portNames(MidiDirection direction) = 0;
    // The aliases the system keeps for the port of that name, as listed:
    // jackd's own ALSA MIDI ports ("system:midi_capture_<n>") name their
    // device only there. None on ALSA, nor for a port that has gone.
    virtual std::vector<std::string> portAliases(const std::string &port) = 0;
    // The clients of the ALSA sequencer on this machine, which jackd's ALSA
    // MIDI backends name in those aliases (see RtMidiPortNaming::Details);
    // none where there is no sequencer.
    virtual std::vector<AlsaClient> alsaClients() = 0;
    // Open the port of that name, as portNames() listed it. By name, since
    // the order changes whenever some client adds or removes a port.
    virtual std::unique_ptr<Input> openInput(const std::string &port, InputCallback callback) = 0;
    virtual std::unique_ptr<Output> openOutput(const std::string &port) = 0;
    // Calls handler on a thread of the backend's own whenever ports of the
    // system have come or gone. Null: no more calls, and it returns only
    // once a call under way has ended (unless the handler itself asks), so
    // that what the handler uses may go after. The backend's destructor
    // waits for a call under way as well.
    virtual void setPortsChangedHandler(PortsChanged handler) = 0;
};

// RtMidi on ALSA or JACK. Creating it fails (throws RtMidiError) when the
// MIDI system cannot be reached at all, for example ALSA without a sequencer.
//
// The library makes each port of ours; we connect it by name, through a
// client of our own (see Graph in the source), which also watches the
// system's ports come and go: JACK's port registrations, the ALSA
// sequencer's announcements. On JACK, opening returns only once the graph
// the server runs has the connection: a message sent on a port whose
// connection the server has only noted goes nowhere.
class RtMidiSystem : public RtMidiBackend
{
public:
    RtMidiSystem(Api api, const std::string &clientName);
    ~RtMidiSystem() override;

    Api api() const override { return m_api; }
    std::string ownClientName() const override { return m_clientName; }
    std::vector<std::string> portNames(MidiDirection direction) override;
    std::vector<std::string> portAliases(const std::string &port) override;
    std::vector<AlsaClient> alsaClients() override;
    std::unique_ptr<Input> openInput(const std::string &port, InputCallback callback) override;
    std::unique_ptr<Output> openOutput(const std::string &port) override;
    void setPortsChangedHandler(PortsChanged handler) override;

    struct Listers;
    class Graph;
    class ChangeWatch;

private:
    // Makes a port of ours in direction with make() and links it to port.
    template <typename Port, typename Make>
    std::unique_ptr<Port> openConnected(MidiDirection direction, const std::string &port, Make make);

    const Api m_api;
    const std::string m_clientName;
    std::unique_ptr<Listers> m_listers;
    std::unique_ptr<ChangeWatch> m_watch;
    std::unique_ptr<Graph> m_graph;
};
