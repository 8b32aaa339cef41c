#pragma once
// An in-process MIDI system for tests, benchmarks and the keyboard simulator.
//
// Install it with setMidiDriver(std::make_shared<VirtualMidiDriver>()) before
// the editor's code lists or opens ports. Then create devices and ports:
//
//   auto driver = std::make_shared<VirtualMidiDriver>();
//   setMidiDriver(driver);
//   driver->createDevice("Zorvik TARV3/TARV5", 5, 5);
//       // inputs and outputs "Zorvik TARV3/TARV5-1" .. "Zorvik TARV3/TARV5-5"
//
// Directions are the editor's: an input port is one the editor opens with
// midiInOpen and the test injects into (what the device sends); an output
// port is one the editor writes to with midiOutShortMsg/midiOutLongMsg and the
// test captures from (what the device receives). Ports are found by their
// full name; with two ports of the same name the first one counts. The winmm
// device id of a port is its position in the list of its direction, which
// changes when ports before it come or go, as on a real system.
//
// A port the editor has open stays tied to its name, as on RtMidiDriver:
// removed, it carries nothing either way; once a port of that name is
// created again, the open port is linked to it and carries messages again.
// What the device side had (captured messages, the listener, held
// completions asked for) belonged to the device that left and is gone.
//
// Injection runs on the caller's thread up to the layer, which hands it to
// the port's callback thread; waitIdle() waits for that hand-over. Injecting
// into a port that is not open (or not started) loses the message, as a cable
// into a closed port would.
//
// Every call of the layer can be made to fail (failCall), completions of long
// output messages can be held back (setHoldCompletions), and output can be
// watched as it is sent (setOutputListener). All members are thread-safe.

#include "platform/mididriver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VirtualMidiDriver : public MidiDriver
{
public:
    // One message the editor sent on an output port.
    struct CapturedMessage {
        // Short messages: the status byte and its data bytes (as many as the
        // status calls for). Long messages: exactly the bytes given.
        QByteArray bytes;
        bool isLong = false;
        // The packed form of a short message; 0 for long ones.
        DWORD packed = 0;
        // When it was sent, in microseconds of the monotonic clock (nowUs()).
        qint64 timeUs = 0;
    };
    using OutputListener = std::function<void(const QString &port, const CapturedMessage &)>;

    VirtualMidiDriver();
    ~VirtualMidiDriver() override;

    static qint64 nowUs();

    // ---- ports ----
    // Adds a device with ports "<name>-1" .. "<name>-<inputs>" on the input
    // side and likewise on the output side, after the ports already present.
    // False when a device of that name exists.
    bool createDevice(const QString &name, int inputs, int outputs);
    // Removes a device's ports; open ones stop receiving and fail to send
    // until ports of their names come back.
    bool removeDevice(const QString &name);
    // Adds one port with exactly this name (any text, also empty), outside
    // any device.
    void addPort(MidiDirection direction, const QString &portName);
    bool removePort(MidiDirection direction, const QString &portName);
    QStringList portNames(MidiDirection direction) const;
    bool isPortOpen(MidiDirection direction, const QString &portName) const;

    // ---- input side: what the editor receives ----
    // Each returns false when the port is missing or not open.
    bool injectShort(const QString &port, DWORD packed);
    bool injectSysEx(const QString &port, const QByteArray &bytes);
    // Hands the front input buffer back as it is, also empty.
    bool flushSysEx(const QString &port);
    bool injectShortError(const QString &port, DWORD packed);
    bool injectSysExError(const QString &port, const QByteArray &bytes);
    // One whole message as on the wire: F0 ... (system exclusive, or any
    // piece of one) goes in as data, anything else as a short message made of
    // its first three bytes.
    bool injectMessage(const QString &port, const QByteArray &bytes);
    // Waits until everything injected into the port so far has reached the
    // application's callback. Not from that callback.
    void waitIdle(const QString &port);

    // ---- output side: what the editor sent ----
    QList<CapturedMessage> captured(const QString &port) const;
    QList<CapturedMessage> takeCaptured(const QString &port);
    // Waits until the port holds at least count captured messages; false on
    // time-out.
    bool waitForCaptured(const QString &port, int count, int timeoutMs) const;
    // Called on the sending thread after each message is captured (null
    // removes it). Keep it short; it may inject, but must not send on the
    // same port.
    void setOutputListener(const QString &port, OutputListener listener);
    // While held, long messages on the port stay unfinished (their headers in
    // the queue) until released; a reset of the port drops them.
    void setHoldCompletions(const QString &port, bool hold);
    int heldCompletions(const QString &port) const;
    // Finishes up to count held messages, oldest first (-1: all); returns how
    // many were finished.
    int releaseCompletions(const QString &port, int count = -1);

    // ---- failures ----
    // Makes the layer's call fail with result: after skipping `skip` calls,
    // the next `times` calls fail (times -1: every call from then on).
    void failCall(MidiCall call, MMRESULT result, int times = 1, int skip = 0);
    void clearFailures();
    // How often the layer made each call since the driver was created.
    int callCount(MidiCall call) const;

    // ---- MidiDriver ----
    UINT portCount(MidiDirection direction) override;
    MMRESULT portName(MidiDirection direction, UINT index, QString *name) override;
    MMRESULT openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                       std::unique_ptr<MidiDriverInput> *port) override;
    MMRESULT openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                        std::unique_ptr<MidiDriverOutput> *port) override;
    MMRESULT failureFor(MidiCall call) override;

    struct State;
    struct Port;

private:
    std::shared_ptr<State> m_state;
};
