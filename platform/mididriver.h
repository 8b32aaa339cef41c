#pragma once
// The small interface between our winmm layer (platform/winmidi.h) and the
// MIDI system underneath it. The layer does all of winmm's bookkeeping
// (headers, buffer FIFO, callback threads); a driver only lists ports, opens
// them, delivers what arrives and sends what it is given.
//
// The driver in use is process-wide: setMidiDriver() chooses it (tests install
// a VirtualMidiDriver); until something is set, defaultMidiDriver() picks one
// on first use by the environment variable EDITOR_MIDI_DRIVER:
//   unset or "alsa"  RtMidi on ALSA (the editor's default)
//   "jack"           RtMidi on JACK
//   "virtual"        an empty VirtualMidiDriver
//   "none"           no MIDI at all
// Where the chosen MIDI system cannot be reached, there are simply no ports.
// Ports already open keep the driver they were opened on.

#include "platform/wintypes.h"

#include <QString>

#include <cstddef>
#include <memory>

enum class MidiDirection { Input = 0, Output = 1 };

// The length of a short message with its status byte (1 to 3).
inline int midiShortMessageLength(BYTE status)
{
    if (status < 0x80)
        return 1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    return status == 0xF2 ? 3 : 1;
}

// Every winmm call of the layer, so a driver can make any of them fail.
enum class MidiCall {
    InGetNumDevs,
    InGetDevCaps,
    InOpen,
    InPrepareHeader,
    InUnprepareHeader,
    InAddBuffer,
    InStart,
    InStop,
    InReset,
    InClose,
    OutGetNumDevs,
    OutGetDevCaps,
    OutOpen,
    OutPrepareHeader,
    OutUnprepareHeader,
    OutShortMsg,
    OutLongMsg,
    OutReset,
    OutClose,
};

// Where a driver delivers what arrives on an open input. Implemented by the
// layer; may be called from any one driver thread at a time per port. Calls
// are cheap and never block for long: they copy into the queued buffers and
// queue the callback for the port's callback thread.
class MidiInputSink
{
public:
    virtual ~MidiInputSink() = default;
    // A short message packed as winmm packs it: status in the lowest byte.
    virtual void shortMessage(DWORD packed) = 0;
    // System-exclusive bytes: a whole message, or any piece of one, in order.
    virtual void sysExData(const BYTE *bytes, std::size_t length) = 0;
    // Hands the front buffer back as it is, also when it is empty (drivers do
    // this on a time-out).
    virtual void sysExFlush() = 0;
    // A malformed short message (MIM_ERROR).
    virtual void shortError(DWORD packed) = 0;
    // Malformed system-exclusive data (MIM_LONGERROR with these bytes).
    virtual void sysExError(const BYTE *bytes, std::size_t length) = 0;
    // Returns once everything delivered so far has been passed to the
    // application's callback (or the port was closed). Never call it from the
    // port's own callback.
    virtual void waitIdle() = 0;
};

// Where a driver reports that a long message has gone out. Implemented by the
// layer; may be called from any thread, also from inside sendLong().
class MidiOutputSink
{
public:
    virtual ~MidiOutputSink() = default;
    virtual void longMessageDone(quint64 token) = 0;
};

// An open input port of a driver. Destroying it closes the port; once the
// destructor has returned the driver calls its sink no more.
class MidiDriverInput
{
public:
    virtual ~MidiDriverInput() = default;
};

// An open output port of a driver. Destroying it closes the port.
class MidiDriverOutput
{
public:
    virtual ~MidiDriverOutput() = default;
    virtual MMRESULT sendShort(DWORD packed) = 0;
    // Sends bytes (copied before the call returns) and later reports
    // completion through the sink with the given token, unless refused.
    virtual MMRESULT sendLong(const BYTE *bytes, std::size_t length, quint64 token) = 0;
    // Forgets completions not yet reported; the layer returns those headers.
    virtual void reset() = 0;
};

class MidiDriver
{
public:
    virtual ~MidiDriver() = default;

    // The ports of one direction, indexed 0 .. portCount - 1 as winmm's
    // device ids. The list may change at any time.
    virtual UINT portCount(MidiDirection direction) = 0;
    virtual MMRESULT portName(MidiDirection direction, UINT index, QString *name) = 0;

    // An open port stays tied to the name of the port it was opened on, as
    // a device keeps its number on Windows while it is unplugged: when the
    // port goes (a keyboard switched off), nothing arrives and sends fail or
    // go nowhere; when a port of that name comes back, the driver links the
    // open port to it again (as the port appears, or on a thread of the
    // driver's own where the system announces it).
    virtual MMRESULT openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                               std::unique_ptr<MidiDriverInput> *port) = 0;
    virtual MMRESULT openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                                std::unique_ptr<MidiDriverOutput> *port) = 0;

    // Asked by the layer at the start of every call: a result other than
    // MMSYSERR_NOERROR makes that call fail with it, doing nothing. Drivers
    // for real MIDI systems keep the default.
    virtual MMRESULT failureFor(MidiCall call);
};

// A driver without ports: what the editor sees where there is no MIDI system.
class NullMidiDriver : public MidiDriver
{
public:
    UINT portCount(MidiDirection direction) override;
    MMRESULT portName(MidiDirection direction, UINT index, QString *name) override;
    MMRESULT openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                       std::unique_ptr<MidiDriverInput> *port) override;
    MMRESULT openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                        std::unique_ptr<MidiDriverOutput> *port) override;
};

// The driver in use (never null).
std::shared_ptr<MidiDriver> midiDriver();
// Makes driver the one in use (null means the default again); returns the
// previous one.
std::shared_ptr<MidiDriver> setMidiDriver(std::shared_ptr<MidiDriver> driver);
// The driver chosen by EDITOR_MIDI_DRIVER (see above); never null.
std::shared_ptr<MidiDriver> defaultMidiDriver();
