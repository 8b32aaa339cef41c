/*
 * Sends each MPEVENT kind through the transport, with the status byte passed apart from the data
 * bytes. The channel is cut to its low four bits and folded into every channel status. System
 * exclusive goes out whole, with 0xF0 or 0xF7 as status. Composite kinds are chains of sends
 * joined by &&, so the first failed send ends the chain with false.
 */
#include "midi/wireform.h"

#include "midi/tmiditransport.h"

namespace {

bool controlChange(TMIDITransport &t, unsigned char status, unsigned char controller,
                   unsigned char value)
{
    const unsigned char bytes[2] = {controller, value};
    return t.send(2, bytes, status);
}

bool twoBytes(TMIDITransport &t, unsigned char status, const MPEVENT &e)
{
    const unsigned char bytes[2] = {e.d1, e.d2};
    return t.send(2, bytes, status);
}

bool oneByte(TMIDITransport &t, unsigned char status, const MPEVENT &e)
{
    const unsigned char bytes[1] = {e.d1};
    return t.send(1, bytes, status);
}

} // namespace

bool sendWireForm(TMIDITransport &t, const MPEVENT &e)
{
    // For example, channel 17 (0x11) masks to 1, so cc becomes 0xB1 and a note-on goes out as
    // 0x91.
    const auto channel = static_cast<unsigned char>(e.channel & 0x0F);
    const auto cc = static_cast<unsigned char>(0xB0 | channel);

    switch (e.type) {
    case MPEV_SYSEX:
        return t.send(int(e.length), e.data, 0xF0);
    case MPEV_SYSEX_F7:
        return t.send(int(e.length), e.data, 0xF7);
    // The parameter number goes out first, MSB on controller 99 and LSB on 98, then data entry MSB
    // on 6 and LSB on 38. RPN below uses 101 and 100 instead.
    case MPEV_NRPN:
        return controlChange(t, cc, 99, e.d1) && controlChange(t, cc, 98, e.d2)
            && controlChange(t, cc, 6, e.d3) && controlChange(t, cc, 38, e.d4);
    case MPEV_RPN:
        return controlChange(t, cc, 101, e.d1) && controlChange(t, cc, 100, e.d2)
            && controlChange(t, cc, 6, e.d3) && controlChange(t, cc, 38, e.d4);
    case MPEV_BANK_PROGRAM: {
        // Bank select MSB (0) and LSB (32) go before the program change, so the program is chosen
        // within the new bank.
        if (!controlChange(t, cc, 0, e.d1) || !controlChange(t, cc, 32, e.d2))
            return false;
        const unsigned char program[1] = {e.d3};
        return t.send(1, program, static_cast<unsigned char>(0xC0 | channel));
    }
    case MPEV_NOTE_OFF:
        return twoBytes(t, 0x80 | channel, e);
    case MPEV_NOTE_ON:
        return twoBytes(t, 0x90 | channel, e);
    case MPEV_POLY_PRESSURE:
        return twoBytes(t, 0xA0 | channel, e);
    case MPEV_CONTROL_CHANGE:
        return twoBytes(t, cc, e);
    case MPEV_PROGRAM_CHANGE:
        return oneByte(t, 0xC0 | channel, e);
    case MPEV_CHANNEL_PRESSURE:
        return oneByte(t, 0xD0 | channel, e);
    case MPEV_PITCH_BEND:
        return twoBytes(t, 0xE0 | channel, e);
    default:
        return false; // no wire form
    }
}
