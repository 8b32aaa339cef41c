/*
 * Presents the keyboard's ports as a JACK client, named either after the device or, with a bridge
 * set, after an a2j or PipeWire bridge that lists the device in its port names. open() allocates
 * one inbound ring and one outbound ring per port, installs the process and shutdown callbacks,
 * and registers the ports, checking that JACK lists them in order. start() launches the reader
 * thread and then activates the client. On each period the realtime callback copies input events
 * into the inbound ring as records of a port and length header followed by the bytes, then posts a
 * semaphore; the reader thread, the inbound ring's only reader, passes them to the receiver.
 * send() is the writer of each outbound ring under a mutex, and the callback drains those rings
 * into the output buffers.
 */
#include "tools/simulator/jacksimulatorports.h"

#include <jack/midiport.h>

#include <QStringList>

#include <cerrno>
#include <chrono>

namespace {

// Room for what arrives between two reads, and for a few whole template
// dumps on their way out.
constexpr std::size_t InboundRingSize = 1 << 20;
// Applies to each port's outbound ring; there is one inbound ring for all ports.
constexpr std::size_t OutboundRingSize = 1 << 18;

// JACK reports its problems through one process-wide function; the first
// line since the last look is kept for our own message (the lines after it
// are the library's clean-up), rather than letting the library print its
// internals to the terminal.
std::mutex g_jackErrorMutex;
std::string g_jackFirstError;

// Installed as JACK's error function; it keeps only the first line since the last takeJackError().
void keepJackError(const char *text)
{
    std::lock_guard<std::mutex> lock(g_jackErrorMutex);
    if (g_jackFirstError.empty() && text)
        g_jackFirstError = text;
}

void quietJackInfo(const char *) {}

// Returns the kept line and clears it; the result is empty when JACK reported nothing.
QString takeJackError()
{
    std::lock_guard<std::mutex> lock(g_jackErrorMutex);
    const QString text = QString::fromLocal8Bit(g_jackFirstError.c_str());
    g_jackFirstError.clear();
    return text;
}

// The result is empty when none of these bits is set, and the callers then look for other detail.
QString statusText(jack_status_t status)
{
    QStringList parts;
    if (status & JackNameNotUnique)
        parts << QStringLiteral("the name is taken by another client");
    if (status & JackServerFailed)
        parts << QStringLiteral("no JACK server could be reached");
    if (status & JackServerError)
        parts << QStringLiteral("the JACK server could not be talked to");
    if (status & JackVersionError)
        parts << QStringLiteral("the JACK server speaks another protocol version");
    if (status & JackInvalidOption)
        parts << QStringLiteral("an option was refused");
    return parts.join(QStringLiteral(", "));
}

// Run before each JACK call whose failure gets reported, so a line left over from an earlier
// attempt is cleared first.
void quietJack()
{
    jack_set_error_function(&keepJackError);
    jack_set_info_function(&quietJackInfo);
    takeJackError();
}

} // namespace

// Opens a temporary client without starting a server, reads the period and rate, then closes it;
// false means no server answered. Either out pointer may be null.
bool JackSimulatorPorts::probeServer(quint32 *periodFrames, quint32 *sampleRate)
{
    quietJack();
    // Any free name will do: JACK adds a number to a taken one.
    jack_status_t status = jack_status_t(0);
    jack_client_t *client = jack_client_open("keyboard simulator probe", JackNoStartServer, &status);
    if (!client)
        return false;
    if (periodFrames)
        *periodFrames = jack_get_buffer_size(client);
    if (sampleRate)
        *sampleRate = jack_get_sample_rate(client);
    jack_client_close(client);
    return true;
}

bool JackSimulatorPorts::bridgeNamed(const QString &name, Bridge *bridge)
{
    // Case and surrounding spaces are ignored, so " PipeWire " selects PipeWire; an unknown name
    // leaves *bridge unchanged.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("a2j"))
        *bridge = Bridge::A2j;
    else if (n == QLatin1String("pipewire"))
        *bridge = Bridge::PipeWire;
    else
        return false;
    return true;
}

JackSimulatorPorts::JackSimulatorPorts()
{
    // Starts at zero; the process callback posts it when messages arrive and stop() posts it to
    // wake the reader.
    sem_init(&m_arrived, 0, 0);
}

JackSimulatorPorts::~JackSimulatorPorts()
{
    stop();
    close();
    sem_destroy(&m_arrived);
}

