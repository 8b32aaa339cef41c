#pragma once
// The keyboard's side of the SysEx protocol, as bytes in and bytes out, with
// no MIDI system underneath: whatever carries the bytes (the in-process
// virtual driver for the tests, a real MIDI system for a standalone program)
// feeds each complete message the editor sent into receive() and sends what
// comes back.
//
// It holds the keyboard's two memories of 50 templates (the stored memory
// and the edit buffer), each template as the 13 data blocks of its bulk
// dump, the edit buffer's current template number and the bank edit flag.
// It answers parameter and dump requests, takes bulk dumps and acknowledges
// each after its footer, applies parameter changes to the edit buffer's
// current template, stores on command, and can act as the keyboard's user
// (an edit, a template change, a store). Everything it receives is checked
// (framing, no data byte of 0x80 or above, manufacturer, model bytes,
// device number, byte counts, checksums, addresses, the order of a dump);
// each message in either direction goes into the transcript with what was
// wrong with it, if anything.
//
// The bank edit flag says that the edit buffer holds something not stored:
// every write into the edit buffer's templates (the editor's parameter
// change, a bulk dump into the edit buffer, an edit of the keyboard's user)
// sets it, and a store (the editor's store command or the user's) clears
// it. Choosing another template is no edit. Each time the flag changes the
// keyboard tells the editor with a parameter change of 0x23 0x00, as the
// editor learns of it only that way; a write that leaves the flag as it was
// sends nothing, and neither does a change the editor wrote itself.
//
// It can be told to delay, drop or corrupt its replies, to stop
// acknowledging and to fall silent.
//
// Ports count from 1 to 5. The editor sends on port 5 and hears the replies
// and the keyboard's own changes on port 5; Active Sensing goes out on port
// 1. All members are thread-safe.

#include "remotemem/sysexmessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <mutex>

class KeyboardSimulator
{
public:
    static constexpr int PortCount = 5;
    static constexpr int SysExPort = 5;
    static constexpr int SensingPort = 1;
    static constexpr int TemplateCount = SysExMessage::TemplateCount;
    static constexpr int BlockCount = SysExMessage::BlockCount;
    static constexpr int TemplateLength =
        SysExMessage::TemplateBlockLength + SysExMessage::KnobCount * SysExMessage::KnobBlockLength;

    enum class Memory { Stored, EditBuffer };

    // One message to send, on a port, after a delay.
    struct Outgoing
    {
        int port = SysExPort;
        QByteArray bytes;
        int delayMs = 0;
    };

    struct TranscriptEntry
    {
        enum Direction { Received, Sent };
        Direction direction = Received;
        int port = 0;
        QByteArray bytes;
        // Empty when the message was in order; otherwise what was wrong.
        QString problem;
    };

    KeyboardSimulator();

    // ---- the wire ---------------------------------------------------------
    // One complete message the editor sent on a port (F0 ... F7, or a short
    // message). Returns the replies, in order; sent ones are in the
    // transcript.
    QList<Outgoing> receive(int port, const QByteArray &message);
    // The Active Sensing byte; nothing while silent.
    QByteArray activeSensing() const;

    // ---- the keyboard's user ------------------------------------------------
    // A change made on the keyboard: applied to the edit buffer (its current
    // template for the template area, or the current template number at
    // 0x20 0x00, the bank edit flag at 0x23 0x00) and sent as a parameter
    // change. Texts go one message per character, as the keyboard sends them.
    // An edit of the template area is followed by the bank edit flag's
    // change when it sets the flag; a write of the flag itself is sent only
    // when it changes the flag.
    QList<Outgoing> editParameter(quint8 addrMid, quint8 addrLow, const QByteArray &data);
    QList<Outgoing> editText(quint8 addrMid, quint8 firstLow, int fieldLength, const QString &text);
    QList<Outgoing> selectTemplate(int templateNumber);
    // Stores the edit buffer into the stored memory and reports it, then the
    // bank edit flag's change when it was set.
    QList<Outgoing> storeOnKeyboard();

