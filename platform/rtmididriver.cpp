#include "platform/rtmididriver.h"

#include "platform/sysexjoiner.h"
#include "platform/winmidi.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

const char *const RtMidiDriver::kClientName = "TARV Remote Editor";

// An open port's tie to the name it was opened on, and to the port it is
// linked to. The mutex is held while the port is relinked, and by the
// port's owner to let go of it before it closes, so no relink runs on a
// port that is closing or closed. The wait for a new link to carry
// messages runs without it.
struct RtMidiDriver::Link {
    Link(MidiDirection d, QString n, RtMidiBackend::Port *p, std::string linkedTo, quint64 listing)
        : direction(d), name(std::move(n)), port(p), peer(std::move(linkedTo)), peerListed(listing)
    {
    }
    const MidiDirection direction;
    const QString name;
    std::mutex mutex;
    // Under mutex:
    RtMidiBackend::Port *port; // null once closing
    std::string peer; // the library's name of the port it is linked to
    quint64 peerListed; // the last listing that held peer
};

// A link to make: the port to link to, by the library's name, as the
// listing of that number has it.
struct RtMidiDriver::Relink {
    std::shared_ptr<Link> link;
    std::string peer;
    quint64 listing;
};

namespace {

// Lets go of the link, then closes the port.
template <typename Port>
void closeLinked(const std::shared_ptr<RtMidiDriver::Link> &link, std::unique_ptr<Port> &port)
{
    if (link) {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->port = nullptr;
    }
    port.reset();
}

class RtDriverInput : public MidiDriverInput
{
public:
    ~RtDriverInput() override { closeLinked(link, port); }
    std::unique_ptr<RtMidiBackend::Input> port;
    std::shared_ptr<RtMidiDriver::Link> link;
};

class RtDriverOutput : public MidiDriverOutput
{
public:
    RtDriverOutput(std::unique_ptr<RtMidiBackend::Output> port, std::shared_ptr<RtMidiDriver::Link> link,
                   std::shared_ptr<MidiOutputSink> sink)
        : m_port(std::move(port)), m_link(std::move(link)), m_sink(std::move(sink))
    {
    }

    ~RtDriverOutput() override { closeLinked(m_link, m_port); }

    MMRESULT sendShort(DWORD packed) override
    {
        const std::vector<unsigned char> bytes = RtMidiDriver::shortMessageBytes(packed);
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_port->send(bytes.data(), bytes.size());
        } catch (...) {
            return RtMidiDriver::currentExceptionResult();
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT sendLong(const BYTE *bytes, std::size_t length, quint64 token) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::vector<SysExJoiner::Message> whole;
            try {
                m_joiner.feed(bytes, length, whole);
                for (const auto &message : whole)
                    m_port->send(message.data(), message.size());
            } catch (...) {
                m_joiner.reset();
                return RtMidiDriver::currentExceptionResult();
            }
        }
        // The chunk is ours now (copied or sent): its buffer can go back.
        m_sink->longMessageDone(token);
        return MMSYSERR_NOERROR;
    }

    void reset() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_joiner.reset();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<RtMidiBackend::Output> m_port;
    std::shared_ptr<RtMidiDriver::Link> m_link;
    std::shared_ptr<MidiOutputSink> m_sink;
    SysExJoiner m_joiner;
};

} // namespace

RtMidiDriver::RtMidiDriver(std::unique_ptr<RtMidiBackend> backend) : m_backend(std::move(backend))
{
    if (m_backend)
        m_backend->setPortsChangedHandler([this] { return relinkOpenPorts(); });
}

// A relink under way uses every member, the backend too: the backend lets
// go of the handler first, which waits for that relink to end, and no other
// starts. Then the members may go in their own order.
RtMidiDriver::~RtMidiDriver()
{
    if (m_backend)
        m_backend->setPortsChangedHandler(nullptr);
}

std::shared_ptr<MidiDriver> RtMidiDriver::create(RtMidiBackend::Api api)
{
    try {
        return std::make_shared<RtMidiDriver>(std::make_unique<RtMidiSystem>(api, kClientName));
    } catch (...) {
        return nullptr;
    }
}

bool RtMidiDriver::refresh(MidiDirection direction)
{
    QVector<RtMidiPortNaming::Port> &ports = m_ports[int(direction)];
    std::vector<std::string> &names = m_names[int(direction)];
    m_listed[int(direction)] = true;
    ports.clear();
    names.clear();
    if (!m_backend)
        return true;
    try {
        list(direction, &names, &ports);
    } catch (...) {
        ports.clear();
        names.clear();
        return false;
    }
    m_namesListing[int(direction)] = note(direction, names);
    return true;
}

