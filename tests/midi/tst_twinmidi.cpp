// The winmm transport on the virtual driver: chunked output, the header
// search, the input ring with its thresholds, buffer reuse, the push thread,
// and opening steps that fail.

#include "eventrecorder.h"

#include "midi/twinmidi.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <QFile>
#include <QTest>

#include <algorithm>

#include <thread>

namespace {

const QString kPort = QStringLiteral("Dev-1");

QByteArray sysEx(int index, int dataBytes)
{
    QByteArray b;
    b.append(char(0xF0));
    for (int i = 0; i < dataBytes; ++i)
        b.append(char((index * 7 + i) & 0x7F));
    b.append(char(0xF7));
    return b;
}

} // namespace

class TestTWinMidi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Output.
    void longSysExGoesOutInChunksAtLeast100msApart();
    void theGapIsKeptWhenChunksFinishAtOnce();
    void exactly4096BytesGoOutAsOneChunkWithoutWaiting();
    void shortAndLongPathsByStatus();
    void aBusyHeaderSetMakesTheSenderWait();
    void refusedSendsReportFailureAndFreeTheHeader_data();
    void refusedSendsReportFailureAndFreeTheHeader();

    // Input.
    void eventsArriveInOrderOnThePushThread();
    void inputFiltersDropOnlyTheirKind();
    void ringLimitsWithAHeldReader();
    void closingWithAFullRingDeliversEverythingReceivedBefore();
    void anEmptyBufferIsReturnedAndNothingParsed();
    void errorBuffersAreReturnedAndNotParsed();
    void thousandsOfSysExArriveIntactThroughBufferReuse();
    void aMessageThatNeverEndsKeepsMemorySteady();

    // Opening and closing.
    void everyFailingOpenStepLeavesNothingOpen_data();
    void everyFailingOpenStepLeavesNothingOpen();
    void aHeaderThatCannotBePreparedIsSkipped();
    void closingWhatWasNeverOpenedChangesNothing();

private:
    std::shared_ptr<VirtualMidiDriver> m_driver;
    MidiLayerStats m_before;
};

void TestTWinMidi::init()
{
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    m_driver->createDevice(QStringLiteral("Dev"), 2, 2);
    m_before = midiLayerStats();
}

void TestTWinMidi::cleanup()
{
    const MidiLayerStats stats = midiLayerStats();
    QCOMPARE(stats.openInputs, 0);
    QCOMPARE(stats.openOutputs, 0);
    QCOMPARE(stats.preparedHeaders, 0);
    QCOMPARE(stats.headersLeftPrepared, m_before.headersLeftPrepared);
    setMidiDriver(nullptr);
    m_driver.reset();
}

void TestTWinMidi::longSysExGoesOutInChunksAtLeast100msApart()
{
    TWinMIDI t;
    QVERIFY(t.openOutput(1));
    QByteArray data(5000, 0);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i & 0x7F);

    // The first chunk is waited for: while its completion is held, the
    // sender does not go on.
    m_driver->setHoldCompletions(kPort, true);
    bool ok = false;
    std::thread sender([&] {
        ok = t.send(data.size(), reinterpret_cast<const unsigned char *>(data.constData()), 0xF0);
    });
    QVERIFY(m_driver->waitForCaptured(kPort, 1, 5000));
    QTest::qWait(150);
    QCOMPARE(m_driver->captured(kPort).size(), 1);
    m_driver->setHoldCompletions(kPort, false);
    QCOMPARE(m_driver->releaseCompletions(kPort), 1);
    sender.join();
    QVERIFY(ok);

    const auto sent = m_driver->captured(kPort);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].bytes.size(), 4096);
    QCOMPARE(sent[0].bytes.at(0), char(0xF0));
    QCOMPARE(sent[0].bytes.mid(1), data.left(4095));
    QCOMPARE(sent[1].bytes, data.mid(4095));
    QCOMPARE(sent[1].bytes.size(), 905);
    QVERIFY2(sent[1].timeUs - sent[0].timeUs >= 100000,
             qPrintable(QString::number(sent[1].timeUs - sent[0].timeUs)));
    t.closeOutput();
}

