#include "platform/rtmidibackend.h"

#include "platform/rtmidiportnaming.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using ErrorList = std::vector<std::pair<RtMidiError::Type, std::string>>;

// RtMidi reports problems through a callback (set on every object we make);
// while one of our calls runs, the problems it causes on this thread are
// collected here and turned into an exception afterwards. Problems on the
// library's own threads (a broken input stream) go nowhere, rather than to
// the terminal.
thread_local ErrorList *t_errors = nullptr;

void collectError(RtMidiError::Type type, const std::string &text, void *)
{
    if (t_errors)
        t_errors->emplace_back(type, text);
}

// Runs fn with errors collected; throws the first error (warnings count too
// when warningsFail, as for a message the library could not queue).
template <typename Fn>
void guarded(bool warningsFail, Fn fn)
{
    ErrorList errors;
    ErrorList *const previous = t_errors;
    t_errors = &errors;
    try {
        fn();
    } catch (...) {
        t_errors = previous;
        throw;
    }
    t_errors = previous;
    for (const auto &e : errors) {
        if (e.first == RtMidiError::DEBUG_WARNING)
            continue;
        if (e.first == RtMidiError::WARNING && !warningsFail)
            continue;
        throw RtMidiError(e.second, e.first);
    }
}

RtMidi::Api rtApi(RtMidiBackend::Api api)
{
    return api == RtMidiBackend::Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}
void quietJack(const char *) {}

// The ALSA and JACK client libraries print their own complaints (no
// sequencer, no server) to the terminal; the editor reports failures itself.
void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quietAlsa);
        jack_set_error_function(&quietJack);
        jack_set_info_function(&quietJack);
    });
}

// The port index of RtInput and RtOutput for a port of ours that the
// library makes but does not connect.
constexpr int Unconnected = -1;

class RtInput : public RtMidiBackend::Input
{
public:
    RtInput(RtMidiBackend::Api api, const std::string &clientName, int index,
            RtMidiBackend::InputCallback callback)
        : m_callback(std::move(callback)), m_midi(rtApi(api), clientName)
    {
        m_midi.setErrorCallback(&collectError);
        guarded(false, [&] {
            // System exclusive and Active Sensing are what the keyboard
            // sends; only timing clock is of no use.
            m_midi.ignoreTypes(false, true, false);
            m_midi.setCallback(&RtInput::onMessage, this);
        });
        if (index == Unconnected) {
            guarded(true, [&] { m_midi.openVirtualPort("Input"); });
            return;
        }
        guarded(true, [&] { m_midi.openPort(unsigned(index), "Input"); });
        if (!m_midi.isPortOpen())
            throw RtMidiError("the input port did not open", RtMidiError::DRIVER_ERROR);
    }

    ~RtInput() override
    {
        try {
            guarded(false, [&] {
                m_midi.closePort();
                m_midi.cancelCallback();
            });
        } catch (...) {
        }
    }

private:
    static void onMessage(double, std::vector<unsigned char> *message, void *self)
    {
        if (message && !message->empty())
            static_cast<RtInput *>(self)->m_callback(message->data(), message->size());
    }

    // Before the library's object: on JACK that starts the thread which
    // calls the callback, so the callback is in place before the thread
    // is, and still there until the thread has ended.
    RtMidiBackend::InputCallback m_callback;
    RtMidiIn m_midi;
};

class RtOutput : public RtMidiBackend::Output
{
public:
    RtOutput(RtMidiBackend::Api api, const std::string &clientName, int index)
        : m_midi(rtApi(api), clientName)
    {
        m_midi.setErrorCallback(&collectError);
        if (index == Unconnected) {
            guarded(true, [&] { m_midi.openVirtualPort("Output"); });
            return;
        }
        guarded(true, [&] { m_midi.openPort(unsigned(index), "Output"); });
        if (!m_midi.isPortOpen())
            throw RtMidiError("the output port did not open", RtMidiError::DRIVER_ERROR);
    }

