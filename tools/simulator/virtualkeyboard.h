#pragma once
// The keyboard simulator on the in-process MIDI driver: a device "Zorvik
// TARV3/TARV5" with ports "...-1" to "...-5" in each direction. What the
// editor sends on the device's ports is gathered into whole messages and
// fed to the simulator on a thread of its own, which also sends the
// replies (after their scripted delay, in order) and Active Sensing on
// port 1 about every 300 ms.
//
//   auto driver = std::make_shared<VirtualMidiDriver>();
//   setMidiDriver(driver);
//   VirtualKeyboard keyboard(driver);
//   keyboard.simulator().fillWithPattern(1);
//   ... open the editor's ports, exchange ...
//   keyboard.waitIdle();
//   QVERIFY(keyboard.simulator().problems().isEmpty());

#include "tools/simulator/keyboardsimulator.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class VirtualMidiDriver;

class VirtualKeyboard
{
public:
    static QString defaultDeviceName() { return QStringLiteral("Zorvik TARV3/TARV5"); }
    static constexpr int DefaultSensingIntervalMs = 300;

    explicit VirtualKeyboard(std::shared_ptr<VirtualMidiDriver> driver,
                             const QString &deviceName = defaultDeviceName());
    // Stops the thread and removes the device.
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard &) = delete;
    VirtualKeyboard &operator=(const VirtualKeyboard &) = delete;

    KeyboardSimulator &simulator() { return m_simulator; }
    QString deviceName() const { return m_deviceName; }
    // "<device>-<k>", k from 1 to 5.
    QString portName(int k) const;

    // 0 stops Active Sensing.
    void setSensingInterval(int ms);
    // Runs a keyboard action (an edit, a store) on the keyboard's thread and
    // sends what it produces, in order with the replies.
    void act(std::function<QList<KeyboardSimulator::Outgoing>(KeyboardSimulator &)> action);
    // Waits until everything the editor sent has been handled and every
    // reply due so far has reached the editor's input; false on time-out.
    bool waitIdle(int timeoutMs = 10000);
    // How many messages have been sent to the editor so far.
    int injectedCount() const;

private:
    struct Scheduled
    {
        qint64 dueUs = 0;
        int port = 0;
        QByteArray bytes;
    };

    void run();
    void schedule(const QList<KeyboardSimulator::Outgoing> &out, qint64 nowUs);
    void inject(int port, const QByteArray &bytes);

    std::shared_ptr<VirtualMidiDriver> m_driver;
    QString m_deviceName;
    KeyboardSimulator m_simulator;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Pieces of long messages per output port, until their F7.
    std::map<int, QByteArray> m_assembling;
    std::deque<std::pair<int, QByteArray>> m_inbound;
    std::deque<std::function<QList<KeyboardSimulator::Outgoing>(KeyboardSimulator &)>> m_actions;
    std::deque<Scheduled> m_outbound;
    qint64 m_lastDueUs = 0;
    int m_sensingIntervalMs = DefaultSensingIntervalMs;
    qint64 m_nextSensingUs = 0;
    bool m_busy = false;
    bool m_stop = false;
    int m_injected = 0;
    std::thread m_thread;
};