void TestTWinMidi::theGapIsKeptWhenChunksFinishAtOnce()
{
    // The driver finishes each chunk at once, so only the pause keeps the
    // chunks apart (a held completion would hide a missing or short pause).
    TWinMIDI t;
    QVERIFY(t.openOutput(1));
    const QByteArray data(5000, 0x33);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(t.send(data.size(), reinterpret_cast<const unsigned char *>(data.constData()), 0xF0));
        const auto sent = m_driver->takeCaptured(kPort);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].bytes.size(), 4096);
        QCOMPARE(sent[1].bytes.size(), 905);
        QVERIFY2(sent[1].timeUs - sent[0].timeUs >= 100000,
                 qPrintable(QString::number(sent[1].timeUs - sent[0].timeUs)));
    }
    t.closeOutput();
}

void TestTWinMidi::exactly4096BytesGoOutAsOneChunkWithoutWaiting()
{
    TWinMIDI t;
    QVERIFY(t.openOutput(1));
    m_driver->setHoldCompletions(kPort, true); // a wait would never end
    const QByteArray data(4095, 0x11);
    QVERIFY(t.send(data.size(), reinterpret_cast<const unsigned char *>(data.constData()), 0xF0));
    const auto sent = m_driver->captured(kPort);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].bytes.size(), 4096);
    // Raw bytes (status 0) count without a status byte.
    const QByteArray raw(4096, 0x22);
    QVERIFY(t.send(raw.size(), reinterpret_cast<const unsigned char *>(raw.constData()), 0));
    QCOMPARE(m_driver->captured(kPort).at(1).bytes, raw);
    m_driver->releaseCompletions(kPort);
    t.closeOutput();
}

void TestTWinMidi::shortAndLongPathsByStatus()
{
    TWinMIDI t;
    QVERIFY(t.openOutput(2));
    const QString port = QStringLiteral("Dev-2");
    const unsigned char two[2] = {0x40, 0x7F};
    QVERIFY(t.send(1, two, 0xC3)); // program change: only the first byte
    QVERIFY(t.send(2, two, 0x90));
    QVERIFY(!t.send(0, two, 0x90)); // a channel message without data is refused
    QVERIFY(!t.send(-1, two, 0xB0));
    QVERIFY(t.send(0, nullptr, 0xF8)); // realtime goes the long way, alone
    QVERIFY(!t.send(0, nullptr, 0)); // nothing at all
    const auto sent = m_driver->captured(port);
    QCOMPARE(sent.size(), 3);
    QVERIFY(!sent[0].isLong);
    QCOMPARE(sent[0].packed, DWORD(0x40C3));
    QCOMPARE(sent[1].packed, DWORD(0x7F4090));
    QVERIFY(sent[2].isLong);
    QCOMPARE(sent[2].bytes, QByteArray(1, char(0xF8)));
    t.closeOutput();
    QVERIFY(!t.send(2, two, 0x90)); // closed
    QVERIFY(!t.send(2, two, 0xF0));
}

void TestTWinMidi::aBusyHeaderSetMakesTheSenderWait()
{
    TWinMIDI t;
    QVERIFY(t.openOutput(1));
    m_driver->setHoldCompletions(kPort, true);
    const unsigned char data[2] = {0x01, 0xF7};
    for (int i = 0; i < TWinMIDI::kOutputHeaderCount; ++i)
        QVERIFY(t.send(2, data, 0xF0));
    QCOMPARE(m_driver->heldCompletions(kPort), 8);

    std::atomic<bool> done{false};
    std::thread sender([&] {
        t.send(2, data, 0xF0);
        done = true;
    });
    QTest::qWait(100);
    QVERIFY(!done); // all eight headers are in use
    QCOMPARE(m_driver->captured(kPort).size(), 8);
    QCOMPARE(m_driver->releaseCompletions(kPort, 1), 1);
    sender.join();
    QCOMPARE(m_driver->captured(kPort).size(), 9);
    m_driver->setHoldCompletions(kPort, false);
    m_driver->releaseCompletions(kPort);
    // Finished headers are taken again, none is lost.
    for (int i = 0; i < 20; ++i)
        QVERIFY(t.send(2, data, 0xF0));
    t.closeOutput();
}

