#pragma once
// An open input port of ComuController: it owns the port's transport, stamps
// each parsed event with the port number and a process-wide sequence number,
// and hands it to its MessageProcessor on the push thread.

#include "midi/mpevent.h"

#include <atomic>
#include <mutex>

class MessageProcessor;
class TMIDITransport;

class TAppMIDIIn : public TMIDIReaderRefConInterface
{
public:
    explicit TAppMIDIIn(MessageProcessor *processor);
    // Closes the input: no event reaches the processor after this returns.
    ~TAppMIDIIn() override;

    // Opens input port portNumber with the given filter flags.
    bool open(DWORD portNumber, int flags);
    void onEvent(MPEVENT *event) override;

    DWORD portId() const { return m_portId; }
    int flags() const { return m_flags; }
    MessageProcessor *processor() const { return m_processor; }

    // The value the next event will get.
    static quint64 nextSequence();

private:
    DWORD m_portId = 0;
    TMIDITransport *m_transport = nullptr;
    std::recursive_mutex m_mutex; // seen by ThreadSanitizer, unlike Qt's
    MessageProcessor *m_processor;
    int m_flags = 0;

    // Shared by all inputs, which stamp from their own push threads.
    static std::atomic<quint64> s_sequence;
};
