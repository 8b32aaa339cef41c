/*
 * Copies MIDI events into values that outlive the callback and turns them into short text that
 * tests can compare. RecordedEvent::from takes the event's fields, a deep copy of its byte payload
 * and the id of the thread that delivered it. EventRecorder::onEvent appends one such copy under a
 * standard mutex and then wakes anything waiting in waitForCount. A test can call hold() before
 * events arrive, so that each onEvent blocks, and release() to let them through. hexBytes reads
 * space-separated hex, so inputs and expected texts are written the same way.
 */
#pragma once
// Test helpers for the MIDI port layer: a reader that copies every event it
// gets (and can be held on a gate), and a one-line text for an event.

#include "midi/mpevent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct RecordedEvent {
    DWORD type = 0;
    DWORD portId = 0;
    int channel = 0;
    quint64 sequence = 0;
    DWORD length = 0;
    // Holds d1 to d4 of the event in that order; wellFormed requires the last two to be zero.
    unsigned char d[4] = {0, 0, 0, 0};
    // Filled through QByteArray's pointer-and-length constructor, which copies the bytes, so the
    // record does not point into the sender's buffer.
    QByteArray data;
    // The id of the thread that ran from(), which is the thread that called onEvent.
    Qt::HANDLE thread = nullptr;

    static RecordedEvent from(const MPEVENT &e)
    {
        RecordedEvent r;
        r.type = e.type;
        r.portId = e.portId;
        r.channel = e.channel;
        r.sequence = e.sequence;
        r.length = e.length;
        r.d[0] = e.d1;
        r.d[1] = e.d2;
        r.d[2] = e.d3;
        r.d[3] = e.d4;
        // Bytes are copied only when both the pointer and the length are set. A null pointer with
        // a nonzero length leaves data empty, and wellFormed then fails that system-exclusive
        // event because the length does not match.
        if (e.data && e.length)
            r.data = QByteArray(reinterpret_cast<const char *>(e.data), int(e.length));
        r.thread = QThread::currentThreadId();
        return r;
    }

    // "SX 43 10 F7", "SX7 01 F7", "AS", "on/0 40 7F", ...
    QString text() const
    {
        // Two upper-case hex digits with zero padding, e.g. 7 gives "07" and 0xF7 gives "F7".
        auto hex = [](unsigned v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
        if (type == MPEV_SYSEX || type == MPEV_SYSEX_F7) {
            QString s = type == MPEV_SYSEX ? QStringLiteral("SX") : QStringLiteral("SX7");
            // Lists every stored byte. The parser tests expect no leading F0 among them, so a
            // MPEV_SYSEX event holding 43 10 F7 prints "SX 43 10 F7".
            for (char c : data)
                s += QLatin1Char(' ') + hex(static_cast<unsigned char>(c));
            return s;
        }
        // Active sensing carries its status byte in d[1]. Any other value prints "AS?", so a wrong
        // byte shows up in a comparison.
        if (type == MPEV_ACTIVE_SENSING)
            return d[1] == 0xFE ? QStringLiteral("AS") : QStringLiteral("AS?");
        QString name;
        switch (type) {
        case MPEV_NOTE_OFF: name = QStringLiteral("off"); break;
        case MPEV_NOTE_ON: name = QStringLiteral("on"); break;
        case MPEV_POLY_PRESSURE: name = QStringLiteral("pp"); break;
        case MPEV_CONTROL_CHANGE: name = QStringLiteral("cc"); break;
        case MPEV_PROGRAM_CHANGE: name = QStringLiteral("pc"); break;
        case MPEV_CHANNEL_PRESSURE: name = QStringLiteral("cp"); break;
        case MPEV_PITCH_BEND: name = QStringLiteral("pb"); break;
        // An unexpected kind still gets a distinct line that contains its numeric type.
        default: name = QStringLiteral("kind%1").arg(type); break;
        }
        // The channel is decimal and only d[0] and d[1] are printed, e.g. a note on at channel 0
        // with 40 7F gives "on/0 40 7F". A program change also prints its empty second byte, as in
        // "pc/4 09 00".
        return QStringLiteral("%1/%2 %3 %4").arg(name).arg(channel).arg(hex(d[0]), hex(d[1]));
    }

    // What every delivered event must look like.
    bool wellFormed() const
    {
        if (d[2] != 0 || d[3] != 0)
            return false;
        if (type == MPEV_SYSEX || type == MPEV_SYSEX_F7)
            return channel == 0 && int(length) == data.size() && data.endsWith(char(0xF7));
        // Every other kind must carry no byte payload at all.
        return length == 0 && data.isEmpty();
    }
};

class EventRecorder : public TMIDIReaderRefConInterface
{
public:
    void onEvent(MPEVENT *event) override
    {
        // Counted before taking the lock and before the gate, so a test can see that a delivery
        // has reached the reader while it is still held.
        m_entered.fetch_add(1);
        std::unique_lock<std::mutex> locker(m_mutex);
        // The wait gives up m_mutex while blocked, so hold, release, events and count keep working
        // during a hold.
        m_released.wait(locker, [this] { return !m_hold; });
        m_events.append(RecordedEvent::from(*event));
        // Notified after the append, so each waitForCount predicate sees the new size.
        m_changed.notify_all();
    }

    // While held, each onEvent waits until released.
    void hold()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_hold = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            // The flag is cleared under the lock before the notify. A waiting onEvent rechecks the
            // flag under the same lock, so it cannot miss the release.
            m_hold = false;
        }
        m_released.notify_all();
    }
    int entered() const { return m_entered.load(); }

    QList<RecordedEvent> events() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_events;
    }
    QStringList texts() const
    {
        QStringList result;
        // events() hands back a copy taken under the lock, so building the text runs without
        // holding it.
        for (const RecordedEvent &e : events())
            result.append(e.text());
        return result;
    }
    int count() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return int(m_events.size());
    }
    bool waitForCount(int n, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        // Returns false if the timeout passes first. The predicate is rechecked on every wake and
        // tests for "at least n", so spurious wakeups don't count and extra events also satisfy
        // it.
        return m_changed.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_events.size() >= n; });
    }
    void clear()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_events.clear();
    }

private:
    // Standard-library primitives: ThreadSanitizer cannot see inside Qt's.
    mutable std::mutex m_mutex;
    // Mutable because the const waitForCount has to wait on it.
    mutable std::condition_variable m_changed;
    std::condition_variable m_released;
    QList<RecordedEvent> m_events;
    bool m_hold = false;
    // Atomic because entered() reads it without taking the mutex.
    std::atomic<int> m_entered{0};
};

inline QByteArray hexBytes(const QString &text)
{
    QByteArray result;
    // Parts are split on single spaces, and the empty parts that doubled spaces produce are
    // skipped. Each part is read as hex and cut to one byte by the char cast, e.g. "F0 43 F7"
    // gives three bytes. A part that isn't hex reads as 0.
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.append(char(part.toUInt(nullptr, 16)));
    return result;
}