void TestTWinMidi::refusedSendsReportFailureAndFreeTheHeader_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("prepare") << int(MidiCall::OutPrepareHeader);
    QTest::newRow("long message") << int(MidiCall::OutLongMsg);
}

void TestTWinMidi::refusedSendsReportFailureAndFreeTheHeader()
{
    QFETCH(int, call);
    TWinMIDI t;
    QVERIFY(t.openOutput(1));
    const unsigned char data[2] = {0x01, 0xF7};
    // Refuse the send more times than there are headers: each refusal must
    // give its header back.
    m_driver->failCall(MidiCall(call), MMSYSERR_NOMEM, 20);
    for (int i = 0; i < 20; ++i)
        QVERIFY(!t.send(2, data, 0xF0));
    QVERIFY(t.send(2, data, 0xF0));
    QCOMPARE(m_driver->captured(kPort).size(), 1);
    // A long message refused after its first chunk stops there.
    m_driver->failCall(MidiCall::OutLongMsg, MMSYSERR_NOMEM, 1, 1);
    const QByteArray big(5000, 0x10);
    QVERIFY(!t.send(big.size(), reinterpret_cast<const unsigned char *>(big.constData()), 0xF0));
    QCOMPARE(m_driver->captured(kPort).size(), 2);

    m_driver->failCall(MidiCall::OutShortMsg, MMSYSERR_NOMEM);
    QVERIFY(!t.send(2, data, 0x90));
    t.closeOutput();
}

void TestTWinMidi::eventsArriveInOrderOnThePushThread()
{
    EventRecorder reader;
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    QVERIFY(m_driver->isPortOpen(MidiDirection::Input, kPort));
    Qt::HANDLE injecting = QThread::currentThreadId();
    QVERIFY(m_driver->injectSysEx(kPort, hexBytes("F0 43 10 4C 00 F7")));
    QVERIFY(m_driver->injectShort(kPort, 0xFE));
    QVERIFY(m_driver->injectShort(kPort, 0x004090));
    QVERIFY(m_driver->injectSysEx(kPort, hexBytes("F0 01 02")));
    QVERIFY(m_driver->injectSysEx(kPort, hexBytes("03 F7")));
    QVERIFY(reader.waitForCount(4));
    QCOMPARE(reader.texts(),
             (QStringList{"SX 43 10 4C 00 F7", "AS", "on/0 40 00", "SX 01 02 03 F7"}));
    // Injected from another thread too: still never on the injecting thread.
    Qt::HANDLE other = nullptr;
    std::thread([&] {
        other = QThread::currentThreadId();
        m_driver->injectShort(kPort, 0x0507B0);
    }).join();
    QVERIFY(reader.waitForCount(5));
    const auto events = reader.events();
    for (const RecordedEvent &e : events) {
        QVERIFY(e.thread != injecting);
        QVERIFY(e.thread != other);
        QCOMPARE(e.thread, events.first().thread);
    }
    t.closeInput();
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, kPort));
}

