#pragma once
// The part of the Windows multimedia MIDI interface the MIDI port layer calls,
// declared in our own terms and implemented once for Linux over whichever
// MidiDriver is chosen (platform/mididriver.h).
//
// The implementation keeps winmm's bookkeeping, because the transport code is
// written against it:
//  - a header is PREPARED between prepare and unprepare, INQUEUE while the
//    layer or the driver owns it, DONE once it has been handed back;
//  - added input buffers form a FIFO; incoming system-exclusive data is copied
//    into the front buffer, which is handed back (MIM_LONGDATA) when it is full
//    or when the message ends with F7; with no buffer queued the data is lost;
//  - unpreparing or re-adding a queued header answers MIDIERR_STILLPLAYING;
//  - midiInReset hands every queued buffer back (empty ones with 0 bytes),
//    midiOutReset every unfinished long message (MOM_DONE);
//  - every callback of a handle runs on that handle's own callback thread (the
//    "driver thread"), one at a time and in order, with no layer lock held, and
//    none runs after midiInClose/midiOutClose has returned. Do not close a
//    handle from inside its own callback (refused with MMSYSERR_ERROR).
//    Short messages still waiting for the callback when the input is closed
//    are dropped; buffer returns are still delivered before close returns.

#include "platform/wintypes.h"

#include <atomic>

struct MidiInHandle;
struct MidiOutHandle;
using HMIDIIN = MidiInHandle *;
using HMIDIOUT = MidiOutHandle *;

// Port names may be longer than on Windows (32): ALSA and JACK client names
// are, and cutting them would lose the "-<k>" suffix the editor looks for.
constexpr UINT MAXPNAMELEN = 128;

struct MIDIINCAPSW {
    wchar_t szPname[MAXPNAMELEN];
};

struct MIDIOUTCAPSW {
    wchar_t szPname[MAXPNAMELEN];
};

// A buffer for system-exclusive data, in either direction. The layer changes
// dwFlags on its own threads while the owner polls it, and callbacks read
// dwUser while the owner may already reuse a finished header, so those two are
// atomic here. A zero-initialised array (new MIDIHDR[n]()) is all zeros.
struct MIDIHDR {
    char *lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::atomic<DWORD_PTR> dwUser;
    std::atomic<DWORD> dwFlags;
};
using LPMIDIHDR = MIDIHDR *;

// dwFlags bits.
constexpr DWORD MHDR_DONE = 0x1;
constexpr DWORD MHDR_PREPARED = 0x2;
constexpr DWORD MHDR_INQUEUE = 0x4;

// Callback messages.
constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_CLOSE = 0x3C2;
constexpr UINT MIM_DATA = 0x3C3;
constexpr UINT MIM_LONGDATA = 0x3C4;
constexpr UINT MIM_ERROR = 0x3C5;
constexpr UINT MIM_LONGERROR = 0x3C6;
constexpr UINT MOM_OPEN = 0x3C7;
constexpr UINT MOM_CLOSE = 0x3C8;
constexpr UINT MOM_DONE = 0x3C9;
constexpr UINT MIM_MOREDATA = 0x3CC;

// Results.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
constexpr MMRESULT MIDIERR_NODEVICE = 68;

// Open flags: no callback, or a callback function.
constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;

// The callback passed (cast to DWORD_PTR) to midiInOpen/midiOutOpen. handle
// is the HMIDIIN or HMIDIOUT. For MIM_DATA param1 is the packed short message
// (status in the lowest byte) and param2 the milliseconds since midiInStart;
// for MIM_LONGDATA, MIM_LONGERROR and MOM_DONE param1 is the MIDIHDR*.
using MidiCallback = void (*)(void *handle, UINT message, DWORD_PTR instance,
                              DWORD_PTR param1, DWORD_PTR param2);

UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsW(UINT_PTR deviceId, MIDIINCAPSW *caps, UINT capsSize);
MMRESULT midiInOpen(HMIDIIN *handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInClose(HMIDIIN handle);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCapsW(UINT_PTR deviceId, MIDIOUTCAPSW *caps, UINT capsSize);
MMRESULT midiOutOpen(HMIDIOUT *handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR *header, UINT headerSize);
MMRESULT midiOutReset(HMIDIOUT handle);
MMRESULT midiOutClose(HMIDIOUT handle);

// Not part of winmm: counters for tests that check nothing is left behind.
struct MidiLayerStats {
    int openInputs = 0;
    int openOutputs = 0;
    // Headers prepared on handles that are still open.
    int preparedHeaders = 0;
    // Input buffers waiting in the queues of open inputs.
    int queuedInputBuffers = 0;
    // Headers that were still prepared when their handle was closed, since
    // the process started.
    int headersLeftPrepared = 0;
    // System-exclusive bytes lost because no input buffer was queued.
    long long droppedSysExBytes = 0;
    // Short messages lost because the application's callback fell far behind.
    long long droppedShortMessages = 0;
};
MidiLayerStats midiLayerStats();
