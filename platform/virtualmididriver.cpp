/*
 * Simulates MIDI ports in memory behind the MidiDriver interface. A State shared by the driver and
 * every open port object holds one port list per direction under a single mutex. openInput and
 * openOutput mark a Port open, store the layer's sink in it and return a VirtualInput or
 * VirtualOutput; destroying that object clears the sink and calls closed(). Test calls reach an
 * input sink through withInputSink and read what the editor sent from the captured list that
 * capture() fills. Removing an open port only flags it and parks it in away, so that arrive() can
 * relink it when a port of the same name comes back.
 */
#include "platform/virtualmididriver.h"

#include "platform/winmidi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Shared by State's lists and by the open port object, so it outlives its removal while the editor
// still has it open.
struct VirtualMidiDriver::Port {
    MidiDirection direction = MidiDirection::Input;
    QString name;
    QString device; // empty for ports added one by one
    // Set by leave(). capture() then refuses to send with MMSYSERR_NODRIVER. arrive() clears it
    // when the name returns.
    bool removed = false;
    // Set by openInput and openOutput, and cleared only by closed(). While it is set, opening the
    // same port again fails with MMSYSERR_ALLOCATED.
    bool open = false;
    // Guards inSink, so injection into one port does not hold up the others.
    std::mutex sinkMutex;
    // Read and written only under sinkMutex; null while the port is not open.
    std::shared_ptr<MidiInputSink> inSink;
    // Written under State's mutex, unlike inSink. It is copied out before longMessageDone is
    // called, so no lock is held during the call.
    std::shared_ptr<MidiOutputSink> outSink;
    QList<CapturedMessage> captured;
    OutputListener listener;
    // While set, capture() queues each long message's token in held instead of finishing it.
    // releaseCompletions takes tokens from the front, so they finish in the order they were sent.
    bool holdCompletions = false;
    std::deque<quint64> held;
};

// Guarded by mutex, except for the atomics and each Port's inSink.
struct VirtualMidiDriver::State {
    // skip counts the calls still to pass before failing. times counts the failing calls left; a
    // negative value is never decremented and so fails without end.
    struct Rule {
        MMRESULT result = MMSYSERR_NOERROR;
        int skip = 0;
        int times = 0;
    };

    mutable std::mutex mutex;
    // Notified after each capture; waitForCaptured rechecks its count under mutex whenever it
    // wakes.
    mutable std::condition_variable capturedChanged;
    // Indexed by int(MidiDirection). A port's position in its list is the device id that portName,
    // openInput and openOutput use.
    std::vector<std::shared_ptr<Port>> ports[2];
    // Ports removed while the editor had them open, until they are closed
    // or ports of their names come back.
    std::vector<std::shared_ptr<Port>> away[2];
    std::map<MidiCall, Rule> rules;
    // Lets failureFor skip taking the mutex while no rule has been set since the last
    // clearFailures.
    std::atomic<bool> anyRules{false};
    // One counter per call, indexed by int(call), with OutClose's value as the highest index.
    std::atomic<int> counts[int(MidiCall::OutClose) + 1] = {};

    // Runs fn with the sink of an open input port; false when there is none.
    template <typename Fn>
    bool withInputSink(const QString &name, Fn fn)
    {
        // The port is looked up under mutex, but its sink is used under sinkMutex alone. A slow
        // sink call therefore blocks neither other ports nor the driver's other calls, and the
        // shared_ptr keeps the Port alive if it is removed meanwhile.
        std::shared_ptr<Port> port;
        {
            std::lock_guard<std::mutex> lock(mutex);
            port = find(MidiDirection::Input, name);
        }
        // A removed port is no longer in ports, so its still-open sink is never reached here.
        if (!port)
            return false;
        std::lock_guard<std::mutex> lock(port->sinkMutex);
        // The port exists but is not open: the injection is lost and the caller gets false.
        if (!port->inSink)
            return false;
        fn(*port->inSink);
        return true;
    }