void TestTWinMidi::inputFiltersDropOnlyTheirKind()
{
    for (int flags : {1, 2, 4, 6}) {
        EventRecorder reader;
        TWinMIDI t;
        QVERIFY(t.openInput(1, &reader, flags));
        const long long droppedBefore = midiLayerStats().droppedSysExBytes;
        // More messages than buffers: filtered ones must still come back.
        for (int i = 0; i < 700; ++i) {
            m_driver->injectSysEx(kPort, sysEx(i, 4));
            if (i % 100 == 99)
                QTRY_COMPARE_WITH_TIMEOUT(midiLayerStats().queuedInputBuffers, 640, 10000);
        }
        m_driver->injectShort(kPort, 0x7F4090);
        m_driver->injectSysEx(kPort, hexBytes("F0 7E F7"));
        m_driver->waitIdle(kPort);
        t.closeInput(); // everything received before is handled first
        QCOMPARE(midiLayerStats().droppedSysExBytes, droppedBefore);
        const QStringList texts = reader.texts();
        if (flags & 1) {
            QCOMPARE(texts, QStringList{"on/0 40 7F"});
        } else {
            QCOMPARE(texts.size(), 701);
            QVERIFY(!texts.contains("on/0 40 7F"));
        }
    }
}

void TestTWinMidi::ringLimitsWithAHeldReader()
{
    EventRecorder reader;
    reader.hold();
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    // The first event takes the reader and holds the push thread there.
    m_driver->injectShort(kPort, 0x000090);
    QTRY_COMPARE_WITH_TIMEOUT(reader.entered(), 1, 5000);

    // Short messages are queued while 7,704 bytes are free: 319 of them.
    for (int i = 1; i <= 400; ++i)
        m_driver->injectShort(kPort, DWORD(0x90 | (i & 0x7F) << 8 | (i >> 7) << 16));
    m_driver->waitIdle(kPort);
    // Buffer records still fit: all 640 buffers.
    for (int i = 0; i < TWinMIDI::kInputHeaderCount; ++i)
        m_driver->injectSysEx(kPort, sysEx(i, 2));
    m_driver->waitIdle(kPort);
    // With every buffer out, more system exclusive is lost in the driver.
    const long long droppedBefore = midiLayerStats().droppedSysExBytes;
    m_driver->injectSysEx(kPort, sysEx(999, 2));
    m_driver->waitIdle(kPort);
    QCOMPARE(midiLayerStats().droppedSysExBytes - droppedBefore, 4LL);

    reader.release();
    QVERIFY(reader.waitForCount(1 + 319 + 640));
    const auto events = reader.events();
    for (int i = 0; i < 320; ++i) {
        QCOMPARE(events[i].type, MPEV_NOTE_ON);
        QCOMPARE(int(events[i].d[0]) | int(events[i].d[1]) << 7, i);
    }
    for (int i = 0; i < 640; ++i)
        QCOMPARE(events[320 + i].data, sysEx(i, 2).mid(1));

    // Every buffer went back: the next message arrives.
    m_driver->injectSysEx(kPort, sysEx(5, 3));
    QVERIFY(reader.waitForCount(961));
    t.closeInput();
    QCOMPARE(reader.count(), 961);
}

void TestTWinMidi::closingWithAFullRingDeliversEverythingReceivedBefore()
{
    EventRecorder reader;
    reader.hold();
    auto *t = new TWinMIDI;
    QVERIFY(t->openInput(1, &reader, 0));
    m_driver->injectShort(kPort, 0x000090);
    QTRY_COMPARE_WITH_TIMEOUT(reader.entered(), 1, 5000);
    for (int i = 0; i < 400; ++i)
        m_driver->injectShort(kPort, 0x004090);
    for (int i = 0; i < TWinMIDI::kInputHeaderCount; ++i)
        m_driver->injectSysEx(kPort, sysEx(i, 8));
    m_driver->waitIdle(kPort);

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        delete t; // closes the input
        closed = true;
    });
    QTest::qWait(100);
    QVERIFY(!closed); // waits for the push thread, which waits for the reader
    reader.release();
    closer.join();
    QCOMPARE(reader.count(), 1 + 319 + 640);
    QCOMPARE(reader.events().last().data, sysEx(639, 8).mid(1));
}

