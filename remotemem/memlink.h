#pragma once
// The seam between the parameter memory and the MIDI side.
//
// RemoteMemAPI reaches the keyboard only through the three interfaces below,
// so the memory can also be run and tested without any port. The protocol
// code implements them (ComuPortLink with MessageEncoder, MessageDecoder and
// ConnectionWatcher), and RemoteMemAPI starts on it; OfflinePortLink, or a
// test's own link, can be installed with RemoteMemAPI::setPortLink instead.
//
// Threads and locks: RemoteMemAPI calls every MemEncoderLink and
// MemReceiveLink operation with its data lock held (so an implementation may
// take the send queue's lock, then a port's mutex, but never the data lock
// from another thread while it waits). MemPortLink's operations are called on
// the GUI thread without the data lock, because closing stops input threads
// that may be waiting for that lock.

#include <QStringList>

#include <memory>

class MemAddress;
class RemoteMemAPI;

// The outgoing side: the message encoder with its send queue. Each operation
// returns false when it could not queue or send; unless stated, a failure
// leaves the queue cleared.
class MemEncoderLink
{
public:
    virtual ~MemEncoderLink();

    // Queue one parameter change for the value or text at the address.
    // False, with the queue left as it was, for an address the keyboard
    // does not have.
    virtual bool queueValue(const MemAddress &address, int value) = 0;
    virtual bool queueString(const MemAddress &address, const QString &text) = 0;
    // Sends queued groups up to and including the first that awaits a
    // reply. wasEmpty (may be null) tells whether the queue was empty.
    virtual bool flush(bool *wasEmpty) = 0;
    // Drops everything queued.
    virtual void clearQueue() = 0;

    // Compound sends, each ending in a flush.
    virtual bool sendTemplate(int bank, int templateIndex) = 0;      // as parameter changes
    virtual bool sendKnob(int bank, int templateIndex, int knob) = 0; // as parameter changes
    virtual bool sendTemplateBulk(int bank, int templateIndex) = 0;  // one bulk dump
    // Bank 0's 50 templates, its current template number and, unless
    // editBufferOnly, bank 1's 50 templates, as acknowledged bulk dumps.
    virtual bool sendAllTemplates(bool editBufferOnly) = 0;
    // Dump requests for the stored memory and the bank edit flag and, with
    // withEditBuffer, the current template number and the edit buffer.
    virtual bool requestAllTemplates(bool withEditBuffer) = 0;
    // The keyboard's store command.
    virtual bool sendCommand() = 0;
    // Queues (without flushing) the bulk end marker.
    virtual bool queueEndMarker() = 0;
};

// The incoming side: the decoder and the connection watcher, opened and
// closed as one pair. RemoteMemAPI only touches the decoder's two counters
// of expected answers.
class MemReceiveLink
{
public:
    virtual ~MemReceiveLink();

    virtual void expectAcknowledgement() = 0;
    virtual void expectDumpReply() = 0;
    virtual void clearPendingAcks() = 0;
    virtual void clearPendingReplies() = 0;
};

// The port controller: lists the ports and opens and closes the two sides.
class MemPortLink
{
public:
    virtual ~MemPortLink();

    // Entries "<port number>;<port name>", port numbers counting from 1.
    virtual QStringList inputPortList() = 0;
    virtual QStringList outputPortList() = 0;

    // Opens the decoder on decoderPort and the watcher on watcherPort, both
    // working on memory. On failure returns none with every port of the
    // call closed again.
    virtual std::unique_ptr<MemReceiveLink> openReceive(RemoteMemAPI *memory, int watcherPort,
                                                        int decoderPort) = 0;
    // Opens the encoder's output port; none on failure.
    virtual std::unique_ptr<MemEncoderLink> openTransmit(RemoteMemAPI *memory, int encoderPort) = 0;
    // Closes every open port and stops every input thread; once it returns
    // no input thread calls into the memory any more.
    virtual void closeAll() = 0;
};

// No MIDI: lists nothing, opens nothing.
class OfflinePortLink : public MemPortLink
{
public:
    QStringList inputPortList() override;
    QStringList outputPortList() override;
    std::unique_ptr<MemReceiveLink> openReceive(RemoteMemAPI *memory, int watcherPort,
                                                int decoderPort) override;
    std::unique_ptr<MemEncoderLink> openTransmit(RemoteMemAPI *memory, int encoderPort) override;
    void closeAll() override;
};
