// What tests and the keyboard simulator rely on in the virtual driver:
// devices and port names, capture with times, the output listener, held
// completions, the failure rules, and open ports that follow their device
// when it leaves and comes back.

#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <QTest>

#include <thread>

// Each test runs against a new VirtualMidiDriver that init installs with setMidiDriver, so the
// Windows-style midi* calls below reach that driver. Tests can also reach it directly through
// m_driver to create devices, inject input and read captures.
class TestVirtualMidiDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void devicesNameTheirPorts();
    void captureKeepsWhatWasSentWithItsTime();
    void theListenerRunsOnTheSendingThreadAndMayAnswer();
    void failureRulesSkipThenFailAGivenNumberOfTimes();
    void openPortsAreLinkedAgainWhenTheirDeviceComesBack_data();
    void openPortsAreLinkedAgainWhenTheirDeviceComesBack();

private:
    std::shared_ptr<VirtualMidiDriver> m_driver;
};

namespace {

// Callback in the form that midiInOpen expects with CALLBACK_FUNCTION. The instance value is the
// address of a std::atomic<DWORD>. For MIM_DATA, param1 is the packed short message, and it
// becomes the latest value received. Because the value is atomic, the test can read it after
// waitIdle without racing the delivering side.
void inputCallback(void *, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    // Open and close notices are ignored, so only data messages change the value.
    if (message == MIM_DATA)
        reinterpret_cast<std::atomic<DWORD> *>(instance)->store(DWORD(param1));
}

} // namespace

void TestVirtualMidiDriver::init()
{
    // A new driver for each test, so devices, captures, listeners, failure rules and call counts
    // never carry over into the next test.
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
}

void TestVirtualMidiDriver::cleanup()
{
    // The driver is uninstalled first, and only then is the test's own reference dropped.
    setMidiDriver(nullptr);
    m_driver.reset();
}

void TestVirtualMidiDriver::devicesNameTheirPorts()
{
    // Port names are the device name plus "-n", counted from 1 in each direction. Five inputs
    // therefore give "…-1" to "…-5", and slashes and spaces in the name stay as they are.
    const QString keyboard = QStringLiteral("Zorvik TARV3/TARV5");
    QVERIFY(m_driver->createDevice(keyboard, 5, 5));
    // A second device with a name already in use is refused, whatever its port counts.
    QVERIFY(!m_driver->createDevice(keyboard, 1, 1)); // one device per name
    QVERIFY(m_driver->createDevice(QStringLiteral("Synth: A-B"), 1, 2));
    // Inputs are listed device by device in creation order, so the 5 keyboard ports come before
    // Synth's single input. Outputs are 5 + 2 = 7.
    QCOMPARE(m_driver->portNames(MidiDirection::Input),
             (QStringList{keyboard + "-1", keyboard + "-2", keyboard + "-3", keyboard + "-4",
                          keyboard + "-5", "Synth: A-B-1"}));
    QCOMPARE(m_driver->portNames(MidiDirection::Output).size(), 7);
    // midiInGetNumDevs counts the same 5 + 1 = 6 inputs that the port list shows.
    QCOMPARE(midiInGetNumDevs(), 6u);

    // Removing a device drops all its ports. Removing the same name again returns false because
    // nothing of that name is left.
    QVERIFY(m_driver->removeDevice(keyboard));
    QVERIFY(!m_driver->removeDevice(keyboard));
    QCOMPARE(m_driver->portNames(MidiDirection::Output),
             (QStringList{"Synth: A-B-1", "Synth: A-B-2"}));
    // Removing a device frees its name. The outputs are again 2 + 5 = 7.
    QVERIFY(m_driver->createDevice(keyboard, 5, 5)); // it can come back
    QCOMPARE(midiOutGetNumDevs(), 7u);
}

void TestVirtualMidiDriver::captureKeepsWhatWasSentWithItsTime()
{
    // The device has no inputs and one output, so output index 0 is "Dev-1".
    m_driver->createDevice(QStringLiteral("Dev"), 0, 1);
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Read before sending, on the same clock as the capture times, so both times can be checked to
    // be no earlier.
    const qint64 before = VirtualMidiDriver::nowUs();
    // The low byte 0xC3 is the status and 0x12 the program. A program change carries only one data
    // byte, so the 0x05 in the third byte is not captured.
    QCOMPARE(midiOutShortMsg(out, 0x0512C3), MMSYSERR_NOERROR); // program change: 2 bytes
    // 0xFE is a single-byte status, so it is captured as one byte.
    QCOMPARE(midiOutShortMsg(out, 0xFE), MMSYSERR_NOERROR);
    // takeCaptured hands over the port's messages in send order and empties its capture, as the
    // captured() check below shows.
    const auto sent = m_driver->takeCaptured(QStringLiteral("Dev-1"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].bytes, QByteArray("\xC3\x12", 2));
    QCOMPARE(sent[1].bytes, QByteArray("\xFE", 1));
    QVERIFY(sent[0].timeUs >= before && sent[1].timeUs >= sent[0].timeUs);
    QVERIFY(m_driver->captured(QStringLiteral("Dev-1")).isEmpty());
    // Nothing more was sent, so waiting for one message gives up at its time-out of 20 and returns
    // false.
    QVERIFY(!m_driver->waitForCaptured(QStringLiteral("Dev-1"), 1, 20));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
}

