// The winmm subset over the virtual driver: header bookkeeping, the input
// buffer FIFO, resets, callbacks and their threads, failure hooks.

#include "platform/mididriver.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Exercises the winmm-style MIDI functions from platform/winmidi.h against a VirtualMidiDriver
// that init() installs fresh for each test, with a device "Dev" that gives two input and two
// output ports. Tests open handles with CallbackLog::callback as a CALLBACK_FUNCTION and pass the
// log's address as the instance value, so every callback records its message, parameters, thread
// and header contents in that log. Input reaches the layer through the driver's inject calls, and
// output is read back through captured(). failCall and setHoldCompletions let tests force refusals
// or keep output headers queued. Each test must close all its handles, because cleanup() checks
// that midiLayerStats shows none open before it removes the driver.
const QString kIn = QStringLiteral("Dev-1");
// Outputs are listed apart from inputs, so the first output port is also named "Dev-1".
const QString kOut = QStringLiteral("Dev-1");

// Records every callback with the thread it ran on and a copy of the header.
struct CallbackLog {
    // One recorded callback. Flags and data are copied at callback time because the header can be
    // changed or queued again once the callback returns.
    struct Entry {
        UINT message = 0;
        DWORD_PTR param1 = 0;
        DWORD_PTR param2 = 0;
        std::thread::id thread;
        QByteArray data;
        DWORD flags = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    // Number of callbacks currently inside callback().
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // Called on the callback thread before the entry is stored, so it may call back into the
    // layer. Tests assign it before opening and clear it before the final reset.
    std::function<void(const Entry &)> onCallback; // runs inside the callback

    // Has the signature the layer calls for CALLBACK_FUNCTION. instance is the value from
    // instance(), and for MIM_LONGDATA, MIM_LONGERROR and MOM_DONE, p1 is the MIDIHDR being handed
    // back.
    static void callback(void *, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
    {
        auto *log = reinterpret_cast<CallbackLog *>(instance);
        // fetch_add returns the previous count, so a nonzero value means another callback had not
        // yet left. The one-at-a-time test checks this flag.
        if (log->running.fetch_add(1) != 0)
            log->overlapped = true;
        Entry e;
        e.message = message;
        e.param1 = p1;
        e.param2 = p2;
        e.thread = std::this_thread::get_id();
        // Only header messages dereference p1. Input headers also get their dwBytesRecorded bytes
        // copied, while MOM_DONE keeps only the flags, since output data is checked through the
        // driver's captured messages.
        if (message == MIM_LONGDATA || message == MIM_LONGERROR || message == MOM_DONE) {
            auto *h = reinterpret_cast<MIDIHDR *>(p1);
            e.flags = h->dwFlags;
            if (message != MOM_DONE)
                e.data = QByteArray(h->lpData, int(h->dwBytesRecorded));
        }
        // The hook runs before the entry is pushed, so waitFor never sees an entry whose hook is
        // still running.
        if (log->onCallback)
            log->onCallback(e);
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->entries.push_back(e);
        }
        // The counter drops and waiters wake only after the entry is stored, so a woken waitFor
        // finds it.
        log->running.fetch_sub(1);
        log->changed.notify_all();
    }

    // The log's address travels through the layer as the DWORD_PTR instance and is cast back in
    // callback(), so the log must outlive the handle.
    DWORD_PTR instance() { return reinterpret_cast<DWORD_PTR>(this); }

    // Returns copies of the matching entries in arrival order, taken under the mutex so the
    // callback thread can keep appending.
    std::vector<Entry> with(UINT message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Entry> result;
        for (const Entry &e : entries)
            if (e.message == message)
                result.push_back(e);
        return result;
    }

    // Blocks until at least count entries with this message exist, rechecking after each
    // callback's notify. It returns false if timeoutMs passes first, which the tests turn into a
    // failure with QVERIFY.
    bool waitFor(UINT message, int count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int n = 0;
            for (const Entry &e : entries)
                n += e.message == message;
            return n >= count;
        });
    }

    // Total entries of every message kind, read under the mutex.
    int size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(entries.size());
    }
};

// A few input headers with their own memory.
struct Headers {
    // Value-initialised headers start with every field zero, dwFlags included, which tests compare
    // against 0 after a refused prepare. Each header points into its own zero-filled string of
    // size bytes.
    explicit Headers(int count, DWORD size = 16) : headers(new MIDIHDR[count]()), n(count)
    {
        for (int i = 0; i < count; ++i) {
            storage.emplace_back(size, '\0');
            headers[i].lpData = storage.back().data();
            headers[i].dwBufferLength = size;
        }
    }
    ~Headers() { delete[] headers; }
    MIDIHDR &operator[](int i) { return headers[i]; }
    MIDIHDR *headers;
    int n;
    std::vector<std::string> storage;
};

