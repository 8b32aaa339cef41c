#pragma once
// The MIDI event record that crosses the MIDI port layer in both directions,
// its dispatch mode, and the interface through which an input hands parsed
// events to its reader.

#include "platform/wintypes.h"

#include <QtGlobal>

// Kinds of MPEVENT::type, one bit each.
constexpr DWORD MPEV_IDLE = 0x1; // the parser's own idle state; never delivered nor sent
constexpr DWORD MPEV_NRPN = 0x2; // output only: d1/d2 parameter MSB/LSB, d3/d4 data MSB/LSB
constexpr DWORD MPEV_RPN = 0x4; // output only: as NRPN
constexpr DWORD MPEV_BANK_PROGRAM = 0x8; // output only: d1/d2 bank MSB/LSB, d3 program
constexpr DWORD MPEV_ACTIVE_SENSING = 0x10; // d2 = 0xFE
constexpr DWORD MPEV_NOTE_OFF = 0x20;
constexpr DWORD MPEV_NOTE_ON = 0x40; // velocity 0 stays a note on
constexpr DWORD MPEV_POLY_PRESSURE = 0x80;
constexpr DWORD MPEV_CONTROL_CHANGE = 0x100;
constexpr DWORD MPEV_PROGRAM_CHANGE = 0x200;
constexpr DWORD MPEV_CHANNEL_PRESSURE = 0x400;
constexpr DWORD MPEV_PITCH_BEND = 0x800; // d1 LSB, d2 MSB
constexpr DWORD MPEV_SYSEX = 0x10000; // system exclusive that began with F0
constexpr DWORD MPEV_SYSEX_F7 = 0x20000; // system exclusive that began with F7
constexpr DWORD MPEV_SYSEX_MASK = 0x3F0000;

struct MPEVENT {
    DWORD type = MPEV_IDLE;
    // Input: the number of the port it came from. Output: the port it is for.
    DWORD portId = 0;
    // 0 to 15 for channel messages, 0 otherwise.
    int channel = 0;
    // Input only: unique and increasing across all inputs of the process.
    quint64 sequence = 0;
    // System exclusive only: the number of bytes at data.
    DWORD length = 0;
    unsigned char d1 = 0;
    unsigned char d2 = 0;
    unsigned char d3 = 0;
    unsigned char d4 = 0;
    // System exclusive only: the bytes after the leading F0 or F7, the closing
    // F7 included. For an input event it is valid only during onEvent.
    unsigned char *data = nullptr;
};

// Dispatch mode: bit 0 set sends the event; bit 0 clear sends nothing and
// reports success. The editor always passes 1.
using MPASYNC_MODE = int;

// The reader of an input transport. onEvent runs on the input's push thread,
// once per complete message, in order; the event and its data are valid only
// during the call.
class TMIDIReaderRefConInterface
{
public:
    virtual void onEvent(MPEVENT *event) = 0;
    virtual ~TMIDIReaderRefConInterface() = default;
};