    ~RtOutput() override
    {
        try {
            guarded(false, [&] { m_midi.closePort(); });
        } catch (...) {
        }
    }

    void send(const unsigned char *bytes, std::size_t length) override
    {
        guarded(true, [&] { m_midi.sendMessage(bytes, length); });
    }

private:
    RtMidiOut m_midi;
};

} // namespace

// One input and one output object kept for listing ports, so a listing does
// not make and break a client each time.
struct RtMidiSystem::Listers {
    Listers(RtMidi::Api api, const std::string &clientName)
        : in(api, clientName), out(api, clientName)
    {
        in.setErrorCallback(&collectError);
        out.setErrorCallback(&collectError);
    }
    std::mutex mutex;
    RtMidiIn in;
    RtMidiOut out;
};

// Our JACK ports are connected by us, by name, through a client of our own
// that is never activated and has no ports. The library would connect by
// its port number, in a list it takes again when it opens: a port that
// another client adds or removes meanwhile moves the numbers, and the
// connection goes to another port than the one asked for.
//
// And JACK takes a new connection into the graph it runs only when a later
// period starts (once the period under way has finished), while
// jack_connect() returns as soon as the server has noted it. Until then,
// what our client writes to the port goes into periods that nobody reads,
// and what the other side sends never reaches us: on a busy machine, where
// periods stretch, the first request after opening the keyboard's port was
// lost that way. So a port is handed out only once the running graph has
// its connection; JACK's connection queries read the graph that runs.
class RtMidiSystem::JackGraph
{
public:
    // Far longer than any switch takes: the server switches at the latest
    // once its client time-out has passed.
    static constexpr std::chrono::seconds ConnectionLimit{5};

    explicit JackGraph(const std::string &clientName) : m_ownClientName(QString::fromStdString(clientName))
    {
        m_client = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            throw RtMidiError("no JACK server could be reached", RtMidiError::DRIVER_ERROR);
    }

    ~JackGraph() { jack_client_close(m_client); }

    JackGraph(const JackGraph &) = delete;
    JackGraph &operator=(const JackGraph &) = delete;

    // The MIDI ports with flags (JackPortIsInput or JackPortIsOutput) of
    // the editor's own clients, in this process or another: full name, and
    // the id of the port's client. JACK gives a free client name to the next
    // client that asks for it, but never an id twice.
    std::map<std::string, std::string> ownPorts(unsigned long flags) const
    {
        std::map<std::string, std::string> ports;
        std::map<std::string, std::string> clientIds;
        const char **names = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        for (std::size_t i = 0; names && names[i]; ++i) {
            const std::string name = names[i];
            const std::string client = name.substr(0, name.find(':'));
            if (!RtMidiPortNaming::isOwnClient(QString::fromStdString(client), m_ownClientName))
                continue;
            auto id = clientIds.find(client);
            if (id == clientIds.end()) {
                char *uuid = jack_get_uuid_for_client_name(m_client, client.c_str());
                id = clientIds.emplace(client, uuid ? uuid : "").first;
                if (uuid)
                    jack_free(uuid);
            }
            ports.emplace(name, id->second);
        }
        if (names)
            jack_free(names);
        return ports;
    }

