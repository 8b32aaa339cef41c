/*
 * FakePortLink is the entry point the code under test opens links through: each openReceive or
 * openTransmit counts the attempt in the shared FakeLinkConfig and, unless its flag is false,
 * returns a FakeReceiver or FakeEncoder bound to the same EventLog and config. The encoder records
 * each call as one log line and answers with the config's flag, while the constructors and
 * destructors of both link types keep live counts. RecordingObserver writes its name into the same
 * log, so one take() shows notifications and link traffic interleaved in call order. Every fake
 * holds references, so the log and config must outlive all links and observers made from them.
 */
#pragma once
// A stand-in for the MIDI side: every encoder and decoder call is written to
// a shared event log, next to what recording observers write there, so tests
// can check the order of notification and sending.

#include "remotemem/memaddress.h"
#include "remotemem/memchangeobserver.h"
#include "remotemem/memlink.h"
#include "remotemem/remotememapi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

struct EventLog
{
    // Mutable so that the const all() can still lock it; every access to entries goes through this
    // lock.
    mutable std::mutex mutex;
    QStringList entries;

    void add(const QString &e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.append(e);
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        // Swapping empties the log while returning its contents, so two successive takes show only
        // the events logged between them.
        out.swap(entries);
        return out;
    }
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

inline QString addressText(const MemAddress &a)
{
    // Bank 1, template 3, element 2, attribute 0 gives "(1,3,2,0)", the form every address appears
    // in within log lines.
    return QStringLiteral("(%1,%2,%3,%4)")
        .arg(a.bank())
        .arg(a.templateIndex())
        .arg(a.element())
        .arg(a.attribute());
}

// What the fake encoder answers; tests flip these to make calls fail.
struct FakeLinkConfig
{
    bool openReceiveOk = true;
    bool openTransmitOk = true;
    bool queueOk = true;
    bool flushOk = true;
    bool sendOk = true;
    bool commandOk = true;
    bool endMarkerOk = true;
    // Counted before the flag is checked, so these include failed opens.
    int openReceives = 0;
    int openTransmits = 0;
    int closes = 0;
    // Raised in the fake constructors and lowered in their destructors; zero means every link
    // handed out has been destroyed.
    int liveEncoders = 0;
    int liveReceivers = 0;
};

class FakeEncoder : public MemEncoderLink
{
public:
    FakeEncoder(EventLog &log, FakeLinkConfig &config) : m_log(log), m_config(config)
    {
        ++m_config.liveEncoders;
    }
    ~FakeEncoder() override { --m_config.liveEncoders; }

