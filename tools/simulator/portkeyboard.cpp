/*
 * Connects a KeyboardSimulator to SimulatorPorts and runs it on a thread of its own. The ports'
 * reader thread calls arrived(), which joins system-exclusive pieces per port into whole messages
 * and queues them. The worker in run() hands each queued message to the simulator, queues its
 * replies by due time, and sends due replies and Active Sensing. After each message,
 * takeTranscript() counts the simulator's new transcript entries into the account and passes their
 * problems to the reporter. m_mutex guards the queues, timing and reporter, and m_accountMutex
 * guards the account; the simulator and the ports are called with m_mutex released.
 */
#include "tools/simulator/portkeyboard.h"

#include <chrono>

namespace {

// The steady clock, so a change of wall-clock time does not move due times; everything here is in
// microseconds.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caller ensures bytes is not empty. True for F0, F7 or a data byte first: F0 43 ... and a
// continuation 10 20 F7 count, while F8 or 0x90 does not.
bool isSystemExclusivePiece(const QByteArray &bytes)
{
    const auto first = quint8(bytes.at(0));
    return first == 0xF0 || first == 0xF7 || first < 0x80;
}

} // namespace

PortKeyboard::PortKeyboard(SimulatorPorts &ports) : m_ports(ports) {}

PortKeyboard::~PortKeyboard()
{
    stop();
}

void PortKeyboard::setSensingInterval(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A negative interval becomes 0, which turns Active Sensing off. The next one falls due a
        // full interval from now, and the notify makes the sleeping worker work out its wake time
        // again.
        m_sensingIntervalMs = qMax(0, ms);
        m_nextSensingUs = nowUs() + qint64(m_sensingIntervalMs) * 1000;
    }
    m_wake.notify_all();
}

void PortKeyboard::setProblemReporter(std::function<void(const QString &)> reporter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reporter = std::move(reporter);
}

bool PortKeyboard::start(QString *error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Starting twice does nothing and reports success.
        if (m_started)
            return true;
        m_stop = false;
        // The first Active Sensing is due at once.
        m_nextSensingUs = nowUs();
        m_started = true;
    }
    // The worker runs before the ports can deliver anything, so arrived() never queues work that
    // nobody takes.
    m_thread = std::thread([this] { run(); });
    // On failure stop() joins the worker that was just started.
    if (!m_ports.start([this](int port, const QByteArray &bytes) { arrived(port, bytes); }, error)) {
        stop();
        return false;
    }
    return true;
}

void PortKeyboard::stop()
{
    // No delivery once the ports have stopped, so nothing is queued after
    // the thread has gone.
    m_ports.stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stopping a keyboard that never started still stops the ports; the destructor relies on
        // this.
        if (!m_started)
            return;
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    // Queued messages, pending replies and half-joined messages are dropped, so a later start
    // begins with empty queues.
    m_inbound.clear();
    m_outbound.clear();
    m_assembling.clear();
}

PortKeyboard::Account PortKeyboard::account() const
{
    std::lock_guard<std::mutex> lock(m_accountMutex);
    return m_account;
}

// On the ports' reader thread: gather and hand over only.
void PortKeyboard::arrived(int port, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!isSystemExclusivePiece(bytes)) {
        // A short message, or a real-time byte between the pieces of a
        // system-exclusive one, which it leaves whole.
        m_inbound.emplace_back(port, bytes);
    } else {
        const auto found = m_assembling.find(port);
        // A piece that starts with F0, or any piece on a port with nothing in progress, starts a
        // new message. F0 43 without F7 followed by F0 ... passes the first on unfinished.
        if (bytes.startsWith(char(0xF0)) || found == m_assembling.end()) {
            // A new message; one cut short before is passed on as it was, so
            // the simulator reports it.
            if (found != m_assembling.end())
                m_inbound.emplace_back(port, found->second);
            m_assembling[port] = bytes;
        } else {
            found->second.append(bytes);
        }
        QByteArray &pending = m_assembling[port];
        // A piece such as F0 ... F7 that arrives whole completes at once.
        if (pending.endsWith(char(0xF7))) {
            m_inbound.emplace_back(port, pending);
            m_assembling.erase(port);
        }
    }
    m_wake.notify_all();
}

