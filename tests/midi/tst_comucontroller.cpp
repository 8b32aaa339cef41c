// The port controller on the virtual driver: opening and releasing ports,
// dispatching events, processors and sequence numbers.

#include "eventrecorder.h"

#include "midi/comucontroller.h"
#include "midi/messageprocessor.h"
#include "midi/tappmidiin.h"
#include "midi/tmidiportaccessor.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <QSet>
#include <QTest>

#include <mutex>
#include <thread>

namespace {

// Every port of the created device is named after this, and port(k) gives "<device>-k".
const QString kDevice = QStringLiteral("Zorvik TARV3/TARV5");

QString port(int k)
{
    return kDevice + QStringLiteral("-%1").arg(k);
}

// Records under its own mutex, because processMessage runs on the input's thread while the test
// reads counts from its own.
class RecordingProcessor : public MessageProcessor
{
public:
    // Flags are passed through unchanged. The test at 538 relies on flags 6 to filter active
    // sensing out on that port.
    RecordingProcessor(int portId, int flags = 0) : MessageProcessor(portId, nullptr, flags) {}
    bool processMessage(MPEVENT *event) override
    {
        std::lock_guard<std::mutex> locker(mutex);
        events.append(RecordedEvent::from(*event));
        return true;
    }
    int count()
    {
        std::lock_guard<std::mutex> locker(mutex);
        return int(events.size());
    }
    QList<RecordedEvent> all()
    {
        std::lock_guard<std::mutex> locker(mutex);
        return events;
    }
    std::mutex mutex;
    QList<RecordedEvent> events;
};

// The event points into storage without copying it, so storage must stay alive for as long as the
// event is dispatched.
MPEVENT sysExEvent(DWORD portId, QByteArray &storage)
{
    MPEVENT e;
    e.type = MPEV_SYSEX;
    e.portId = portId;
    e.length = DWORD(storage.size());
    e.data = reinterpret_cast<unsigned char *>(storage.data());
    return e;
}

} // namespace

class TestComuController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portListsComeFromTheDriver();
    void portNumberZeroIsRefused();
    void anOpenInputKeepsItsFirstProcessor();
    void eventsAreStampedWithPortAndSequence();
    void sequenceNumbersAreUniqueAcrossInputs();
    void noEventReachesAProcessorAfterRelease();
    void dispatchNeedsAnOpenOutput();
    void dispatchReportsWhatWasNotSent();
    void sendsToOnePortAreNeverInterleaved();
    void aRefusedOpenLeavesNoTrace();
    void closeAllClosesEverything();

private:
    std::shared_ptr<VirtualMidiDriver> m_driver;
};

// Each test installs a fresh virtual driver: one unrelated input and output pair, then a device
// with five ports each way. The list at 495 shows the unrelated pair as number 1 and the device's
// ports -1 to -5 as numbers 2 to 6.
void TestComuController::init()
{
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Other-1"));
    m_driver->addPort(MidiDirection::Output, QStringLiteral("Other-1"));
    m_driver->createDevice(kDevice, 5, 5); // port numbers 2 to 6
}

void TestComuController::cleanup()
{
    // The counters cover the whole MIDI layer, so every test must leave no input or output open.
    QCOMPARE(midiLayerStats().openInputs, 0);
    QCOMPARE(midiLayerStats().openOutputs, 0);
    setMidiDriver(nullptr);
    m_driver.reset();
}

void TestComuController::portListsComeFromTheDriver()
{
    ComuController comu;
    // Each entry reads "number;name". The list is sorted because the driver's order is not part of
    // what is checked.
    QStringList inputs = comu.getInputPortList();
    inputs.sort();
    QCOMPARE(inputs, (QStringList{"1;Other-1", "2;" + port(1), "3;" + port(2), "4;" + port(3),
                                  "5;" + port(4), "6;" + port(5)}));
    QCOMPARE(comu.getOutputPortList().size(), 6);
    m_driver->removeDevice(kDevice); // each list is a fresh look
    // Removing the device after the first call shows up in the next call.
    QCOMPARE(comu.getInputPortList(), QStringList{"1;Other-1"});

    // A controller given a plain TMIDIPortAccessor sees no ports from the installed driver.
    ComuController bare(new TMIDIPortAccessor);
    QVERIFY(bare.getInputPortList().isEmpty());
    QVERIFY(bare.getOutputPortList().isEmpty());
}

