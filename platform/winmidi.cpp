/*
 * Implements the winmm MIDI input and output calls on top of a MidiDriver. Each open builds a
 * MidiInHandle or MidiOutHandle and registers it under its own address in g_inputs or g_outputs.
 * Every later call looks the handle up there, asks the driver's failureFor whether to fail, and
 * then works under the handle's mutex. The driver pushes incoming data into the input handle,
 * which fills queued MIDIHDR buffers in order. It also reports finished long output messages to
 * the output handle by token. Every application callback is funnelled through the handle's
 * CallbackThread, and close unregisters, drops the port, posts the close message and joins.
 */
#include "platform/winmidi.h"

#include "platform/mididriver.h"
#include "platform/winkernel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Messages closer together than this belong to one burst, and a thread
// waiting for the next one looks this long before it sleeps.
constexpr std::chrono::microseconds kBurstGap{50};

// Busy-waits (without system calls) while condition() holds, for at most
// about kBurstGap.
template <typename Condition>
void spinWhile(Condition condition)
{
    // The loop ends as soon as condition() turns false. The clock is read only on every 64th turn,
    // so the time limit is about kBurstGap plus at most 63 pauses.
    const auto until = std::chrono::steady_clock::now() + kBurstGap;
    for (int i = 0; condition(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
            return;
    }
}

// Layer-wide counters shared by all handles and read by midiLayerStats. They count headers still
// prepared when their handle closed, sysex bytes that had no buffer to go into, and short messages
// refused by a full callback queue.
std::atomic<int> g_headersLeftPrepared{0};
std::atomic<long long> g_droppedSysExBytes{0};
std::atomic<long long> g_droppedShortMessages{0};

// Runs the callbacks of one handle, in order, on a thread of its own: the
// application sees them arrive from "the driver", never from its own calls,
// and never while a layer lock is held.
class CallbackThread
{
public:
    CallbackThread(MidiCallback callback, void *handle, DWORD_PTR instance)
        : m_callback(callback), m_handle(handle), m_instance(instance)
    {
    }

    ~CallbackThread() { stop(); }

    // Without a callback there is nothing to run, so no thread is created and post becomes a
    // no-op. If the thread cannot be created, start returns false, which the open calls turn into
    // MMSYSERR_NOMEM.
    bool start()
    {
        if (!m_callback)
            return true;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    // Queues a callback. Short messages (MIM_DATA, MIM_ERROR) are dropped
    // while the application is far behind, like a driver's full buffer;
    // buffer returns never are, so every header comes back.
    void post(UINT message, DWORD_PTR param1, DWORD_PTR param2)
    {
        if (!m_callback)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            // The cap applies only to MIM_DATA and MIM_ERROR. For example, with 65536 entries
            // already queued, a further short message is counted and lost, but a MIM_LONGDATA is
            // still appended.
            if (isShortMessage(message) && m_queue.size() >= kMaxQueued) {
                ++g_droppedShortMessages;
                return;
            }
            m_queue.push_back({message, param1, param2});
            // Set under the lock together with the push. The run loop's spin reads it without
            // taking m_mutex, so it can see new work without contending with post.
            m_pending.store(true, std::memory_order_release);
        }
        m_wake.notify_one();
    }

    // Drops the short messages not yet delivered: after a close they would
    // only keep the closing thread waiting.
    void dropPendingShortMessages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (isShortMessage(it->message))
                it = m_queue.erase(it);
            else
                ++it;
        }
    }

    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns once the queue is empty and no batch is being delivered. It also returns once
        // the thread has finished, so waiting on a stopped thread does not hang.
        m_idle.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_finished; });
    }

    // Delivers what is queued, then ends the thread.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // A thread cannot join itself, so when stop runs on the callback thread it detaches
        // instead. The run loop still delivers whatever is queued and then exits.
        if (isCurrentThread())
            m_thread.detach(); // the last reference went away inside a callback
        else if (m_thread.joinable())
            m_thread.join();
    }

    bool isCurrentThread() const
    {
        return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    }

