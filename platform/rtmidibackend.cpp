#include "platform/rtmidibackend.h"

#include "platform/rtmidiportnaming.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <QString>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

// The MIDI system's graph of ports and connections, as a client of our own
// sees it. Our ports are connected by us, by name, through that client. The
// library would connect by its port number, in a list it takes again when
// it opens: a port that another client adds or removes meanwhile moves the
// numbers, and the connection goes to another port than the one asked for.
// The same client watches the ports come and go, so that a port of ours is
// connected again to a port that came back (see RtMidiSystem::ChangeWatch).
//
// A port is named by an id of the graph's: JACK's full port name, or the
// ALSA sequencer's address "<client>:<port>".
class RtMidiSystem::Graph
{
public:
    virtual ~Graph() = default;
    // The ports of the editor's own clients, in this process or another,
    // that take messages in (Input) or give them out (Output): each port's
    // id, and the id of its client. A client name can be given again once
    // free, a client id never is while the system runs.
    virtual std::map<std::string, std::string> ownPorts(MidiDirection direction) const = 0;
    // The id of the port the library lists under name.
    virtual std::string idOf(const std::string &listed) const = 0;
    // The aliases of the port the library lists under name.
    virtual std::vector<std::string> aliasesOf(const std::string &listed) const = 0;
    // Whether the ports are connected, as far as messages go.
    virtual bool isConnected(const std::string &source, const std::string &destination) const = 0;
    // Connects the ports, also when they are connected already; throws when
    // the system refuses.
    virtual void connect(const std::string &source, const std::string &destination) const = 0;
    // Returns once the connection carries messages; throws when it does not
    // come to that.
    virtual void awaitConnected(const std::string &source, const std::string &destination) const = 0;
    // Takes a connection away; nothing when there is none.
    virtual void disconnect(const std::string &source, const std::string &destination) const = 0;
};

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

// How one port of ours is linked to the port it stands for: a connection
// in the graph, from the other port to ours for an input, from ours to the
// other for an output.
class PortLink
{
    // Calls fn with the source and the destination of a link to peer.
    template <typename Fn>
    auto ends(const std::string &peer, Fn fn) const
    {
        return m_direction == MidiDirection::Input ? fn(peer, m_own) : fn(m_own, peer);
    }

public:
    PortLink(const RtMidiSystem::Graph &graph, MidiDirection direction, std::string own)
        : m_graph(graph), m_direction(direction), m_own(std::move(own))
    {
    }

    void to(const std::string &listed)
    {
        const std::string peer = m_graph.idOf(listed);
        if (peer == m_peer
            && ends(peer, [&](const std::string &from, const std::string &to) { return m_graph.isConnected(from, to); }))
            return;
        // Our port's name stands for another port now: the old one goes.
        if (!m_peer.empty() && m_peer != peer)
            ends(m_peer, [&](const std::string &from, const std::string &to) { m_graph.disconnect(from, to); });
        ends(peer, [&](const std::string &from, const std::string &to) { m_graph.connect(from, to); });
        m_peer = peer;
    }

    // The wait for the link to carry messages, with copies of the ports'
    // ids: it may run while our port closes.
    RtMidiBackend::Port::Await await() const
    {
        if (m_peer.empty())
            return [] {};
        return ends(m_peer, [&graph = m_graph](const std::string &from, const std::string &to) {
            return RtMidiBackend::Port::Await([&graph, from, to] { graph.awaitConnected(from, to); });
        });
    }

private:
    const RtMidiSystem::Graph &m_graph;
    const MidiDirection m_direction;
    const std::string m_own;
    std::string m_peer;
};

// A port of ours with its link, set once the port is known in the graph.
template <typename Base>
class Linked : public Base
{
public:
    void setLink(std::unique_ptr<PortLink> link) { m_link = std::move(link); }
    void relink(const std::string &port) override { m_link->to(port); }
    RtMidiBackend::Port::Await linkAwait() const override { return m_link->await(); }

private:
    std::unique_ptr<PortLink> m_link;
};