void TestTWinMidi::anEmptyBufferIsReturnedAndNothingParsed()
{
    EventRecorder reader;
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    // The start of a message stays in the first buffer until the first flush.
    m_driver->injectSysEx(kPort, hexBytes("F0 01"));
    // More empty buffers than there are: each one must go back to the driver.
    for (int i = 0; i < 700; ++i) {
        QVERIFY(m_driver->flushSysEx(kPort));
        if (i % 100 == 99)
            QTRY_COMPARE_WITH_TIMEOUT(midiLayerStats().queuedInputBuffers, 640, 10000);
    }
    m_driver->injectSysEx(kPort, hexBytes("02 F7"));
    QVERIFY(reader.waitForCount(1));
    QCOMPARE(reader.texts(), QStringList{"SX 01 02 F7"});
    t.closeInput();
    QCOMPARE(reader.count(), 1);
}

void TestTWinMidi::errorBuffersAreReturnedAndNotParsed()
{
    EventRecorder reader;
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    for (int i = 0; i < 700; ++i) {
        QVERIFY(m_driver->injectSysExError(kPort, hexBytes("F0 01 02 F7")));
        if (i % 100 == 99)
            QTRY_COMPARE_WITH_TIMEOUT(midiLayerStats().queuedInputBuffers, 640, 10000);
    }
    m_driver->injectShortError(kPort, 0x4090);
    m_driver->injectSysEx(kPort, hexBytes("F0 05 F7"));
    QVERIFY(reader.waitForCount(1));
    t.closeInput();
    QCOMPARE(reader.texts(), QStringList{"SX 05 F7"});
}

void TestTWinMidi::thousandsOfSysExArriveIntactThroughBufferReuse()
{
    EventRecorder reader;
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
        // Sizes from 3 to over two buffers, so some span several buffers.
        const int size = (i % 50 == 0) ? 9000 : 1 + (i * 37) % 300;
        m_driver->injectSysEx(kPort, sysEx(i, size));
        // Keep well within the 640 buffers.
        while (i - reader.count() > 300)
            QThread::usleep(200);
    }
    QVERIFY(reader.waitForCount(total, 30000));
    const auto events = reader.events();
    for (int i = 0; i < total; ++i) {
        const int size = (i % 50 == 0) ? 9000 : 1 + (i * 37) % 300;
        QCOMPARE(events[i].type, MPEV_SYSEX);
        QCOMPARE(events[i].data, sysEx(i, size).mid(1));
    }
    t.closeInput();
    QCOMPARE(reader.count(), total);
}

// The process's resident memory in KiB.
static long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void TestTWinMidi::aMessageThatNeverEndsKeepsMemorySteady()
{
    EventRecorder reader;
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    const long before = residentKiB();
    QVERIFY(before > 0);

    // 64 MB of one message without an end, 25 times the longest the parser
    // assembles, paced so that no buffer is lost on the way.
    // A piece can fill the rest of one buffer and the start of the next.
    auto inject = [&](const QByteArray &bytes) {
        while (midiLayerStats().queuedInputBuffers < 2)
            QThread::usleep(50);
        return m_driver->injectSysEx(kPort, bytes);
    };
    QVERIFY(inject(hexBytes("F0 43")));
    const QByteArray piece(4096, 0x11);
    long peak = before;
    for (int i = 0; i < 16384; ++i) {
        QVERIFY(inject(piece));
        if (i % 1024 == 0)
            peak = std::max(peak, residentKiB());
    }
    // The rest of it, then a message of its own.
    QVERIFY(inject(hexBytes("01 F7")));
    QVERIFY(inject(hexBytes("F0 05 F7")));
    QVERIFY(reader.waitForCount(1));
    peak = std::max(peak, residentKiB());
    t.closeInput();

    QCOMPARE(reader.texts(), QStringList{"SX 05 F7"});
    QCOMPARE(midiLayerStats().droppedSysExBytes, m_before.droppedSysExBytes);
    QCOMPARE(t.assemblyCapacity(), std::size_t(0));
    // A few MB for the longest message assembled, nothing like the 64 MB sent.
    // ThreadSanitizer's shadow memory grows with every fresh address its
    // allocator hands out, and on a busy machine the threads' interleaving
    // hands out more of them; a stream held on to would still cost more than
    // the 64 MB it is.
#if defined(__SANITIZE_THREAD__)
    constexpr long kGrowthKiB = 48 * 1024;
#else
    constexpr long kGrowthKiB = 24 * 1024;
#endif
    QVERIFY2(peak - before < kGrowthKiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
}

void TestTWinMidi::everyFailingOpenStepLeavesNothingOpen_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("input");
    QTest::newRow("midiInOpen") << int(MidiCall::InOpen) << 0 << true;
    QTest::newRow("first midiInAddBuffer") << int(MidiCall::InAddBuffer) << 0 << true;
    QTest::newRow("301st midiInAddBuffer") << int(MidiCall::InAddBuffer) << 300 << true;
    QTest::newRow("last midiInAddBuffer") << int(MidiCall::InAddBuffer) << 639 << true;
    QTest::newRow("midiInStart") << int(MidiCall::InStart) << 0 << true;
    QTest::newRow("midiOutOpen") << int(MidiCall::OutOpen) << 0 << false;
}