// The caller holds m_mutex.
quint64 RtMidiDriver::note(MidiDirection direction, const std::vector<std::string> &names)
{
    std::map<std::string, quint64> &known = m_firstListed[int(direction)];
    std::map<std::string, quint64> listed;
    ++m_listings;
    for (const std::string &name : names) {
        const auto it = known.find(name);
        listed.emplace(name, it != known.end() ? it->second : m_listings);
    }
    known = std::move(listed);
    return m_listings;
}

void RtMidiDriver::list(MidiDirection direction, std::vector<std::string> *names,
                        QVector<RtMidiPortNaming::Port> *ports)
{
    *names = m_backend->portNames(direction);
    *ports = RtMidiPortNaming::name(*m_backend, *names, int(MAXPNAMELEN) - 1);
}

// The caller holds m_mutex.
void RtMidiDriver::keep(const std::shared_ptr<Link> &link)
{
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const auto &l) { return l.expired(); }),
                  m_links.end());
    m_links.push_back(link);
}

// The caller holds m_mutex.
bool RtMidiDriver::planRelinks(std::vector<Relink> *due)
{
    std::vector<std::shared_ptr<Link>> links;
    for (const auto &weak : m_links) {
        if (std::shared_ptr<Link> link = weak.lock())
            links.push_back(std::move(link));
    }
    // Outputs first: what the keyboard sends once its inputs are linked
    // (Active Sensing) makes the editor send to it at once.
    std::stable_partition(links.begin(), links.end(),
                          [](const auto &link) { return link->direction == MidiDirection::Output; });
    // A list of our own, so the device ids of the layer stay as counted.
    std::vector<std::string> names[2];
    QVector<RtMidiPortNaming::Port> ports[2];
    quint64 listing[2] = {0, 0};
    for (const auto &link : links) {
        const int d = int(link->direction);
        if (!listing[d]) {
            try {
                list(link->direction, &names[d], &ports[d]);
            } catch (...) {
                return false;
            }
            listing[d] = note(link->direction, names[d]);
        }
        std::lock_guard<std::mutex> lock(link->mutex);
        // A name tells the device and where the port stands among that
        // device's ports, but two devices may share a name, and one that
        // goes renumbers the other's ports. So a port stays with the port it
        // has while that is there (its connection made again if it went),
        // whatever that one is called now.
        if (std::find(names[d].cbegin(), names[d].cend(), link->peer) != names[d].cend()) {
            link->peerListed = listing[d];
            due->push_back({link, link->peer, listing[d]});
            continue;
        }
        // Once that has gone, to the port of its name, but only to one that
        // came after: a port that was there all along is another device's,
        // which took the name as ours left (a keyboard of the same name).
        const auto it = std::find_if(ports[d].cbegin(), ports[d].cend(),
                                     [&](const RtMidiPortNaming::Port &p) { return p.name == link->name; });
        if (it == ports[d].cend())
            continue; // away for now
        const std::string &peer = names[d][it->index];
        if (m_firstListed[d].at(peer) > link->peerListed)
            due->push_back({link, peer, listing[d]});
    }
    return true;
}

bool RtMidiDriver::relinkOpenPorts()
{
    std::vector<Relink> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!planRelinks(&due))
            return false;
    }
    // All links are made before any is awaited, so that the ports of a
    // device that came back start carrying messages together.
    bool linked = true;
    std::vector<std::pair<std::shared_ptr<Link>, RtMidiBackend::Port::Await>> awaited;
    for (const Relink &r : due) {
        std::lock_guard<std::mutex> lock(r.link->mutex);
        if (!r.link->port)
            continue;
        try {
            r.link->port->relink(r.peer);
            awaited.emplace_back(r.link, r.link->port->linkAwait());
        } catch (...) {
            linked = false;
            continue;
        }
        r.link->peer = r.peer;
        r.link->peerListed = r.listing;
    }
    // Without the link's mutex, so that a port can close at once meanwhile,
    // and a wait that fails because it did is no failure.
    for (const auto &[link, await] : awaited) {
        try {
            await();
        } catch (...) {
            std::lock_guard<std::mutex> lock(link->mutex);
            if (link->port)
                linked = false;
        }
    }
    return linked;
}

UINT RtMidiDriver::portCount(MidiDirection direction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    refresh(direction);
    return UINT(m_ports[int(direction)].size());
}

