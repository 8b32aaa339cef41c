/*
 * Reassembles system-exclusive messages that arrive split over several feed calls. Bytes from an
 * F0 are held in m_pending until an F7 closes them. If a new F0 arrives before that, the held
 * bytes are discarded. Any other run of bytes, up to the next F0, is passed out as a single
 * message.
 */
#include "platform/sysexjoiner.h"

void SysExJoiner::feed(const unsigned char *bytes, std::size_t length, std::vector<Message> &out)
{
    std::size_t i = 0;
    while (i < length) {
        if (!m_pending.empty()) {
            std::size_t j = i;
            // Scanning also stops at F0, so a message interrupted by a new start is caught within
            // the same chunk.
            while (j < length && bytes[j] != 0xF7 && bytes[j] != 0xF0)
                ++j;
            if (j < length && bytes[j] == 0xF0) {
                m_pending.clear(); // never finished: dropped
                i = j;
                continue;
            }
            const bool ends = j < length;
            m_pending.insert(m_pending.end(), bytes + i, bytes + j + (ends ? 1 : 0));
            i = j + (ends ? 1 : 0);
            if (ends) {
                out.push_back(std::move(m_pending));
                m_pending.clear();
            }
        } else if (bytes[i] == 0xF0) {
            m_pending.push_back(0xF0);
            ++i;
        } else {
            // For example, 90 3C 40 80 3C 00 with no F0 goes out as a single six-byte message, not
            // two.
            std::size_t j = i + 1;
            while (j < length && bytes[j] != 0xF0)
                ++j;
            out.emplace_back(bytes + i, bytes + j);
            i = j;
        }
    }
}