void PortKeyboard::schedule(const QList<KeyboardSimulator::Outgoing> &out, qint64 now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const KeyboardSimulator::Outgoing &o : out) {
        // Replies keep their order: a delayed one holds back what follows.
        const qint64 due = qMax(now + qint64(o.delayMs) * 1000, m_lastDueUs);
        m_lastDueUs = due;
        m_outbound.push_back(Scheduled{due, o.port, o.bytes});
    }
}

// On the keyboard's thread, after each message it handled.
void PortKeyboard::takeTranscript()
{
    const QList<KeyboardSimulator::TranscriptEntry> transcript = m_simulator.transcript();
    QStringList found;
    {
        std::lock_guard<std::mutex> lock(m_accountMutex);
        // Only entries after those already counted are taken.
        for (int i = m_transcriptSeen; i < transcript.size(); ++i) {
            const KeyboardSimulator::TranscriptEntry &e = transcript.at(i);
            if (e.direction == KeyboardSimulator::TranscriptEntry::Received) {
                ++m_account.receivedMessages;
                m_account.receivedBytes += e.bytes.size();
            } else {
                ++m_account.sentMessages;
                m_account.sentBytes += e.bytes.size();
            }
            if (e.direction == KeyboardSimulator::TranscriptEntry::Received && !e.problem.isEmpty()) {
                const QString text = QStringLiteral("%1 (port %2: %3)")
                                         .arg(e.problem)
                                         .arg(e.port)
                                         .arg(QString::fromLatin1(e.bytes.toHex(' ')));
                ++m_account.problemCount;
                // The list keeps only the first ProblemLimit texts, but problemCount counts them
                // all.
                if (m_account.problems.size() < ProblemLimit)
                    m_account.problems.append(text);
                found.append(text);
            }
        }
        m_transcriptSeen = int(transcript.size());
    }
    // Clearing at TranscriptLimit keeps the transcript from growing without end. The count of seen
    // entries starts again at 0 to match.
    if (transcript.size() >= TranscriptLimit) {
        m_simulator.clearTranscript();
        m_transcriptSeen = 0;
    }
    // The reporter is copied under the lock and called with no lock held, so a slow reporter does
    // not hold up arrived().
    std::function<void(const QString &)> reporter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reporter = m_reporter;
    }
    if (reporter) {
        for (const QString &text : std::as_const(found))
            reporter(text);
    }
}

void PortKeyboard::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        // Sleep until there is work, a reply falls due or Active Sensing.
        qint64 wakeUs = m_sensingIntervalMs > 0 ? m_nextSensingUs : nowUs() + 1000000;
        if (!m_outbound.empty())
            wakeUs = qMin(wakeUs, m_outbound.front().dueUs);
        const qint64 waitUs = wakeUs - nowUs();
        // The wait is skipped when messages are already waiting. A spurious wakeup only means
        // another turn of the loop.
        if (m_inbound.empty() && waitUs > 0)
            m_wake.wait_for(lock, std::chrono::microseconds(waitUs));
        if (m_stop)
            break;

        while (!m_inbound.empty()) {
            // The message is copied and the lock released during receive(), so arrived() can keep
            // queueing meanwhile.
            const auto [port, bytes] = m_inbound.front();
            m_inbound.pop_front();
            lock.unlock();
            schedule(m_simulator.receive(port, bytes), nowUs());
            takeTranscript();
            lock.lock();
        }

        const qint64 now = nowUs();
        while (!m_outbound.empty() && m_outbound.front().dueUs <= now && !m_stop) {
            const Scheduled s = m_outbound.front();
            m_outbound.pop_front();
            lock.unlock();
            m_ports.send(s.port, s.bytes);
            lock.lock();
        }
        // The next Active Sensing counts from now, not from when this one was due, so a late wake
        // sends one message, not a burst. activeSensing() gives nothing while the simulator is
        // silent.
        if (m_sensingIntervalMs > 0 && now >= m_nextSensingUs) {
            m_nextSensingUs = now + qint64(m_sensingIntervalMs) * 1000;
            lock.unlock();
            const QByteArray sensing = m_simulator.activeSensing();
            if (!sensing.isEmpty())
                m_ports.send(KeyboardSimulator::SensingPort, sensing);
            lock.lock();
        }
    }
}
