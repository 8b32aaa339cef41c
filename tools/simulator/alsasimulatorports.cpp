/*
 * Presents the keyboard's ports as one ALSA sequencer client whose handle, encoder and decoder are
 * shared by send() and a reader thread under one mutex. The order of calls is open(), then
 * start(), then any number of send() calls, then stop(). The reader thread polls a wake pipe
 * together with the sequencer's descriptors, gathers the arrived messages under the lock and hands
 * them to the receiver after releasing it. A failed open() or the destructor goes through close(),
 * which releases whatever has been made so far.
 */
#include "tools/simulator/alsasimulatorports.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace {

// The longest name ALSA keeps for a client or a port.
constexpr int MaxAlsaName = 63;

// Has the printf-like signature snd_lib_error_set_handler takes, and discards every message.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

QString alsaError(int code)
{
    return QString::fromLocal8Bit(snd_strerror(code));
}

} // namespace

// Stops the reader before closing, so readLoop never touches a freed sequencer handle.
AlsaSimulatorPorts::~AlsaSimulatorPorts()
{
    stop();
    close();
}

void AlsaSimulatorPorts::setLostHandler(std::function<void()> handler)
{
    // Called at most once, from the reader thread, when the sequencer's descriptors report an
    // error or a hang-up.
    m_lostHandler = std::move(handler);
}

bool AlsaSimulatorPorts::open(const QString &deviceName, int portCount, QString *error)
{
    // The library prints its own complaints (no sequencer device) to the
    // terminal; the program says what went wrong itself.
    snd_lib_error_set_handler(&quietAlsa);
    const QByteArray name = deviceName.toUtf8();
    // A 64-byte name is refused here rather than cut short, since the name identifies the device.
    if (name.isEmpty() || name.size() > MaxAlsaName) {
        *error = QStringLiteral("an ALSA client name must have 1 to %1 bytes").arg(MaxAlsaName);
        return false;
    }
    // Nonblocking, so snd_seq_event_input returns at once when nothing is pending and a full
    // output queue gives -EAGAIN, which send() waits out.
    int result = snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result < 0) {
        m_seq = nullptr;
        *error = QStringLiteral("the ALSA sequencer cannot be reached: %1").arg(alsaError(result));
        return false;
    }
    // Each later failure sets the message and closes everything made so far, leaving the object
    // unopened.
    auto fail = [&](const QString &what, int code) {
        *error = QStringLiteral("%1: %2").arg(what, alsaError(code));
        close();
        return false;
    };
    if ((result = snd_seq_set_client_name(m_seq, name.constData())) < 0)
        return fail(QStringLiteral("ALSA refused the client name"), result);
    for (int k = 1; k <= portCount; ++k) {
        // The device name followed by " MIDI k", cut to 63 bytes: "Keys" with k = 2 gives "Keys
        // MIDI 2".
        const QByteArray portName = (QStringLiteral(" MIDI %1").arg(k).toUtf8().prepend(name)).left(MaxAlsaName);
        const int port = snd_seq_create_simple_port(
            m_seq, portName.constData(),
            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE
                | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            return fail(QStringLiteral("ALSA refused the client's MIDI port %1").arg(k), port);
        // Index k-1 holds the ALSA port id of port k, both for send() and for readLoop's lookup.
        m_ports.push_back(port);
    }
    // SysEx never passes through the encoder or the decoder: send() attaches it directly and
    // readLoop copies it out of the event.
    if ((result = snd_midi_event_new(0, &m_encoder)) < 0)
        return fail(QStringLiteral("no MIDI event encoder"), result);
    if ((result = snd_midi_event_new(0, &m_decoder)) < 0)
        return fail(QStringLiteral("no MIDI event decoder"), result);
    // Every message with its own status byte, as the editor's parser expects.
    snd_midi_event_no_status(m_decoder, 1);
    return true;
}

// Can run more than once: each handle is freed only when set, then nulled.
void AlsaSimulatorPorts::close()
{
    if (m_encoder)
        snd_midi_event_free(m_encoder);
    if (m_decoder)
        snd_midi_event_free(m_decoder);
    m_encoder = m_decoder = nullptr;
    if (m_seq)
        snd_seq_close(m_seq);
    m_seq = nullptr;
    m_ports.clear();
}