    std::vector<std::shared_ptr<Port>> &list(MidiDirection d) { return ports[int(d)]; }

    // Caller holds mutex. A port of that name comes: one still open from
    // before is linked to it again, with nothing of the device that left.
    void arrive(MidiDirection d, const QString &name, const QString &device)
    {
        auto &waiting = away[int(d)];
        // The first parked port of that name is taken, so the editor's existing handle carries
        // messages again.
        const auto it =
            std::find_if(waiting.begin(), waiting.end(), [&](const auto &p) { return p->name == name; });
        std::shared_ptr<Port> port;
        if (it != waiting.end()) {
            port = *it;
            waiting.erase(it);
            port->removed = false;
            // open and the sinks are left as they were: the editor's side of the port continues.
            port->captured.clear();
            port->listener = nullptr;
            port->holdCompletions = false;
        } else {
            port = std::make_shared<Port>();
            port->direction = d;
            port->name = name;
        }
        port->device = device;
        // Appended, so the new port takes the highest device id of its direction.
        ports[int(d)].push_back(port);
    }

    // Caller holds mutex.
    void leave(MidiDirection d, std::vector<std::shared_ptr<Port>>::iterator it)
    {
        (*it)->removed = true;
        // A closed port has no handle to relink and is simply dropped; an open one waits in away.
        if ((*it)->open)
            away[int(d)].push_back(*it);
        // Erasing shifts the device id of every later port in the list down by one.
        ports[int(d)].erase(it);
    }

    // Caller holds mutex.
    void closed(const std::shared_ptr<Port> &port)
    {
        port->open = false;
        auto &waiting = away[int(port->direction)];
        // Leaving away means a later port of this name gets a fresh Port rather than this closed
        // one.
        waiting.erase(std::remove(waiting.begin(), waiting.end(), port), waiting.end());
    }

    std::shared_ptr<Port> find(MidiDirection d, const QString &name) const
    {
        // The first match wins when names repeat; parked ports are not searched.
        for (const auto &p : ports[int(d)])
            if (p->name == name)
                return p;
        return nullptr;
    }
};

namespace {

class VirtualInput : public MidiDriverInput
{
public:
    VirtualInput(std::shared_ptr<VirtualMidiDriver::State> state,
                 std::shared_ptr<VirtualMidiDriver::Port> port)
        : m_state(std::move(state)), m_port(std::move(port))
    {
    }
    ~VirtualInput() override
    {
        {
            // The sink goes first, under sinkMutex, so an injection in progress finishes before it
            // is dropped. The two locks are taken one after the other, never nested.
            std::lock_guard<std::mutex> lock(m_port->sinkMutex);
            m_port->inSink.reset();
        }
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed(m_port);
    }

private:
    std::shared_ptr<VirtualMidiDriver::State> m_state;
    std::shared_ptr<VirtualMidiDriver::Port> m_port;
};

class VirtualOutput : public MidiDriverOutput
{
public:
    VirtualOutput(std::shared_ptr<VirtualMidiDriver::State> state,
                  std::shared_ptr<VirtualMidiDriver::Port> port)
        : m_state(std::move(state)), m_port(std::move(port))
    {
    }
    ~VirtualOutput() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // The sink is dropped here, so held tokens are discarded without ever reaching
        // longMessageDone.
        m_port->outSink.reset();
        m_port->held.clear();
        m_state->closed(m_port);
    }

    MMRESULT sendShort(DWORD packed) override
    {
        VirtualMidiDriver::CapturedMessage message;
        // The status comes from the low byte and data bytes from successively higher bytes. For
        // example, packed 0x00403C90 with a length of 3 gives 90 3C 40.
        const BYTE status = BYTE(packed & 0xFF);
        const int n = midiShortMessageLength(status);
        for (int i = 0; i < n; ++i)
            message.bytes.append(char((packed >> (8 * i)) & 0xFF));
        message.packed = packed;
        // Only long messages have a completion, so short ones carry token 0.
        return capture(std::move(message), 0);
    }

