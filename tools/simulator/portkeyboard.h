#pragma once
// The keyboard simulator on real MIDI ports (SimulatorPorts): what arrives
// is gathered into whole messages and fed to the simulator on a thread of
// its own, which sends the replies (after their scripted delay, in order)
// and Active Sensing on port 1 at the set interval.
//
// It keeps its own account of the exchange (messages and bytes each way,
// Active Sensing left out, and every problem found in what the editor
// sent), and keeps the simulator's transcript short, since a person may
// leave the program running for hours.
//
//   auto ports = SimulatorPorts::create(SimulatorPorts::System::Jack);
//   ports->open("Zorvik TARV3/TARV5", KeyboardSimulator::PortCount, &error);
//   PortKeyboard keyboard(*ports);
//   keyboard.start(&error);
//   ...
//   keyboard.stop();

#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/simulatorports.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class PortKeyboard
{
public:
    static constexpr int DefaultSensingIntervalMs = 300;
    // The transcript is cleared once it holds this many messages.
    static constexpr int TranscriptLimit = 4096;

    struct Account
    {
        int receivedMessages = 0;
        qint64 receivedBytes = 0;
        int sentMessages = 0;
        qint64 sentBytes = 0;
        // The first problems found (at most ProblemLimit), and how many there
        // were in all.
        QStringList problems;
        int problemCount = 0;
    };
    static constexpr int ProblemLimit = 1000;

    // ports must be open and outlive the keyboard.
    explicit PortKeyboard(SimulatorPorts &ports);
    // Stops first.
    ~PortKeyboard();
    PortKeyboard(const PortKeyboard &) = delete;
    PortKeyboard &operator=(const PortKeyboard &) = delete;

    KeyboardSimulator &simulator() { return m_simulator; }
    // 0 stops Active Sensing. Set before start() or at any time after.
    void setSensingInterval(int ms);
    // Told of each problem as it is found, on the keyboard's thread.
    void setProblemReporter(std::function<void(const QString &)> reporter);

    bool start(QString *error);
    // Stops delivery from the ports, then the keyboard's thread; replies not
    // yet sent are dropped.
    void stop();

    Account account() const;

private:
    struct Scheduled
    {
        qint64 dueUs = 0;
        int port = 0;
        QByteArray bytes;
    };

    void arrived(int port, const QByteArray &bytes);
    void run();
    void schedule(const QList<KeyboardSimulator::Outgoing> &out, qint64 nowUs);
    void takeTranscript();

    SimulatorPorts &m_ports;
    KeyboardSimulator m_simulator;
    std::function<void(const QString &)> m_reporter;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Pieces of system-exclusive messages per input port, until their F7.
    std::map<int, QByteArray> m_assembling;
    std::deque<std::pair<int, QByteArray>> m_inbound;
    std::deque<Scheduled> m_outbound;
    qint64 m_lastDueUs = 0;
    int m_sensingIntervalMs = DefaultSensingIntervalMs;
    qint64 m_nextSensingUs = 0;
    bool m_stop = false;
    bool m_started = false;
    std::thread m_thread;

    // Transcript entries already accounted for (the keyboard's thread only).
    int m_transcriptSeen = 0;
    mutable std::mutex m_accountMutex;
    Account m_account;
};
