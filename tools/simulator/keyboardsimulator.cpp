/*
 * Plays the keyboard's side of a system-exclusive exchange against two banks of templates, stored
 * memory and the edit buffer. receive() takes the mutex and runs handle(), which checks the
 * framing and passes each message kind to its own handler; it then logs the message and any
 * replies in the transcript. Answers go through reply(), where script settings can drop, corrupt
 * or delay them. Unasked messages go through spontaneous(), and both return nothing while the
 * simulator is silent. A bulk dump arrives as a header, data blocks and a footer; the m_receiving
 * state tracks it across calls, and the dump is written to memory only when it is whole and
 * unbroken. User edits, memory access, script setters and counters each take the same mutex.
 */
#include "tools/simulator/keyboardsimulator.h"

#include "remotemem/knobdata.h"

using S = SysExMessage;

namespace {

// QByteArray::at() returns a plain char, which may be negative, so bytes are widened as unsigned
// before they are compared with values such as 0x80 or F7.
quint8 at(const QByteArray &m, int i)
{
    return quint8(m.at(i));
}

// Space-separated hex of a whole message, used in problem texts.
QString hexText(const QByteArray &m)
{
    return QString::fromLatin1(m.toHex(' '));
}

int blockLength(int block)
{
    return block == 0 ? S::TemplateBlockLength : S::KnobBlockLength;
}

// The block a template-area address mid names: 0 for 0x00, k + 1 for knob
// k's 0x10 + k; -1 for anything else.
int blockOfMid(quint8 mid)
{
    if (mid == 0x00)
        return 0;
    if (mid >= S::FirstKnobMid && mid < S::FirstKnobMid + S::KnobCount)
        return mid - S::FirstKnobMid + 1;
    return -1;
}

bool isMemoryLabel(quint8 label)
{
    return label == S::StoredMemoryLabel || label == S::EditBufferLabel;
}

} // namespace

KeyboardSimulator::KeyboardSimulator()
{
    // One blank template is built once: an empty template block, then KnobCount knob blocks with
    // no assignment. It is copied into every template of both memories.
    const QList<QByteArray> blank = [] {
        QList<QByteArray> p;
        p.append(S::templateBlockPayload(QString(), QString(), 0));
        for (int k = 0; k < S::KnobCount; ++k)
            p.append(S::knobBlockPayload(KnobData::noAssignment(), QString(), 0, 0));
        return p;
    }();
    for (int t = 0; t < TemplateCount; ++t) {
        for (int b = 0; b < BlockCount; ++b) {
            m_stored[size_t(t)][size_t(b)] = blank.at(b);
            m_editBuffer[size_t(t)][size_t(b)] = blank.at(b);
        }
    }
}

// ---- the wire -------------------------------------------------------------

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::receive(int port, const QByteArray &message)
{
    // handle() and every helper below it run under this lock and take none themselves; the
    // counters and the transcript change only while it is held.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_received;
    QString problem;
    // handle() sets problem only when it rejects or notes something, so an entry with an empty
    // problem is a message that was accepted.
    const QList<Outgoing> out = handle(port, message, &problem);
    TranscriptEntry entry;
    entry.direction = TranscriptEntry::Received;
    entry.port = port;
    entry.bytes = message;
    entry.problem = problem;
    m_transcript.append(entry);
    // Replies are logged after the message that caused them, so the transcript keeps cause before
    // effect.
    recordSent(out);
    return out;
}