    bool queueValue(const MemAddress &a, int value) override
    {
        m_log.add(QStringLiteral("queueValue %1=%2").arg(addressText(a)).arg(value));
        return m_config.queueOk;
    }
    bool queueString(const MemAddress &a, const QString &text) override
    {
        m_log.add(QStringLiteral("queueString %1=%2").arg(addressText(a), text));
        return m_config.queueOk;
    }
    bool flush(bool *wasEmpty) override
    {
        // Always reports an empty queue, whatever was queued before.
        if (wasEmpty)
            *wasEmpty = true;
        m_log.add(QStringLiteral("flush"));
        return m_config.flushOk;
    }
    void clearQueue() override { m_log.add(QStringLiteral("clearQueue")); }
    bool sendTemplate(int bank, int t) override
    {
        m_log.add(QStringLiteral("sendTemplate %1 %2").arg(bank).arg(t));
        return m_config.sendOk;
    }
    bool sendKnob(int bank, int t, int k) override
    {
        m_log.add(QStringLiteral("sendKnob %1 %2 %3").arg(bank).arg(t).arg(k));
        return m_config.sendOk;
    }
    bool sendTemplateBulk(int bank, int t) override
    {
        m_log.add(QStringLiteral("sendTemplateBulk %1 %2").arg(bank).arg(t));
        return m_config.sendOk;
    }
    bool sendAllTemplates(bool editBufferOnly) override
    {
        // The bool goes through QString::arg as an integer, so the line ends in 1 or 0.
        m_log.add(QStringLiteral("sendAllTemplates %1").arg(editBufferOnly));
        return m_config.sendOk;
    }
    bool requestAllTemplates(bool withEditBuffer) override
    {
        m_log.add(QStringLiteral("requestAllTemplates %1").arg(withEditBuffer));
        return m_config.sendOk;
    }
    bool sendCommand() override
    {
        m_log.add(QStringLiteral("sendCommand"));
        return m_config.commandOk;
    }
    bool queueEndMarker() override
    {
        m_log.add(QStringLiteral("queueEndMarker"));
        return m_config.endMarkerOk;
    }

private:
    EventLog &m_log;
    FakeLinkConfig &m_config;
};

// Only records what it is told; no config flag changes its behaviour, it just keeps the live
// count.
class FakeReceiver : public MemReceiveLink
{
public:
    FakeReceiver(EventLog &log, FakeLinkConfig &config) : m_log(log), m_config(config)
    {
        ++m_config.liveReceivers;
    }
    ~FakeReceiver() override { --m_config.liveReceivers; }
    void expectAcknowledgement() override { m_log.add(QStringLiteral("expectAcknowledgement")); }
    void expectDumpReply() override { m_log.add(QStringLiteral("expectDumpReply")); }
    void clearPendingAcks() override { m_log.add(QStringLiteral("clearPendingAcks")); }
    void clearPendingReplies() override { m_log.add(QStringLiteral("clearPendingReplies")); }

private:
    EventLog &m_log;
    FakeLinkConfig &m_config;
};

class FakePortLink : public MemPortLink
{
public:
    FakePortLink(EventLog &log, FakeLinkConfig &config) : m_log(log), m_config(config) {}

    QStringList inputPortList() override { return {QStringLiteral("1;Fake In-1")}; }
    QStringList outputPortList() override { return {QStringLiteral("1;Fake Out-1")}; }
    // The API pointer and port numbers are ignored; only the flag decides success.
    std::unique_ptr<MemReceiveLink> openReceive(RemoteMemAPI *, int, int) override
    {
        ++m_config.openReceives;
        if (!m_config.openReceiveOk)
            return nullptr;
        return std::make_unique<FakeReceiver>(m_log, m_config);
    }
    std::unique_ptr<MemEncoderLink> openTransmit(RemoteMemAPI *, int) override
    {
        ++m_config.openTransmits;
        if (!m_config.openTransmitOk)
            return nullptr;
        return std::make_unique<FakeEncoder>(m_log, m_config);
    }
    // Only counts the call; links already handed out stay alive until their owners destroy them.
    void closeAll() override { ++m_config.closes; }

private:
    EventLog &m_log;
    FakeLinkConfig &m_config;
};

// Writes "<name>" to the log each time it is told of a change.
class RecordingObserver : public MemChangeObserver
{
public:
    RecordingObserver(EventLog &log, QString name) : m_log(log), m_name(std::move(name)) {}
    // Unregisters itself from the registry set with setRegistry before its log reference and name
    // go away.
    ~RecordingObserver() override { removeFromRegistry(); }
    void memoryChanged() override
    {
        // Counted as well as logged, so a test can check the number of notifications without
        // parsing the log.
        ++calls;
        m_log.add(m_name);
    }
    int calls = 0;

private:
    EventLog &m_log;
    QString m_name;
};

// An observer registered directly with RemoteMemAPI (no controller) at a
// fixed address of its own.
struct AddressedObserver
{
    // address is declared before observer, so it is built first; addObserver receives a pointer to
    // this member, so the struct must stay at one place in memory while registered.
    AddressedObserver(RemoteMemAPI &api, EventLog &log, const QString &name, const MemAddress &a)
        : address(a), observer(log, name)
    {
        observer.setRegistry(&api);
        api.addObserver(&address, &observer);
    }
    MemAddress address;
    RecordingObserver observer;
};