// Lets MIDI bytes above 0x7F be written as int literals. Each value is truncated to char.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// For header messages param1 is the MIDIHDR pointer, so tests compare it with &h[i] to see which
// buffer came back.
MIDIHDR *hdrOf(const CallbackLog::Entry &e)
{
    return reinterpret_cast<MIDIHDR *>(e.param1);
}

} // namespace

class TestWinMidi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void devicesAreListedWithTheirNames();
    void headerFlagsFollowTheBufferThroughTheQueue();
    void sysExIsCopiedIntoTheQueuedBuffersInOrder_data();
    void sysExIsCopiedIntoTheQueuedBuffersInOrder();
    void shortMessagesArriveOnlyWhileStarted();
    void aStatusByteHandsBackAPartlyFilledBuffer();
    void resetReturnsQueuedBuffersEmpty();
    void closeRefusesWhileBuffersAreQueued();
    void callbacksRunOneAtATimeOnAnotherThreadWithoutLayerLocks();
    void noCallbackAfterCloseReturns();
    void longOutputFinishesWithDoneAndStillPlayingBeforeThat();
    void outputResetReturnsUnfinishedHeaders();
    void driverRefusalsAreReported();
    void everyCallCanBeMadeToFail_data();
    void everyCallCanBeMadeToFail();
    void removedPortsStopWorking();
    void openPortsKeepTheirDriver();

private:
    // Held here as well as installed through setMidiDriver, so tests can keep calling its inject,
    // capture and failure hooks.
    std::shared_ptr<VirtualMidiDriver> m_driver;
};

void TestWinMidi::init()
{
    // A new driver per test keeps ports, held completions, failure settings and call counts from
    // carrying over between tests.
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    // Gives ports "Dev-1" and "Dev-2" in each direction, as the caps checks in
    // devicesAreListedWithTheirNames confirm.
    m_driver->createDevice(QStringLiteral("Dev"), 2, 2);
}

void TestWinMidi::cleanup()
{
    // Checked before the driver is removed. A test that leaves a handle open fails here instead of
    // disturbing the next test.
    const MidiLayerStats stats = midiLayerStats();
    QCOMPARE(stats.openInputs, 0);
    QCOMPARE(stats.openOutputs, 0);
    setMidiDriver(nullptr);
    m_driver.reset();
}