private:
    // Queue length at which post starts refusing short messages.
    static constexpr std::size_t kMaxQueued = 65536;

    static bool isShortMessage(UINT message) { return message == MIM_DATA || message == MIM_ERROR; }

    struct Pending {
        UINT message;
        DWORD_PTR param1;
        DWORD_PTR param2;
    };

    // Takes the whole queue as one batch and delivers it with m_mutex released. post and waitIdle
    // therefore never wait on the application's callback, while m_busy keeps waitIdle from
    // reporting idle mid-batch.
    void run()
    {
        std::vector<Pending> batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Whether messages are coming in a burst: the last batch came soon
        // after the one before it.
        bool inBurst = false;
        auto lastDelivered = std::chrono::steady_clock::time_point();
        for (;;) {
            // Stopping with an empty queue skips the wait entirely and falls through to the break
            // below.
            if (m_queue.empty() && !m_stopping) {
                // Within a burst, looking again for a moment before sleeping
                // saves the sender a wake-up per message. After a message on
                // its own the thread sleeps at once: the thread the callback
                // woke then runs best where this one was running.
                if (inBurst) {
                    lock.unlock();
                    spinWhile([this] { return !m_pending.load(std::memory_order_acquire); });
                    lock.lock();
                }
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            }
            if (m_queue.empty())
                break; // stopping, and everything has been delivered
            // A burst means several messages found together, or one arriving within kBurstGap of
            // the previous delivery. For example, a lone message 30 µs after the last delivery
            // sets inBurst, while a lone message 200 µs later clears it.
            inBurst = m_queue.size() > 1 || std::chrono::steady_clock::now() - lastDelivered < kBurstGap;
            batch.assign(m_queue.begin(), m_queue.end());
            m_queue.clear();
            // Cleared while still holding the lock, so a post made after this point sets it again
            // and the next spin sees that post.
            m_pending.store(false, std::memory_order_release);
            m_busy = true;
            lock.unlock();
            for (const Pending &p : batch)
                m_callback(m_handle, p.message, m_instance, p.param1, p.param2);
            batch.clear();
            lastDelivered = std::chrono::steady_clock::now();
            lock.lock();
            m_busy = false;
            // Idle is announced only if nothing arrived during delivery. Otherwise the loop goes
            // straight round and delivers the new messages first.
            if (m_queue.empty())
                m_idle.notify_all();
        }
        // Set under the lock after the final, empty check. Current and later waitIdle calls are
        // then released for good.
        m_finished = true;
        m_idle.notify_all();
    }

    const MidiCallback m_callback;
    void *const m_handle;
    const DWORD_PTR m_instance;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Pending> m_queue;
    std::atomic<bool> m_pending{false};
    bool m_busy = false;
    bool m_stopping = false;
    bool m_finished = false;
};

// Only the CALLBACK_FUNCTION kind in the 0x70000 bits yields a function. Any other kind gives
// null, and the handle's CallbackThread then posts nothing.
MidiCallback callbackFrom(DWORD_PTR callback, DWORD flags)
{
    if ((flags & 0x70000) != CALLBACK_FUNCTION)
        return nullptr;
    return reinterpret_cast<MidiCallback>(callback);
}

