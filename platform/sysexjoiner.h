#pragma once
// Joins the pieces of a system-exclusive message that is sent in chunks
// (the transport sends at most 4096 bytes at a time) into the whole message,
// because MIDI servers take whole messages only. Bytes outside a system-
// exclusive message pass through as they come.

#include <cstddef>
#include <vector>

class SysExJoiner
{
public:
    using Message = std::vector<unsigned char>;

    // Takes one chunk and appends to out every message that is now whole.
    // A message that a new F0 interrupts before its F7 is dropped.
    void feed(const unsigned char *bytes, std::size_t length, std::vector<Message> &out);
    // Drops a message that is still being held.
    void reset() { m_pending.clear(); }
    bool isHolding() const { return !m_pending.empty(); }

private:
    Message m_pending;
};
