#pragma once
// Helpers shared by the tests and benchmarks that run an exchange between
// the editor's memory and the keyboard simulator.

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"
#include "tools/simulator/keyboardsimulator.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The port number of the entry "<n>;<name>" with that name; 0 when missing.
inline int portNumber(const QStringList &entries, const QString &name)
{
    for (const QString &entry : entries) {
        const int semicolon = int(entry.indexOf(QLatin1Char(';')));
        if (semicolon > 0 && entry.mid(semicolon + 1) == name)
            return entry.left(semicolon).toInt();
    }
    return 0;
}

// Counts a signal on the caller's thread: emissions from an input thread
// arrive queued, as they reach the windows.
class SignalCounter : public QObject
{
public:
    template <typename Signal>
    SignalCounter(RemoteMemAPI *memory, Signal signal)
    {
        connect(memory, signal, this, [this] { ++count; });
    }
    int count = 0;
};

// Calls start, then runs the event loop until the signal arrives. False when
// start fails or the signal has not come after timeoutMs.
template <typename Signal>
bool waitForSignal(RemoteMemAPI &memory, Signal signal, const std::function<bool()> &start,
                   int timeoutMs = 60000)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&memory, signal, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!start())
        return false;
    if (!done)
        loop.exec();
    return done;
}

// The full AutoSync exchange the benchmarks time: receive the stored bank
// and the edit buffer, take them as the editor's own, then send all 100
// templates back. True when both halves completed.
inline bool runFullExchange(RemoteMemAPI &memory)
{
    const bool received = waitForSignal(memory, &RemoteMemAPI::completeBulkReceive, [&] {
        memory.setBulkReceiveActive(true);
        return memory.startBulkReceive(true);
    });
    if (!received)
        return false;
    memory.copyBank(2, 1);
    memory.copyBank(3, 0);
    const bool sent = waitForSignal(memory, &RemoteMemAPI::completeBulkTransmit, [&] {
        memory.setBulkTransmitActive(true);
        return memory.startBulkTransmit(false);
    });
    return sent;
}

// A template of the editor's memory as the keyboard holds it: the 13 block
// payloads of its bulk dump.
inline QList<QByteArray> payloadsOf(const RemoteMemAPI &memory, int bank, int t)
{
    using S = SysExMessage;
    auto value = [&](const MemAddress &a) {
        const auto v = memory.getValue(a);
        return v ? v->value() : -1;
    };
    QList<QByteArray> p;
    p.append(S::templateBlockPayload(memory.getString(MemAddress(bank, t, MemAddress::TemplateName)),
                                     memory.getString(MemAddress(bank, t, MemAddress::VstiName)),
                                     value(MemAddress(bank, t, MemAddress::ControlType))));
    for (int k = 0; k < S::KnobCount; ++k) {
        p.append(S::knobBlockPayload(memory.getString(MemAddress(bank, t, k, MemAddress::RemoteNumber)),
                                     memory.getString(MemAddress(bank, t, k, MemAddress::DisplayName)),
                                     value(MemAddress(bank, t, k, MemAddress::CcNumber)),
                                     value(MemAddress(bank, t, k, MemAddress::DisplayFormat))));
    }
    return p;
}

// The bytes that crossed the keyboard's cable both ways since its
// transcript was last cleared.
inline qint64 wireBytes(const KeyboardSimulator &simulator)
{
    qint64 bytes = 0;
    for (const KeyboardSimulator::TranscriptEntry &entry : simulator.transcript())
        bytes += entry.bytes.size();
    return bytes;
}