    MMRESULT sendLong(const BYTE *bytes, std::size_t length, quint64 token) override
    {
        VirtualMidiDriver::CapturedMessage message;
        message.bytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
        message.isLong = true;
        return capture(std::move(message), token);
    }

    void reset() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Tokens cleared here are never passed to longMessageDone.
        m_port->held.clear();
    }

private:
    MMRESULT capture(VirtualMidiDriver::CapturedMessage message, quint64 token)
    {
        // The message is recorded under mutex. Notifying and calling out happen after the lock is
        // released, so the sink and the listener may call back into the driver.
        message.timeUs = VirtualMidiDriver::nowUs();
        VirtualMidiDriver::OutputListener listener;
        std::shared_ptr<MidiOutputSink> sink;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Nothing is captured from a removed port, and the send fails as it would with the
            // device unplugged.
            if (m_port->removed)
                return MMSYSERR_NODRIVER;
            m_port->captured.append(message);
            // The listener is copied under the lock, so a concurrent setOutputListener cannot
            // change it mid-call.
            listener = m_port->listener;
            if (message.isLong) {
                if (m_port->holdCompletions)
                    m_port->held.push_back(token);
                else
                    sink = m_port->outSink;
            }
        }
        m_state->capturedChanged.notify_all();
        if (sink)
            sink->longMessageDone(token);
        if (listener)
            listener(m_port->name, message);
        return MMSYSERR_NOERROR;
    }

    std::shared_ptr<VirtualMidiDriver::State> m_state;
    std::shared_ptr<VirtualMidiDriver::Port> m_port;
};

} // namespace

VirtualMidiDriver::VirtualMidiDriver() : m_state(std::make_shared<State>()) {}

VirtualMidiDriver::~VirtualMidiDriver() = default;

qint64 VirtualMidiDriver::nowUs()
{
    // steady_clock never goes back. Its epoch is unspecified, so only differences between two
    // values mean anything.
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(t).count();
}

bool VirtualMidiDriver::createDevice(const QString &name, int inputs, int outputs)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The name is checked across both directions. Ports added by addPort have an empty device, so
    // createDevice with an empty name clashes with any of them.
    for (const auto &list : m_state->ports)
        for (const auto &p : list)
            if (p->device == name)
                return false;
    // Inputs are added first and numbers start at 1. For example, "X" with 2 inputs and 1 output
    // gives inputs X-1 and X-2 and output X-1. A count of 0 or less adds none on that side.
    const int counts[2] = {inputs, outputs};
    for (int d = 0; d < 2; ++d) {
        for (int k = 1; k <= counts[d]; ++k)
            m_state->arrive(MidiDirection(d), QStringLiteral("%1-%2").arg(name).arg(k), name);
    }
    return true;
}

bool VirtualMidiDriver::removeDevice(const QString &name)
{
    bool found = false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (int d = 0; d < 2; ++d) {
        auto &list = m_state->ports[d];
        // i advances only when nothing was erased, because leave() moves the next port into slot
        // i.
        for (std::size_t i = 0; i < list.size();) {
            if (list[i]->device == name) {
                m_state->leave(MidiDirection(d), list.begin() + std::ptrdiff_t(i));
                found = true;
            } else {
                ++i;
            }
        }
    }
    return found;
}

void VirtualMidiDriver::addPort(MidiDirection direction, const QString &portName)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->arrive(direction, portName, QString());
}

bool VirtualMidiDriver::removePort(MidiDirection direction, const QString &portName)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto &list = m_state->list(direction);
    // Only the first port of that name is removed.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->name == portName) {
            m_state->leave(direction, it);
            return true;
        }
    }
    return false;
}

QStringList VirtualMidiDriver::portNames(MidiDirection direction) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    QStringList names;
    for (const auto &p : m_state->ports[int(direction)])
        names.append(p->name);
    return names;
}

bool VirtualMidiDriver::isPortOpen(MidiDirection direction, const QString &portName) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto port = m_state->find(direction, portName);
    return port && port->open;
}

