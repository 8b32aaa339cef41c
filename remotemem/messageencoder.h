#pragma once
// The outgoing side of the keyboard protocol: turns the editor's work into
// the keyboard's messages (sysexmessage.h) and sends them in order through
// a queue of message groups. A group is one single message or the whole
// bulk dump of one template; a group that expects an answer (a bulk dump
// its acknowledgement, a dump request its dump) ends a flush, and the next
// group goes out at the next flush, which the decoder starts when the
// answer arrives.
//
// Every operation returns true on success. Unless its comment says
// otherwise, a failing operation clears the whole queue (also groups queued
// earlier) and returns false.
//
// Threads and locks: operations run on the GUI thread, flushes also on the
// decoder's input thread. Each takes RemoteMemAPI's data lock before the
// queue lock (so the order holds even for a caller that did not take it),
// and messages go to ComuController, which takes an output port's mutex
// after these.

#include "remotemem/memlink.h"
#include "remotemem/sysexmessage.h"

#include "midi/mpevent.h"

#include <QList>
#include <QObject>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class ComuController;
class DumpRequestLog;
class MemAddress;
class ParameterAddressMap;
class RemoteMemAPI;

// One message of the queue: the event handed to ComuController, whose data
// points into bytes (the message after F0, F7 included).
struct EncodedMessage
{
    MPEVENT event;
    std::vector<unsigned char> bytes;
};

struct MessageGroup
{
    bool awaitReply = false;
    std::vector<std::unique_ptr<EncodedMessage>> messages;
};

class MessageEncoder : public QObject, public MemEncoderLink
{
    Q_OBJECT

public:
    // map, comu and api are not owned and must outlive the encoder. requests
    // (may be null) is told of every dump request as it goes out.
    MessageEncoder(const SysExMessage::Model &model, const ParameterAddressMap *map,
                   ComuController *comu, int portNumber, RemoteMemAPI *api,
                   std::shared_ptr<DumpRequestLog> requests = nullptr);
    ~MessageEncoder() override;

    // A message of the encoder's port from a whole message (F0 ... F7).
    std::unique_ptr<EncodedMessage> makeMessage(const QByteArray &message) const;
    // Files one message into its group by the queue's rules; false when it
    // has no place (a block or footer with no dump open, a header or dump
    // request while one is open, an unknown kind). Clears nothing.
    bool enqueue(std::unique_ptr<EncodedMessage> message);
    bool flush(bool *wasEmpty) override;
    void clearQueue(bool takeLock);
    void clearQueue() override { clearQueue(true); }

    // A parameter change with one data byte to the field's first byte.
    // False without clearing for an address the keyboard does not have.
    bool queueValue(const MemAddress &address, int value) override;
    // The parameter changes of a text: one message per character of the
    // field (blanks after the text), or one message of 9 bytes for a remote
    // number. False without clearing for an address that is no text field.
    bool queueString(const MemAddress &address, const QString &text) override;
    bool sendKnob(int bank, int templateIndex, int knob) override;
    bool sendTemplate(int bank, int templateIndex) override;
    // Bank 0 goes out as the edit buffer, bank 1 as the stored memory; any
    // other bank is false without clearing.
    bool queueTemplateBulk(int bank, int templateIndex);
    bool sendTemplateBulk(int bank, int templateIndex) override;
    bool sendAllTemplates(bool editBufferOnly) override;
    bool queueCurrentTemplateNumber();
    bool requestAllTemplates(bool withEditBuffer) override;
    // False without clearing when the address has no device address.
    bool requestCurrentTemplateNumber();
    bool requestBankEditFlag();
    bool queueDumpRequest(int label, int templateNumber);
    bool sendCommand() override;
    // Clears nothing on failure.
    bool queueEndMarker() override;

    int portNumber() const { return m_portNumber; }

    // For tests: the number of messages of each queued group (negative when
    // the group awaits a reply), oldest first.
    QList<int> queueShape() const;

private:
    using QueueLock = std::recursive_mutex;

    bool queueBytes(const QByteArray &message);
    bool fail();
    bool finish(bool ok);
    bool dispatch(EncodedMessage &message);

    SysExMessage::Model m_model;
    const ParameterAddressMap *m_map;
    ComuController *m_comu;
    int m_portNumber;
    RemoteMemAPI *m_api;
    std::shared_ptr<DumpRequestLog> m_requests;

    mutable QueueLock m_queueLock;
    std::deque<std::unique_ptr<MessageGroup>> m_queue;
    // The bulk group whose header is queued and whose footer is not; it is
    // already in the queue.
    MessageGroup *m_openGroup = nullptr;
};
