#pragma once
// The seam between RtMidiDriver and the RtMidi library: listing ports,
// opening them, sending. RtMidiSystem is the real thing; tests put a fake in
// its place to exercise naming, packing and error handling without a MIDI
// server. Every member may throw RtMidiError (or another std::exception); the
// driver turns those into winmm result codes.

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

    class Input
    {
    public:
        // Closes the port; no callback runs once this has returned.
        virtual ~Input() = default;
    };

    class Output
    {
    public:
        virtual ~Output() = default;
        // Sends one whole message.
        virtual void send(const unsigned char *bytes, std::size_t length) = 0;
    };

    virtual ~RtMidiBackend() = default;
    virtual Api api() const = 0;
    // The client name the editor's own ports appear under.
    virtual std::string ownClientName() const = 0;
    // The library's names of the ports the editor can open, in its order
    // (index = the library's port number).
    virtual std::vector<std::string> portNames(MidiDirection direction) = 0;
    // Open the port of that name, as portNames() listed it. By name, since
    // the order changes whenever some client adds or removes a port.
    virtual std::unique_ptr<Input> openInput(const std::string &port, InputCallback callback) = 0;
    virtual std::unique_ptr<Output> openOutput(const std::string &port) = 0;
};

// RtMidi on ALSA or JACK. Creating it fails (throws RtMidiError) when the
// MIDI system cannot be reached at all, for example ALSA without a sequencer.
//
// On JACK, the port opened is connected by name, and opening returns only
// once the graph the server runs has the connection (see JackGraph in the
// source): a message sent on a port whose connection the server has only
// noted goes nowhere.
class RtMidiSystem : public RtMidiBackend
{
public:
    RtMidiSystem(Api api, const std::string &clientName);
    ~RtMidiSystem() override;

    Api api() const override { return m_api; }
    std::string ownClientName() const override { return m_clientName; }
    std::vector<std::string> portNames(MidiDirection direction) override;
    std::unique_ptr<Input> openInput(const std::string &port, InputCallback callback) override;
    std::unique_ptr<Output> openOutput(const std::string &port) override;

    struct Listers;

private:
    class JackGraph;

    // The library's number for the port named port in direction, as it
    // lists the ports now.
    unsigned int listedIndex(MidiDirection direction, const std::string &port);
    // Makes a port of ours in direction with make(index) and connects it to
    // port: on ALSA the library connects it to its port index; on JACK,
    // make(Unconnected) leaves that to us.
    template <typename Port, typename Make>
    std::unique_ptr<Port> openConnected(MidiDirection direction, const std::string &port, Make make);

    const Api m_api;
    const std::string m_clientName;
    std::unique_ptr<Listers> m_listers;
    std::unique_ptr<JackGraph> m_jackGraph; // JACK only
};