bool VirtualMidiDriver::injectShort(const QString &port, DWORD packed)
{
    return m_state->withInputSink(port, [&](MidiInputSink &sink) { sink.shortMessage(packed); });
}

bool VirtualMidiDriver::injectSysEx(const QString &port, const QByteArray &bytes)
{
    return m_state->withInputSink(port, [&](MidiInputSink &sink) {
        sink.sysExData(reinterpret_cast<const BYTE *>(bytes.constData()), std::size_t(bytes.size()));
    });
}

bool VirtualMidiDriver::flushSysEx(const QString &port)
{
    return m_state->withInputSink(port, [](MidiInputSink &sink) { sink.sysExFlush(); });
}

bool VirtualMidiDriver::injectShortError(const QString &port, DWORD packed)
{
    return m_state->withInputSink(port, [&](MidiInputSink &sink) { sink.shortError(packed); });
}

bool VirtualMidiDriver::injectSysExError(const QString &port, const QByteArray &bytes)
{
    return m_state->withInputSink(port, [&](MidiInputSink &sink) {
        sink.sysExError(reinterpret_cast<const BYTE *>(bytes.constData()), std::size_t(bytes.size()));
    });
}

bool VirtualMidiDriver::injectMessage(const QString &port, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    const BYTE status = BYTE(bytes.at(0));
    // F0, F7 or a leading data byte is treated as system-exclusive data, for example a
    // continuation piece.
    if (status == 0xF0 || status == 0xF7 || status < 0x80)
        return injectSysEx(port, bytes);
    DWORD packed = 0;
    // Up to three bytes are packed low byte first, so 90 3C 40 gives 0x00403C90. Missing bytes
    // stay 0 and extra bytes are ignored.
    for (int i = 0; i < 3 && i < bytes.size(); ++i)
        packed |= DWORD(BYTE(bytes.at(i))) << (8 * i);
    return injectShort(port, packed);
}

void VirtualMidiDriver::waitIdle(const QString &port)
{
    std::shared_ptr<Port> p;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        p = m_state->find(MidiDirection::Input, port);
    }
    if (!p)
        return;
    std::shared_ptr<MidiInputSink> sink;
    {
        std::lock_guard<std::mutex> lock(p->sinkMutex);
        // The copy keeps the sink alive for the wait even if the port closes meanwhile.
        sink = p->inSink;
    }
    if (sink)
        sink->waitIdle(); // without a lock: the callback may inject meanwhile
}

QList<VirtualMidiDriver::CapturedMessage> VirtualMidiDriver::captured(const QString &port) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto p = m_state->find(MidiDirection::Output, port);
    // Returns a copy: later captures do not appear in it.
    return p ? p->captured : QList<CapturedMessage>();
}

QList<VirtualMidiDriver::CapturedMessage> VirtualMidiDriver::takeCaptured(const QString &port)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto p = m_state->find(MidiDirection::Output, port);
    if (!p)
        return {};
    QList<CapturedMessage> result;
    // The swap leaves the port's list empty, so the next call sees only later messages.
    result.swap(p->captured);
    return result;
}

bool VirtualMidiDriver::waitForCaptured(const QString &port, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->capturedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // The port is looked up on each check, so one created after the wait began is still found.
        // A time-out of 0 checks once.
        const auto p = m_state->find(MidiDirection::Output, port);
        return p && p->captured.size() >= count;
    });
}

void VirtualMidiDriver::setOutputListener(const QString &port, OutputListener listener)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (const auto p = m_state->find(MidiDirection::Output, port))
        p->listener = std::move(listener);
}

void VirtualMidiDriver::setHoldCompletions(const QString &port, bool hold)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (const auto p = m_state->find(MidiDirection::Output, port))
        p->holdCompletions = hold;
}

int VirtualMidiDriver::heldCompletions(const QString &port) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto p = m_state->find(MidiDirection::Output, port);
    return p ? int(p->held.size()) : 0;
}