    // ---- memory ---------------------------------------------------------------
    // A template as its 339 bytes (block 0, then the knob blocks).
    QByteArray templateBytes(Memory memory, int templateNumber) const;
    // The 13 block payloads of a template, block 0 first.
    QList<QByteArray> templatePayloads(Memory memory, int templateNumber) const;
    void setTemplatePayloads(Memory memory, int templateNumber, const QList<QByteArray> &payloads);
    int currentTemplateNumber() const;
    void setCurrentTemplateNumber(int templateNumber);
    int bankEditFlag() const;
    // Sets the flag as the keyboard's state, telling nobody (a keyboard
    // switched on with that flag).
    void setBankEditFlag(int value);
    // Every template of both memories to a distinct, recognisable content
    // ("S07 ..." for stored template 7, "E07 ..." in the edit buffer).
    void fillWithPattern(int seed);

    // ---- script ---------------------------------------------------------------
    void setReplyDelay(int ms);
    // The next n replies (a whole dump, an answer, an acknowledgement) are
    // not sent / are sent with their first message spoilt (a bulk message
    // with a wrong checksum, any other with the editor's own model bytes).
    void dropReplies(int n);
    void corruptReplies(int n);
    void setAcknowledging(bool on);
    // Dumps are still taken, but acknowledged only while fewer than n
    // acknowledgements have been sent in all (counting from the start);
    // a negative n lifts the limit.
    void setAcknowledgeLimit(int n);
    // Sends the current template number back when the editor changes it.
    void setEchoTemplateNumber(bool on);
    // Silent: no replies, no Active Sensing, no edits reach the wire.
    void setSilent(bool on);
    bool isSilent() const;
    // The device-number nibble of what the keyboard sends.
    void setDeviceNumber(int n);

    // ---- what happened --------------------------------------------------------
    QList<TranscriptEntry> transcript() const;
    void clearTranscript();
    // Every problem found in what the editor sent, in order.
    QStringList problems() const;
    int receivedCount() const;
    int sentCount() const;
    int dumpsTaken() const;
    int acknowledgementsSent() const;
    int storeCommands() const;
    int endMarkers() const;

private:
    using Template = std::array<QByteArray, BlockCount>;

    QList<Outgoing> handle(int port, const QByteArray &message, QString *problem);
    QList<Outgoing> handleParameterChange(const QByteArray &m, QString *problem);
    QList<Outgoing> handleParameterRequest(const QByteArray &m, QString *problem);
    QList<Outgoing> handleDumpRequest(const QByteArray &m, QString *problem);
    QList<Outgoing> handleBulk(const QByteArray &m, QString *problem);
    QList<Outgoing> reply(QList<QByteArray> messages);
    QList<Outgoing> spontaneous(const QList<QByteArray> &messages);
    void recordSent(const QList<Outgoing> &out);
    Template &memoryTemplate(Memory memory, int templateNumber);
    const Template &memoryTemplate(Memory memory, int templateNumber) const;
    bool writeTemplateArea(quint8 mid, quint8 low, const QByteArray &data, QString *problem);
    // Sets the bank edit flag to value (0 or 1); the parameter change that
    // tells the editor, or nothing when the flag was value already.
    QList<QByteArray> changeBankEditFlag(int value);
    SysExMessage::Model model() const { return SysExMessage::receiveModel(); }

    mutable std::mutex m_mutex;
    std::array<Template, TemplateCount> m_stored;
    std::array<Template, TemplateCount> m_editBuffer;
    int m_currentTemplate = 0;
    int m_bankEditFlag = 0;

    // The bulk dump being received: its label and template, and the blocks
    // so far.
    bool m_receiving = false;
    quint8 m_dumpLabel = 0;
    quint8 m_dumpTemplate = 0;
    QList<QByteArray> m_dumpBlocks;
    bool m_dumpBroken = false;

    int m_replyDelay = 0;
    int m_dropReplies = 0;
    int m_corruptReplies = 0;
    bool m_acknowledging = true;
    int m_acknowledgeLimit = -1;
    bool m_echoTemplateNumber = true;
    bool m_silent = false;
    int m_device = 0;

    QList<TranscriptEntry> m_transcript;
    int m_received = 0;
    int m_sent = 0;
    int m_dumpsTaken = 0;
    int m_acks = 0;
    int m_storeCommands = 0;
    int m_endMarkers = 0;
};