void TestComuController::portNumberZeroIsRefused()
{
    ComuController comu;
    RecordingProcessor p(0);
    // Port number 0 is refused for both directions, and through a processor whose port id is 0.
    QVERIFY(!comu.requestPort(0, 0, 0, &p));
    QVERIFY(!comu.requestPort(1, 0, 0, nullptr));
    QVERIFY(!comu.setMessageProcessorAndOpenPort(&p));
    QVERIFY(!comu.isPortActive(0, 0));
    QVERIFY(!comu.requestPort(0, 99, 0, &p)); // no such device
    QVERIFY(!comu.isPortActive(0, 99));
}

void TestComuController::anOpenInputKeepsItsFirstProcessor()
{
    ComuController comu;
    RecordingProcessor first(6), second(6);
    // The second call also reports success, yet the port keeps delivering only to the first
    // processor.
    QVERIFY(comu.setMessageProcessorAndOpenPort(&first));
    QVERIFY(comu.setMessageProcessorAndOpenPort(&second));
    QVERIFY(comu.isPortActive(0, 6));
    QVERIFY(!comu.isPortActive(1, 6)); // directions are separate
    // 0x4090 is the packed record of note on 40 with velocity 0, low byte first.
    m_driver->injectShort(port(5), 0x4090);
    m_driver->injectSysEx(port(5), hexBytes("F0 43 F7"));
    // Delivery happens on another thread, so the count is polled for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(first.count(), 2, 5000);
    QCOMPARE(second.count(), 0);
    comu.releasePort(0, 6);
    QVERIFY(!comu.isPortActive(0, 6));
    comu.releasePort(0, 6); // not open: nothing
}

