#pragma once
// The keyboard's ports as one ALSA sequencer client named after the device,
// with five ports "<device> MIDI <k>" that others can both read and write
// (as a USB keyboard's ports appear), so each is listed once as an input
// and once as an output. A reader thread waits for events and hands their
// bytes to the receiver; send() writes straight to the subscribers.

#include "tools/simulator/simulatorports.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class AlsaSimulatorPorts : public SimulatorPorts
{
public:
    AlsaSimulatorPorts() = default;
    ~AlsaSimulatorPorts() override;

    System system() const override { return System::Alsa; }
    bool open(const QString &deviceName, int portCount, QString *error) override;
    bool start(Receiver receiver, QString *error) override;
    void stop() override;
    bool send(int port, const QByteArray &bytes) override;
    void setLostHandler(std::function<void()> handler) override;

private:
    void readLoop();
    void close();

    // Guards every use of the sequencer handle, which the reader thread and
    // send() share.
    std::mutex m_mutex;
    snd_seq_t *m_seq = nullptr;
    snd_midi_event_t *m_encoder = nullptr;
    snd_midi_event_t *m_decoder = nullptr;
    std::vector<int> m_ports;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_lost{false};
    std::function<void()> m_lostHandler;
    Receiver m_receiver;
    std::thread m_reader;
};