void JackSimulatorPorts::setLostHandler(std::function<void()> handler)
{
    // Locked because shutdown() copies the handler on a JACK thread.
    std::lock_guard<std::mutex> lock(m_lostMutex);
    m_lostHandler = std::move(handler);
}

void JackSimulatorPorts::setBridge(Bridge bridge, const QString &neighbour)
{
    // Must be set before open(), which uses both values to choose the names.
    m_bridge = bridge;
    m_neighbour = neighbour;
}

QString JackSimulatorPorts::clientName(const QString &deviceName) const
{
    switch (m_bridge) {
    case Bridge::A2j:
        return QStringLiteral("a2j");
    case Bridge::PipeWire:
        return QStringLiteral("Midi-Bridge");
    case Bridge::None:
        break;
    }
    return deviceName;
}

// For device "Keys", id 24, an output and k = 2: A2j gives "Keys [24] (capture): Keys MIDI 2",
// PipeWire gives "Keys:(capture_1) Keys MIDI 2", and no bridge gives "out 2".
QString JackSimulatorPorts::portName(const QString &device, int id, bool output, int k) const
{
    switch (m_bridge) {
    case Bridge::A2j:
        return QStringLiteral("%1 [%2] (%3): %1 MIDI %4")
            .arg(device)
            .arg(id)
            .arg(output ? QLatin1String("capture") : QLatin1String("playback"))
            .arg(k);
    case Bridge::PipeWire:
        return QStringLiteral("%1:(%2_%3) %1 MIDI %4")
            .arg(device, output ? QLatin1String("capture") : QLatin1String("playback"))
            .arg(k - 1)
            .arg(k);
    case Bridge::None:
        break;
    }
    return QStringLiteral("%1 %2").arg(output ? QLatin1String("out") : QLatin1String("in")).arg(k);
}

bool JackSimulatorPorts::open(const QString &deviceName, int portCount, QString *error)
{
    quietJack();
    // The colon is refused only without a bridge, where the device name becomes the client name
    // itself.
    if (deviceName.isEmpty() || (m_bridge == Bridge::None && deviceName.contains(QLatin1Char(':')))) {
        *error = QStringLiteral("a JACK client name must not be empty nor hold a \":\"");
        return false;
    }
    if (m_bridge == Bridge::None && !m_neighbour.isEmpty()) {
        *error = QStringLiteral("a device beside the keyboard needs a bridge that holds both");
        return false;
    }
    const QByteArray name = clientName(deviceName).toUtf8();
    // The limit counts a terminating byte, hence the minus one.
    if (name.size() > jack_client_name_size() - 1) {
        *error = QStringLiteral("the device name is longer than JACK's %1 bytes").arg(jack_client_name_size() - 1);
        return false;
    }
    jack_status_t status = jack_status_t(0);
    // JackUseExactName makes a taken name fail instead of producing a renamed client the expected
    // names would not match.
    m_client = jack_client_open(name.constData(),
                                jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!m_client) {
        QString why = statusText(status);
        const QString detail = takeJackError();
        // JACK 2 reports a name in use as a server error; its own line
        // says what it was.
        if (!detail.isEmpty())
            why = why.isEmpty() ? detail : QStringLiteral("%1 (%2)").arg(why, detail);
        if (why.isEmpty())
            why = QStringLiteral("JACK refused it");
        *error = QStringLiteral("the JACK client \"%1\" could not be opened: %2").arg(QString::fromUtf8(name), why);
        return false;
    }
    // The rings are allocated here, before activation, so the realtime side never allocates.
    m_inbound = std::make_unique<ByteRing>(InboundRingSize);
    for (int k = 0; k < portCount; ++k)
        m_outbound.push_back(std::make_unique<ByteRing>(OutboundRingSize));
    jack_set_process_callback(m_client, &JackSimulatorPorts::process, this);
    jack_on_shutdown(m_client, &JackSimulatorPorts::shutdown, this);
    // close() releases the client and the rings made above.
    if (!registerNeighbour(error) || !registerPorts(deviceName, portCount, error)) {
        close();
        return false;
    }
    return true;
}