void TestComuController::eventsAreStampedWithPortAndSequence()
{
    ComuController comu;
    // Port 6 is opened with flags 6 and port 2 with flags 0.
    RecordingProcessor sysExOnly(6, 6), everything(2, 0);
    QVERIFY(comu.setMessageProcessorAndOpenPort(&sysExOnly));
    QVERIFY(comu.setMessageProcessorAndOpenPort(&everything));
    m_driver->injectShort(port(5), 0xFE); // filtered out on this port
    m_driver->injectSysEx(port(5), hexBytes("F0 43 10 F7"));
    m_driver->injectShort(port(1), 0xFE);
    QTRY_COMPARE_WITH_TIMEOUT(sysExOnly.count(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(everything.count(), 1, 5000);
    QCOMPARE(sysExOnly.all()[0].portId, DWORD(6));
    QCOMPARE(sysExOnly.all()[0].text(), QStringLiteral("SX 43 10 F7"));
    QCOMPARE(everything.all()[0].portId, DWORD(2));
    QCOMPARE(everything.all()[0].text(), QStringLiteral("AS"));
    QVERIFY(sysExOnly.all()[0].sequence != everything.all()[0].sequence);
    // The next number to be handed out lies beyond every number already given.
    QVERIFY(TAppMIDIIn::nextSequence() > sysExOnly.all()[0].sequence);
    // The processors are destroyed before comu, so the inputs are closed here while the processors
    // still exist.
    comu.CloseAllOpendPortAndDeleteAllTransporters();
}

void TestComuController::sequenceNumbersAreUniqueAcrossInputs()
{
    ComuController comu;
    RecordingProcessor a(2), b(6);
    QVERIFY(comu.setMessageProcessorAndOpenPort(&a));
    QVERIFY(comu.setMessageProcessorAndOpenPort(&b));
    // Each port receives 2000 events, injected from two threads at the same time.
    const int perPort = 2000;
    auto inject = [&](const QString &name, RecordingProcessor *p) {
        for (int i = 0; i < perPort; ++i) {
            m_driver->injectShort(name, 0x4090);
            // If the ring overflowed, events would be lost and the count would never reach
            // perPort.
            while (i - p->count() > 100) // stay well below the ring's limit
                QThread::usleep(100);
        }
    };
    std::thread ta(inject, port(1), &a), tb(inject, port(5), &b);
    ta.join();
    tb.join();
    QTRY_COMPARE_WITH_TIMEOUT(a.count(), perPort, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(b.count(), perPort, 10000);
    QSet<quint64> seen;
    for (RecordingProcessor *p : {&a, &b}) {
        quint64 last = 0;
        bool first = true;
        for (const RecordedEvent &e : p->all()) {
            // Numbers strictly increase within each port.
            QVERIFY(first || e.sequence > last); // increasing per port
            first = false;
            last = e.sequence;
            seen.insert(e.sequence);
        }
    }
    // 4000 distinct values out of 2 × 2000 events means no number was given to both ports.
    QCOMPARE(seen.size(), 2 * perPort);
    comu.CloseAllOpendPortAndDeleteAllTransporters();
}

void TestComuController::noEventReachesAProcessorAfterRelease()
{
    ComuController comu;
    RecordingProcessor p(2);
    QVERIFY(comu.setMessageProcessorAndOpenPort(&p));
    std::atomic<bool> stop{false};
    std::thread injector([&] {
        while (!stop)
            m_driver->injectShort(port(1), 0x4090);
    });
    // Waits until delivery is under way, so the release races with live input.
    QTRY_VERIFY_WITH_TIMEOUT(p.count() > 10, 5000);
    comu.releasePort(0, 2);
    const int atRelease = p.count();
    // The injector keeps running for 50 ms after the release. Any event delivered after the
    // release would raise the count.
    QTest::qWait(50);
    stop = true;
    injector.join();
    QCOMPARE(p.count(), atRelease);
    // Releasing also closes the driver's input port.
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, port(1)));
}

void TestComuController::dispatchNeedsAnOpenOutput()
{
    ComuController comu;
    QByteArray data = hexBytes("43 10 4C F7");
    const MPEVENT e = sysExEvent(6, data);
    QCOMPARE(comu.midiOutDispatch(e, 0), S_OK); // mode 0: nothing, even unopened
    // Mode 1 on an output that is not open fails.
    QCOMPARE(comu.midiOutDispatch(e, 1), E_FAIL);
    QVERIFY(comu.requestPort(1, 6, 0, nullptr));
    QVERIFY(comu.requestPort(1, 6, 0, nullptr)); // already open
    QCOMPARE(comu.midiOutDispatch(e, 1), S_OK);
    QCOMPARE(comu.midiOutDispatch(e, 0), S_OK);
    QCOMPARE(comu.midiOutDispatch(e, 3), S_OK);
    comu.releasePort(1, 6);
    QVERIFY(!comu.isPortActive(1, 6));
    QCOMPARE(comu.midiOutDispatch(e, 1), E_FAIL);
    QVERIFY(comu.requestPort(1, 6, 0, nullptr)); // reopened with its old mutex
    QCOMPARE(comu.midiOutDispatch(e, 1), S_OK);
    // Three captures: mode 1, mode 3 and the reopened mode 1. Mode 0 sends nothing.
    const auto sent = m_driver->captured(port(5));
    QCOMPARE(sent.size(), 3);
    for (const auto &m : sent)
        QCOMPARE(m.bytes, hexBytes("F0 43 10 4C F7"));
    comu.CloseAllOpendPortAndDeleteAllTransporters();
}

void TestComuController::dispatchReportsWhatWasNotSent()
{
    ComuController comu;
    QVERIFY(comu.requestPort(1, 6, 0, nullptr));
    MPEVENT sensing;
    sensing.type = MPEV_ACTIVE_SENSING;
    sensing.portId = 6;
    sensing.d2 = 0xFE;
    QCOMPARE(comu.midiOutDispatch(sensing, 1), E_FAIL); // no wire form
    MPEVENT cc;
    cc.type = MPEV_CONTROL_CHANGE;
    cc.portId = 6;
    cc.d1 = 7;
    cc.d2 = 100;
    // Only the next OutShortMsg call fails, as the successful dispatch right after shows.
    m_driver->failCall(MidiCall::OutShortMsg, MMSYSERR_NOMEM);
    QCOMPARE(comu.midiOutDispatch(cc, 1), E_FAIL); // the driver refused it
    QVERIFY(m_driver->captured(port(5)).isEmpty());
    QCOMPARE(comu.midiOutDispatch(cc, 1), S_OK);
    QCOMPARE(m_driver->captured(port(5)).size(), 1);
    comu.CloseAllOpendPortAndDeleteAllTransporters();
}

void TestComuController::sendsToOnePortAreNeverInterleaved()
{
    ComuController comu;
    QVERIFY(comu.requestPort(1, 6, 0, nullptr));
    // 4999 bytes of 0x11 and a final F7. With the leading F0 that is 5001 bytes on the wire, sent
    // as 4096 + 905.
    QByteArray big(5000, 0x11);
    big[big.size() - 1] = char(0xF7);
    QByteArray small = hexBytes("22 F7");
    std::thread bigSender([&] { QCOMPARE(comu.midiOutDispatch(sysExEvent(6, big), 1), S_OK); });
    std::thread smallSender([&] {
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(comu.midiOutDispatch(sysExEvent(6, small), 1), S_OK);
            QThread::msleep(10);
        }
    });
    bigSender.join();
    smallSender.join();
    const auto sent = m_driver->captured(port(5));
    // 22 captures: the two pieces of the large message plus twenty small ones.
    QCOMPARE(sent.size(), 22);
    int firstChunk = -1;
    // Finds the last capture of exactly 4096 bytes.
    for (int i = 0; i < sent.size(); ++i)
        if (sent[i].bytes.size() == 4096)
            firstChunk = i;
    QVERIFY(firstChunk >= 0 && firstChunk + 1 < sent.size());
    // If a small send had slipped in between the two pieces, the capture after the 4096-byte one
    // would not be 905 bytes.
    QCOMPARE(sent[firstChunk + 1].bytes.size(), 905); // the rest follows at once
    comu.CloseAllOpendPortAndDeleteAllTransporters();
}

