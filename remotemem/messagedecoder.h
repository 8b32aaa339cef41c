#pragma once
// The incoming side of the keyboard protocol: reads the keyboard's messages
// and applies them to the memory through RemoteMemAPI: the changes made on
// the keyboard, the answers to the editor's parameter requests, the bulk
// dumps it asked for, the keyboard's report that it stored its edit buffer
// and the acknowledgements of the dumps the editor sent. Everything it
// writes is written with transmission off, so nothing goes back to the
// keyboard.
//
// It keeps the two counts that tell when a bulk receive or send is complete
// (acknowledgements and dumps still expected), starts the flush that
// releases the next queued group when an answer arrives, and emits
// completeBulkReceive(), completeBulkTransmit() and
// notifiedCurrentTemplateNumber() on RemoteMemAPI.
//
// Bad input is ignored: every message kind has its smallest length, and
// nothing is read past the end of a message. A bulk dump counts only when
// its header names a dump that was requested and not yet answered (see
// DumpRequestLog), its footer belongs to that header and the request is
// still waited for when the footer arrives.
//
// Threads: processMessage runs on the input's push thread, one event at a
// time; the counters are raised and cleared on the GUI thread, each under
// its own mutex.

#include "remotemem/memlink.h"
#include "remotemem/sysexmessage.h"

#include "midi/messageprocessor.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class DumpRequestLog;
class MemAddress;
class ParameterAddressMap;
class RemoteMemAPI;

class MessageDecoder : public MessageProcessor, public MemReceiveLink
{
public:
    // Input filter of the decoder's port: short messages dropped.
    static constexpr int DefaultFlags = 6;

    // map and api are not owned. requests (may be null: then any dump is
    // taken while bulk reception is enabled) is the encoder's log of the
    // dump requests that went out.
    MessageDecoder(const ParameterAddressMap *map, const SysExMessage::Model &model, int portNumber,
                   RemoteMemAPI *api, int flags = DefaultFlags,
                   std::shared_ptr<DumpRequestLog> requests = nullptr);
    ~MessageDecoder() override;

    bool processMessage(MPEVENT *event) override;

    void expectAcknowledgement() override;
    void expectDumpReply() override;
    void clearPendingAcks() override;
    void clearPendingReplies() override;
    int pendingAcks() const;
    int pendingReplies() const;
    bool isReceiving() const { return m_receiving; }

    // Writes a number with transmission off. A current template number that
    // equals the oldest one the editor sent is its echo: dropped.
    bool applyValue(const MemAddress &address, int value);

private:
    bool acknowledgement();
    bool bulkMessage(const unsigned char *d, int length);
    bool dataBlock(const unsigned char *d, int length);
    bool blockField(const unsigned char *d, int payloadLength, const MemAddress &address);
    bool parameterChange(const unsigned char *d, int length);
    bool applyString(const MemAddress &address, const QString &text);
    QString &workingText(const MemAddress &address);

    const ParameterAddressMap *m_map;
    SysExMessage::Model m_model;
    std::shared_ptr<DumpRequestLog> m_requests;

    // Used on the push thread only.
    QString m_templateNameText;
    QString m_vstiNameText;
    QString m_displayNameText;
    QString m_remoteNumberText;
    std::atomic<bool> m_receiving{false};
    int m_bank = 0;
    int m_template = 0;
    int m_label = 0;

    mutable std::mutex m_ackMutex;
    int m_pendingAcks = 0;
    mutable std::mutex m_replyMutex;
    int m_pendingReplies = 0;
};
