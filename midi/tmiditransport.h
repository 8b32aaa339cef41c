#pragma once
// One open MIDI port, input or output, and the byte-stream parser that turns
// what an input receives into MPEVENTs for its reader.
//
// The parser (processInput) never reads past the chunk it is given and
// delivers each complete message to the reader's onEvent, in order, on the
// calling thread. System exclusive is assembled across chunks; a chunk is
// split at its first F7 and the rest is parsed on its own; Active Sensing is
// delivered; other realtime and system-common bytes are dropped; data bytes
// without their own status byte (running status) are dropped. A short
// message reaches the parser as the four bytes of its input record, so the
// step that parses one takes four bytes, whatever the message's own length.
// A system-exclusive message that grows past kMaxSysExLength while it is
// assembled is dropped, and what is left of it up to the next status byte
// with it.

#include "midi/mpevent.h"
#include "platform/winkernel.h"

#include <QObject>

#include <atomic>
#include <vector>

class TMIDIEventPushThread;

class TMIDITransport : public QObject
{
    Q_OBJECT

public:
    explicit TMIDITransport(QObject *parent = nullptr);
    ~TMIDITransport() override;

    // Port numbers are winmm device index + 1; 0 means no port.
    virtual bool openInput(DWORD portNumber, TMIDIReaderRefConInterface *reader, int flags) = 0;
    virtual void closeInput() = 0;
    virtual bool openOutput(DWORD portNumber) = 0;
    virtual void closeOutput() = 0;
    // Writes status followed by length bytes (status 0: the bytes alone).
    virtual bool send(int length, const unsigned char *bytes, unsigned char status) = 0;
    // Parses one chunk; a nonzero result tells the push thread to stop. The
    // base parser always returns 0.
    virtual int processInput(int length, const char *bytes);

    // For the push thread: the event it waits on, and whether the transport
    // is going away.
    HANDLE eventHandle() const { return m_event; }
    bool isStopRequested() const { return m_stopRequested.load(); }

    // Whether the parser is in the middle of a system-exclusive message.
    bool isAssembling() const { return m_work.type != MPEV_IDLE; }
    // Whether the parser is dropping the rest of an overlong message.
    bool isDiscarding() const { return m_discarding; }
    // Bytes held for the message being assembled.
    std::size_t assemblyCapacity() const { return m_assembly.capacity(); }

    // The longest system-exclusive message that is assembled, its F7
    // included: as many bytes as all of an input's 640 driver buffers of 4096
    // bytes hold, thousands of times the keyboard's longest message. A
    // message that never ends would otherwise grow until memory runs out.
    static constexpr std::size_t kMaxSysExLength = 640 * 4096;
    // The bytes of one short-message input record.
    static constexpr int kShortRecordLength = 4;

protected:
    // Parses one input record of a short message (status in the lowest byte).
    // While a system-exclusive message is being assembled, a realtime record
    // is dropped whole, any other status ends the message first; the record's
    // padding bytes never reach a message.
    void parseShortRecord(DWORD packed);
    // Signals the push thread and waits for it to end, then deletes it.
    void stopPushThread();

    HANDLE m_event = nullptr;
    TMIDIReaderRefConInterface *m_reader = nullptr;
    TMIDIEventPushThread *m_pushThread = nullptr;

private:
    int parseShortMessage(const unsigned char *bytes, int remaining);
    int parseSysExStart(const unsigned char *bytes, int remaining);
    int appendToMessage(const unsigned char *bytes, int remaining);
    void completeMessage();
    // Drops the message being assembled; bytes up to the next status byte
    // are dropped with it.
    void discardMessage();
    void deliver();

    MPEVENT m_work;
    std::vector<unsigned char> m_assembly;
    bool m_discarding = false;
    std::atomic<bool> m_stopRequested{false};
};