// The library makes each port of ours as a port of a client of its own,
// connected to nothing: we connect it by name (see RtMidiSystem::Graph).
class RtInput : public Linked<RtMidiBackend::Input>
{
public:
    RtInput(RtMidiBackend::Api api, const std::string &clientName, RtMidiBackend::InputCallback callback)
        : m_callback(std::move(callback)), m_midi(rtApi(api), clientName)
    {
        m_midi.setErrorCallback(&collectError);
        guarded(false, [&] {
            // System exclusive and Active Sensing are what the keyboard
            // sends; only timing clock is of no use.
            m_midi.ignoreTypes(false, true, false);
            m_midi.setCallback(&RtInput::onMessage, this);
        });
        guarded(true, [&] { m_midi.openVirtualPort("Input"); });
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

class RtOutput : public Linked<RtMidiBackend::Output>
{
public:
    RtOutput(RtMidiBackend::Api api, const std::string &clientName) : m_midi(rtApi(api), clientName)
    {
        m_midi.setErrorCallback(&collectError);
        guarded(true, [&] { m_midi.openVirtualPort("Output"); });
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

// Runs the handler on a thread of its own after the ports have changed.
// A client adds or removes its ports one by one, so the handler waits until
// they have been quiet for a moment; while it reports a failure (a port came
// back but could not be connected yet), it runs again a little later.
class RtMidiSystem::ChangeWatch
{
public:
    static constexpr std::chrono::milliseconds Settle{50};
    static constexpr int SettleRounds = 20;
    static constexpr std::chrono::milliseconds RetryAfter{500};
    static constexpr int Retries = 10;

    ChangeWatch()
    {
        m_thread = std::thread([this] { run(); });
        m_threadId = m_thread.get_id();
    }
    ~ChangeWatch() { stop(); }
    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;

    // Without a handler (null), returns only once a call of the one before
    // has ended, so that what that one uses may go; from the handler
    // itself, at once.
    void setHandler(PortsChanged handler)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_handler = std::move(handler);
        if (!m_handler && std::this_thread::get_id() != m_threadId)
            m_idle.wait(lock, [this] { return !m_calling; });
    }

    // From any thread, also the MIDI system's own: it only takes a mutex.
    void notify()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changed = true;
        }
        m_wake.notify_all();
    }

    // Waits for a run of the handler under way; none starts after.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto woken = [this] { return m_stop || m_changed; };
        int retriesLeft = 0;
        for (;;) {
            bool changed = true;
            if (retriesLeft > 0)
                changed = m_wake.wait_for(lock, RetryAfter, woken);
            else
                m_wake.wait(lock, woken);
            if (m_stop)
                return;
            if (changed) {
                retriesLeft = Retries;
                for (int round = 0; round < SettleRounds && m_changed; ++round) {
                    m_changed = false;
                    m_wake.wait_for(lock, Settle, woken);
                    if (m_stop)
                        return;
                }
                m_changed = false;
            } else {
                --retriesLeft;
            }
            PortsChanged handler = m_handler;
            m_calling = bool(handler);
            lock.unlock();
            bool done = true;
            try {
                done = !handler || handler();
            } catch (...) {
                done = false;
            }
            handler = nullptr;
            lock.lock();
            m_calling = false;
            m_idle.notify_all();
            if (done)
                retriesLeft = 0;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle; // m_calling went false
    PortsChanged m_handler;
    bool m_calling = false; // the handler runs
    bool m_changed = false;
    bool m_stop = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

namespace {

// JACK takes a new connection into the graph it runs only when a later
// period starts (once the period under way has finished), while
// jack_connect() returns as soon as the server has noted it. Until then,
// what our client writes to the port goes into periods that nobody reads,
// and what the other side sends never reaches us: on a busy machine, where
// periods stretch, the first request after opening the keyboard's port was
// lost that way. So a connection counts as made only once the running graph
// has it; JACK's connection queries read the graph that runs.
//
// The client has no ports and no process callback, so it takes no part in
// the periods; it is activated only to be told of port registrations.
class JackGraph final : public RtMidiSystem::Graph
{
public:
    // Far longer than any switch takes: the server switches at the latest
    // once its client time-out has passed.
    static constexpr std::chrono::seconds ConnectionLimit{5};

    JackGraph(const std::string &clientName, std::function<void()> changed)
        : m_ownClientName(QString::fromStdString(clientName)), m_changed(std::move(changed))
    {
        m_client = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            throw RtMidiError("no JACK server could be reached", RtMidiError::DRIVER_ERROR);
        if (jack_set_port_registration_callback(m_client, &JackGraph::portRegistered, this) != 0
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            throw RtMidiError("JACK did not take the editor's client", RtMidiError::DRIVER_ERROR);
        }
    }

    ~JackGraph() override { jack_client_close(m_client); }

    JackGraph(const JackGraph &) = delete;
    JackGraph &operator=(const JackGraph &) = delete;

    std::map<std::string, std::string> ownPorts(MidiDirection direction) const override
    {
        const unsigned long flags = direction == MidiDirection::Input ? JackPortIsInput : JackPortIsOutput;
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

    std::string idOf(const std::string &listed) const override { return listed; }

    std::vector<std::string> aliasesOf(const std::string &listed) const override
    {
        std::vector<std::string> aliases;
        jack_port_t *port = jack_port_by_name(m_client, listed.c_str());
        if (!port)
            return aliases;
        // JACK keeps two at most, each as long as a full port name.
        const std::size_t size = std::size_t(jack_port_name_size()) + 1;
        std::vector<char> first(size, '\0'), second(size, '\0');
        char *const buffers[2] = {first.data(), second.data()};
        const int count = jack_port_get_aliases(port, buffers);
        for (int i = 0; i < count && i < 2; ++i)
            aliases.emplace_back(buffers[i]);
        return aliases;
    }

    bool isConnected(const std::string &source, const std::string &destination) const override
    {
        jack_port_t *from = jack_port_by_name(m_client, source.c_str());
        return from && isConnected(from, destination);
    }

    void connect(const std::string &source, const std::string &destination) const override
    {
        const int result = jack_connect(m_client, source.c_str(), destination.c_str());
        if (result != 0 && result != EEXIST)
            throw RtMidiError("JACK did not connect the port", RtMidiError::DRIVER_ERROR);
    }

    // Returns once the running graph has the connection. Throws when a port
    // goes away meanwhile, or after ConnectionLimit.
    void awaitConnected(const std::string &source, const std::string &destination) const override
    {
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

    void disconnect(const std::string &source, const std::string &destination) const override
    {
        jack_disconnect(m_client, source.c_str(), destination.c_str());
    }

private:
    // On JACK's thread for notifications, which must not call back into
    // the server: the news is only passed on.
    static void portRegistered(jack_port_id_t, int, void *self) { static_cast<JackGraph *>(self)->m_changed(); }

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
    const std::function<void()> m_changed;
    jack_client_t *m_client = nullptr;
};

// The ALSA sequencer announces every client and port that starts or exits
// to the subscribers of its announce port; a reader thread of ours passes
// that on. Connections ("subscriptions") take effect at once. The reader
// and the other calls share the sequencer handle: they only read events,
// the others only make requests of the sequencer, which need no shared
// buffer.
class AlsaGraph final : public RtMidiSystem::Graph
{
public:
    AlsaGraph(const std::string &clientName, std::function<void()> changed)
        : m_ownClientName(QString::fromStdString(clientName)), m_changed(std::move(changed))
    {
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            throw RtMidiError("no ALSA sequencer could be reached", RtMidiError::DRIVER_ERROR);
        snd_seq_set_client_name(m_seq, clientName.c_str());
        // A port that only listens, and that no other client is offered.
        const int port = snd_seq_create_simple_port(m_seq, "announcements",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        m_wake = eventfd(0, EFD_CLOEXEC);
        if (port < 0 || m_wake < 0
            || snd_seq_connect_from(m_seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            release();
            throw RtMidiError("the ALSA sequencer does not announce its ports", RtMidiError::DRIVER_ERROR);
        }
        try {
            m_reader = std::thread([this] { read(); });
        } catch (...) {
            release();
            throw;
        }
    }

    ~AlsaGraph() override
    {
        const std::uint64_t one = 1;
        if (::write(m_wake, &one, sizeof one) < 0) {
            // The reader would not wake: leave it to the process's end.
            m_reader.detach();
            return;
        }
        m_reader.join();
        release();
    }

    AlsaGraph(const AlsaGraph &) = delete;
    AlsaGraph &operator=(const AlsaGraph &) = delete;

    std::map<std::string, std::string> ownPorts(MidiDirection direction) const override
    {
        // An input of ours is written to by others; an output read from.
        const unsigned int caps = direction == MidiDirection::Input
                                      ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                      : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        std::map<std::string, std::string> ports;
        snd_seq_client_info_t *client = nullptr;
        snd_seq_port_info_t *port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_seq, client) >= 0) {
            if (!RtMidiPortNaming::isOwnClient(QString::fromUtf8(snd_seq_client_info_get_name(client)),
                                               m_ownClientName))
                continue;
            const int id = snd_seq_client_info_get_client(client);
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_seq, port) >= 0) {
                if ((snd_seq_port_info_get_capability(port) & caps) == caps)
                    ports.emplace(std::to_string(id) + ':' + std::to_string(snd_seq_port_info_get_port(port)),
                                  std::to_string(id));
            }
        }
        return ports;
    }

    // The library lists "<client>:<port> <client id>:<port id>".
    std::string idOf(const std::string &listed) const override { return listed.substr(listed.rfind(' ') + 1); }

    // The sequencer keeps none.
    std::vector<std::string> aliasesOf(const std::string &) const override { return {}; }

    bool isConnected(const std::string &source, const std::string &destination) const override
    {
        return subscribe(source, destination, &snd_seq_get_port_subscription) == 0;
    }

    void connect(const std::string &source, const std::string &destination) const override
    {
        const int result = subscribe(source, destination, &snd_seq_subscribe_port);
        if (result < 0 && result != -EBUSY)
            throw RtMidiError("ALSA did not connect the port", RtMidiError::DRIVER_ERROR);
    }

    // A subscription carries events from the moment it is made.
    void awaitConnected(const std::string &, const std::string &) const override {}

    void disconnect(const std::string &source, const std::string &destination) const override
    {
        subscribe(source, destination, &snd_seq_unsubscribe_port);
    }

private:
    int subscribe(const std::string &source, const std::string &destination,
                  int (*request)(snd_seq_t *, snd_seq_port_subscribe_t *)) const
    {
        snd_seq_addr_t from;
        snd_seq_addr_t to;
        if (snd_seq_parse_address(m_seq, &from, source.c_str()) < 0
            || snd_seq_parse_address(m_seq, &to, destination.c_str()) < 0)
            return -EINVAL;
        snd_seq_port_subscribe_t *subscription = nullptr;
        snd_seq_port_subscribe_alloca(&subscription);
        snd_seq_port_subscribe_set_sender(subscription, &from);
        snd_seq_port_subscribe_set_dest(subscription, &to);
        return request(m_seq, subscription);
    }

    void read()
    {
        const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
        std::vector<pollfd> fds(std::size_t(count) + 1);
        snd_seq_poll_descriptors(m_seq, fds.data(), unsigned(count), POLLIN);
        fds[std::size_t(count)] = pollfd{m_wake, POLLIN, 0};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[std::size_t(count)].revents)
                return;
            // A sequencer handle gone bad tells nothing more, and polling it
            // again would return at once, over and over.
            for (int i = 0; i < count; ++i) {
                if (fds[std::size_t(i)].revents & (POLLERR | POLLHUP | POLLNVAL))
                    return;
            }
            bool changed = false;
            for (;;) {
                snd_seq_event_t *event = nullptr;
                const int result = snd_seq_event_input(m_seq, &event);
                if (result == -ENOSPC) { // events were lost: anything may have changed
                    changed = true;
                    continue;
                }
                if (result < 0 || !event)
                    break;
                switch (event->type) {
                case SND_SEQ_EVENT_CLIENT_START:
                case SND_SEQ_EVENT_CLIENT_EXIT:
                case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_PORT_EXIT:
                case SND_SEQ_EVENT_PORT_CHANGE:
                    changed = true;
                    break;
                default:
                    break;
                }
            }
            if (changed)
                m_changed();
        }
    }

    void release()
    {
        if (m_wake >= 0)
            ::close(m_wake);
        snd_seq_close(m_seq);
    }

    const QString m_ownClientName;
    const std::function<void()> m_changed;
    snd_seq_t *m_seq = nullptr;
    int m_wake = -1;
    std::thread m_reader;
};

} // namespace

RtMidiSystem::RtMidiSystem(Api api, const std::string &clientName)
    : m_api(api), m_clientName(clientName)
{
    quietLibraries();
    m_listers = std::make_unique<Listers>(rtApi(api), clientName);
    m_watch = std::make_unique<ChangeWatch>();
    auto changed = [watch = m_watch.get()] { watch->notify(); };
    if (api == Api::Jack)
        m_graph = std::make_unique<JackGraph>(clientName, changed);
    else
        m_graph = std::make_unique<AlsaGraph>(clientName, changed);
}

// The watch ends first: the graph's client may still pass news on while it
// closes, but no handler runs any more.
RtMidiSystem::~RtMidiSystem()
{
    m_watch->stop();
}

void RtMidiSystem::setPortsChangedHandler(PortsChanged handler)
{
    m_watch->setHandler(std::move(handler));
}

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

std::vector<std::string> RtMidiSystem::portAliases(const std::string &port)
{
    return m_graph->aliasesOf(port);
}

// A handle of its own, for a moment: on JACK the backend holds none, and
// the sequencer's clients are asked for only where jackd's own ports are.
std::vector<RtMidiBackend::AlsaClient> RtMidiSystem::alsaClients()
{
    std::vector<AlsaClient> clients;
    snd_seq_t *seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return clients;
    snd_seq_client_info_t *info = nullptr;
    snd_seq_client_info_alloca(&info);
    snd_seq_client_info_set_client(info, -1);
    while (snd_seq_query_next_client(seq, info) >= 0)
        clients.push_back({snd_seq_client_info_get_name(info), snd_seq_client_info_get_card(info)});
    snd_seq_close(seq);
    return clients;
}

template <typename Port, typename Make>
std::unique_ptr<Port> RtMidiSystem::openConnected(MidiDirection direction, const std::string &port, Make make)
{
    // The library does not say which port it made: it is the one port of a
    // client of ours that had none before (the library makes a client for
    // each port). Opens in this process go one at a time, so no other such
    // client of this process comes in between.
    static std::mutex s_openMutex;
    std::vector<std::string> made;
    decltype(make()) ours;
    {
        std::lock_guard<std::mutex> lock(s_openMutex);
        std::set<std::string> clientsBefore;
        for (const auto &[name, client] : m_graph->ownPorts(direction))
            clientsBefore.insert(client);
        ours = make();
        for (const auto &[name, client] : m_graph->ownPorts(direction)) {
            if (!clientsBefore.count(client))
                made.push_back(name);
        }
    }
    if (made.size() != 1)
        throw RtMidiError("the port made could not be told apart", RtMidiError::DRIVER_ERROR);
    ours->setLink(std::make_unique<PortLink>(*m_graph, direction, made.front()));
    // On a throw, our port closes again.
    ours->relink(port);
    ours->awaitLink();
    return ours;
}

std::unique_ptr<RtMidiBackend::Input> RtMidiSystem::openInput(const std::string &port, InputCallback callback)
{
    return openConnected<Input>(MidiDirection::Input, port, [&] {
        return std::make_unique<RtInput>(m_api, m_clientName, std::move(callback));
    });
}

std::unique_ptr<RtMidiBackend::Output> RtMidiSystem::openOutput(const std::string &port)
{
    return openConnected<Output>(MidiDirection::Output, port, [&] {
        return std::make_unique<RtOutput>(m_api, m_clientName);
    });
}
