#include "midi/tmiditransport.h"

#include "midi/tmidieventpushthread.h"

#include <algorithm>
#include <cstring>

namespace {

// Length of a short message with its status byte.
int shortMessageLength(unsigned char status)
{
    if (status >= 0xF8)
        return 1;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    default:
        return 3;
    }
}

DWORD sysExKind(unsigned char first)
{
    return first == 0xF0 ? MPEV_SYSEX : MPEV_SYSEX_F7;
}

} // namespace

TMIDITransport::TMIDITransport(QObject *parent) : QObject(parent)
{
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

TMIDITransport::~TMIDITransport()
{
    stopPushThread();
    if (m_event)
        CloseHandle(m_event);
}

void TMIDITransport::stopPushThread()
{
    if (!m_pushThread)
        return;
    m_stopRequested = true;
    SetEvent(m_event);
    m_pushThread->join();
    delete m_pushThread;
    m_pushThread = nullptr;
    m_stopRequested = false;
}

int TMIDITransport::processInput(int length, const char *bytes)
{
    if (length <= 0 || !bytes)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    int i = 0;
    while (i < length) {
        const unsigned char c = b[i];
        if (m_discarding) {
            // The rest of an overlong message: dropped up to its F7, or up to
            // another status byte, which is then parsed as usual.
            if (c < 0x80 || c >= 0xF8) {
                ++i;
                continue;
            }
            m_discarding = false;
            if (c == 0xF7)
                ++i;
            continue;
        }
        if (!isAssembling()) {
            if (c == 0xF0 || c == 0xF7) {
                i += parseSysExStart(b + i, length - i);
            } else if (c >= 0xF1 && c <= 0xF6) {
                ++i; // system common; its data bytes are dropped below
            } else if (c >= 0x80) {
                i += parseShortMessage(b + i, length - i);
            } else {
                while (i < length && b[i] < 0x80)
                    ++i;
            }
        } else if (c >= 0xF8) {
            ++i; // realtime inside system exclusive: dropped, the message goes on
        } else if (c >= 0x80) {
            // Any other status ends the message. An F7 is that end itself;
            // another status byte is then parsed again, now idle.
            m_assembly.push_back(0xF7);
            completeMessage();
            if (c == 0xF7)
                ++i;
        } else {
            i += appendToMessage(b + i, length - i);
        }
    }
    return 0;
}

void TMIDITransport::parseShortRecord(DWORD packed)
{
    unsigned char record[4];
    for (int k = 0; k < 4; ++k)
        record[k] = static_cast<unsigned char>((packed >> (8 * k)) & 0xFF);
    const unsigned char status = record[0];
    if (m_discarding) {
        if (status >= 0xF8 || status < 0x80)
            return;
        m_discarding = false;
        if (status == 0xF7)
            return;
    }
    if (isAssembling()) {
        if (status >= 0xF8 || status < 0x80)
            return;
        m_assembly.push_back(0xF7);
        completeMessage();
        if (status == 0xF7)
            return;
    }
    // A record holds one short message; system exclusive never comes this way.
    if (status < 0x80 || status == 0xF0 || status == 0xF7 || (status >= 0xF1 && status <= 0xF6))
        return;
    parseShortMessage(record, 4);
}

int TMIDITransport::parseShortMessage(const unsigned char *bytes, int remaining)
{
    const unsigned char status = bytes[0];
    const int length = shortMessageLength(status);
    if (remaining < length)
        return remaining; // cut short: dropped
    // The record's padding goes with it, even where it looks like a status.
    const int consumed = std::min(remaining, kShortRecordLength);
    if (status < 0xF0) {
        static const DWORD kinds[7] = {MPEV_NOTE_OFF,       MPEV_NOTE_ON,
                                       MPEV_POLY_PRESSURE,  MPEV_CONTROL_CHANGE,
                                       MPEV_PROGRAM_CHANGE, MPEV_CHANNEL_PRESSURE,
                                       MPEV_PITCH_BEND};
        m_work.type = kinds[(status >> 4) - 8];
        m_work.channel = status & 0x0F;
        m_work.d1 = bytes[1];
        m_work.d2 = length == 3 ? bytes[2] : 0;
    } else if (status == 0xFE) {
        m_work.type = MPEV_ACTIVE_SENSING;
        m_work.channel = 0;
        m_work.d1 = 0;
        m_work.d2 = 0xFE;
    } else {
        return consumed; // other realtime bytes: nothing is delivered
    }
    m_work.d3 = 0;
    m_work.d4 = 0;
    m_work.length = 0;
    m_work.data = nullptr;
    deliver();
    m_work.type = MPEV_IDLE;
    return consumed;
}

int TMIDITransport::parseSysExStart(const unsigned char *bytes, int remaining)
{
    m_work.type = sysExKind(bytes[0]);
    m_work.channel = 0;
    m_work.d1 = m_work.d2 = m_work.d3 = m_work.d4 = 0;
    if (remaining > 1) {
        const void *end = std::memchr(bytes + 1, 0xF7, std::size_t(remaining - 1));
        if (end) {
            // A whole message: delivered in place, without copying.
            const int size = int(static_cast<const unsigned char *>(end) - bytes) + 1;
            m_work.length = DWORD(size - 1);
            m_work.data = const_cast<unsigned char *>(bytes + 1);
            deliver();
            m_work.type = MPEV_IDLE;
            m_work.length = 0;
            m_work.data = nullptr;
            return size;
        }
    }
    // Room is kept for the F7 that another status byte may add.
    if (std::size_t(remaining) + 1 > kMaxSysExLength) {
        discardMessage();
        return remaining;
    }
    m_assembly.assign(bytes, bytes + remaining);
    return remaining;
}

int TMIDITransport::appendToMessage(const unsigned char *bytes, int remaining)
{
    const void *end = std::memchr(bytes, 0xF7, std::size_t(remaining));
    const int n = end ? int(static_cast<const unsigned char *>(end) - bytes) + 1 : remaining;
    const std::size_t size = m_assembly.size() + std::size_t(n);
    if (size + (end ? 0 : 1) > kMaxSysExLength) {
        // Overlong: its rest is dropped up to the F7 in this chunk, if any,
        // or up to the next status byte.
        discardMessage();
        m_discarding = !end;
        return n;
    }
    // Grown as a vector grows, but never beyond the limit.
    if (size > m_assembly.capacity())
        m_assembly.reserve(std::min(kMaxSysExLength, std::max(size, 2 * m_assembly.capacity())));
    m_assembly.insert(m_assembly.end(), bytes, bytes + n);
    if (end)
        completeMessage();
    return n;
}

void TMIDITransport::discardMessage()
{
    std::vector<unsigned char>().swap(m_assembly);
    m_work.type = MPEV_IDLE;
    m_work.length = 0;
    m_work.data = nullptr;
    m_discarding = true;
}

void TMIDITransport::completeMessage()
{
    m_work.length = DWORD(m_assembly.size() - 1);
    m_work.data = m_assembly.data() + 1;
    deliver();
    std::vector<unsigned char>().swap(m_assembly);
    m_work.type = MPEV_IDLE;
    m_work.length = 0;
    m_work.data = nullptr;
}

void TMIDITransport::deliver()
{
    if (m_reader)
        m_reader->onEvent(&m_work);
}
