/*
 * Runs the keyboard simulator against the in-process MIDI driver on one worker thread. Listener
 * callbacks on the editor's sending thread and act() only queue work under m_mutex and signal
 * m_wake. run() feeds queued messages and actions to the simulator, turns the results into timed
 * entries in m_outbound through schedule(), injects the entries that are due, and sends Active
 * Sensing. waitIdle() waits on m_idle, notified after each pass, until the queues are empty and
 * the thread is not busy.
 */
#include "tools/simulator/virtualkeyboard.h"

#include "platform/virtualmididriver.h"

#include <chrono>

namespace {

// Steady clock, so due times are not shifted by changes to the wall clock.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

VirtualKeyboard::VirtualKeyboard(std::shared_ptr<VirtualMidiDriver> driver, const QString &deviceName)
    : m_driver(std::move(driver)), m_deviceName(deviceName)
{
    m_driver->createDevice(m_deviceName, KeyboardSimulator::PortCount, KeyboardSimulator::PortCount);
    for (int k = 1; k <= KeyboardSimulator::PortCount; ++k) {
        m_driver->setOutputListener(
            portName(k), [this, k](const QString &, const VirtualMidiDriver::CapturedMessage &m) {
                // On the editor's sending thread: gather and hand over only.
                std::lock_guard<std::mutex> lock(m_mutex);
                // Short messages come whole; long ones may come in pieces.
                if (!m.isLong) {
                    m_inbound.emplace_back(k, m.bytes);
                } else {
                    QByteArray &pending = m_assembling[k];
                    // A piece starting with F0 begins a new message and replaces any unfinished
                    // one on this port.
                    if (m.bytes.startsWith(char(0xF0)))
                        pending = m.bytes;
                    else
                        pending.append(m.bytes);
                    // Only a message ending in F7 is handed on. Its buffer is erased so that
                    // waitIdle sees nothing pending.
                    if (pending.endsWith(char(0xF7))) {
                        m_inbound.emplace_back(k, pending);
                        m_assembling.erase(k);
                    }
                }
                m_wake.notify_all();
            });
    }
    // The first Active Sensing is due as soon as the thread runs.
    m_nextSensingUs = nowUs();
    m_thread = std::thread([this] { run(); });
}

VirtualKeyboard::~VirtualKeyboard()
{
    for (int k = 1; k <= KeyboardSimulator::PortCount; ++k)
        m_driver->setOutputListener(portName(k), nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_driver->removeDevice(m_deviceName);
}

QString VirtualKeyboard::portName(int k) const
{
    return QStringLiteral("%1-%2").arg(m_deviceName).arg(k);
}

void VirtualKeyboard::setSensingInterval(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A negative value counts as 0, which stops sensing. A new interval counts from now: 300
        // ms puts the next sensing 300000 µs ahead.
        m_sensingIntervalMs = qMax(0, ms);
        m_nextSensingUs = nowUs() + qint64(m_sensingIntervalMs) * 1000;
    }
    m_wake.notify_all();
}

void VirtualKeyboard::act(std::function<QList<KeyboardSimulator::Outgoing>(KeyboardSimulator &)> action)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    m_wake.notify_all();
}

bool VirtualKeyboard::waitIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Also requires that no long message is half assembled.
        const bool idle = m_idle.wait_until(lock, deadline, [this] {
            return m_inbound.empty() && m_actions.empty() && m_outbound.empty() && !m_busy
                   && m_assembling.empty();
        });
        if (!idle)
            return false;
    }
    // The driver is waited on after m_mutex is released, so the worker is not held up meanwhile.
    m_driver->waitIdle(portName(KeyboardSimulator::SysExPort));
    return true;
}

int VirtualKeyboard::injectedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_injected;
}

void VirtualKeyboard::schedule(const QList<KeyboardSimulator::Outgoing> &out, qint64 now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const KeyboardSimulator::Outgoing &o : out) {
        // Replies keep their order: a delayed one holds back what follows.
        const qint64 due = qMax(now + qint64(o.delayMs) * 1000, m_lastDueUs);
        m_lastDueUs = due;
        m_outbound.push_back(Scheduled{due, o.port, o.bytes});
    }
}

void VirtualKeyboard::inject(int port, const QByteArray &bytes)
{
    // The driver call is made outside m_mutex; only the count is kept under it.
    m_driver->injectMessage(portName(port), bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_injected;
}

void VirtualKeyboard::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        // Sleep until there is work, a reply falls due or Active Sensing.
        qint64 wakeUs = m_sensingIntervalMs > 0 ? m_nextSensingUs : nowUs() + 1000000;
        if (!m_outbound.empty())
            wakeUs = qMin(wakeUs, m_outbound.front().dueUs);
        const qint64 waitUs = wakeUs - nowUs();
        // No sleep when work is queued or something is already due.
        if (m_inbound.empty() && m_actions.empty() && waitUs > 0)
            m_wake.wait_for(lock, std::chrono::microseconds(waitUs));
        if (m_stop)
            break;

        // m_busy keeps waitIdle from taking the empty queues for idle while a message is handled
        // with the lock released.
        m_busy = true;
        // Queued messages are handled before actions; each round takes one item, then checks both
        // queues again.
        while (!m_inbound.empty() || !m_actions.empty()) {
            if (!m_inbound.empty()) {
                const auto [port, bytes] = m_inbound.front();
                m_inbound.pop_front();
                // Unlocked because schedule() takes m_mutex itself, and so listeners can keep
                // queueing while the simulator works.
                lock.unlock();
                schedule(m_simulator.receive(port, bytes), nowUs());
            } else {
                auto action = std::move(m_actions.front());
                m_actions.pop_front();
                lock.unlock();
                schedule(action(m_simulator), nowUs());
            }
            lock.lock();
        }

        const qint64 now = nowUs();
        // Checking the front is enough because due times never decrease along the queue.
        while (!m_outbound.empty() && m_outbound.front().dueUs <= now) {
            const Scheduled s = m_outbound.front();
            m_outbound.pop_front();
            lock.unlock();
            inject(s.port, s.bytes);
            lock.lock();
        }
        // Sensing is not queued, so it can go out ahead of delayed replies. An empty result from
        // activeSensing sends nothing.
        if (m_sensingIntervalMs > 0 && now >= m_nextSensingUs) {
            m_nextSensingUs = now + qint64(m_sensingIntervalMs) * 1000;
            lock.unlock();
            const QByteArray sensing = m_simulator.activeSensing();
            if (!sensing.isEmpty())
                inject(KeyboardSimulator::SensingPort, sensing);
            lock.lock();
        }
        m_busy = false;
        // Lets waitIdle check its condition again after every pass.
        m_idle.notify_all();
    }
}
