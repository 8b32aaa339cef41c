#pragma once
// The keyboard's ports as one JACK client named after the device, with MIDI
// ports "in <k>" and "out <k>"; or, as a USB keyboard appears on JACK
// through a MIDI bridge, in the bridge's client, named as that bridge names
// a device's ports (see setBridge()). JACK's process callback only moves bytes
// between the port buffers and lock-free rings (ByteRing); a reader thread
// of our own hands what arrived to the receiver, and send() fills the ring
// of its port, to go out in the next period.
//
// The client is opened with its exact name and never starts a server: a
// name already taken, or no server, is an error.

#include "tools/simulator/bytering.h"
#include "tools/simulator/simulatorports.h"

#include <jack/jack.h>

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class JackSimulatorPorts : public SimulatorPorts
{
public:
    // The longest message send() takes; the keyboard's are far shorter.
    static constexpr int MaxMessageLength = 4096;

    // True when a JACK server answers (never starting one), with its period
    // and sample rate.
    static bool probeServer(quint32 *periodFrames = nullptr, quint32 *sampleRate = nullptr);

    // The bridges a keyboard is met behind on JACK: a2j, whose client "a2j"
    // names a device's ports "<device> [<ALSA client id>] (capture): <device>
    // MIDI <k>" ("(playback)" for those the device receives on), and
    // PipeWire's, whose client "Midi-Bridge" names them "<device>:(capture_<k
    // - 1>) <device> MIDI <k>".
    enum class Bridge { None, A2j, PipeWire };
    // "a2j" or "pipewire", case aside; false for another name.
    static bool bridgeNamed(const QString &name, Bridge *bridge);

    JackSimulatorPorts();
    ~JackSimulatorPorts() override;

    // Before open(): the ports appear behind bridge. neighbour, when not
    // empty, is another device behind it, with one port each way that the
    // bridge lists before the keyboard's, as a device plugged in earlier.
    void setBridge(Bridge bridge, const QString &neighbour);

    System system() const override { return System::Jack; }
    bool open(const QString &deviceName, int portCount, QString *error) override;
    bool start(Receiver receiver, QString *error) override;
    void stop() override;
    bool send(int port, const QByteArray &bytes) override;
    void setLostHandler(std::function<void()> handler) override;

private:
    // What goes before each message in a ring: the port (0-based) and the
    // message's length.
    struct Header
    {
        quint32 port;
        quint32 length;
    };

    static int process(jack_nframes_t frames, void *self);
    static void shutdown(void *self);
    void processInput(jack_nframes_t frames);
    void processOutput(jack_nframes_t frames);
    // The client's name, and the name of port k (from 1) of device, one
    // that the device sends on (output) or receives on; id is a2j's ALSA
    // client id.
    QString clientName(const QString &deviceName) const;
    QString portName(const QString &device, int id, bool output, int k) const;
    bool registerNeighbour(QString *error);
    bool registerPorts(const QString &deviceName, int portCount, QString *error);
    void unregisterPorts();
    bool portsInOrder(unsigned long flags, const std::vector<jack_port_t *> &ports) const;
    void readLoop();
    void close();

    Bridge m_bridge = Bridge::None;
    QString m_neighbour;
    jack_client_t *m_client = nullptr;
    std::vector<jack_port_t *> m_in;
    std::vector<jack_port_t *> m_out;
    // Written by the process callback, read by the reader thread.
    std::unique_ptr<ByteRing> m_inbound;
    // One per output port: written by send(), read by the process callback.
    std::vector<std::unique_ptr<ByteRing>> m_outbound;
    sem_t m_arrived;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_lost{false};
    std::mutex m_sendMutex;
    std::mutex m_lostMutex;
    std::function<void()> m_lostHandler;
    Receiver m_receiver;
    std::thread m_reader;
};