QByteArray KeyboardSimulator::activeSensing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty array means nothing is sent; otherwise the single MIDI active sensing byte 0xFE.
    return m_silent ? QByteArray() : QByteArray(1, char(0xFE));
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::handle(int port, const QByteArray &m,
                                                             QString *problem)
{
    // Only SysExPort takes messages; anything that comes on another port is logged as a problem
    // and gets no answer.
    if (port != SysExPort) {
        *problem = QStringLiteral("sent on port %1").arg(port);
        return {};
    }
    if (m.isEmpty() || at(m, 0) != S::Start) {
        *problem = QStringLiteral("not a system-exclusive message");
        return {};
    }
    if (at(m, m.size() - 1) != S::End) {
        *problem = QStringLiteral("no F7 at the end");
        return {};
    }
    // Every byte between F0 and F7 must be a 7-bit data byte. A stray status byte during a dump
    // also marks that dump broken, so its footer will not store it.
    for (int i = 1; i < m.size() - 1; ++i) {
        if (at(m, i) >= 0x80) {
            *problem = QStringLiteral("byte %1 at offset %2").arg(at(m, i), 2, 16, QLatin1Char('0')).arg(i);
            if (m_receiving)
                m_dumpBroken = true;
            return {};
        }
    }
    if (m.size() < 4 || at(m, 1) != S::Manufacturer) {
        *problem = QStringLiteral("not the keyboard's manufacturer");
        return {};
    }
    // The low nibble of byte 2 is the device number, and incoming messages must carry 0 there. The
    // high nibble picks the message kind below.
    if ((at(m, 2) & 0x0F) != 0) {
        *problem = QStringLiteral("device number %1").arg(at(m, 2) & 0x0F);
        return {};
    }
    switch (at(m, 2) & 0xF0) {
    case S::ParameterChangeKind:
        return handleParameterChange(m, problem);
    case S::ParameterRequestKind:
        return handleParameterRequest(m, problem);
    case S::DumpRequestKind:
        return handleDumpRequest(m, problem);
    case S::BulkKind:
        return handleBulk(m, problem);
    default:
        *problem = QStringLiteral("unknown message kind");
        return {};
    }
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::handleParameterChange(const QByteArray &m,
                                                                            QString *problem)
{
    const S::Model out = S::transmitModel();
    // At least 10 bytes are needed: F0, manufacturer, kind, three model bytes, three address
    // bytes, F7. Incoming messages carry the transmit model, while replies are built with model().
    if (m.size() < 10 || at(m, 3) != out[0] || at(m, 4) != out[1] || at(m, 5) != out[2]) {
        *problem = QStringLiteral("parameter change: short or wrong model bytes");
        return {};
    }
    if (at(m, 6) != S::ParameterArea) {
        *problem = QStringLiteral("parameter change: address high %1").arg(at(m, 6));
        return {};
    }
    const quint8 mid = at(m, 7);
    const quint8 low = at(m, 8);
    // The data runs from offset 9 up to the F7, so an 11-byte message carries one data byte and a
    // 10-byte one carries none.
    const QByteArray data = m.mid(9, m.size() - 10);

    // The store command copies the whole edit buffer into stored memory and clears the bank edit
    // flag; the flag's change is announced only if the flag was set.
    if (mid == S::StoreCommandMid && low == 0) {
        if (!data.isEmpty()) {
            *problem = QStringLiteral("store command with data");
            return {};
        }
        ++m_storeCommands;
        m_stored = m_editBuffer;
        return spontaneous(changeBankEditFlag(0));
    }
    if (mid == S::CurrentTemplateNumberMid && low == 0) {
        if (data.size() != 1 || at(data, 0) >= TemplateCount) {
            *problem = QStringLiteral("current template number: %1").arg(hexText(data));
            return {};
        }
        // The number is taken even when no echo follows, so a later parameter request reports it.
        m_currentTemplate = at(data, 0);
        if (!m_echoTemplateNumber)
            return {};
        return spontaneous({S::parameterChange(model(), S::CurrentTemplateNumberMid, 0, data, m_device)});
    }
    if (mid == S::BankEditFlagMid && low == 0) {
        if (data.size() != 1 || at(data, 0) > 1) {
            *problem = QStringLiteral("bank edit flag: %1").arg(hexText(data));
            return {};
        }
        // The editor's own write: it knows the value already.
        m_bankEditFlag = at(data, 0);
        return {};
    }
    // Any other address is a write into the edit buffer's current template. A write that lands
    // sets the bank edit flag, which is announced only when it changes from 0.
    if (!writeTemplateArea(mid, low, data, problem))
        return {};
    return spontaneous(changeBankEditFlag(1));
}

bool KeyboardSimulator::writeTemplateArea(quint8 mid, quint8 low, const QByteArray &data,
                                          QString *problem)
{
    const int block = blockOfMid(mid);
    if (block < 0) {
        *problem = QStringLiteral("no parameter at %1 %2").arg(mid, 2, 16, QLatin1Char('0')).arg(low);
        return false;
    }
    // How many data bytes the field at this byte takes in one message: the
    // remote number all nine at its first byte, everything else one.
    int expected = 1;
    // In a knob block, low 0 takes the whole remote number in one message, while lows 1 to
    // RemoteNumberLength - 1 give 0, which rejects writes into its middle. Every other offset, and
    // every offset of block 0, takes exactly one byte.
    if (block > 0 && low < S::RemoteNumberLength)
        expected = low == 0 ? S::RemoteNumberLength : 0;
    if (low >= blockLength(block) || expected == 0) {
        *problem = QStringLiteral("no field starts at %1 %2").arg(mid, 2, 16, QLatin1Char('0')).arg(low);
        return false;
    }
    if (data.size() != expected) {
        *problem = QStringLiteral("%1 data bytes at %2 %3, expected %4")
                       .arg(data.size())
                       .arg(mid, 2, 16, QLatin1Char('0'))
                       .arg(low)
                       .arg(expected);
        return false;
    }
    // Writes always go to the edit buffer's current template; stored memory changes only through a
    // store or a stored-memory dump.
    QByteArray &payload = m_editBuffer[size_t(m_currentTemplate)][size_t(block)];
    payload.replace(low, data.size(), data);
    return true;
}

QList<QByteArray> KeyboardSimulator::changeBankEditFlag(int value)
{
    // Returns the flag's parameter change only when the value really changes, so a run of edits
    // announces the flag once; otherwise the list is empty.
    if (m_bankEditFlag == value)
        return {};
    m_bankEditFlag = value;
    return {S::parameterChange(model(), S::BankEditFlagMid, 0, QByteArray(1, char(value)), m_device)};
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::handleParameterRequest(const QByteArray &m,
                                                                             QString *problem)
{
    const S::Model out = S::transmitModel();
    // A request is exactly 10 bytes with no data. Only the current template number and the bank
    // edit flag can be asked for, and each is answered as a parameter change carrying its current
    // value.
    if (m.size() != 10 || at(m, 3) != out[0] || at(m, 4) != out[1] || at(m, 5) != out[2]
        || at(m, 6) != S::ParameterArea || at(m, 8) != 0) {
        *problem = QStringLiteral("malformed parameter request");
        return {};
    }
    if (at(m, 7) == S::CurrentTemplateNumberMid)
        return reply({S::parameterChange(model(), S::CurrentTemplateNumberMid, 0,
                                         QByteArray(1, char(m_currentTemplate)), m_device)});
    if (at(m, 7) == S::BankEditFlagMid)
        return reply({S::parameterChange(model(), S::BankEditFlagMid, 0,
                                         QByteArray(1, char(m_bankEditFlag)), m_device)});
    *problem = QStringLiteral("parameter request for %1").arg(at(m, 7), 2, 16, QLatin1Char('0'));
    return {};
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::handleDumpRequest(const QByteArray &m,
                                                                        QString *problem)
{
    const S::Model out = S::transmitModel();
    // In a dump request, the address high byte is the bulk header area, the mid byte is the memory
    // label, and the low byte is the template number.
    if (m.size() != 10 || at(m, 3) != out[0] || at(m, 4) != out[1] || at(m, 5) != out[2]
        || at(m, 6) != S::BulkHeaderArea || !isMemoryLabel(at(m, 7)) || at(m, 8) >= TemplateCount) {
        *problem = QStringLiteral("malformed dump request");
        return {};
    }
    const Memory memory = at(m, 7) == S::StoredMemoryLabel ? Memory::Stored : Memory::EditBuffer;
    const Template &t = memoryTemplate(memory, at(m, 8));
    // The whole template dump goes through reply(), so scripts can drop, corrupt or delay it as
    // one.
    return reply(S::templateDump(model(), at(m, 7), at(m, 8), QList<QByteArray>(t.begin(), t.end()),
                                 m_device));
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::handleBulk(const QByteArray &m, QString *problem)
{
    const S::Model out = S::transmitModel();
    // Any failure during a dump marks that dump broken, so its footer discards it instead of
    // storing a partial template.
    auto fail = [&](const QString &why) {
        *problem = why;
        if (m_receiving)
            m_dumpBroken = true;
        return QList<Outgoing>();
    };
    // Bulk messages put a byte count at offsets 5 and 6, between the model bytes, which moves the
    // third model byte to offset 7.
    if (m.size() < 13 || at(m, 3) != out[0] || at(m, 4) != out[1] || at(m, 7) != out[2])
        return fail(QStringLiteral("bulk message: short or wrong model bytes"));
    // The count is 14 bits, high seven first, and equals the bytes after the first nine; a 13-byte
    // header therefore has count bytes 0x00 0x04.
    const int count = at(m, 5) << 7 | at(m, 6);
    if (count != m.size() - 9)
        return fail(QStringLiteral("byte count %1 for %2 bytes").arg(count).arg(m.size() - 9));
    const auto *data = reinterpret_cast<const unsigned char *>(m.constData()) + 1;
    // The checksum is checked over everything after F0.
    if (!S::isChecksumValid(data, int(m.size()) - 1))
        return fail(QStringLiteral("wrong checksum"));

    const quint8 area = at(m, 8);
    if (area == S::BulkHeaderArea || area == S::BulkFooterArea) {
        const quint8 label = at(m, 9);
        const quint8 templateNumber = at(m, 10);
        // Headers and footers are exactly 13 bytes: area at offset 8, label at 9, template number
        // at 10.
        if (m.size() != 13 || !isMemoryLabel(label) || templateNumber >= TemplateCount)
            return fail(QStringLiteral("malformed bulk header or footer"));
        // A header always starts a fresh dump. A header that arrives inside a dump drops the
        // earlier dump and marks the new one broken, because problem was set just above.
        if (area == S::BulkHeaderArea) {
            if (m_receiving)
                *problem = QStringLiteral("header inside a dump");
            m_receiving = true;
            m_dumpLabel = label;
            m_dumpTemplate = templateNumber;
            m_dumpBlocks.clear();
            m_dumpBroken = !problem->isEmpty();
            return {};
        }
        if (!m_receiving)
            return fail(QStringLiteral("footer without header"));
        // Reception ends at any footer, even one that fails the checks below, so the next dump
        // needs a new header.
        m_receiving = false;
        if (label != m_dumpLabel || templateNumber != m_dumpTemplate) {
            *problem = QStringLiteral("footer of another dump");
            return {};
        }
        if (m_dumpBlocks.size() != BlockCount) {
            *problem = QStringLiteral("dump with %1 blocks").arg(m_dumpBlocks.size());
            return {};
        }
        // A broken dump is neither stored nor acknowledged.
        if (m_dumpBroken)
            return {}; // the broken message was reported where it came
        const Memory memory = label == S::StoredMemoryLabel ? Memory::Stored : Memory::EditBuffer;
        Template &t = memoryTemplate(memory, templateNumber);
        for (int b = 0; b < BlockCount; ++b)
            t[size_t(b)] = m_dumpBlocks.at(b);
        ++m_dumpsTaken;
        // The flag's change goes before the acknowledgement, so the editor
        // knows it by the time its send goes on.
        QList<Outgoing> out;
        if (memory == Memory::EditBuffer)
            out = spontaneous(changeBankEditFlag(1));
        // A negative limit means no limit. With a limit of 2, the third whole dump is stored but
        // gets no acknowledgement.
        if (!m_acknowledging || (m_acknowledgeLimit >= 0 && m_acks >= m_acknowledgeLimit))
            return out;
        ++m_acks;
        // The flag's change comes first, then the acknowledgement; the reply delay applies only to
        // the acknowledgement.
        return out + reply({S::acknowledgement(m_device)});
    }
    if (area == S::ParameterArea) {
        if (!m_receiving)
            return fail(QStringLiteral("data block outside a dump"));
        const int block = int(m_dumpBlocks.size());
        // Blocks must come in order: the nth data block carries blockMid(n) with low 0, and a
        // block beyond BlockCount is refused.
        if (block >= BlockCount || at(m, 9) != S::blockMid(block) || at(m, 10) != 0)
            return fail(QStringLiteral("data block out of order"));
        // The payload lies between the address (ending at offset 10) and the message's last two
        // bytes.
        const QByteArray payload = m.mid(11, m.size() - 13);
        if (payload.size() != blockLength(block))
            return fail(QStringLiteral("data block of %1 bytes").arg(payload.size()));
        m_dumpBlocks.append(payload);
        return {};
    }
    // An end marker is valid only outside a dump, and all it does is count.
    if (area == S::EndMarkerArea) {
        if (m.size() != 13 || at(m, 9) != 0 || at(m, 10) != 0)
            return fail(QStringLiteral("malformed end marker"));
        if (m_receiving)
            return fail(QStringLiteral("end marker inside a dump"));
        ++m_endMarkers;
        return {};
    }
    return fail(QStringLiteral("unknown bulk address %1").arg(area, 2, 16, QLatin1Char('0')));
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::reply(QList<QByteArray> messages)
{
    // An empty list returns before the drop counter is checked, so it never uses up a dropped
    // reply.
    if (m_silent || messages.isEmpty())
        return {};
    // The counter goes down once per call, not once per message, so a whole template dump counts
    // as one dropped reply.
    if (m_dropReplies > 0) {
        --m_dropReplies;
        return {};
    }
    // Only the first message is corrupted, chosen by its kind. In a bulk message, the byte before
    // the last goes up by one within seven bits, so 0x7F becomes 0x00. In a parameter change, byte
    // 5 gets the transmit model byte. In any other message, byte 3 has its low bit flipped.
    if (m_corruptReplies > 0) {
        --m_corruptReplies;
        QByteArray &first = messages.first();
        if ((at(first, 2) & 0xF0) == S::BulkKind && first.size() >= 13)
            first[first.size() - 2] = char((at(first, first.size() - 2) + 1) & 0x7F);
        else if ((at(first, 2) & 0xF0) == S::ParameterChangeKind && first.size() >= 6)
            first[5] = char(S::transmitModel()[2]);
        else
            first[3] = char(at(first, 3) ^ 0x01);
    }
    QList<Outgoing> out;
    for (int i = 0; i < messages.size(); ++i)
        out.append(Outgoing{SysExPort, messages.at(i), i == 0 ? m_replyDelay : 0});
    return out;
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::spontaneous(const QList<QByteArray> &messages)
{
    // Unasked messages are never dropped, corrupted or delayed; only silence stops them.
    if (m_silent)
        return {};
    QList<Outgoing> out;
    for (const QByteArray &m : messages)
        out.append(Outgoing{SysExPort, m, 0});
    return out;
}

void KeyboardSimulator::recordSent(const QList<Outgoing> &out)
{
    // Every message that goes out counts once in m_sent and gets its own Sent entry.
    for (const Outgoing &o : out) {
        TranscriptEntry entry;
        entry.direction = TranscriptEntry::Sent;
        entry.port = o.port;
        entry.bytes = o.bytes;
        m_transcript.append(entry);
        ++m_sent;
    }
}

// ---- the keyboard's user ----------------------------------------------------

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::editParameter(quint8 addrMid, quint8 addrLow,
                                                                    const QByteArray &data)
{
    // User edits take the lock themselves and log only what goes out, with no Received entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    const QByteArray change = S::parameterChange(model(), addrMid, addrLow, data, m_device);
    QList<QByteArray> messages;
    // A template number out of range fails this test and falls to the last branch, which sends the
    // change as the user made it.
    if (addrMid == S::CurrentTemplateNumberMid && addrLow == 0 && data.size() == 1
        && at(data, 0) < TemplateCount) {
        m_currentTemplate = at(data, 0);
        messages = {change};
    } else if (addrMid == S::BankEditFlagMid && addrLow == 0 && data.size() == 1) {
        // Only the low bit of the flag byte is used, and nothing goes out if the flag already has
        // that value.
        messages = changeBankEditFlag(at(data, 0) & 1);
    } else {
        // Sent as the user made it, also where no field takes it.
        messages = {change};
        QString ignored;
        // The change goes out whether or not it landed in memory; only a write that landed sets
        // the bank edit flag.
        if (writeTemplateArea(addrMid, addrLow, data, &ignored))
            messages += changeBankEditFlag(1);
    }
    const QList<Outgoing> out = spontaneous(messages);
    recordSent(out);
    return out;
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::editText(quint8 addrMid, quint8 firstLow,
                                                               int fieldLength, const QString &text)
{
    const QByteArray field = S::textField(text, fieldLength);
    // A remote number goes as one message with all its bytes, as writeTemplateArea() requires.
    // Other text goes one character per message at consecutive low addresses.
    if (fieldLength == S::RemoteNumberLength)
        return editParameter(addrMid, firstLow, field);
    QList<Outgoing> out;
    // Each editParameter() call takes the lock on its own, so messages from another thread may
    // come between the characters.
    for (int i = 0; i < fieldLength; ++i)
        out += editParameter(addrMid, quint8(firstLow + i), field.mid(i, 1));
    return out;
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::selectTemplate(int templateNumber)
{
    return editParameter(S::CurrentTemplateNumberMid, 0, QByteArray(1, char(templateNumber)));
}

QList<KeyboardSimulator::Outgoing> KeyboardSimulator::storeOnKeyboard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The store command goes out first, followed by the flag's clearing if the flag was set.
    m_stored = m_editBuffer;
    const QList<Outgoing> out =
        spontaneous(QList<QByteArray>{S::parameterChange(model(), S::StoreCommandMid, 0, QByteArray(), m_device)}
                    + changeBankEditFlag(0));
    recordSent(out);
    return out;
}

// ---- memory -----------------------------------------------------------------

KeyboardSimulator::Template &KeyboardSimulator::memoryTemplate(Memory memory, int templateNumber)
{
    auto &bank = memory == Memory::Stored ? m_stored : m_editBuffer;
    // The number is clamped: -1 gives template 0, and any number past the end gives the last
    // template.
    return bank[size_t(qBound(0, templateNumber, TemplateCount - 1))];
}

const KeyboardSimulator::Template &KeyboardSimulator::memoryTemplate(Memory memory,
                                                                     int templateNumber) const
{
    const auto &bank = memory == Memory::Stored ? m_stored : m_editBuffer;
    return bank[size_t(qBound(0, templateNumber, TemplateCount - 1))];
}

QByteArray KeyboardSimulator::templateBytes(Memory memory, int templateNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray bytes;
    // The blocks are joined in order, with the template block first.
    for (const QByteArray &block : memoryTemplate(memory, templateNumber))
        bytes.append(block);
    return bytes;
}

QList<QByteArray> KeyboardSimulator::templatePayloads(Memory memory, int templateNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Template &t = memoryTemplate(memory, templateNumber);
    return QList<QByteArray>(t.begin(), t.end());
}

void KeyboardSimulator::setTemplatePayloads(Memory memory, int templateNumber,
                                            const QList<QByteArray> &payloads)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Template &t = memoryTemplate(memory, templateNumber);
    // Blocks with no payload given stay as they were. Each given payload is padded with zero bytes
    // or cut to its block's length.
    for (int b = 0; b < BlockCount && b < payloads.size(); ++b)
        t[size_t(b)] = payloads.at(b).leftJustified(blockLength(b), '\0', true);
}

int KeyboardSimulator::currentTemplateNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentTemplate;
}

void KeyboardSimulator::setCurrentTemplateNumber(int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Out-of-range numbers are clamped, as in memoryTemplate().
    m_currentTemplate = qBound(0, templateNumber, TemplateCount - 1);
}

int KeyboardSimulator::bankEditFlag() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bankEditFlag;
}

void KeyboardSimulator::setBankEditFlag(int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the low bit is kept, so 2 becomes 0 and 3 becomes 1.
    m_bankEditFlag = value & 1;
}

void KeyboardSimulator::fillWithPattern(int seed)
{
    for (Memory memory : {Memory::Stored, Memory::EditBuffer}) {
        // Stored names start with S and edit-buffer names with E, so the two memories differ in
        // every template; for seed 5, stored template 3 is named "S03 Tmpl 5".
        const QChar tag = memory == Memory::Stored ? QLatin1Char('S') : QLatin1Char('E');
        for (int t = 0; t < TemplateCount; ++t) {
            QList<QByteArray> p;
            p.append(S::templateBlockPayload(
                QStringLiteral("%1%2 Tmpl %3").arg(tag).arg(t, 2, 10, QLatin1Char('0')).arg(seed % 100),
                QStringLiteral("Synth %1").arg((t * 7 + seed) % 1000), (t + seed) % 2));
            for (int k = 0; k < S::KnobCount; ++k) {
                // One digit from 1 to 4, then eight hex digits; for seed 0, template 0, knob 1
                // this gives "2" followed by "00000003".
                const QString remote = QStringLiteral("%1%2")
                                           .arg((t + k) % 4 + 1)
                                           .arg(uint(seed * 100000 + t * 64 + k * 3), 8, 16,
                                                QLatin1Char('0'));
                p.append(S::knobBlockPayload(
                    remote, QStringLiteral("%1%2 K%3 P%4").arg(tag).arg(t).arg(k).arg(seed % 10),
                    (t * 12 + k + seed) % 128, (t + k) % 2));
            }
            // fillWithPattern() holds no lock itself; each setter takes the lock on its own.
            setTemplatePayloads(memory, t, p);
        }
    }
    // For example, seed 1 selects template 10 and clears the bank edit flag.
    setCurrentTemplateNumber((seed * 7 + 3) % TemplateCount);
    setBankEditFlag(seed % 2);
}

// ---- script -------------------------------------------------------------------

void KeyboardSimulator::setReplyDelay(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative delay becomes 0.
    m_replyDelay = qMax(0, ms);
}

void KeyboardSimulator::dropReplies(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each later call to reply() with something to send uses up one of the n.
    m_dropReplies = qMax(0, n);
}

void KeyboardSimulator::corruptReplies(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptReplies = qMax(0, n);
}

void KeyboardSimulator::setAcknowledging(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acknowledging = on;
}

void KeyboardSimulator::setAcknowledgeLimit(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unlike the other counters here, a negative value is kept, and handleBulk() treats it as no
    // limit.
    m_acknowledgeLimit = n;
}

void KeyboardSimulator::setEchoTemplateNumber(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echoTemplateNumber = on;
}

void KeyboardSimulator::setSilent(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

bool KeyboardSimulator::isSilent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_silent;
}

void KeyboardSimulator::setDeviceNumber(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the low nibble is kept, so 17 becomes device 1.
    m_device = n & 0x0F;
}

// ---- what happened --------------------------------------------------------------

QList<KeyboardSimulator::TranscriptEntry> KeyboardSimulator::transcript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transcript;
}

void KeyboardSimulator::clearTranscript()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcript.clear();
}

QStringList KeyboardSimulator::problems() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    // Only received entries can carry problems. Each problem is listed with its message, as
    // "<problem> [f0 ...]".
    for (const TranscriptEntry &e : m_transcript) {
        if (!e.problem.isEmpty())
            out.append(QStringLiteral("%1 [%2]").arg(e.problem, hexText(e.bytes)));
    }
    return out;
}

int KeyboardSimulator::receivedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int KeyboardSimulator::sentCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

int KeyboardSimulator::dumpsTaken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dumpsTaken;
}

int KeyboardSimulator::acknowledgementsSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_acks;
}

int KeyboardSimulator::storeCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_storeCommands;
}

int KeyboardSimulator::endMarkers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endMarkers;
}