MMRESULT RtMidiDriver::portName(MidiDirection direction, UINT index, QString *name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[int(direction)])
        refresh(direction);
    const auto &ports = m_ports[int(direction)];
    if (index >= UINT(ports.size()))
        return MMSYSERR_BADDEVICEID;
    if (name)
        *name = ports[int(index)].name;
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiDriver::openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                                 std::unique_ptr<MidiDriverInput> *port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[0])
        refresh(MidiDirection::Input);
    if (!m_backend || index >= UINT(m_ports[0].size()))
        return MMSYSERR_BADDEVICEID;
    try {
        auto input = std::make_unique<RtDriverInput>();
        MidiInputSink *target = sink.get();
        const RtMidiPortNaming::Port &listed = m_ports[0][int(index)];
        // The sink lives as long as the port: the callback holds it.
        input->port = m_backend->openInput(
            m_names[0][listed.index], [target, sinkKept = std::move(sink)](const unsigned char *bytes, std::size_t length) {
                RtMidiDriver::deliverInput(bytes, length, *target);
            });
        input->link = std::make_shared<Link>(MidiDirection::Input, listed.name, input->port.get(),
                                             m_names[0][listed.index], m_namesListing[0]);
        keep(input->link);
        *port = std::move(input);
    } catch (...) {
        return currentExceptionResult();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiDriver::openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                                  std::unique_ptr<MidiDriverOutput> *port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[1])
        refresh(MidiDirection::Output);
    if (!m_backend || index >= UINT(m_ports[1].size()))
        return MMSYSERR_BADDEVICEID;
    try {
        const RtMidiPortNaming::Port &listed = m_ports[1][int(index)];
        std::unique_ptr<RtMidiBackend::Output> output = m_backend->openOutput(m_names[1][listed.index]);
        auto link = std::make_shared<Link>(MidiDirection::Output, listed.name, output.get(),
                                           m_names[1][listed.index], m_namesListing[1]);
        auto opened = std::make_unique<RtDriverOutput>(std::move(output), link, std::move(sink));
        keep(link);
        *port = std::move(opened);
    } catch (...) {
        return currentExceptionResult();
    }
    return MMSYSERR_NOERROR;
}

void RtMidiDriver::deliverInput(const unsigned char *bytes, std::size_t length, MidiInputSink &sink)
{
    // The library hands over one message at a time, but a client on the
    // other end may pack several into one event. As winmm does, short
    // messages always go as records of their own and only system exclusive
    // fills the long buffers: the parser takes a buffer for one message and
    // a record for one short message.
    std::size_t i = 0;
    while (i < length) {
        const unsigned char first = bytes[i];
        if (first == 0xF0 || first == 0xF7 || first < 0x80) {
            // System exclusive, or a piece of one: up to its F7, or all the
            // rest when it goes on in a later event.
            const void *end = std::memchr(bytes + i + 1, 0xF7, length - i - 1);
            const std::size_t n =
                end ? std::size_t(static_cast<const unsigned char *>(end) - (bytes + i)) + 1 : length - i;
            sink.sysExData(bytes + i, n);
            i += n;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(std::size_t(midiShortMessageLength(first)), length - i);
        DWORD packed = 0;
        for (std::size_t k = 0; k < n; ++k)
            packed |= DWORD(bytes[i + k]) << (8 * k);
        sink.shortMessage(packed);
        i += n;
    }
}

std::vector<unsigned char> RtMidiDriver::shortMessageBytes(DWORD packed)
{
    const auto status = static_cast<unsigned char>(packed & 0xFF);
    const int n = midiShortMessageLength(status);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>((packed >> (8 * i)) & 0xFF));
    return bytes;
}

MMRESULT RtMidiDriver::resultFor(int type)
{
    switch (RtMidiError::Type(type)) {
    case RtMidiError::WARNING:
    case RtMidiError::DEBUG_WARNING:
        return MIDIERR_NOTREADY; // the library could not do it just now
    case RtMidiError::NO_DEVICES_FOUND:
    case RtMidiError::INVALID_DEVICE:
        return MMSYSERR_BADDEVICEID;
    case RtMidiError::MEMORY_ERROR:
        return MMSYSERR_NOMEM;
    case RtMidiError::INVALID_PARAMETER:
    case RtMidiError::INVALID_USE:
        return MMSYSERR_INVALPARAM;
    case RtMidiError::DRIVER_ERROR:
        return MMSYSERR_NODRIVER;
    case RtMidiError::UNSPECIFIED:
    case RtMidiError::SYSTEM_ERROR:
    case RtMidiError::THREAD_ERROR:
    default:
        return MMSYSERR_ERROR;
    }
}

MMRESULT RtMidiDriver::currentExceptionResult()
{
    try {
        throw;
    } catch (const RtMidiError &e) {
        return resultFor(int(e.getType()));
    } catch (const std::bad_alloc &) {
        return MMSYSERR_NOMEM;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}