void TestComuController::aRefusedOpenLeavesNoTrace()
{
    ComuController comu;
    m_driver->failCall(MidiCall::OutOpen, MMSYSERR_ALLOCATED);
    QVERIFY(!comu.requestPort(1, 6, 0, nullptr));
    QVERIFY(!comu.isPortActive(1, 6));
    QByteArray data = hexBytes("01 F7");
    QCOMPARE(comu.midiOutDispatch(sysExEvent(6, data), 1), E_FAIL);
    m_driver->failCall(MidiCall::InStart, MMSYSERR_NOMEM);
    RecordingProcessor p(6);
    QVERIFY(!comu.setMessageProcessorAndOpenPort(&p));
    QVERIFY(!comu.isPortActive(0, 6));
    QCOMPARE(midiLayerStats().openInputs, 0);
    // A failed input start leaves no header prepared.
    QCOMPARE(midiLayerStats().preparedHeaders, 0);
    // After the single refused call both opens succeed. They stay open for the destructor to close
    // before cleanup checks the counters.
    QVERIFY(comu.requestPort(1, 6, 0, nullptr));
    QVERIFY(comu.setMessageProcessorAndOpenPort(&p));
}

void TestComuController::closeAllClosesEverything()
{
    RecordingProcessor in1(2), in5(6);
    {
        ComuController comu;
        QVERIFY(comu.setMessageProcessorAndOpenPort(&in1));
        QVERIFY(comu.setMessageProcessorAndOpenPort(&in5));
        QVERIFY(comu.requestPort(1, 6, 0, nullptr));
        QVERIFY(comu.requestPort(1, 2, 0, nullptr));
        comu.CloseAllOpendPortAndDeleteAllTransporters();
        // Both directions are checked for both numbers.
        for (DWORD n : {2u, 6u}) {
            QVERIFY(!comu.isPortActive(0, n));
            QVERIFY(!comu.isPortActive(1, n));
        }
        QCOMPARE(midiLayerStats().openInputs, 0);
        QCOMPARE(midiLayerStats().openOutputs, 0);
        // Usable again afterwards; the destructor closes what is left.
        QVERIFY(comu.requestPort(1, 6, 0, nullptr));
        QVERIFY(comu.setMessageProcessorAndOpenPort(&in5));
    }
    QCOMPARE(midiLayerStats().openInputs, 0);
    QCOMPARE(midiLayerStats().openOutputs, 0);
}

QTEST_GUILESS_MAIN(TestComuController)
#include "tst_comucontroller.moc"