bool AlsaSimulatorPorts::start(Receiver receiver, QString *error)
{
    if (!m_seq) {
        *error = QStringLiteral("the ALSA client is not open");
        return false;
    }
    // The read end is polled beside the sequencer so that stop() can wake a blocked poll().
    if (pipe(m_wakePipe) != 0) {
        *error = QStringLiteral("no pipe for the reader thread");
        return false;
    }
    m_receiver = std::move(receiver);
    m_stopReading = false;
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void AlsaSimulatorPorts::stop()
{
    if (m_reader.joinable()) {
        m_stopReading = true;
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakePipe[1], &wake, 1);
        m_reader.join();
    }
    // Resetting to -1 lets a later start() make a fresh pipe and keeps a second stop() from
    // closing the descriptors again.
    for (int &fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool AlsaSimulatorPorts::send(int port, const QByteArray &bytes)
{
    // Ports are numbered from 1 to the count given to open().
    if (port < 1 || port > int(m_ports.size()) || bytes.isEmpty())
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_seq)
        return false;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // A message starting with 0xF0 is attached whole as variable-length data; any other message is
    // parsed by the encoder.
    if (data[0] == 0xF0) {
        snd_seq_ev_set_sysex(&event, unsigned(bytes.size()), const_cast<unsigned char *>(data));
    } else {
        // Clears any state from an earlier or incomplete message.
        snd_midi_event_reset_encode(m_encoder);
        // SND_SEQ_EVENT_NONE means the bytes did not make a complete message; a lone 0x90, for
        // example, is refused.
        if (snd_midi_event_encode(m_encoder, data, bytes.size(), &event) < 0
            || event.type == SND_SEQ_EVENT_NONE)
            return false;
    }
    snd_seq_ev_set_source(&event, m_ports[std::size_t(port - 1)]);
    // Delivered at once to every subscriber of the port, with no scheduling queue.
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    for (;;) {
        const int result = snd_seq_event_output_direct(m_seq, &event);
        if (result >= 0)
            return true;
        // Only a full queue is retried, and only while the client is not lost, so a dead sequencer
        // cannot keep send() looping.
        if (result != -EAGAIN || m_lost)
            return false;
        // The kernel's queue is full: let the reader and the readers on the
        // other side catch up.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

void AlsaSimulatorPorts::readLoop()
{
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
        // Slot 0 is kept for the wake pipe; the sequencer's descriptors follow it.
        fds.resize(std::size_t(count) + 1);
        snd_seq_poll_descriptors(m_seq, fds.data() + 1, unsigned(count), POLLIN);
    }
    fds[0] = pollfd{m_wakePipe[0], POLLIN, 0};

    std::vector<unsigned char> buffer(256);
    // Messages are delivered only after the mutex is released, so a receiver may call send(),
    // which takes the same mutex.
    std::vector<std::pair<int, QByteArray>> arrived;
    while (!m_stopReading) {
        // No timeout: the loop wakes only for events or the wake byte; any poll error other than a
        // signal ends the thread.
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (m_stopReading)
            break;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // exchange() makes the handler run once even if several descriptors fail.
                if (!m_lost.exchange(true) && m_lostHandler)
                    m_lostHandler();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (;;) {
                snd_seq_event_t *event = nullptr;
                // Returns a negative result once the pending events are used up, which ends the
                // inner loop.
                const int result = snd_seq_event_input(m_seq, &event);
                if (result == -ENOSPC)
                    continue; // an overrun: what was lost is lost, go on
                if (result < 0 || !event)
                    break;
                int port = 0;
                // Maps the destination port id back to its 1-based number; events for any other
                // port are skipped.
                for (std::size_t k = 0; k < m_ports.size(); ++k) {
                    if (m_ports[k] == event->dest.port)
                        port = int(k) + 1;
                }
                if (port == 0)
                    continue;
                if (event->type == SND_SEQ_EVENT_SYSEX) {
                    arrived.emplace_back(port, QByteArray(static_cast<const char *>(event->data.ext.ptr),
                                                          int(event->data.ext.len)));
                    continue;
                }
                // Each event is decoded from a fresh state, so every message comes out with its
                // own status byte.
                snd_midi_event_reset_decode(m_decoder);
                const long length = snd_midi_event_decode(m_decoder, buffer.data(), long(buffer.size()), event);
                if (length > 0)
                    arrived.emplace_back(port, QByteArray(reinterpret_cast<const char *>(buffer.data()),
                                                          int(length)));
            }
        }
        for (const auto &[port, bytes] : arrived) {
            if (m_receiver)
                m_receiver(port, bytes);
        }
        arrived.clear();
    }
}