void TestTWinMidi::everyFailingOpenStepLeavesNothingOpen()
{
    QFETCH(int, call);
    QFETCH(int, skip);
    QFETCH(bool, input);
    m_driver->failCall(MidiCall(call), MMSYSERR_NOMEM, 1, skip);
    EventRecorder reader;
    TWinMIDI t;
    if (input)
        QVERIFY(!t.openInput(1, &reader, 0));
    else
        QVERIFY(!t.openOutput(1));
    QCOMPARE(midiLayerStats().openInputs, 0);
    QCOMPARE(midiLayerStats().openOutputs, 0);
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, kPort));
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Output, kPort));
    // The same transport opens fine afterwards.
    if (input) {
        QVERIFY(t.openInput(1, &reader, 0));
        m_driver->injectShort(kPort, 0x4090);
        QVERIFY(reader.waitForCount(1));
        t.closeInput();
    } else {
        QVERIFY(t.openOutput(1));
        t.closeOutput();
    }
    // cleanup() checks that nothing is prepared or was left prepared.
}

void TestTWinMidi::aHeaderThatCannotBePreparedIsSkipped()
{
    m_driver->failCall(MidiCall::InPrepareHeader, MMSYSERR_NOMEM, 600, 10);
    EventRecorder reader;
    reader.hold();
    TWinMIDI t;
    QVERIFY(t.openInput(1, &reader, 0));
    m_driver->clearFailures();
    m_driver->injectShort(kPort, 0x4090);
    QTRY_COMPARE_WITH_TIMEOUT(reader.entered(), 1, 5000);
    // Only 40 buffers were queued.
    const long long droppedBefore = midiLayerStats().droppedSysExBytes;
    for (int i = 0; i < 41; ++i)
        m_driver->injectSysEx(kPort, sysEx(i, 1));
    m_driver->waitIdle(kPort);
    QCOMPARE(midiLayerStats().droppedSysExBytes - droppedBefore, 3LL);
    reader.release();
    QVERIFY(reader.waitForCount(41));
    t.closeInput();
}

void TestTWinMidi::closingWhatWasNeverOpenedChangesNothing()
{
    TWinMIDI t;
    QTest::ignoreMessage(QtDebugMsg, "TWinMIDI::closeInput(0) BEGIN [[[");
    QTest::ignoreMessage(QtDebugMsg, "TWinMIDI::closeInput(0) ]] END");
    t.closeInput();
    t.closeOutput();
    QCOMPARE(m_driver->callCount(MidiCall::InClose), 0);
    QCOMPARE(m_driver->callCount(MidiCall::OutClose), 0);
    EventRecorder reader;
    QVERIFY(t.openInput(1, &reader, 0));
    QVERIFY(!t.openInput(2, &reader, 0)); // one input per transport
    QVERIFY(t.openOutput(1)); // and an output beside it
    t.closeInput();
    t.closeOutput();
}

QTEST_GUILESS_MAIN(TestTWinMidi)
#include "tst_twinmidi.moc"