// Registered first, so listed before the keyboard's ports, and never used:
// nothing reads or writes their buffers.
bool JackSimulatorPorts::registerNeighbour(QString *error)
{
    if (m_neighbour.isEmpty())
        return true;
    for (bool output : {true, false}) {
        // The returned handles are not kept; the ports live as long as the client does.
        const QByteArray port = portName(m_neighbour, 20, output, 1).toUtf8();
        if (!jack_port_register(m_client, port.constData(), JACK_DEFAULT_MIDI_TYPE,
                                output ? JackPortIsOutput : JackPortIsInput, 0)) {
            const QString detail = takeJackError();
            *error = QStringLiteral("JACK refused the port \"%1\"%2")
                         .arg(QString::fromUtf8(port), detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
            return false;
        }
    }
    return true;
}

// JACK lists ports by the slots they were given, which follow the order of
// registration unless another client frees a slot in between. The editor
// numbers the ports in the listed order, so a registration that came out of
// order is made again.
bool JackSimulatorPorts::registerPorts(const QString &deviceName, int portCount, QString *error)
{
    // Each attempt either ends with every port listed in order or unregisters all of them and
    // tries again, five times at most.
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (int k = 1; k <= portCount; ++k) {
            jack_port_t *in = jack_port_register(m_client, portName(deviceName, 24, false, k).toUtf8().constData(),
                                                 JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            jack_port_t *out = jack_port_register(m_client, portName(deviceName, 24, true, k).toUtf8().constData(),
                                                  JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            // Each port that was registered is recorded even when its partner failed, so
            // unregisterPorts() releases it too.
            if (in)
                m_in.push_back(in);
            if (out)
                m_out.push_back(out);
            if (!in || !out) {
                const QString detail = takeJackError();
                *error = QStringLiteral("JACK refused the client's MIDI port %1%2")
                             .arg(k)
                             .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
                unregisterPorts();
                return false;
            }
        }
        if (portsInOrder(JackPortIsInput, m_in) && portsInOrder(JackPortIsOutput, m_out))
            return true;
        unregisterPorts();
    }
    *error = QStringLiteral("JACK did not list the client's ports in the order 1 to %1").arg(portCount);
    return false;
}

void JackSimulatorPorts::unregisterPorts()
{
    for (jack_port_t *p : m_in)
        jack_port_unregister(m_client, p);
    for (jack_port_t *p : m_out)
        jack_port_unregister(m_client, p);
    m_in.clear();
    m_out.clear();
}

// Reduces JACK's list for one direction to our ports and requires them in registration order and
// all present; a list showing "in 2" before "in 1" fails at its first match.
bool JackSimulatorPorts::portsInOrder(unsigned long flags, const std::vector<jack_port_t *> &ports) const
{
    QStringList ours;
    for (jack_port_t *port : ports)
        ours << QString::fromUtf8(jack_port_name(port));
    // With no name pattern, every MIDI port of this direction is listed.
    const char **listed = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    std::size_t next = 0;
    bool inOrder = true;
    for (std::size_t i = 0; listed && listed[i]; ++i) {
        const QString name = QString::fromUtf8(listed[i]);
        if (!ours.contains(name))
            continue;
        inOrder = inOrder && next < ports.size() && name == ours.at(int(next));
        ++next;
    }
    if (listed)
        jack_free(listed);
    return inOrder && next == ports.size();
}

bool JackSimulatorPorts::start(Receiver receiver, QString *error)
{
    if (!m_client) {
        *error = QStringLiteral("the JACK client is not open");
        return false;
    }
    m_receiver = std::move(receiver);
    m_stopReading = false;
    // The reader is started before activation so the first period's input already has a consumer;
    // if activation fails, stop() only joins it, since m_active is still false.
    m_reader = std::thread([this] { readLoop(); });
    if (jack_activate(m_client) != 0) {
        const QString detail = takeJackError();
        *error = QStringLiteral("JACK did not activate the client%1")
                     .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        stop();
        return false;
    }
    // Set only after activation succeeds, which is what send() checks while it waits.
    m_active = true;
    return true;
}

void JackSimulatorPorts::stop()
{
    // exchange() deactivates at most once, and never after a shutdown, when the server is already
    // gone.
    if (m_active.exchange(false) && !m_lost)
        jack_deactivate(m_client);
    if (m_reader.joinable()) {
        m_stopReading = true;
        // The reader drains what is left in the ring, then sees the flag and returns.
        sem_post(&m_arrived);
        m_reader.join();
    }
}

void JackSimulatorPorts::close()
{
    if (m_client) {
        // After a shutdown the client is only closed; its ports went with
        // the server.
        jack_client_close(m_client);
        m_client = nullptr;
    }
    m_in.clear();
    m_out.clear();
    m_inbound.reset();
    m_outbound.clear();
}

bool JackSimulatorPorts::send(int port, const QByteArray &bytes)
{
    if (port < 1 || port > int(m_outbound.size()) || bytes.isEmpty() || bytes.size() > MaxMessageLength)
        return false;
    // The mutex keeps each outbound ring to one writer while several threads send.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    ByteRing &ring = *m_outbound[std::size_t(port - 1)];
    // The header carries the 0-based port index and the message length.
    const Header header{quint32(port - 1), quint32(bytes.size())};
    // The process callback empties the ring every period; wait for room.
    while (!ring.write(&header, sizeof header, bytes.constData(), std::size_t(bytes.size()))) {
        // Gives up once the server is lost or the client is inactive, since then nothing drains
        // the ring.
        if (m_lost || !m_active)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// ---- the realtime side: no locks, no allocation ------------------------------

int JackSimulatorPorts::process(jack_nframes_t frames, void *self)
{
    // A static trampoline: self is the object passed at registration; the result 0 keeps the
    // client running.
    auto *ports = static_cast<JackSimulatorPorts *>(self);
    ports->processInput(frames);
    ports->processOutput(frames);
    return 0;
}

void JackSimulatorPorts::processInput(jack_nframes_t frames)
{
    bool arrived = false;
    for (std::size_t k = 0; k < m_in.size(); ++k) {
        void *buffer = jack_port_get_buffer(m_in[k], frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                continue;
            // The reader adds 1 to k to get the port number the receiver expects.
            const Header header{quint32(k), quint32(event.size)};
            // The reader empties the ring as it fills; only a reader stuck
            // for seconds would let it overflow, and then the message is lost
            // as on a DIN cable whose receiver is too slow.
            if (m_inbound->write(&header, sizeof header, event.buffer, event.size))
                arrived = true;
        }
    }
    // One post per period with arrivals, not one per message; the reader drains everything each
    // time it wakes.
    if (arrived)
        sem_post(&m_arrived);
}

void JackSimulatorPorts::processOutput(jack_nframes_t frames)
{
    for (std::size_t k = 0; k < m_out.size(); ++k) {
        void *buffer = jack_port_get_buffer(m_out[k], frames);
        // The output buffer is cleared each period before events are reserved in it.
        jack_midi_clear_buffer(buffer);
        ByteRing &ring = *m_outbound[k];
        bool wrote = false;
        Header header;
        // A record becomes visible whole, header and bytes together.
        while (ring.peek(&header, sizeof header)) {
            // Every event is placed at frame 0, the start of the period.
            jack_midi_data_t *data = jack_midi_event_reserve(buffer, 0, header.length);
            if (!data) {
                if (wrote)
                    break; // the period is full: the rest goes in the next one
                // Too long for an empty buffer: it would block the port for
                // good, so it is dropped.
                ring.skip(sizeof header + header.length);
                continue;
            }
            // peek() has already shown a whole record, so both reads succeed and the bytes go
            // straight into JACK's buffer.
            ring.skip(sizeof header);
            ring.read(data, header.length);
            wrote = true;
        }
    }
}

void JackSimulatorPorts::shutdown(void *self)
{
    auto *ports = static_cast<JackSimulatorPorts *>(self);
    // Set before the handler runs, so send() and stop() already see the loss.
    ports->m_lost = true;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(ports->m_lostMutex);
        // Copied under the lock and called outside it, so the handler may itself call
        // setLostHandler().
        handler = ports->m_lostHandler;
    }
    if (handler)
        handler();
}

// ---- the reader thread ---------------------------------------------------------

void JackSimulatorPorts::readLoop()
{
    // Reused for every message.
    QByteArray bytes;
    for (;;) {
        // A wait cut short by a signal is retried; any other failure falls through to draining the
        // ring.
        while (sem_wait(&m_arrived) != 0 && errno == EINTR) {
        }
        Header header;
        // Every complete record is delivered before the stop flag is checked, so messages already
        // in the ring at stop() still reach the receiver.
        while (m_inbound->peek(&header, sizeof header)) {
            m_inbound->skip(sizeof header);
            bytes.resize(int(header.length));
            m_inbound->read(bytes.data(), header.length);
            if (m_receiver)
                m_receiver(int(header.port) + 1, bytes);
        }
        if (m_stopReading)
            return;
    }
}