void TestVirtualMidiDriver::theListenerRunsOnTheSendingThreadAndMayAnswer()
{
    // A device that answers every message on its output with a note on its input.
    m_driver->createDevice(QStringLiteral("Echo"), 1, 1);
    // Written inside the listener and read after midiOutShortMsg returns. No locking is needed
    // because the listener runs on this thread before the send returns.
    std::thread::id listenerThread;
    // The listener answers every output message with a note-on (0x90), key 0x40, whose velocity is
    // the last byte of what was sent.
    m_driver->setOutputListener(QStringLiteral("Echo-1"),
                                [&](const QString &port, const VirtualMidiDriver::CapturedMessage &m) {
                                    listenerThread = std::this_thread::get_id();
                                    QCOMPARE(port, QStringLiteral("Echo-1"));
                                    // Injecting from inside the listener is allowed. The input
                                    // reaches the callback asynchronously, which is why the test
                                    // calls waitIdle before reading it.
                                    m_driver->injectMessage(QStringLiteral("Echo-1"),
                                                            QByteArray("\x90\x40", 2) + m.bytes.right(1));
                                });
    std::atomic<DWORD> received{0};
    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    // Input 0 is Echo-1. The callback gets the address of received as its instance value.
    QCOMPARE(midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&inputCallback),
                        reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    // Following the WinMM rule, an input port delivers data only after midiInStart.
    QCOMPARE(midiInStart(in), MMSYSERR_NOERROR);
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 0x2A07B0 is status 0xB0, byte 0x07, then last byte 0x2A. The listener injects 90 40 2A,
    // which arrives packed as 0x2A4090.
    QCOMPARE(midiOutShortMsg(out, 0x2A07B0), MMSYSERR_NOERROR);
    QCOMPARE(listenerThread, std::this_thread::get_id());
    // Waits until the injected message has been delivered to inputCallback, so the load below sees
    // it.
    m_driver->waitIdle(QStringLiteral("Echo-1"));
    QCOMPARE(received.load(), DWORD(0x2A4090));
    midiInClose(in);
    midiOutClose(out);
}