int VirtualMidiDriver::releaseCompletions(const QString &port, int count)
{
    std::shared_ptr<MidiOutputSink> sink;
    std::vector<quint64> tokens;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const auto p = m_state->find(MidiDirection::Output, port);
        if (!p)
            return 0;
        // A negative count takes every token and 0 takes none. Tokens are gathered under the lock,
        // but longMessageDone is called outside it.
        while (!p->held.empty() && (count < 0 || int(tokens.size()) < count)) {
            tokens.push_back(p->held.front());
            p->held.pop_front();
        }
        sink = p->outSink;
    }
    // With no open sink the tokens are still removed from held and counted, but no one is told.
    if (sink)
        for (quint64 token : tokens)
            sink->longMessageDone(token);
    return int(tokens.size());
}

void VirtualMidiDriver::failCall(MidiCall call, MMRESULT result, int times, int skip)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Replaces any earlier rule for this call, so its skip and times start over.
    m_state->rules[call] = State::Rule{result, skip, times};
    m_state->anyRules = true;
}

void VirtualMidiDriver::clearFailures()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->rules.clear();
    m_state->anyRules = false;
}

int VirtualMidiDriver::callCount(MidiCall call) const
{
    // clearFailures leaves these counters untouched; they only grow.
    return m_state->counts[int(call)].load();
}

UINT VirtualMidiDriver::portCount(MidiDirection direction)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return UINT(m_state->list(direction).size());
}

MMRESULT VirtualMidiDriver::portName(MidiDirection direction, UINT index, QString *name)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto &list = m_state->list(direction);
    // Device ids shift as ports come and go, so an id taken before a removal may now name another
    // port or none.
    if (index >= list.size())
        return MMSYSERR_BADDEVICEID;
    if (name)
        *name = list[index]->name;
    return MMSYSERR_NOERROR;
}

MMRESULT VirtualMidiDriver::openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                                      std::unique_ptr<MidiDriverInput> *port)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto &list = m_state->list(MidiDirection::Input);
    if (index >= list.size())
        return MMSYSERR_BADDEVICEID;
    const auto &p = list[index];
    if (p->open)
        return MMSYSERR_ALLOCATED;
    p->open = true;
    {
        // Here sinkMutex is nested inside mutex. withInputSink never takes mutex while holding
        // sinkMutex, so the order cannot invert.
        std::lock_guard<std::mutex> sinkLock(p->sinkMutex);
        p->inSink = std::move(sink);
    }
    *port = std::make_unique<VirtualInput>(m_state, p);
    return MMSYSERR_NOERROR;
}

MMRESULT VirtualMidiDriver::openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                                       std::unique_ptr<MidiDriverOutput> *port)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto &list = m_state->list(MidiDirection::Output);
    if (index >= list.size())
        return MMSYSERR_BADDEVICEID;
    const auto &p = list[index];
    if (p->open)
        return MMSYSERR_ALLOCATED;
    p->open = true;
    // Stored under mutex only, which is where capture() and releaseCompletions read it.
    p->outSink = std::move(sink);
    *port = std::make_unique<VirtualOutput>(m_state, p);
    return MMSYSERR_NOERROR;
}

MMRESULT VirtualMidiDriver::failureFor(MidiCall call)
{
    // Every call is counted, including those that end up succeeding. For example, failCall(c, r,
    // 2, 1) lets the first call pass, fails the second and third with r, and passes from the
    // fourth on.
    m_state->counts[int(call)].fetch_add(1);
    if (!m_state->anyRules.load())
        return MMSYSERR_NOERROR;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->rules.find(call);
    if (it == m_state->rules.end())
        return MMSYSERR_NOERROR;
    State::Rule &rule = it->second;
    if (rule.skip > 0) {
        --rule.skip;
        return MMSYSERR_NOERROR;
    }
    // A used-up rule stays in the map and passes every call until it is replaced or cleared.
    if (rule.times == 0)
        return MMSYSERR_NOERROR;
    if (rule.times > 0)
        --rule.times;
    return rule.result;
}