// Accepts only CALLBACK_NULL or CALLBACK_FUNCTION, with no flag bits set outside 0x70000. A
// function kind also needs a non-zero callback.
MMRESULT checkOpenFlags(DWORD_PTR callback, DWORD flags)
{
    const DWORD kind = flags & 0x70000;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    if ((flags & ~DWORD(0x70000)) != 0)
        return MMSYSERR_INVALFLAG;
    if (kind == CALLBACK_FUNCTION && callback == 0)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

bool headerArgsValid(const MIDIHDR *header, UINT headerSize)
{
    return header && headerSize >= sizeof(MIDIHDR);
}

void markDone(MIDIHDR *header)
{
    // Clears MHDR_INQUEUE and sets MHDR_DONE in a single store, leaving the other bits, such as
    // MHDR_PREPARED, as they were.
    header->dwFlags = (header->dwFlags.load() & ~MHDR_INQUEUE) | MHDR_DONE;
}

// Preparing only sets MHDR_PREPARED and records the header in the handle's set. Preparing the same
// header twice succeeds and leaves a single entry.
MMRESULT prepare(std::mutex &mutex, std::set<MIDIHDR *> &prepared, MIDIHDR *header,
                 UINT headerSize)
{
    if (!headerArgsValid(header, headerSize) || !header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(mutex);
    header->dwFlags |= MHDR_PREPARED;
    prepared.insert(header);
    return MMSYSERR_NOERROR;
}

MMRESULT unprepare(std::mutex &mutex, std::set<MIDIHDR *> &prepared, MIDIHDR *header,
                   UINT headerSize)
{
    if (!headerArgsValid(header, headerSize))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(mutex);
    // MHDR_INQUEUE is read under the same mutex that the sink and completion paths hold when they
    // clear it. A queued or in-flight header therefore cannot be unprepared.
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    prepared.erase(header);
    return MMSYSERR_NOERROR;
}

} // namespace

// The input handle and the driver's sink are one object. Each sink override takes mutex and
// ignores data unless the handle is started and not closed. It then either posts a short message
// or fills and returns the front buffer.
struct MidiInHandle final : MidiInputSink {
    MidiInHandle(std::shared_ptr<MidiDriver> d, MidiCallback callback, DWORD_PTR instance)
        : driver(std::move(d)), callbacks(callback, this, instance)
    {
    }

    void shortMessage(DWORD packed) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || !started)
            return;
        const BYTE status = BYTE(packed & 0xFF);
        // A status byte other than realtime ends a system-exclusive message:
        // hand back what has arrived of it first, so the bytes stay in order.
        if (status < 0xF8 && !queue.empty() && queue.front()->dwBytesRecorded > 0)
            returnFront(MIM_LONGDATA);
        // The timestamp is milliseconds since midiInStart, taken when the message is queued rather
        // than when it is delivered.
        callbacks.post(MIM_DATA, packed, elapsed());
    }

    void sysExData(const BYTE *bytes, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || !started)
            return;
        // Spreads the bytes over queued buffers in order. Copying into a buffer stops after an
        // 0xF7 byte or when the buffer is full, and the buffer is returned either way; any
        // remainder goes to the next buffer. For example, 10 bytes ending in 0xF7 with two 8-byte
        // buffers: the first takes 8 and returns full, and the second takes 2 and returns at the
        // 0xF7.
        while (length > 0) {
            if (queue.empty()) {
                // With no buffer queued, the remaining bytes are lost and only counted.
                g_droppedSysExBytes += static_cast<long long>(length);
                return;
            }
            MIDIHDR *header = queue.front();
            const std::size_t space = header->dwBufferLength - header->dwBytesRecorded;
            std::size_t n = 0;
            bool ended = false;
            while (n < length && n < space) {
                if (bytes[n++] == 0xF7) {
                    ended = true;
                    break;
                }
            }
            std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
            header->dwBytesRecorded += DWORD(n);
            bytes += n;
            length -= n;
            if (ended || header->dwBytesRecorded == header->dwBufferLength)
                returnFront(MIM_LONGDATA);
        }
    }

    void sysExFlush() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || !started || queue.empty())
            return;
        returnFront(MIM_LONGDATA);
    }

    void shortError(DWORD packed) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || !started)
            return;
        callbacks.post(MIM_ERROR, packed, elapsed());
    }

    void sysExError(const BYTE *bytes, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || !started)
            return;
        if (queue.empty()) {
            g_droppedSysExBytes += static_cast<long long>(length);
            return;
        }
        // An erroneous sysex fills what fits in the front buffer and counts the overflow as
        // dropped. That buffer is returned with MIM_LONGERROR even when none of these bytes fit.
        MIDIHDR *header = queue.front();
        const std::size_t n =
            std::min<std::size_t>(length, header->dwBufferLength - header->dwBytesRecorded);
        if (n > 0)
            std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
        header->dwBytesRecorded += DWORD(n);
        g_droppedSysExBytes += static_cast<long long>(length - n);
        returnFront(MIM_LONGERROR);
    }

    void waitIdle() override { callbacks.waitIdle(); }

    // Caller holds mutex.
    void returnFront(UINT message)
    {
        // The caller's lock keeps the pop and the post together, so buffers come back to the
        // application in queue order.
        MIDIHDR *header = queue.front();
        queue.pop_front();
        markDone(header);
        callbacks.post(message, reinterpret_cast<DWORD_PTR>(header), elapsed());
    }

    // Unsigned subtraction keeps this correct across the wrap of timeGetTime, as long as less than
    // 2^32 ms have passed.
    DWORD elapsed() const { return timeGetTime() - startTime; }

    const std::shared_ptr<MidiDriver> driver;
    std::unique_ptr<MidiDriverInput> port; // only touched by open and close
    CallbackThread callbacks;
    std::mutex mutex;
    std::deque<MIDIHDR *> queue;
    std::set<MIDIHDR *> prepared;
    bool started = false;
    bool closed = false;
    DWORD startTime = 0;
};