void TestVirtualMidiDriver::failureRulesSkipThenFailAGivenNumberOfTimes()
{
    // One input and no outputs, so midiInGetNumDevs normally returns 1.
    m_driver->createDevice(QStringLiteral("Dev"), 1, 0);
    // With these arguments the first call passes, the next two fail with MMSYSERR_NODRIVER, and
    // later calls pass again, as the four calls below trace.
    m_driver->failCall(MidiCall::InGetDevCaps, MMSYSERR_NODRIVER, 2, 1);
    MIDIINCAPSW caps;
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // A count of -1 with no skip makes every call fail until clearFailures. midiInGetNumDevs has
    // no error result, so a failure shows as 0 devices.
    m_driver->failCall(MidiCall::InGetNumDevs, MMSYSERR_ERROR, -1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(midiInGetNumDevs(), 0u);
    m_driver->clearFailures();
    QCOMPARE(midiInGetNumDevs(), 1u);
    // Failed calls are counted too, and counts survive clearFailures. That gives 4 caps calls, and
    // 5 failed + 1 passing = 6 device-count calls.
    QCOMPARE(m_driver->callCount(MidiCall::InGetDevCaps), 4);
    QCOMPARE(m_driver->callCount(MidiCall::InGetNumDevs), 6);
}

void TestVirtualMidiDriver::openPortsAreLinkedAgainWhenTheirDeviceComesBack_data()
{
    // Both ways of making the device leave take away every port this test opens.
    QTest::addColumn<bool>("wholeDevice");
    QTest::newRow("the device is removed and created again") << true;
    QTest::newRow("its ports are removed and added again") << false;
}

// A keyboard switched off and on again: the editor's open ports stay tied to
// the names they were opened on, and carry messages again once ports of
// those names are back, wherever the list puts them. What the device side
// had (captured messages, a listener) belonged to the device that left.
void TestVirtualMidiDriver::openPortsAreLinkedAgainWhenTheirDeviceComesBack()
{
    QFETCH(bool, wholeDevice);
    const QString dev1 = QStringLiteral("Dev-1");
    const QString dev2 = QStringLiteral("Dev-2");
    // Inputs and outputs are listed as Dev-1 (0), Dev-2 (1), Other-1 (2) at this point.
    QVERIFY(m_driver->createDevice(QStringLiteral("Dev"), 2, 2));
    QVERIFY(m_driver->createDevice(QStringLiteral("Other"), 1, 1));
    std::atomic<DWORD> received{0};
    HMIDIIN in = nullptr;
    HMIDIIN closedWhileAway = nullptr;
    HMIDIOUT out = nullptr;
    // Index 1 is Dev-2's input, and it delivers to inputCallback.
    QCOMPARE(midiInOpen(&in, 1, reinterpret_cast<DWORD_PTR>(&inputCallback),
                        reinterpret_cast<DWORD_PTR>(&received), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    QCOMPARE(midiInStart(in), MMSYSERR_NOERROR);
    // Index 0 is Dev-1's input, opened without a callback. It is closed while the device is away.
    QCOMPARE(midiInOpen(&closedWhileAway, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Index 1 is Dev-2's output.
    QCOMPARE(midiOutOpen(&out, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    int heardByTheOldDevice = 0;
    // This listener belongs to the Dev-2 output of the device as it is now. It must hear nothing
    // once that device is gone.
    m_driver->setOutputListener(dev2, [&](const QString &, const VirtualMidiDriver::CapturedMessage &) {
        ++heardByTheOldDevice;
    });
    // A program change to Dev-2's output reaches the listener exactly once.
    QCOMPARE(midiOutShortMsg(out, 0x0001C0), MMSYSERR_NOERROR);
    QCOMPARE(heardByTheOldDevice, 1);

    if (wholeDevice) {
        QVERIFY(m_driver->removeDevice(QStringLiteral("Dev")));
    } else {
        // Dev-1's output is left in place. The test never opened it, so every opened port still
        // goes away.
        for (const QString &name : {dev1, dev2})
            QVERIFY(m_driver->removePort(MidiDirection::Input, name));
        QVERIFY(m_driver->removePort(MidiDirection::Output, dev2));
    }
    // Away: nothing goes either way.
    QVERIFY(!m_driver->injectShort(dev2, 0x0002C0));
    QCOMPARE(midiOutShortMsg(out, 0x0003C0), MMSYSERR_NODRIVER);
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, dev2));
    // Closing a handle whose port is away still succeeds.
    QCOMPARE(midiInClose(closedWhileAway), MMSYSERR_NOERROR);

    if (wholeDevice) {
        QVERIFY(m_driver->createDevice(QStringLiteral("Dev"), 2, 2));
    } else {
        for (const QString &name : {dev1, dev2})
            m_driver->addPort(MidiDirection::Input, name);
        m_driver->addPort(MidiDirection::Output, dev2);
    }
    // Other-1 now comes first because Dev's ports were added after it, so index 1 now names Dev-1.
    // Handles follow the name, not the index.
    QCOMPARE(m_driver->portNames(MidiDirection::Input), (QStringList{"Other-1", "Dev-1", "Dev-2"}));
    // The handles opened on Dev-2 before it left are linked to the new Dev-2 ports.
    QVERIFY(m_driver->isPortOpen(MidiDirection::Input, dev2));
    QVERIFY(m_driver->isPortOpen(MidiDirection::Output, dev2));
    // Dev-1's input was closed while away, so it comes back closed.
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, dev1));
    // The 0x0001C0 captured before removal is not carried over to the new port.
    QVERIFY(m_driver->captured(dev2).isEmpty());

    // The inject reaches inputCallback through the old handle, and the earlier midiInStart still
    // holds.
    QVERIFY(m_driver->injectShort(dev2, 0x0004C0));
    m_driver->waitIdle(dev2);
    QCOMPARE(received.load(), DWORD(0x0004C0));
    QCOMPARE(midiOutShortMsg(out, 0x0005C0), MMSYSERR_NOERROR);
    QCOMPARE(m_driver->captured(dev2).size(), 1);
    // Only the message sent after the return is captured.
    QCOMPARE(m_driver->captured(dev2).first().packed, DWORD(0x0005C0));
    // The listener left with the old device, so the count is still 1.
    QCOMPARE(heardByTheOldDevice, 1);
    // The port closed while away is a port like any other when it is back.
    QCOMPARE(midiInOpen(&closedWhileAway, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    QVERIFY(m_driver->isPortOpen(MidiDirection::Input, dev1));

    // After both Dev-2 handles are closed, neither Dev-2 port counts as open.
    QCOMPARE(midiInReset(in), MMSYSERR_NOERROR);
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiInClose(closedWhileAway), MMSYSERR_NOERROR);
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, dev2));
    QVERIFY(!m_driver->isPortOpen(MidiDirection::Output, dev2));
}

QTEST_GUILESS_MAIN(TestVirtualMidiDriver)
#include "tst_virtualmididriver.moc"