    // Connects the ports, and returns once the running graph has the
    // connection. Throws when JACK refuses it, when a port goes away
    // meanwhile, or after ConnectionLimit.
    void connect(const std::string &source, const std::string &destination) const
    {
        const int result = jack_connect(m_client, source.c_str(), destination.c_str());
        if (result != 0 && result != EEXIST)
            throw RtMidiError("JACK did not connect the port", RtMidiError::DRIVER_ERROR);
        const auto deadline = std::chrono::steady_clock::now() + ConnectionLimit;
        for (;;) {
            jack_port_t *from = jack_port_by_name(m_client, source.c_str());
            if (!from || !jack_port_by_name(m_client, destination.c_str()))
                throw RtMidiError("the port went away while JACK connected it", RtMidiError::INVALID_DEVICE);
            if (isConnected(from, destination))
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                throw RtMidiError("JACK did not take the connection into its graph", RtMidiError::DRIVER_ERROR);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    bool isConnected(jack_port_t *port, const std::string &peer) const
    {
        const char **connections = jack_port_get_all_connections(m_client, port);
        bool found = false;
        for (std::size_t i = 0; connections && connections[i] && !found; ++i)
            found = peer == connections[i];
        if (connections)
            jack_free(connections);
        return found;
    }

    const QString m_ownClientName;
    jack_client_t *m_client = nullptr;
};

RtMidiSystem::RtMidiSystem(Api api, const std::string &clientName)
    : m_api(api), m_clientName(clientName)
{
    quietLibraries();
    m_listers = std::make_unique<Listers>(rtApi(api), clientName);
    if (api == Api::Jack)
        m_jackGraph = std::make_unique<JackGraph>(clientName);
}

RtMidiSystem::~RtMidiSystem() = default;

std::vector<std::string> RtMidiSystem::portNames(MidiDirection direction)
{
    std::lock_guard<std::mutex> lock(m_listers->mutex);
    std::vector<std::string> names;
    guarded(false, [&] {
        RtMidi &lister = direction == MidiDirection::Input ? static_cast<RtMidi &>(m_listers->in)
                                                           : static_cast<RtMidi &>(m_listers->out);
        const unsigned int count = lister.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names.push_back(lister.getPortName(i));
    });
    return names;
}

unsigned int RtMidiSystem::listedIndex(MidiDirection direction, const std::string &port)
{
    const std::vector<std::string> names = portNames(direction);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == port)
            return unsigned(i);
    }
    throw RtMidiError("the port is gone", RtMidiError::INVALID_DEVICE);
}

template <typename Port, typename Make>
std::unique_ptr<Port> RtMidiSystem::openConnected(MidiDirection direction, const std::string &port, Make make)
{
    if (!m_jackGraph)
        return make(int(listedIndex(direction, port)));
    // The library does not say which port it made: it is the one port of a
    // client of ours that had none before (the library makes a client for
    // each port). Opens in this process go one at a time, so no other such
    // client of this process comes in between.
    static std::mutex s_openMutex;
    const unsigned long flags = direction == MidiDirection::Input ? JackPortIsInput : JackPortIsOutput;
    std::vector<std::string> made;
    std::unique_ptr<Port> ours;
    {
        std::lock_guard<std::mutex> lock(s_openMutex);
        std::set<std::string> clientsBefore;
        for (const auto &[name, client] : m_jackGraph->ownPorts(flags))
            clientsBefore.insert(client);
        ours = make(Unconnected);
        for (const auto &[name, client] : m_jackGraph->ownPorts(flags)) {
            if (!clientsBefore.count(client))
                made.push_back(name);
        }
    }
    if (made.size() != 1)
        throw RtMidiError("the port made could not be told apart on JACK", RtMidiError::DRIVER_ERROR);
    // On a throw, our port closes again.
    if (direction == MidiDirection::Input)
        m_jackGraph->connect(port, made.front());
    else
        m_jackGraph->connect(made.front(), port);
    return ours;
}

std::unique_ptr<RtMidiBackend::Input> RtMidiSystem::openInput(const std::string &port, InputCallback callback)
{
    return openConnected<Input>(MidiDirection::Input, port, [&](int index) {
        return std::make_unique<RtInput>(m_api, m_clientName, index, std::move(callback));
    });
}

std::unique_ptr<RtMidiBackend::Output> RtMidiSystem::openOutput(const std::string &port)
{
    return openConnected<Output>(MidiDirection::Output, port, [&](int index) {
        return std::make_unique<RtOutput>(m_api, m_clientName, index);
    });
}