struct MidiOutHandle final : MidiOutputSink {
    MidiOutHandle(std::shared_ptr<MidiDriver> d, MidiCallback callback, DWORD_PTR instance)
        : driver(std::move(d)), callbacks(callback, this, instance)
    {
    }

    // The driver passes back the token that midiOutLongMsg gave it, possibly before sendLong has
    // returned. The header is marked done and posted as MOM_DONE only if it is still in flight.
    void longMessageDone(quint64 token) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = inFlight.find(token);
        if (it == inFlight.end())
            return; // reset or closed meanwhile
        MIDIHDR *header = it->second;
        inFlight.erase(it);
        markDone(header);
        callbacks.post(MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
    }

    const std::shared_ptr<MidiDriver> driver;
    std::unique_ptr<MidiDriverOutput> port; // only touched by open and close
    CallbackThread callbacks;
    std::mutex mutex;
    std::set<MIDIHDR *> prepared;
    // Unfinished long messages by token; tokens grow, so this is send order.
    std::map<quint64, MIDIHDR *> inFlight;
    // Starts at 1 and only grows, so the order of keys in inFlight is the order of sends.
    quint64 nextToken = 1;
    bool closed = false;
};

namespace {

std::mutex g_registryMutex;
std::map<MidiInHandle *, std::shared_ptr<MidiInHandle>> g_inputs;
std::map<MidiOutHandle *, std::shared_ptr<MidiOutHandle>> g_outputs;

std::shared_ptr<MidiInHandle> findInput(HMIDIIN handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto it = g_inputs.find(handle);
    return it == g_inputs.end() ? nullptr : it->second;
}

std::shared_ptr<MidiOutHandle> findOutput(HMIDIOUT handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto it = g_outputs.find(handle);
    return it == g_outputs.end() ? nullptr : it->second;
}

MMRESULT fillCaps(MidiDirection direction, UINT_PTR deviceId, wchar_t *name)
{
    // deviceId is pointer-wide, but the driver takes a UINT. Larger ids are refused rather than
    // truncated.
    if (deviceId > UINT_PTR(0xFFFFFFFFu))
        return MMSYSERR_BADDEVICEID;
    QString text;
    const MMRESULT result = midiDriver()->portName(direction, UINT(deviceId), &text);
    if (result != MMSYSERR_NOERROR)
        return result;
    // Cut in whole characters: a character outside the Basic Multilingual
    // Plane is two QChars but one wchar_t here.
    const std::wstring wide = text.toStdWString();
    // At most MAXPNAMELEN - 1 wchar_t are copied, leaving room for the terminator written after
    // them. A shorter name is copied whole.
    const std::size_t n = std::min<std::size_t>(wide.size(), MAXPNAMELEN - 1);
    std::copy_n(wide.begin(), n, name);
    name[n] = L'\0';
    return MMSYSERR_NOERROR;
}

} // namespace

