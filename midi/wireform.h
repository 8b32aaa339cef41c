#pragma once
// The wire form of an outgoing MPEVENT: which messages go out, through a
// transport's send, for each event kind.

#include "midi/mpevent.h"

class TMIDITransport;

// Sends event through transport. Composite kinds (NRPN, RPN, bank with
// program) go out as several messages in order; the first failed send stops
// the sequence. False when a send failed or the kind has no wire form
// (idle, Active Sensing, unknown bits, system-exclusive bits other than
// MPEV_SYSEX and MPEV_SYSEX_F7).
bool sendWireForm(TMIDITransport &transport, const MPEVENT &event);