void TestWinMidi::devicesAreListedWithTheirNames()
{
    // Adding a port raises the input count from 2 to 3 and leaves outputs at 2. The new port takes
    // index 2, after the device's two ports.
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Odd;name:with-dashes"));
    QCOMPARE(midiInGetNumDevs(), 3u);
    QCOMPARE(midiOutGetNumDevs(), 2u);
    MIDIINCAPSW in;
    QCOMPARE(midiInGetDevCapsW(1, &in, sizeof in), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(in.szPname), QStringLiteral("Dev-2"));
    QCOMPARE(midiInGetDevCapsW(2, &in, sizeof in), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(in.szPname), QStringLiteral("Odd;name:with-dashes"));
    // Index 3 is one past the last of the three inputs.
    QCOMPARE(midiInGetDevCapsW(3, &in, sizeof in), MMSYSERR_BADDEVICEID);
    // A null caps pointer is refused with MMSYSERR_INVALPARAM before anything is written.
    QCOMPARE(midiInGetDevCapsW(0, nullptr, sizeof in), MMSYSERR_INVALPARAM);
    MIDIOUTCAPSW out;
    QCOMPARE(midiOutGetDevCapsW(0, &out, sizeof out), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(out.szPname), QStringLiteral("Dev-1"));

    // A name longer than the caps field is cut, never overrun.
    m_driver->addPort(MidiDirection::Output, QString(300, QLatin1Char('x')));
    QCOMPARE(midiOutGetDevCapsW(2, &out, sizeof out), MMSYSERR_NOERROR);
    // szPname holds MAXPNAMELEN wide chars, so a 300-char name comes back as MAXPNAMELEN - 1 chars
    // plus the terminating zero.
    QCOMPARE(QString::fromWCharArray(out.szPname).size(), int(MAXPNAMELEN) - 1);

    // Preset to a nonzero value so the check below shows that a failed open writes null rather
    // than leaving the handle untouched.
    HMIDIIN h = reinterpret_cast<HMIDIIN>(1);
    QCOMPARE(midiInOpen(&h, 7, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    QVERIFY(h == nullptr);
}

void TestWinMidi::headerFlagsFollowTheBufferThroughTheQueue()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    Headers h(1);
    // Adding before preparing is refused. Prepare sets MHDR_PREPARED and add adds MHDR_INQUEUE.
    // While the header is queued, a second add and an unprepare both return MIDIERR_STILLPLAYING.
    QCOMPARE(midiInAddBuffer(in, &h[0], sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    QCOMPARE(midiInPrepareHeader(in, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED);
    QCOMPARE(midiInAddBuffer(in, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED | MHDR_INQUEUE);
    QCOMPARE(midiInAddBuffer(in, &h[0], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    QCOMPARE(midiInUnprepareHeader(in, &h[0], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    QCOMPARE(midiLayerStats().preparedHeaders, 1);

    QCOMPARE(midiInStart(in), MMSYSERR_NOERROR);
    // A complete 4-byte message ending in F7 partly fills the queued 16-byte buffer and returns
    // it. The callback sees MHDR_INQUEUE cleared and MHDR_DONE set.
    QVERIFY(m_driver->injectSysEx(kIn, bytes({0xF0, 0x43, 0x10, 0xF7})));
    QVERIFY(log.waitFor(MIM_LONGDATA, 1));
    QCOMPARE(log.with(MIM_LONGDATA).at(0).flags, MHDR_PREPARED | MHDR_DONE);
    QCOMPARE(log.with(MIM_LONGDATA).at(0).data, bytes({0xF0, 0x43, 0x10, 0xF7}));
    // Unpreparing clears MHDR_PREPARED but leaves MHDR_DONE, and the layer's prepared count drops
    // back to 0.
    QCOMPARE(midiInUnprepareHeader(in, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(h[0].dwFlags.load(), MHDR_DONE);
    QCOMPARE(midiLayerStats().preparedHeaders, 0);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiLayerStats().headersLeftPrepared, 0);

    // entries is read without the lock because MIM_CLOSE must already be the last entry when
    // midiInClose returns.
    QVERIFY(!log.with(MIM_OPEN).empty());
    QCOMPARE(log.entries.back().message, MIM_CLOSE);
    QCOMPARE(midiInStart(in), MMSYSERR_INVALHANDLE); // closed handles are refused
}

void TestWinMidi::sysExIsCopiedIntoTheQueuedBuffersInOrder_data()
{
    // injected lists the driver deliveries in order, and buffers is how many 16-byte buffers get
    // queued. returned is the expected data of each MIM_LONGDATA, and dropped is how many sysex
    // bytes the layer counts as lost.
    QTest::addColumn<QList<QByteArray>>("injected");
    QTest::addColumn<int>("buffers");
    QTest::addColumn<QList<QByteArray>>("returned");
    QTest::addColumn<int>("dropped");

    // 20 bytes: F0, 18 data bytes and F7, so the message needs 16 + 4 bytes of buffer.
    const QByteArray msg20 = bytes({0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 0xF7});
    // Buffer 0 takes the first 16 bytes and buffer 1 the last 4, ending at F7. Buffer 2 stays
    // queued until the reset at the end.
    QTest::newRow("split at the buffer length")
        << QList<QByteArray>{msg20} << 3
        << QList<QByteArray>{msg20.left(16), msg20.mid(16)} << 0;
    // Three deliveries of 3, 2 and 2 bytes build up in one buffer, which goes back only when F7
    // arrives, holding 7 bytes.
    QTest::newRow("pieces fill one buffer until F7")
        << QList<QByteArray>{bytes({0xF0, 1, 2}), bytes({3, 4}), bytes({5, 0xF7})} << 2
        << QList<QByteArray>{bytes({0xF0, 1, 2, 3, 4, 5, 0xF7})} << 0;
    // The F7 ends the first message in the middle of a delivery, so the second message starts in
    // the next buffer.
    QTest::newRow("two messages in one delivery get a buffer each")
        << QList<QByteArray>{bytes({0xF0, 1, 0xF7, 0xF0, 2, 0xF7})} << 2
        << QList<QByteArray>{bytes({0xF0, 1, 0xF7}), bytes({0xF0, 2, 0xF7})} << 0;
    // The first 3-byte message takes the only buffer. The second arrives with none queued, so all
    // 4 of its bytes count as dropped.
    QTest::newRow("dropped without a queued buffer")
        << QList<QByteArray>{bytes({0xF0, 1, 0xF7}), bytes({0xF0, 2, 2, 0xF7})} << 1
        << QList<QByteArray>{bytes({0xF0, 1, 0xF7})} << 4;
    // The single buffer goes back full with 16 bytes, and the remaining 4 bytes, F7 included, have
    // nowhere to go.
    QTest::newRow("the rest of a message beyond the last buffer is lost")
        << QList<QByteArray>{msg20} << 1 << QList<QByteArray>{msg20.left(16)} << 4;
}

void TestWinMidi::sysExIsCopiedIntoTheQueuedBuffersInOrder()
{
    QFETCH(QList<QByteArray>, injected);
    QFETCH(int, buffers);
    QFETCH(QList<QByteArray>, returned);
    QFETCH(int, dropped);

    CallbackLog log;
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    Headers h(buffers);
    for (int i = 0; i < buffers; ++i) {
        QCOMPARE(midiInPrepareHeader(in, &h[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        QCOMPARE(midiInAddBuffer(in, &h[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    QCOMPARE(midiInStart(in), MMSYSERR_NOERROR);
    // The dropped counter is read as a difference from this value, so only bytes lost in this row
    // count.
    const long long droppedBefore = midiLayerStats().droppedSysExBytes;
    for (const QByteArray &b : injected)
        QVERIFY(m_driver->injectSysEx(kIn, b));
    // The log is read only after waitIdle on the port, which the tests use as the point where
    // injected data has been handled.
    m_driver->waitIdle(kIn);

    const auto got = log.with(MIM_LONGDATA);
    QCOMPARE(int(got.size()), returned.size());
    for (int i = 0; i < returned.size(); ++i) {
        QCOMPARE(got[i].data, returned[i]);
        QCOMPARE(hdrOf(got[i]), &h[i]); // first in, first filled
    }
    QCOMPARE(midiLayerStats().droppedSysExBytes - droppedBefore, (long long)dropped);

    // Reset hands back any buffers still queued so they can be unprepared. Unpreparing a queued
    // header would return MIDIERR_STILLPLAYING.
    QCOMPARE(midiInReset(in), MMSYSERR_NOERROR);
    for (int i = 0; i < buffers; ++i)
        QCOMPARE(midiInUnprepareHeader(in, &h[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
}

void TestWinMidi::shortMessagesArriveOnlyWhileStarted()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    // Device index 1 is the "Dev-2" input, which the inject calls below name directly.
    QCOMPARE(midiInOpen(&in, 1, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    const QString port = QStringLiteral("Dev-2");
    QVERIFY(m_driver->injectShort(port, 0x7F4090)); // before start: lost
    QCOMPARE(midiInStart(in), MMSYSERR_NOERROR);
    // A short message packs the status in the low byte, then the first and second data bytes, so
    // B2 07 64 arrives as 0x6407B2.
    QVERIFY(m_driver->injectShort(port, 0x004591));
    QVERIFY(m_driver->injectMessage(port, bytes({0xB2, 0x07, 0x64})));
    // Reported through MIM_ERROR rather than MIM_DATA, so the data count below stays at 2.
    QVERIFY(m_driver->injectShortError(port, 0x0000F4));
    m_driver->waitIdle(port);
    QCOMPARE(midiInStop(in), MMSYSERR_NOERROR);
    QVERIFY(m_driver->injectShort(port, 0x7F4090)); // after stop: lost
    m_driver->waitIdle(port);

    const auto data = log.with(MIM_DATA);
    QCOMPARE(int(data.size()), 2);
    QCOMPARE(data[0].param1, DWORD_PTR(0x004591));
    QCOMPARE(data[1].param1, DWORD_PTR(0x6407B2));
    QCOMPARE(int(log.with(MIM_ERROR).size()), 1);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    // With no handle open on the port, the driver reports that it found nothing to deliver to.
    QVERIFY(!m_driver->injectShort(port, 0x90)); // closed port: nothing to deliver to
}

void TestWinMidi::aStatusByteHandsBackAPartlyFilledBuffer()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    Headers h(2);
    for (int i = 0; i < 2; ++i) {
        // Results go unchecked here because the test is about the order of callbacks.
        midiInPrepareHeader(in, &h[i], sizeof(MIDIHDR));
        midiInAddBuffer(in, &h[i], sizeof(MIDIHDR));
    }
    midiInStart(in);
    // No F7, so these three bytes stay in buffer 0.
    m_driver->injectSysEx(kIn, bytes({0xF0, 1, 2}));
    m_driver->injectShort(kIn, 0xF8); // realtime: the message goes on
    m_driver->injectShort(kIn, 0x404090); // ends it: the piece goes back first
    m_driver->waitIdle(kIn);
    // MIM_OPEN is left out so the order holds only what the injections caused: F8 as MIM_DATA, the
    // partial F0 1 2 as MIM_LONGDATA, then the note.
    std::vector<UINT> order;
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        for (const auto &e : log.entries)
            if (e.message != MIM_OPEN)
                order.push_back(e.message);
    }
    QCOMPARE(order, (std::vector<UINT>{MIM_DATA, MIM_LONGDATA, MIM_DATA}));
    QCOMPARE(log.with(MIM_LONGDATA).at(0).data, bytes({0xF0, 1, 2}));
    midiInReset(in);
    for (int i = 0; i < 2; ++i)
        midiInUnprepareHeader(in, &h[i], sizeof(MIDIHDR));
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
}

void TestWinMidi::resetReturnsQueuedBuffersEmpty()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    // Four buffers are queued, and only the first receives bytes.
    Headers h(4);
    for (int i = 0; i < 4; ++i) {
        midiInPrepareHeader(in, &h[i], sizeof(MIDIHDR));
        midiInAddBuffer(in, &h[i], sizeof(MIDIHDR));
    }
    midiInStart(in);
    m_driver->injectSysEx(kIn, bytes({0xF0, 9, 9})); // a piece stays in buffer 0
    m_driver->waitIdle(kIn);
    QCOMPARE(midiInReset(in), MMSYSERR_NOERROR);
    // The flags are final when reset returns, before the callbacks ran.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h[i].dwFlags.load(), MHDR_PREPARED | MHDR_DONE);
    // The MIM_LONGDATA callbacks for the reset can come after midiInReset returns, so the test
    // waits for all four.
    QVERIFY(log.waitFor(MIM_LONGDATA, 4));
    const auto got = log.with(MIM_LONGDATA);
    // Buffer 0 comes back first with the unfinished 3 bytes. Buffers 1 to 3 follow in queue order
    // with no data.
    QCOMPARE(got[0].data, bytes({0xF0, 9, 9}));
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(hdrOf(got[i]), &h[i]);
        QCOMPARE(got[i].data.size(), 0);
    }
    // Reset also stops input.
    m_driver->injectShort(kIn, 0x404090);
    m_driver->waitIdle(kIn);
    QVERIFY(log.with(MIM_DATA).empty());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(midiInUnprepareHeader(in, &h[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
}

void TestWinMidi::closeRefusesWhileBuffersAreQueued()
{
    HMIDIIN in = nullptr;
    // CALLBACK_NULL means no callback, so only return values and stats are checked.
    QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Headers h(1);
    midiInPrepareHeader(in, &h[0], sizeof(MIDIHDR));
    midiInAddBuffer(in, &h[0], sizeof(MIDIHDR));
    QCOMPARE(midiInClose(in), MIDIERR_STILLPLAYING);
    QCOMPARE(midiLayerStats().openInputs, 1);
    // Reset returns the queued header, so the second close is allowed even though the header is
    // still prepared.
    midiInReset(in);
    // Closing with a header still prepared works, but is counted.
    const int leftBefore = midiLayerStats().headersLeftPrepared;
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiLayerStats().headersLeftPrepared - leftBefore, 1);
}

void TestWinMidi::callbacksRunOneAtATimeOnAnotherThreadWithoutLayerLocks()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    // The callback puts each buffer straight back into the queue and asks
    // the layer for its counters: both would deadlock under a layer lock.
    log.onCallback = [&](const CallbackLog::Entry &e) {
        // Unprepare, clear dwFlags, prepare and add puts the returned header straight back in the
        // queue. This is how two headers serve all 50 sysex messages.
        if (e.message == MIM_LONGDATA) {
            MIDIHDR *hdr = hdrOf(e);
            midiInUnprepareHeader(in, hdr, sizeof(MIDIHDR));
            hdr->dwFlags = 0;
            midiInPrepareHeader(in, hdr, sizeof(MIDIHDR));
            midiInAddBuffer(in, hdr, sizeof(MIDIHDR));
        }
        (void)midiLayerStats();
    };
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    Headers h(2);
    for (int i = 0; i < 2; ++i) {
        midiInPrepareHeader(in, &h[i], sizeof(MIDIHDR));
        midiInAddBuffer(in, &h[i], sizeof(MIDIHDR));
    }
    midiInStart(in);

    // Two injecting threads; one buffer in flight at a time per thread.
    auto inject = [&](int base) {
        // << binds tighter than |, so the note byte sits in bits 8 to 14 and the velocity is zero.
        // With base 64 and i 70, (134 & 0x7F) is 6, giving 0x0690.
        for (int i = 0; i < 200; ++i)
            m_driver->injectShort(kIn, DWORD(0x90 | ((base + i) & 0x7F) << 8));
    };
    // 2 threads × 200 messages gives the 400 MIM_DATA expected below.
    std::thread a(inject, 0), b(inject, 64);
    for (int i = 0; i < 50; ++i) {
        m_driver->injectSysEx(kIn, bytes({0xF0, i & 0x7F, 0xF7}));
        // Waiting after each sysex keeps at most one long message in the layer, so the two buffers
        // suffice while the callback requeues them.
        m_driver->waitIdle(kIn);
    }
    a.join();
    b.join();
    m_driver->waitIdle(kIn);

    QCOMPARE(int(log.with(MIM_DATA).size()), 400);
    QCOMPARE(int(log.with(MIM_LONGDATA).size()), 50);
    // overlapped stays false only if no callback began while another was still running.
    QVERIFY(!log.overlapped);
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        const std::thread::id first = log.entries.front().thread;
        for (const auto &e : log.entries) {
            QVERIFY(e.thread != std::this_thread::get_id());
            QVERIFY(e.thread == first); // the handle's own callback thread
        }
    }
    // Cleared first so the reset's MIM_LONGDATA callbacks don't requeue the buffers being handed
    // back.
    log.onCallback = nullptr;
    midiInReset(in);
    for (int i = 0; i < 2; ++i)
        midiInUnprepareHeader(in, &h[i], sizeof(MIDIHDR));
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
}

void TestWinMidi::noCallbackAfterCloseReturns()
{
    CallbackLog log;
    // The sleep makes each callback last longer, widening the window in which midiInClose overlaps
    // a callback in progress.
    log.onCallback = [](const CallbackLog::Entry &) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    midiInStart(in);
    std::atomic<bool> stop{false};
    // Injects without pause until stop, both during and after the close.
    std::thread injector([&] {
        while (!stop)
            m_driver->injectShort(kIn, 0x404090);
    });
    // Closing only after callbacks are flowing makes the close race with deliveries.
    QTRY_VERIFY_WITH_TIMEOUT(log.with(MIM_DATA).size() > 20, 5000);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    // The entry count at close must not change during 50 ms of further injection, showing no
    // callback ran after close returned.
    const int atClose = log.size();
    QCOMPARE(log.entries.back().message, MIM_CLOSE);
    QTest::qWait(50);
    stop = true;
    injector.join();
    QCOMPARE(log.size(), atClose);
}

void TestWinMidi::longOutputFinishesWithDoneAndStillPlayingBeforeThat()
{
    CallbackLog log;
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                         log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    // Opening the handle opens the driver port, and the final close must close it again.
    QVERIFY(m_driver->isPortOpen(MidiDirection::Output, kOut));
    Headers h(1);
    const QByteArray msg = bytes({0xF0, 0x43, 0x10, 0x7F, 0xF7});
    memcpy(h[0].lpData, msg.constData(), size_t(msg.size()));
    // Shrinking dwBufferLength from 16 to 5 makes only the message bytes get sent.
    h[0].dwBufferLength = DWORD(msg.size());
    QCOMPARE(midiOutLongMsg(out, &h[0], sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    QCOMPARE(midiOutPrepareHeader(out, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);

    // Held completions keep the header queued after the send, so the checks below see it as still
    // playing.
    m_driver->setHoldCompletions(kOut, true);
    QCOMPARE(midiOutLongMsg(out, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED | MHDR_INQUEUE);
    QCOMPARE(midiOutUnprepareHeader(out, &h[0], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    QCOMPARE(midiOutLongMsg(out, &h[0], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    // Close is refused while a long message is queued, just as on input.
    QCOMPARE(midiOutClose(out), MIDIERR_STILLPLAYING);
    QCOMPARE(m_driver->heldCompletions(kOut), 1);
    QVERIFY(log.with(MOM_DONE).empty());

    // Releasing the one held completion sets MHDR_DONE, clears MHDR_INQUEUE and produces MOM_DONE
    // for the same header.
    QCOMPARE(m_driver->releaseCompletions(kOut), 1);
    QVERIFY(log.waitFor(MOM_DONE, 1));
    QCOMPARE(hdrOf(log.with(MOM_DONE).at(0)), &h[0]);
    QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED | MHDR_DONE);
    QCOMPARE(midiOutUnprepareHeader(out, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);

    QCOMPARE(midiOutShortMsg(out, 0x3C0790), MMSYSERR_NOERROR);
    // The driver captured both sends in order. 0x3C0790 comes out as the bytes 90 07 3C, low byte
    // first.
    const auto sent = m_driver->captured(kOut);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent[0].isLong);
    QCOMPARE(sent[0].bytes, msg);
    QVERIFY(!sent[1].isLong);
    QCOMPARE(sent[1].bytes, bytes({0x90, 0x07, 0x3C}));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Output, kOut));
    QCOMPARE(log.entries.back().message, MOM_CLOSE);
}

void TestWinMidi::outputResetReturnsUnfinishedHeaders()
{
    CallbackLog log;
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                         log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    m_driver->setHoldCompletions(kOut, true);
    Headers h(3);
    for (int i = 0; i < 3; ++i) {
        // Each header holds the 2-byte message F0 F7, with dwBufferLength 2.
        h[i].lpData[0] = char(0xF0);
        h[i].lpData[1] = char(0xF7);
        h[i].dwBufferLength = 2;
        midiOutPrepareHeader(out, &h[i], sizeof(MIDIHDR));
        QCOMPARE(midiOutLongMsg(out, &h[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    // Reset completes all three held headers before it returns: the flags are final and the driver
    // holds none.
    QCOMPARE(midiOutReset(out), MMSYSERR_NOERROR);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(h[i].dwFlags.load(), MHDR_PREPARED | MHDR_DONE);
    QCOMPARE(m_driver->heldCompletions(kOut), 0);
    QVERIFY(log.waitFor(MOM_DONE, 3));
    const auto done = log.with(MOM_DONE);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(hdrOf(done[size_t(i)]), &h[i]); // in the order they were sent
    // Nothing is left to release. The MOM_DONE count still being 3 after close shows no header
    // completed twice.
    QCOMPARE(m_driver->releaseCompletions(kOut), 0);
    for (int i = 0; i < 3; ++i)
        midiOutUnprepareHeader(out, &h[i], sizeof(MIDIHDR));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    QCOMPARE(int(log.with(MOM_DONE).size()), 3); // none twice
}

void TestWinMidi::driverRefusalsAreReported()
{
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIDIIN again = nullptr;
    // The port is already open through in, so a second open of it is refused with
    // MMSYSERR_ALLOCATED.
    QCOMPARE(midiInOpen(&again, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    // An unsupported flags value is refused with MMSYSERR_INVALFLAG.
    QCOMPARE(midiInOpen(&again, 1, 0, 0, 0x50000), MMSYSERR_INVALFLAG);
    // CALLBACK_FUNCTION with a null callback is refused with MMSYSERR_INVALPARAM.
    QCOMPARE(midiInOpen(&again, 1, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiInClose(in), MMSYSERR_INVALHANDLE);
    QCOMPARE(midiOutShortMsg(nullptr, 0x90), MMSYSERR_INVALHANDLE);
}

void TestWinMidi::everyCallCanBeMadeToFail_data()
{
    QTest::addColumn<int>("call");
    // One row for each MidiCall value, stored as int for the data column.
    QTest::newRow("InGetNumDevs") << int(MidiCall::InGetNumDevs);
    QTest::newRow("InGetDevCaps") << int(MidiCall::InGetDevCaps);
    QTest::newRow("InOpen") << int(MidiCall::InOpen);
    QTest::newRow("InPrepareHeader") << int(MidiCall::InPrepareHeader);
    QTest::newRow("InUnprepareHeader") << int(MidiCall::InUnprepareHeader);
    QTest::newRow("InAddBuffer") << int(MidiCall::InAddBuffer);
    QTest::newRow("InStart") << int(MidiCall::InStart);
    QTest::newRow("InStop") << int(MidiCall::InStop);
    QTest::newRow("InReset") << int(MidiCall::InReset);
    QTest::newRow("InClose") << int(MidiCall::InClose);
    QTest::newRow("OutGetNumDevs") << int(MidiCall::OutGetNumDevs);
    QTest::newRow("OutGetDevCaps") << int(MidiCall::OutGetDevCaps);
    QTest::newRow("OutOpen") << int(MidiCall::OutOpen);
    QTest::newRow("OutPrepareHeader") << int(MidiCall::OutPrepareHeader);
    QTest::newRow("OutUnprepareHeader") << int(MidiCall::OutUnprepareHeader);
    QTest::newRow("OutShortMsg") << int(MidiCall::OutShortMsg);
    QTest::newRow("OutLongMsg") << int(MidiCall::OutLongMsg);
    QTest::newRow("OutReset") << int(MidiCall::OutReset);
    QTest::newRow("OutClose") << int(MidiCall::OutClose);
}

void TestWinMidi::everyCallCanBeMadeToFail()
{
    QFETCH(int, call);
    const auto which = MidiCall(call);
    // Each checked result is compared with this value, showing the layer passes the driver's error
    // through unchanged.
    const MMRESULT failure = MMSYSERR_NOMEM;

    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    // Both handles are opened first unless the open itself is the call under test.
    if (which != MidiCall::InOpen)
        QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    if (which != MidiCall::OutOpen)
        QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Headers h(2);
    // h[0] is prepared on the input for every case except InPrepareHeader, so add, unprepare and
    // reset have a prepared header to act on.
    if (in && which != MidiCall::InPrepareHeader)
        QCOMPARE(midiInPrepareHeader(in, &h[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // h[1] is prepared on the output only for the cases that need it beforehand. OutPrepareHeader
    // expects it unprepared, and OutLongMsg prepares it inside its case.
    if (which == MidiCall::OutUnprepareHeader || which == MidiCall::OutReset
        || which == MidiCall::OutClose)
        QCOMPARE(midiOutPrepareHeader(out, &h[1], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // Comparing with this count after the switch shows the call reached the driver exactly once.
    const int before = m_driver->callCount(which);
    // Set after the setup so that none of the setup calls is the one that fails.
    m_driver->failCall(which, failure);

    // The call fails with the given result and changes nothing.
    MIDIINCAPSW inCaps;
    MIDIOUTCAPSW outCaps;
    HMIDIIN in2 = nullptr;
    HMIDIOUT out2 = nullptr;
    switch (which) {
    // These calls return a count, so a failure shows as zero devices rather than an error code.
    case MidiCall::InGetNumDevs: QCOMPARE(midiInGetNumDevs(), 0u); break;
    case MidiCall::OutGetNumDevs: QCOMPARE(midiOutGetNumDevs(), 0u); break;
    case MidiCall::InGetDevCaps: QCOMPARE(midiInGetDevCapsW(0, &inCaps, sizeof inCaps), failure); break;
    case MidiCall::OutGetDevCaps: QCOMPARE(midiOutGetDevCapsW(0, &outCaps, sizeof outCaps), failure); break;
    case MidiCall::InOpen:
        QCOMPARE(midiInOpen(&in2, 0, 0, 0, CALLBACK_NULL), failure);
        QCOMPARE(midiLayerStats().openInputs, 0);
        QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, kIn));
        break;
    case MidiCall::OutOpen:
        QCOMPARE(midiOutOpen(&out2, 0, 0, 0, CALLBACK_NULL), failure);
        QCOMPARE(midiLayerStats().openOutputs, 0);
        break;
    case MidiCall::InPrepareHeader:
        QCOMPARE(midiInPrepareHeader(in, &h[0], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[0].dwFlags.load(), 0u);
        break;
    case MidiCall::InUnprepareHeader:
        QCOMPARE(midiInUnprepareHeader(in, &h[0], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED);
        break;
    case MidiCall::InAddBuffer:
        QCOMPARE(midiInAddBuffer(in, &h[0], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED);
        break;
    case MidiCall::InStart:
        QCOMPARE(midiInStart(in), failure);
        m_driver->injectShort(kIn, 0x404090); // not started: nothing arrives
        break;
    case MidiCall::InStop: QCOMPARE(midiInStop(in), failure); break;
    case MidiCall::InReset:
        // The header is queued first so the failed reset has something it could have returned;
        // MHDR_INQUEUE still being set shows it did not.
        midiInAddBuffer(in, &h[0], sizeof(MIDIHDR));
        QCOMPARE(midiInReset(in), failure);
        QCOMPARE(h[0].dwFlags.load(), MHDR_PREPARED | MHDR_INQUEUE);
        break;
    case MidiCall::InClose:
        QCOMPARE(midiInClose(in), failure);
        QCOMPARE(midiLayerStats().openInputs, 1);
        break;
    case MidiCall::OutPrepareHeader:
        QCOMPARE(midiOutPrepareHeader(out, &h[1], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[1].dwFlags.load(), 0u);
        break;
    case MidiCall::OutUnprepareHeader:
        QCOMPARE(midiOutUnprepareHeader(out, &h[1], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[1].dwFlags.load(), MHDR_PREPARED);
        break;
    case MidiCall::OutShortMsg:
        QCOMPARE(midiOutShortMsg(out, 0x404090), failure);
        QVERIFY(m_driver->captured(kOut).isEmpty());
        break;
    case MidiCall::OutLongMsg:
        midiOutPrepareHeader(out, &h[1], sizeof(MIDIHDR));
        QCOMPARE(midiOutLongMsg(out, &h[1], sizeof(MIDIHDR)), failure);
        QCOMPARE(h[1].dwFlags.load(), MHDR_PREPARED);
        QVERIFY(m_driver->captured(kOut).isEmpty());
        break;
    case MidiCall::OutReset: QCOMPARE(midiOutReset(out), failure); break;
    case MidiCall::OutClose:
        QCOMPARE(midiOutClose(out), failure);
        QCOMPARE(midiLayerStats().openOutputs, 1);
        break;
    }
    QCOMPARE(m_driver->callCount(which), before + 1);

    // Only once: the same call works again.
    m_driver->clearFailures();
    // A handle left open by a failed close is closed here, which cleanup()'s open-handle check
    // needs.
    if (in) {
        // Reset first so a header still queued can be unprepared. Results are ignored because some
        // cases never prepared h[0].
        midiInReset(in);
        midiInUnprepareHeader(in, &h[0], sizeof(MIDIHDR));
        QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    }
    if (out) {
        midiOutUnprepareHeader(out, &h[1], sizeof(MIDIHDR));
        QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    }
}

void TestWinMidi::removedPortsStopWorking()
{
    CallbackLog log;
    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        log.instance(), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    midiInStart(in);
    // Removing the device drops its inputs and outputs, so the input count goes to 0 while both
    // handles stay open.
    QVERIFY(m_driver->removeDevice(QStringLiteral("Dev")));
    QCOMPARE(midiInGetNumDevs(), 0u);
    QVERIFY(!m_driver->injectShort(kIn, 0x404090));
    // The open output now reports MMSYSERR_NODRIVER for sends, yet closing both handles still
    // succeeds.
    QCOMPARE(midiOutShortMsg(out, 0x404090), MMSYSERR_NODRIVER);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    // No data arrived, because the injection found no port.
    QVERIFY(log.with(MIM_DATA).empty());
}

void TestWinMidi::openPortsKeepTheirDriver()
{
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // setMidiDriver returns the driver it replaces.
    const std::shared_ptr<MidiDriver> previous = setMidiDriver(std::make_shared<NullMidiDriver>());
    QCOMPARE(previous, std::static_pointer_cast<MidiDriver>(m_driver));
    // Counts now come from the null driver, which lists no ports. The handle opened earlier still
    // sends through m_driver, as the captured count of 1 shows.
    QCOMPARE(midiOutGetNumDevs(), 0u);
    QCOMPARE(midiOutShortMsg(out, 0x404090), MMSYSERR_NOERROR);
    QCOMPARE(m_driver->captured(kOut).size(), 1);
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
}

// Runs without a GUI application. The moc include supplies the Q_OBJECT code for a class defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestWinMidi)
#include "tst_winmidi.moc"