// ---- input ----

UINT midiInGetNumDevs()
{
    const std::shared_ptr<MidiDriver> driver = midiDriver();
    // This call has no error return, so an injected failure shows as zero devices.
    if (driver->failureFor(MidiCall::InGetNumDevs) != MMSYSERR_NOERROR)
        return 0;
    return driver->portCount(MidiDirection::Input);
}

MMRESULT midiInGetDevCapsW(UINT_PTR deviceId, MIDIINCAPSW *caps, UINT capsSize)
{
    if (const MMRESULT r = midiDriver()->failureFor(MidiCall::InGetDevCaps))
        return r;
    if (!caps || capsSize < sizeof(MIDIINCAPSW))
        return MMSYSERR_INVALPARAM;
    return fillCaps(MidiDirection::Input, deviceId, caps->szPname);
}

MMRESULT midiInOpen(HMIDIIN *handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags)
{
    const std::shared_ptr<MidiDriver> driver = midiDriver();
    if (const MMRESULT r = driver->failureFor(MidiCall::InOpen))
        return r;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (const MMRESULT r = checkOpenFlags(callback, flags))
        return r;
    // Device ids run from 0 to portCount - 1 at the moment of the call.
    if (deviceId >= driver->portCount(MidiDirection::Input))
        return MMSYSERR_BADDEVICEID;

    auto in = std::make_shared<MidiInHandle>(driver, callbackFrom(callback, flags), instance);
    if (!in->callbacks.start())
        return MMSYSERR_NOMEM;
    std::unique_ptr<MidiDriverInput> port;
    if (const MMRESULT r = driver->openInput(deviceId, in, &port))
        return r; // the callback thread ends with the handle
    if (!port)
        return MMSYSERR_ERROR;
    in->port = std::move(port);
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        // The handle is registered only once it is fully open, so no other call can find a
        // half-built handle. The map entry holds the owning reference until close.
        g_inputs[in.get()] = in;
    }
    // MIM_OPEN is the first thing queued, before the handle is returned to the caller.
    in->callbacks.post(MIM_OPEN, 0, 0);
    *handle = in.get();
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR *header, UINT headerSize)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InPrepareHeader))
        return r;
    return prepare(in->mutex, in->prepared, header, headerSize);
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR *header, UINT headerSize)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InUnprepareHeader))
        return r;
    return unprepare(in->mutex, in->prepared, header, headerSize);
}

MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR *header, UINT headerSize)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InAddBuffer))
        return r;
    if (!headerArgsValid(header, headerSize))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(in->mutex);
    const DWORD f = header->dwFlags;
    if (!(f & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (f & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (!header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    // The header's flags and byte count are reset here under mutex. The buffer then waits at the
    // back of the queue until data, midiInStop or midiInReset returns it.
    header->dwBytesRecorded = 0;
    header->dwFlags = (f | MHDR_INQUEUE) & ~MHDR_DONE;
    in->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InStart))
        return r;
    std::lock_guard<std::mutex> lock(in->mutex);
    // A second start keeps the first start time, so timestamps continue instead of restarting.
    if (!in->started) {
        in->started = true;
        in->startTime = timeGetTime();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN handle)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InStop))
        return r;
    std::lock_guard<std::mutex> lock(in->mutex);
    // Stopping only stops recording. Buffers stay queued for a later midiInStart or midiInReset.
    in->started = false;
    // A buffer that holds part of a message goes back; empty ones stay queued.
    if (!in->queue.empty() && in->queue.front()->dwBytesRecorded > 0)
        in->returnFront(MIM_LONGDATA);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN handle)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InReset))
        return r;
    std::lock_guard<std::mutex> lock(in->mutex);
    in->started = false;
    // Every queued buffer goes back as MIM_LONGDATA in queue order, full or empty, so none are
    // left to block midiInClose.
    while (!in->queue.empty())
        in->returnFront(MIM_LONGDATA);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle)
{
    const auto in = findInput(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = in->driver->failureFor(MidiCall::InClose))
        return r;
    // Closing from inside a callback would make stop run on the callback thread itself, so it is
    // refused.
    if (in->callbacks.isCurrentThread())
        return MMSYSERR_ERROR;
    {
        std::lock_guard<std::mutex> lock(in->mutex);
        // Queued buffers block the close; the caller must reset or collect them first.
        if (!in->queue.empty())
            return MIDIERR_STILLPLAYING;
        in->closed = true;
        in->started = false;
        // Headers never unprepared are counted in g_headersLeftPrepared, then forgotten.
        g_headersLeftPrepared += int(in->prepared.size());
        in->prepared.clear();
    }
    {
        // Unregistering first makes further calls with this handle fail with MMSYSERR_INVALHANDLE.
        // Dropping the port then stops the driver calling the sink. Stale short messages are
        // discarded so MIM_CLOSE follows the returned buffers promptly, and stop delivers it and
        // joins.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_inputs.erase(in.get());
    }
    in->port.reset(); // the driver calls the sink no more
    in->callbacks.dropPendingShortMessages();
    in->callbacks.post(MIM_CLOSE, 0, 0);
    in->callbacks.stop();
    return MMSYSERR_NOERROR;
}

// ---- output ----

UINT midiOutGetNumDevs()
{
    const std::shared_ptr<MidiDriver> driver = midiDriver();
    if (driver->failureFor(MidiCall::OutGetNumDevs) != MMSYSERR_NOERROR)
        return 0;
    return driver->portCount(MidiDirection::Output);
}

MMRESULT midiOutGetDevCapsW(UINT_PTR deviceId, MIDIOUTCAPSW *caps, UINT capsSize)
{
    if (const MMRESULT r = midiDriver()->failureFor(MidiCall::OutGetDevCaps))
        return r;
    if (!caps || capsSize < sizeof(MIDIOUTCAPSW))
        return MMSYSERR_INVALPARAM;
    return fillCaps(MidiDirection::Output, deviceId, caps->szPname);
}

MMRESULT midiOutOpen(HMIDIOUT *handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    const std::shared_ptr<MidiDriver> driver = midiDriver();
    if (const MMRESULT r = driver->failureFor(MidiCall::OutOpen))
        return r;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (const MMRESULT r = checkOpenFlags(callback, flags))
        return r;
    if (deviceId >= driver->portCount(MidiDirection::Output))
        return MMSYSERR_BADDEVICEID;

    auto out = std::make_shared<MidiOutHandle>(driver, callbackFrom(callback, flags), instance);
    if (!out->callbacks.start())
        return MMSYSERR_NOMEM;
    std::unique_ptr<MidiDriverOutput> port;
    if (const MMRESULT r = driver->openOutput(deviceId, out, &port))
        return r;
    if (!port)
        return MMSYSERR_ERROR;
    out->port = std::move(port);
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_outputs[out.get()] = out;
    }
    out->callbacks.post(MOM_OPEN, 0, 0);
    *handle = out.get();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR *header, UINT headerSize)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutPrepareHeader))
        return r;
    return prepare(out->mutex, out->prepared, header, headerSize);
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR *header, UINT headerSize)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutUnprepareHeader))
        return r;
    return unprepare(out->mutex, out->prepared, header, headerSize);
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutShortMsg))
        return r;
    // Short messages go straight to the driver, with no lock and no header bookkeeping.
    return out->port->sendShort(message);
}

MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR *header, UINT headerSize)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutLongMsg))
        return r;
    if (!headerArgsValid(header, headerSize))
        return MMSYSERR_INVALPARAM;
    quint64 token = 0;
    {
        std::lock_guard<std::mutex> lock(out->mutex);
        const DWORD f = header->dwFlags;
        if (!(f & MHDR_PREPARED))
            return MIDIERR_UNPREPARED;
        if (f & MHDR_INQUEUE)
            return MIDIERR_STILLPLAYING;
        if (!header->lpData || header->dwBufferLength == 0)
            return MMSYSERR_INVALPARAM;
        // The token and MHDR_INQUEUE are recorded before the send. A completion arriving from the
        // driver during sendLong therefore finds the header in inFlight.
        token = out->nextToken++;
        header->dwFlags = (f | MHDR_INQUEUE) & ~MHDR_DONE;
        out->inFlight[token] = header;
    }
    // No lock here: the driver may report completion before it returns.
    const MMRESULT result = out->port->sendLong(reinterpret_cast<const BYTE *>(header->lpData),
                                                header->dwBufferLength, token);
    if (result != MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> lock(out->mutex);
        // On failure the header is taken back only if it is still in flight. If a completion or a
        // reset has already removed it, its flags are left as those paths set them.
        if (out->inFlight.erase(token))
            header->dwFlags &= ~MHDR_INQUEUE;
    }
    return result;
}

MMRESULT midiOutReset(HMIDIOUT handle)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutReset))
        return r;
    // The driver is reset first, then each unfinished header is returned with MOM_DONE in token
    // order, which is send order. A late longMessageDone for one of these tokens finds nothing.
    out->port->reset();
    std::lock_guard<std::mutex> lock(out->mutex);
    for (const auto &entry : out->inFlight) {
        markDone(entry.second);
        out->callbacks.post(MOM_DONE, reinterpret_cast<DWORD_PTR>(entry.second), 0);
    }
    out->inFlight.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    const auto out = findOutput(handle);
    if (!out)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = out->driver->failureFor(MidiCall::OutClose))
        return r;
    if (out->callbacks.isCurrentThread())
        return MMSYSERR_ERROR;
    {
        std::lock_guard<std::mutex> lock(out->mutex);
        // Unfinished long messages block the close, just as queued buffers block an input close.
        if (!out->inFlight.empty())
            return MIDIERR_STILLPLAYING;
        out->closed = true;
        g_headersLeftPrepared += int(out->prepared.size());
        out->prepared.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_outputs.erase(out.get());
    }
    // After the port is dropped, longMessageDone has no in-flight entries left to find, since
    // close required inFlight to be empty.
    out->port.reset();
    out->callbacks.post(MOM_CLOSE, 0, 0);
    out->callbacks.stop();
    return MMSYSERR_NOERROR;
}

MidiLayerStats midiLayerStats()
{
    // References are copied under the registry lock, then each handle is locked on its own.
    // g_registryMutex is therefore never held together with a handle mutex, and the figures may
    // come from slightly different moments.
    std::vector<std::shared_ptr<MidiInHandle>> inputs;
    std::vector<std::shared_ptr<MidiOutHandle>> outputs;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (const auto &entry : g_inputs)
            inputs.push_back(entry.second);
        for (const auto &entry : g_outputs)
            outputs.push_back(entry.second);
    }
    MidiLayerStats stats;
    stats.openInputs = int(inputs.size());
    stats.openOutputs = int(outputs.size());
    for (const auto &in : inputs) {
        std::lock_guard<std::mutex> lock(in->mutex);
        stats.preparedHeaders += int(in->prepared.size());
        stats.queuedInputBuffers += int(in->queue.size());
    }
    for (const auto &out : outputs) {
        std::lock_guard<std::mutex> lock(out->mutex);
        stats.preparedHeaders += int(out->prepared.size());
    }
    stats.headersLeftPrepared = g_headersLeftPrepared;
    stats.droppedSysExBytes = g_droppedSysExBytes;
    stats.droppedShortMessages = g_droppedShortMessages;
    return stats;
}
