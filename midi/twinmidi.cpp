/*
 * Drives a winmm input and output port. The driver callback only queues records, each a message
 * code and a parameter, into a locked ring buffer and signals the event. The push thread then
 * calls processInput, which pops each record, parses short ones and copies each long buffer. It
 * hands the buffer back to the driver and feeds the copy to the shared parser. On output, channel
 * messages go out packed, and everything else is split into buffer-sized long messages.
 */
#include "midi/twinmidi.h"

#include "midi/circularbuffer.h"
#include "midi/tmidieventpushthread.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <new>

TWinMIDI::TWinMIDI(QObject *parent) : TMIDITransport(parent) {}

TWinMIDI::~TWinMIDI()
{
    closeInput();
    closeOutput();
}

bool TWinMIDI::openInput(DWORD portNumber, TMIDIReaderRefConInterface *reader, int flags)
{
    if (m_inHandle || m_ring)
        return false; // already open
    m_reader = reader;
    if (!m_event)
        return false;

    m_ring = new (std::nothrow) CircularBuffer(kRingCapacity, true);
    if (!m_ring || !m_ring->isValid()) {
        delete m_ring;
        m_ring = nullptr;
        return false;
    }

    m_inHeaders = new (std::nothrow) MIDIHDR[kInputHeaderCount]();
    m_inData = new (std::nothrow) char[std::size_t(kInputHeaderCount) * kBufferSize];
    // closeInput copes with a partial open: it deletes whichever buffers exist and skips the
    // device steps while m_inHandle is null.
    if (!m_inHeaders || !m_inData) {
        closeInput();
        return false;
    }
    for (int i = 0; i < kInputHeaderCount; ++i)
        m_inHeaders[i].lpData = m_inData + std::size_t(i) * kBufferSize;

    m_ring->lock();
    m_accepting = true;
    m_ring->unlock();
    m_inputFlags = flags;

    // The winmm device index is portNumber - 1, and the callback gets this object as its instance
    // value.
    if (midiInOpen(&m_inHandle, portNumber - 1, reinterpret_cast<DWORD_PTR>(&inputCallback),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION)
        != MMSYSERR_NOERROR) {
        m_inHandle = nullptr;
        closeInput();
        return false;
    }

    for (int i = 0; i < kInputHeaderCount; ++i) {
        MIDIHDR &header = m_inHeaders[i];
        header.dwBufferLength = kBufferSize;
        if (midiInPrepareHeader(m_inHandle, &header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR)
            continue; // skipped, not added
        if (midiInAddBuffer(m_inHandle, &header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
            closeInput();
            return false;
        }
    }

    // The push thread is running before midiInStart, so records queued by the first callbacks
    // already have a reader.
    m_pushThread = new (std::nothrow) TMIDIEventPushThread(this);
    if (m_pushThread)
        m_pushThread->start(QThread::TimeCriticalPriority);
    if (!m_pushThread || !m_pushThread->isRunning()) {
        closeInput();
        return false;
    }

    if (midiInStart(m_inHandle) != MMSYSERR_NOERROR) {
        closeInput();
        return false;
    }
    return true;
}

// Does no parsing, only copies the message code and param1 into the ring. A record is dropped when
// the ring lacks the room needed. Once accepting is cleared, nothing is queued or signalled.
void TWinMIDI::inputCallback(void *, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR)
{
    auto *self = reinterpret_cast<TWinMIDI *>(instance);
    int needed = 0;
    switch (message) {
    case MIM_DATA:
        // Filtered short messages are dropped here, before they take ring space.
        if (self->m_inputFlags & kDropShortMessages)
            return;
        needed = kShortMessageRoom;
        break;
    case MIM_LONGDATA:
        // Also with system exclusive filtered out: the buffer must go back to
        // the driver, so the record is queued and only the parse is skipped.
    case MIM_LONGERROR:
        needed = kRecordSize;
        break;
    default:
        return;
    }

    CircularBuffer *ring = self->m_ring;
    ring->lock();
    const bool accepting = self->m_accepting;
    if (accepting && ring->free() >= needed) {
        const DWORD msg = message;
        const quint64 param = param1;
        ring->write(&msg, 4);
        ring->write(&param, 8);
    }
    ring->unlock();
    if (accepting)
        SetEvent(self->m_event);
}

// The arguments are unused. The ring lock is released while each record is handled so the callback
// can keep queueing.
int TWinMIDI::processInput(int, const char *)
{
    if (!m_ring)
        return 0;
    m_ring->lock();
    while (m_ring->count() > 0) {
        DWORD message = 0;
        quint64 param = 0;
        m_ring->read(&message, 4);
        m_ring->read(&param, 8);
        m_ring->unlock();

        switch (message) {
        // This is the stop record queued by closeInput; the nonzero result ends the push thread's
        // loop.
        case MIM_CLOSE:
            return 1;
        case MIM_DATA:
            parseShortRecord(DWORD(param));
            break;
        case MIM_LONGDATA: {
            auto *header = reinterpret_cast<MIDIHDR *>(param);
            // The count is clamped to kBufferSize so it fits the stack copy.
            const int n = int(std::min<DWORD>(header->dwBytesRecorded, kBufferSize));
            char copy[kBufferSize];
            if (n > 0)
                std::memcpy(copy, header->lpData, std::size_t(n));
            // The buffer goes back to the driver before parsing, so the parser only ever sees the
            // copy and a slow reader holds no driver buffer.
            returnInputBuffer(header);
            if (n > 0 && !(m_inputFlags & kDropSysEx))
                TMIDITransport::processInput(n, copy);
            break;
        }
        case MIM_LONGERROR:
            returnInputBuffer(reinterpret_cast<MIDIHDR *>(param));
            break;
        default:
            break;
        }
        m_ring->lock();
    }
    m_ring->unlock();
    return 0;
}

// Unprepares the header, retrying while the driver still holds it, then clears its state and
// queues it again. If the unprepare fails, the header is not queued again.
void TWinMIDI::returnInputBuffer(MIDIHDR *header)
{
    MMRESULT result;
    while ((result = midiInUnprepareHeader(m_inHandle, header, sizeof(MIDIHDR)))
           == MIDIERR_STILLPLAYING)
        Sleep(0);
    if (result != MMSYSERR_NOERROR)
        return;
    header->dwFlags = 0;
    header->dwBytesRecorded = 0;
    if (midiInPrepareHeader(m_inHandle, header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR)
        midiInAddBuffer(m_inHandle, header, sizeof(MIDIHDR));
}

void TWinMIDI::closeInput()
{
    const auto handleValue = static_cast<long long>(reinterpret_cast<quintptr>(m_inHandle));
    qDebug("TWinMIDI::closeInput(%lld) BEGIN [[[", handleValue);

    // Accepting is cleared first, so no new callback records compete for space. The wait sleeps
    // with the lock released so the push thread can drain the ring.
    if (m_inHandle) {
        m_ring->lock();
        m_accepting = false;
        while (m_ring->free() < kRecordSize) {
            m_ring->unlock();
            Sleep(1);
            m_ring->lock();
            m_accepting = false;
        }
        // MIM_CLOSE is the stop code that processInput answers with 1.
        const DWORD message = MIM_CLOSE;
        const quint64 param = 0;
        m_ring->write(&message, 4);
        m_ring->write(&param, 8);
        m_ring->unlock();
    }

    // Handles the records queued before the stop record, then ends.
    if (m_pushThread) {
        SetEvent(m_event);
        m_pushThread->join();
        delete m_pushThread;
        m_pushThread = nullptr;
    }

    if (m_inHandle) {
        // This runs only after the thread has ended. midiInReset hands back the queued buffers,
        // and the callbacks that triggers queue nothing because accepting is off.
        midiInStop(m_inHandle);
        midiInReset(m_inHandle);
        if (m_inHeaders)
            for (int i = 0; i < kInputHeaderCount; ++i)
                midiInUnprepareHeader(m_inHandle, &m_inHeaders[i], sizeof(MIDIHDR));
        midiInClose(m_inHandle);
    }

    delete[] m_inData;
    m_inData = nullptr;
    delete[] m_inHeaders;
    m_inHeaders = nullptr;
    delete m_ring;
    m_ring = nullptr;

    qDebug("TWinMIDI::closeInput(%lld) ]] END", handleValue);
    m_inHandle = nullptr;
}

bool TWinMIDI::openOutput(DWORD portNumber)
{
    if (m_outHandle || m_outputEvent)
        return false; // already open
    // An auto-reset event that a waiting sendChunk blocks on until the driver reports its buffer
    // done.
    m_outputEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_outputEvent)
        return false;

    m_outHeaders = new (std::nothrow) MIDIHDR[kOutputHeaderCount]();
    m_outData = new (std::nothrow) char[std::size_t(kOutputHeaderCount) * kBufferSize];
    if (!m_outHeaders || !m_outData) {
        closeOutput();
        return false;
    }
    for (int i = 0; i < kOutputHeaderCount; ++i)
        m_outHeaders[i].lpData = m_outData + std::size_t(i) * kBufferSize;

    if (midiOutOpen(&m_outHandle, portNumber - 1, reinterpret_cast<DWORD_PTR>(&outputCallback), 0,
                    CALLBACK_FUNCTION)
        != MMSYSERR_NOERROR) {
        m_outHandle = nullptr;
        closeOutput();
        return false;
    }
    return true;
}

// Signals the event stored in the finished header, if any; headers sent without waiting carry 0.
void TWinMIDI::outputCallback(void *, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    if (message != MOM_DONE)
        return;
    auto *header = reinterpret_cast<MIDIHDR *>(param1);
    if (const DWORD_PTR event = header->dwUser)
        SetEvent(reinterpret_cast<HANDLE>(event));
}

void TWinMIDI::closeOutput()
{
    if (m_outHandle) {
        midiOutReset(m_outHandle);
        if (m_outHeaders)
            for (int i = 0; i < kOutputHeaderCount; ++i)
                midiOutUnprepareHeader(m_outHandle, &m_outHeaders[i], sizeof(MIDIHDR));
        midiOutClose(m_outHandle);
    }
    delete[] m_outData;
    m_outData = nullptr;
    delete[] m_outHeaders;
    m_outHeaders = nullptr;
    if (m_outputEvent) {
        CloseHandle(m_outputEvent);
        m_outputEvent = nullptr;
    }
    m_outHandle = nullptr;
}

bool TWinMIDI::send(int length, const unsigned char *bytes, unsigned char status)
{
    // Channel statuses 0x80 to 0xEF go out as one packed short message, with at most two data
    // bytes used. For example, status 0x90 with bytes 60 and 100 packs to 0x643C90.
    if (status >= 0x80 && status <= 0xEF) {
        // A channel message needs at least its first data byte.
        if (length < 1 || !bytes)
            return false;
        const DWORD data = length == 1 ? DWORD(bytes[0]) : DWORD(bytes[0]) | DWORD(bytes[1]) << 8;
        return midiOutShortMsg(m_outHandle, DWORD(status) | data << 8) == MMSYSERR_NOERROR;
    }
    return longSend(length, bytes, status);
}

bool TWinMIDI::longSend(int length, const unsigned char *bytes, unsigned char status)
{
    int total = length + (status != 0 ? 1 : 0);
    if (total <= 0 || length < 0 || (length > 0 && !bytes) || !m_outHeaders)
        return false;
    for (;;) {
        const int chunk = std::min(total, kBufferSize);
        // Every chunk but the last waits until the driver finishes it, so each pause counts from
        // the previous chunk's completion. The last chunk returns at once.
        const bool wait = total > kBufferSize;
        const bool ok = sendChunk(chunk, bytes, status, wait);
        total -= chunk;
        if (total == 0 || !ok)
            return ok;
        // The first chunk held the status byte in its first slot, so it used one data byte less.
        bytes += status != 0 ? chunk - 1 : chunk;
        status = 0;

        // The pause between chunks lasts at least kChunkGapMs; it is measured with timeGetTime and
        // rechecked after each Sleep.
        const DWORD t0 = timeGetTime();
        DWORD elapsed = 0;
        while ((elapsed = timeGetTime() - t0) < kChunkGapMs)
            Sleep(kChunkGapMs - elapsed);
    }
}

bool TWinMIDI::sendChunk(int n, const unsigned char *bytes, unsigned char status, bool wait)
{
    // Finds a free header. Flags of 0 mean never used or reset; MHDR_DONE means the driver has
    // finished it, so it is unprepared and reused. With none free, the scan yields and repeats
    // without limit.
    MIDIHDR *header = nullptr;
    for (;;) {
        for (int i = 0; i < kOutputHeaderCount && !header; ++i) {
            const DWORD flags = m_outHeaders[i].dwFlags;
            if (flags == 0) {
                header = &m_outHeaders[i];
            } else if (flags & MHDR_DONE) {
                midiOutUnprepareHeader(m_outHandle, &m_outHeaders[i], sizeof(MIDIHDR));
                header = &m_outHeaders[i];
            }
        }
        if (header)
            break;
        Sleep(0);
    }

    char *out = header->lpData;
    if (status != 0) {
        out[0] = char(status);
        if (n > 1)
            std::memcpy(out + 1, bytes, std::size_t(n - 1));
    } else {
        std::memcpy(out, bytes, std::size_t(n));
    }
    header->dwBufferLength = DWORD(n);
    header->dwFlags = 0;
    header->dwUser = wait ? reinterpret_cast<DWORD_PTR>(m_outputEvent) : 0;

    if (midiOutPrepareHeader(m_outHandle, header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
        header->dwFlags = 0;
        return false;
    }
    if (midiOutLongMsg(m_outHandle, header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
        midiOutUnprepareHeader(m_outHandle, header, sizeof(MIDIHDR));
        header->dwFlags = 0;
        return false;
    }
    if (wait)
        WaitForSingleObject(m_outputEvent, INFINITE);
    return true;
}
