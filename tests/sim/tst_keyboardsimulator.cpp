// The keyboard simulator's byte-level core: the tests lean on it to judge
// the editor, so it must answer exactly as the protocol says and catch what
// the editor gets wrong.

#include "remotemem/sysexmessage.h"
#include "tools/simulator/keyboardsimulator.h"

#include <QTest>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {
// Turns a text of hex digits into raw bytes, so expected wire messages can be written out in full.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Drops each Outgoing's delay and keeps only its bytes, in order, so answers compare directly with
// lists of messages.
QList<QByteArray> bytesOf(const QList<Sim::Outgoing> &out)
{
    QList<QByteArray> list;
    for (const Sim::Outgoing &o : out)
        list.append(o.bytes);
    return list;
}

// One template's payloads: the template block first, then one knob block per knob, so the list has
// 1 + S::KnobCount entries. Each knob gets a nine-character number text, e.g. k = 11 gives
// "100000000b", plus a name and k and k % 2.
QList<QByteArray> samplePayloads(const QString &name)
{
    QList<QByteArray> p;
    p.append(S::templateBlockPayload(name, QStringLiteral("Plug"), 1));
    for (int k = 0; k < S::KnobCount; ++k)
        p.append(S::knobBlockPayload(QStringLiteral("1000000%1").arg(k, 2, 16, QLatin1Char('0')),
                                     QStringLiteral("Knob %1").arg(k), k, k % 2));
    return p;
}

// Feeds a whole dump; returns everything the simulator answered.
QList<Sim::Outgoing> feed(Sim &sim, const QList<QByteArray> &messages)
{
    QList<Sim::Outgoing> out;
    // Every message goes to the SysEx port, and the answers are joined in the order they came, so
    // an acknowledgement after the footer ends up last.
    for (const QByteArray &m : messages)
        out += sim.receive(Sim::SysExPort, m);
    return out;
}

// What the keyboard sent, one word each: "flag 1" (the bank edit flag's
// change), "store" (its store report), "template 7", "change 12 24" (any
// other parameter change: address mid, low), "ack", "other".
QStringList said(const QList<Sim::Outgoing> &out)
{
    // The keyboard's own messages carry the receive model, so only messages with these model bytes
    // count as changes; anything else becomes "other".
    const S::Model in = S::receiveModel();
    QStringList words;
    for (const Sim::Outgoing &o : out) {
        const QByteArray &m = o.bytes;
        // A change needs at least ten bytes: kind at 2, model at 3 to 5, area at 6, address mid at
        // 7, low at 8. Its data is everything from byte 9 up to the last byte, so a ten-byte
        // change has no data and an eleven-byte one has one byte.
        const bool change = m.size() >= 10 && quint8(m.at(2)) == S::ParameterChangeKind
            && quint8(m.at(3)) == in[0] && quint8(m.at(4)) == in[1] && quint8(m.at(5)) == in[2]
            && quint8(m.at(6)) == S::ParameterArea;
        const quint8 mid = change ? quint8(m.at(7)) : 0;
        const QByteArray data = change ? m.mid(9, m.size() - 10) : QByteArray();
        // Order matters: the acknowledgement is tested first. Among changes, the flag, store and
        // template addresses are tried with their expected data sizes before the catch-all. The
        // catch-all prints mid as two hex digits and low in decimal, so mid 0x12, low 24 reads
        // "change 12 24".
        if (m == S::acknowledgement())
            words << QStringLiteral("ack");
        else if (!change)
            words << QStringLiteral("other");
        else if (mid == S::BankEditFlagMid && data.size() == 1)
            words << QStringLiteral("flag %1").arg(int(data.at(0)));
        else if (mid == S::StoreCommandMid && data.isEmpty())
            words << QStringLiteral("store");
        else if (mid == S::CurrentTemplateNumberMid && data.size() == 1)
            words << QStringLiteral("template %1").arg(int(data.at(0)));
        else
            words << QStringLiteral("change %1 %2").arg(mid, 2, 16, QLatin1Char('0')).arg(int(m.at(8)));
    }
    return words;
}
} // namespace

// Drives the simulator by direct calls and checks both what it answers and what it records in
// problems() and its counters.
class TestKeyboardSimulator : public QObject
{
    Q_OBJECT

private slots:
    void answersDumpRequestsWithItsMemory_data();
    void answersDumpRequestsWithItsMemory();
    void answersParameterRequests();
    void takesAndAcknowledgesABulkDump();
    void refusesABrokenDump_data();
    void refusesABrokenDump();
    void appliesParameterChangesToTheCurrentTemplate();
    void flagsMalformedParameterChanges_data();
    void flagsMalformedParameterChanges();
    void storesOnCommandAndCountsEndMarkers();
    void echoesTheCurrentTemplateNumber();
    void keyboardUserEditsAndStores();
    void keepsTheBankEditFlag_data();
    void keepsTheBankEditFlag();
    void scriptedFaults();
    void silentSendsNothing();
};

// Pairs each dump-request label with the memory the answer has to be read from.
void TestKeyboardSimulator::answersDumpRequestsWithItsMemory_data()
{
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("memory");
    QTest::newRow("stored") << int(S::StoredMemoryLabel) << int(Sim::Memory::Stored);
    QTest::newRow("edit buffer") << int(S::EditBufferLabel) << int(Sim::Memory::EditBuffer);
}

void TestKeyboardSimulator::answersDumpRequestsWithItsMemory()
{
    QFETCH(int, label);
    QFETCH(int, memory);
    Sim sim;
    // The pattern makes stored and edit-buffer memory differ. On a fresh simulator they are equal,
    // and the comparison below could not show which one was read.
    sim.fillWithPattern(3);
    // Asked with the transmit model for template 17, the simulator must answer with the receive
    // model, the same label and number, and that memory's payloads, as templateDump builds them.
    const QList<Sim::Outgoing> out =
        sim.receive(Sim::SysExPort, S::dumpRequest(S::transmitModel(), quint8(label), 17));
    const QList<QByteArray> expected =
        S::templateDump(S::receiveModel(), quint8(label), 17,
                        sim.templatePayloads(Sim::Memory(memory), 17));
    QCOMPARE(bytesOf(out), expected);
    // The checksum is checked over each message minus its first byte.
    for (const QByteArray &m : expected) {
        QVERIFY(S::isChecksumValid(reinterpret_cast<const unsigned char *>(m.constData()) + 1,
                                   int(m.size()) - 1));
    }
    // The two memories differ, so the label really chose one.
    QVERIFY(sim.templatePayloads(Sim::Memory::Stored, 17)
            != sim.templatePayloads(Sim::Memory::EditBuffer, 17));
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::answersParameterRequests()
{
    Sim sim;
    sim.setCurrentTemplateNumber(42);
    sim.setBankEditFlag(1);
    // Requests at 0x20 and 0x23 are each answered by one change carrying the current value: the
    // template number and the bank edit flag set above.
    QCOMPARE(bytesOf(sim.receive(5, S::parameterRequest(S::transmitModel(), 0x20, 0))),
             QList<QByteArray>{hex("f043107f1c010120002af7")});
    QCOMPARE(bytesOf(sim.receive(5, S::parameterRequest(S::transmitModel(), 0x23, 0))),
             QList<QByteArray>{hex("f043107f1c0101230001f7")});
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::takesAndAcknowledgesABulkDump()
{
    Sim sim;
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("Dumped"));
    const QList<QByteArray> dump = S::templateDump(S::transmitModel(), S::StoredMemoryLabel, 9, payloads);
    // Nothing is answered before the footer, the acknowledgement after it.
    for (int i = 0; i < dump.size() - 1; ++i)
        QVERIFY(sim.receive(5, dump.at(i)).isEmpty());
    QCOMPARE(bytesOf(sim.receive(5, dump.last())), QList<QByteArray>{S::acknowledgement()});
    // The dump wrote stored template 9 only; template 9 of the edit buffer still has its old
    // payloads.
    QCOMPARE(sim.templatePayloads(Sim::Memory::Stored, 9), payloads);
    QVERIFY(sim.templatePayloads(Sim::Memory::EditBuffer, 9) != payloads);
    // A dump counts as taken only once it is whole and acknowledged, and that happens exactly once
    // here.
    QCOMPARE(sim.dumpsTaken(), 1);
    QCOMPARE(sim.acknowledgementsSent(), 1);
    QVERIFY(sim.problems().isEmpty());
}

// Each row either replaces the dump message at index with its own bytes or, when the replacement
// is empty, removes that message. Index 14 is the footer of the fifteen-message dump.
void TestKeyboardSimulator::refusesABrokenDump_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("replacement"); // empty: the message is left out

    const S::Model out = S::transmitModel();
    QByteArray badChecksum = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    // Flips the lowest bit of the byte before the last, which this row calls the checksum;
    // everything else stays as built.
    badChecksum[badChecksum.size() - 2] = char(badChecksum.at(badChecksum.size() - 2) ^ 1);
    QTest::newRow("checksum") << 4 << badChecksum;
    QByteArray highByte = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    // A byte with the top bit set, which MIDI forbids between F0 and F7 in a SysEx message.
    highByte[20] = char(0xE9);
    QTest::newRow("byte of 0x80 or above") << 4 << highByte;
    QTest::newRow("block missing") << 4 << QByteArray();
    QTest::newRow("blocks out of order") << 4 << S::dataBlock(out, 0x14, samplePayloads(QString()).at(5));
    QTest::newRow("footer of another template")
        << 14 << S::bulkFooter(out, S::StoredMemoryLabel, 8);
    // A block whose model bytes are not the transmit model must not be taken.
    QByteArray badModel = S::dataBlock({0x7F, 0x1C, 0x01}, 0x13, samplePayloads(QString()).at(4));
    QTest::newRow("keyboard's own model bytes") << 4 << badModel;
    QByteArray badCount = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    badCount[6] = char(0x1D);
    // Byte 6 is changed, and the byte before the last is raised by one within 7 bits; e.g. 0x7F
    // becomes 0x00, so the result never reaches 0x80.
    badCount[badCount.size() - 2] = char((quint8(badCount.at(badCount.size() - 2)) + 1) & 0x7F);
    QTest::newRow("byte count") << 4 << badCount;
}

void TestKeyboardSimulator::refusesABrokenDump()
{
    QFETCH(int, index);
    QFETCH(QByteArray, replacement);
    Sim sim;
    const QList<QByteArray> before = sim.templatePayloads(Sim::Memory::Stored, 9);
    QList<QByteArray> dump =
        S::templateDump(S::transmitModel(), S::StoredMemoryLabel, 9, samplePayloads(QStringLiteral("X")));
    // An empty replacement means removal, which leaves the dump one message short.
    if (replacement.isEmpty())
        dump.removeAt(index);
    else
        dump[index] = replacement;
    QVERIFY(feed(sim, dump).isEmpty()); // no acknowledgement
    // Nothing of a refused dump reaches memory: all of stored template 9 is unchanged, including
    // blocks that came before the fault.
    QCOMPARE(sim.templatePayloads(Sim::Memory::Stored, 9), before);
    QCOMPARE(sim.dumpsTaken(), 0);
    QVERIFY(!sim.problems().isEmpty());
}

void TestKeyboardSimulator::appliesParameterChangesToTheCurrentTemplate()
{
    Sim sim;
    // With echo off, the template choice below draws no answer, unlike
    // echoesTheCurrentTemplateNumber.
    sim.setEchoTemplateNumber(false);
    const S::Model out = S::transmitModel();
    // Address 0x20 chooses the current template, here 4, and the later changes land in template 4
    // of the edit buffer.
    QVERIFY(sim.receive(5, S::parameterChange(out, 0x20, 0, QByteArray(1, 4))).isEmpty());
    QCOMPARE(sim.currentTemplateNumber(), 4);
    sim.receive(5, S::parameterChange(out, 0x00, 1, QByteArray("Z")));
    // Mid 0x12 reaches the third knob block, knob 2. Its nine bytes from low 0 take the number
    // text, and low 24 takes a single byte.
    sim.receive(5, S::parameterChange(out, 0x12, 0, QByteArray("3deadbeef")));
    sim.receive(5, S::parameterChange(out, 0x12, 24, QByteArray(1, 99)));
    // Address 0x23 writes the bank edit flag directly.
    sim.receive(5, S::parameterChange(out, 0x23, 0, QByteArray(1, 1)));
    QVERIFY2(sim.problems().isEmpty(), qPrintable(sim.problems().join('\n')));

    const QByteArray t = sim.templateBytes(Sim::Memory::EditBuffer, 4);
    // Mid 0x00, low 1 is byte 1 of the template block, the name's second character.
    QCOMPARE(t.at(1), 'Z');
    // Blocks lie back to back: the template block, then knob blocks of equal length, so knob 2
    // starts at TemplateBlockLength + 2 * KnobBlockLength.
    const int knob2 = S::TemplateBlockLength + 2 * S::KnobBlockLength;
    QCOMPARE(t.mid(knob2, 9), QByteArray("3deadbeef"));
    QCOMPARE(int(t.at(knob2 + 24)), 99);
    QCOMPARE(sim.bankEditFlag(), 1);
    // Other templates and the stored memory are untouched.
    QCOMPARE(sim.templateBytes(Sim::Memory::EditBuffer, 3), sim.templateBytes(Sim::Memory::Stored, 3));
    // Stored template 4 keeps its old bytes, so the changes went to the edit buffer only.
    QVERIFY(sim.templateBytes(Sim::Memory::Stored, 4) != t);
}

// Each message here must be refused as exactly one problem, with no answer and no change to memory
// or the current template.
void TestKeyboardSimulator::flagsMalformedParameterChanges_data()
{
    QTest::addColumn<QByteArray>("message");
    const S::Model out = S::transmitModel();
    QTest::newRow("short remote number") << S::parameterChange(out, 0x10, 0, QByteArray("12"));
    QTest::newRow("remote number inside") << S::parameterChange(out, 0x10, 3, QByteArray("1"));
    QTest::newRow("two bytes to a name") << S::parameterChange(out, 0x00, 0, QByteArray("AB"));
    QTest::newRow("no data") << S::parameterChange(out, 0x11, 24, QByteArray());
    // Low 24 of a knob block takes a byte (see appliesParameterChangesToTheCurrentTemplate), but
    // low 26 lies past the block.
    QTest::newRow("past the block") << S::parameterChange(out, 0x11, 26, QByteArray(1, 0));
    QTest::newRow("no such block") << S::parameterChange(out, 0x1C, 0, QByteArray(1, 0));
    QTest::newRow("latin-1 byte") << S::parameterChange(out, 0x00, 0, QByteArray(1, char(0xE9)));
    // Template numbers stop below 50, as the dump file's "not a template" row for stored 50 also
    // shows.
    QTest::newRow("template number 50") << S::parameterChange(out, 0x20, 0, QByteArray(1, 50));
    // A well-formed name change except for the extra argument, device number 2.
    QTest::newRow("device number") << S::parameterChange(out, 0x00, 0, QByteArray("A"), 2);
    QTest::newRow("keyboard's model") << S::parameterChange(S::receiveModel(), 0x00, 0, QByteArray("A"));
    QTest::newRow("not F7 terminated") << hex("f043107f1c00010000");
    QTest::newRow("short message") << hex("903c40");
    QTest::newRow("other maker") << hex("f041107f1c0001000041f7");
}

void TestKeyboardSimulator::flagsMalformedParameterChanges()
{
    QFETCH(QByteArray, message);
    Sim sim;
    const QByteArray before = sim.templateBytes(Sim::Memory::EditBuffer, 0);
    // Every row gets no answer and exactly one problem. Template 0 of the edit buffer and the
    // current template, 0 on a fresh simulator, stay as they were.
    QVERIFY(sim.receive(5, message).isEmpty());
    QCOMPARE(sim.problems().size(), 1);
    QCOMPARE(sim.templateBytes(Sim::Memory::EditBuffer, 0), before);
    QCOMPARE(sim.currentTemplateNumber(), 0);
}

void TestKeyboardSimulator::storesOnCommandAndCountsEndMarkers()
{
    Sim sim;
    sim.fillWithPattern(1);
    QVERIFY(sim.templateBytes(Sim::Memory::Stored, 0) != sim.templateBytes(Sim::Memory::EditBuffer, 0));
    // The pattern leaves the bank edit flag set; the store clears it and
    // says so, and answers nothing else.
    QCOMPARE(sim.bankEditFlag(), 1);
    QCOMPARE(bytesOf(sim.receive(5, hex("f043107f1c00012200f7"))),
             QList<QByteArray>{hex("f043107f1c0101230000f7")});
    QCOMPARE(sim.bankEditFlag(), 0);
    // A store copies every template of the edit buffer, all TemplateCount of them, into stored
    // memory.
    QCOMPARE(sim.storeCommands(), 1);
    for (int t = 0; t < Sim::TemplateCount; ++t)
        QCOMPARE(sim.templateBytes(Sim::Memory::Stored, t), sim.templateBytes(Sim::Memory::EditBuffer, t));
    // An end marker is counted but draws no answer and no problem.
    QVERIFY(sim.receive(5, S::endMarker(S::transmitModel())).isEmpty());
    QCOMPARE(sim.endMarkers(), 1);
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::echoesTheCurrentTemplateNumber()
{
    Sim sim;
    // Echo is on by default, so choosing template 7 is answered by one change carrying that number
    // back.
    QCOMPARE(bytesOf(sim.receive(5, S::parameterChange(S::transmitModel(), 0x20, 0, QByteArray(1, 7)))),
             QList<QByteArray>{hex("f043107f1c0101200007f7")});
}

void TestKeyboardSimulator::keyboardUserEditsAndStores()
{
    Sim sim;
    sim.setCurrentTemplateNumber(2);
    // Text shorter than the field is filled out to its length: "Hi" becomes 13 characters, each
    // sent as its own change.
    const QList<Sim::Outgoing> name = sim.editText(0x00, 0, 13, QStringLiteral("Hi"));
    // Thirteen characters, the first followed by the bank edit flag's change.
    QCOMPARE(name.size(), 14);
    QCOMPARE(name.at(0).bytes, hex("f043107f1c0101000048f7"));
    // The flag change comes right after the first character, because that write sets the flag;
    // later characters find it already set and add nothing.
    QCOMPARE(name.at(1).bytes, hex("f043107f1c0101230001f7"));
    QCOMPARE(name.at(2).bytes, hex("f043107f1c0101000169f7"));
    QCOMPARE(name.at(13).bytes, hex("f043107f1c0101000c20f7"));
    // A nine-character number fills its field exactly and goes out as a single change. The flag is
    // already set by the name, so nothing follows it.
    const QList<Sim::Outgoing> remote = sim.editText(0x10, 0, 9, QStringLiteral("1abcdef01"));
    QCOMPARE(remote.size(), 1);
    // The message's data, from byte 9 to just before the last byte, holds the whole text.
    QCOMPARE(remote.at(0).bytes.mid(9, 9), QByteArray("1abcdef01"));
    QCOMPARE(sim.templateBytes(Sim::Memory::EditBuffer, 2).left(2), QByteArray("Hi"));

    const QList<Sim::Outgoing> store = sim.storeOnKeyboard();
    // A store on the keyboard sends its store report first, then the flag's change to 0.
    QCOMPARE(bytesOf(store), (QList<QByteArray>{hex("f043107f1c01012200f7"), hex("f043107f1c0101230000f7")}));
    QCOMPARE(sim.templateBytes(Sim::Memory::Stored, 2), sim.templateBytes(Sim::Memory::EditBuffer, 2));
}

// The bank edit flag as a keyboard keeps it: set by every write into the
// edit buffer, cleared by a store, and each change told to the editor,
// since that is the only way the editor learns of it.
void TestKeyboardSimulator::keepsTheBankEditFlag_data()
{
    // Per row: the action to run, the flag before and after it, and what the keyboard sent in the
    // words of said().
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QStringList>("sent");
    // The expected answer for rows where nothing may be sent.
    const QStringList none;

    QTest::newRow("editor's change sets") << "editor cc" << 0 << 1 << QStringList{"flag 1"};
    QTest::newRow("editor's change, already set") << "editor cc" << 1 << 1 << none;
    QTest::newRow("editor's character sets") << "editor character" << 0 << 1 << QStringList{"flag 1"};
    QTest::newRow("editor's malformed change") << "editor malformed" << 0 << 0 << none;
    // Choosing a template is no write into the edit buffer, so the flag stays clear and only the
    // echo goes out.
    QTest::newRow("editor's template choice") << "editor template" << 0 << 0 << QStringList{"template 6"};
    // The editor wrote the flag itself: no need to tell it.
    QTest::newRow("editor writes the flag") << "editor flag" << 0 << 1 << none;
    // The flag's change goes out before the acknowledgement that ends the dump.
    QTest::newRow("dump into the edit buffer sets") << "dump edit buffer" << 0 << 1 << QStringList{"flag 1", "ack"};
    QTest::newRow("dump into the edit buffer, already set") << "dump edit buffer" << 1 << 1 << QStringList{"ack"};
    QTest::newRow("dump into the stored memory") << "dump stored" << 0 << 0 << QStringList{"ack"};
    // A dump with a block missing is refused whole, so nothing was written and the flag stays
    // clear.
    QTest::newRow("broken dump into the edit buffer") << "broken dump" << 0 << 0 << none;
    // An edit on the keyboard reports the change first, then the flag.
    QTest::newRow("own edit sets") << "own cc" << 0 << 1 << QStringList{"change 12 24", "flag 1"};
    QTest::newRow("own edit, already set") << "own cc" << 1 << 1 << QStringList{"change 12 24"};
    QTest::newRow("own remote number sets") << "own remote number" << 0 << 1 << QStringList{"change 12 0", "flag 1"};
    QTest::newRow("own template choice") << "own template" << 0 << 0 << QStringList{"template 6"};
    QTest::newRow("own write of the flag") << "own flag 1" << 0 << 1 << QStringList{"flag 1"};
    QTest::newRow("own write of the flag, unchanged") << "own flag 1" << 1 << 1 << none;
    QTest::newRow("store command clears") << "store command" << 1 << 0 << QStringList{"flag 0"};
    QTest::newRow("store command, already clear") << "store command" << 0 << 0 << none;
    QTest::newRow("own store clears") << "own store" << 1 << 0 << QStringList{"store", "flag 0"};
    QTest::newRow("own store, already clear") << "own store" << 0 << 0 << QStringList{"store"};
    // A silent keyboard still keeps its flag.
    QTest::newRow("silent, editor's change") << "silent editor cc" << 0 << 1 << none;
}

void TestKeyboardSimulator::keepsTheBankEditFlag()
{
    QFETCH(QString, action);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QStringList, sent);
    const S::Model out = S::transmitModel();
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("Flag"));
    Sim sim;
    // Template 3 is current, so the edits go there; the dumps target template 9 instead.
    sim.setCurrentTemplateNumber(3);
    sim.setBankEditFlag(before);

    QList<Sim::Outgoing> answer;
    if (action == QLatin1String("editor cc")) {
        answer = sim.receive(5, S::parameterChange(out, 0x12, 24, QByteArray(1, 99)));
    } else if (action == QLatin1String("silent editor cc")) {
        sim.setSilent(true);
        answer = sim.receive(5, S::parameterChange(out, 0x12, 24, QByteArray(1, 99)));
    } else if (action == QLatin1String("editor character")) {
        answer = sim.receive(5, S::parameterChange(out, 0x00, 2, QByteArray("x")));
    } else if (action == QLatin1String("editor malformed")) {
        answer = sim.receive(5, S::parameterChange(out, 0x12, 24, QByteArray()));
    } else if (action == QLatin1String("editor template")) {
        answer = sim.receive(5, S::parameterChange(out, 0x20, 0, QByteArray(1, 6)));
    } else if (action == QLatin1String("editor flag")) {
        answer = sim.receive(5, S::parameterChange(out, 0x23, 0, QByteArray(1, 1)));
    } else if (action == QLatin1String("dump edit buffer")) {
        answer = feed(sim, S::templateDump(out, S::EditBufferLabel, 9, payloads));
    } else if (action == QLatin1String("dump stored")) {
        answer = feed(sim, S::templateDump(out, S::StoredMemoryLabel, 9, payloads));
    } else if (action == QLatin1String("broken dump")) {
        // Removing message 5 breaks the dump, like the missing-block row of refusesABrokenDump.
        QList<QByteArray> dump = S::templateDump(out, S::EditBufferLabel, 9, payloads);
        dump.removeAt(5);
        answer = feed(sim, dump);
    } else if (action == QLatin1String("own cc")) {
        answer = sim.editParameter(0x12, 24, QByteArray(1, 99));
    } else if (action == QLatin1String("own remote number")) {
        answer = sim.editText(0x12, 0, 9, QStringLiteral("1abcdef01"));
    } else if (action == QLatin1String("own template")) {
        answer = sim.selectTemplate(6);
    } else if (action == QLatin1String("own flag 1")) {
        answer = sim.editParameter(0x23, 0, QByteArray(1, 1));
    } else if (action == QLatin1String("store command")) {
        answer = sim.receive(5, S::storeCommand(out));
    } else if (action == QLatin1String("own store")) {
        answer = sim.storeOnKeyboard();
    } else {
        // An action that matches no branch fails the row rather than passing with an empty answer.
        QFAIL(qPrintable(action));
    }
    QCOMPARE(said(answer), sent);
    QCOMPARE(sim.bankEditFlag(), after);
    // What it told the editor is what it answers when asked.
    sim.setSilent(false);
    QCOMPARE(bytesOf(sim.receive(5, S::parameterRequest(out, 0x23, 0))),
             QList<QByteArray>{S::parameterChange(S::receiveModel(), 0x23, 0, QByteArray(1, char(after)))});
    // Only what the editor got wrong is found wrong.
    const bool malformed = action == QLatin1String("editor malformed") || action == QLatin1String("broken dump");
    QCOMPARE(sim.problems().isEmpty(), !malformed);
}

void TestKeyboardSimulator::scriptedFaults()
{
    Sim sim;
    const QByteArray request = S::dumpRequest(S::transmitModel(), S::EditBufferLabel, 0);

    // The delay goes on the first message of an answer only; the other fourteen of the fifteen
    // carry 0.
    sim.setReplyDelay(250);
    QList<Sim::Outgoing> out = sim.receive(5, request);
    QCOMPARE(out.size(), 15);
    QCOMPARE(out.first().delayMs, 250);
    QCOMPARE(out.at(1).delayMs, 0);
    sim.setReplyDelay(0);

    // Exactly one answer is dropped; the next request is answered in full.
    sim.dropReplies(1);
    QVERIFY(sim.receive(5, request).isEmpty());
    QCOMPARE(sim.receive(5, request).size(), 15);

    // The next answer's header fails its checksum, and the answer after that has a sound header
    // again.
    sim.corruptReplies(1);
    out = sim.receive(5, request);
    QCOMPARE(out.size(), 15);
    const QByteArray header = out.first().bytes;
    QVERIFY(!S::isChecksumValid(reinterpret_cast<const unsigned char *>(header.constData()) + 1,
                                int(header.size()) - 1));
    QCOMPARE(sim.receive(5, request).first().bytes, S::bulkHeader(S::receiveModel(), S::EditBufferLabel, 0));

    sim.setAcknowledging(false);
    // The dump targets the edit buffer, so it sets the flag, and that change is the one message
    // expected.
    const QList<QByteArray> dump =
        S::templateDump(S::transmitModel(), S::EditBufferLabel, 1, samplePayloads(QStringLiteral("N")));
    // Taken, just not acknowledged: only the bank edit flag's change.
    QCOMPARE(bytesOf(feed(sim, dump)), QList<QByteArray>{hex("f043107f1c0101230001f7")});
    QCOMPARE(sim.dumpsTaken(), 1);
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::silentSendsNothing()
{
    Sim sim;
    // Active Sensing is the single status byte 0xFE.
    QCOMPARE(sim.activeSensing(), QByteArray(1, char(0xFE)));
    sim.setSilent(true);
    QVERIFY(sim.activeSensing().isEmpty());
    // Silence covers dump answers and template choices too, and sentCount stays 0 since nothing
    // went out.
    QVERIFY(sim.receive(5, S::dumpRequest(S::transmitModel(), S::StoredMemoryLabel, 0)).isEmpty());
    QVERIFY(sim.selectTemplate(3).isEmpty());
    QCOMPARE(sim.currentTemplateNumber(), 3); // the keyboard still changes, it just says nothing
    const int sent = sim.sentCount();
    QCOMPARE(sent, 0);
}

QTEST_GUILESS_MAIN(TestKeyboardSimulator)
#include "tst_keyboardsimulator.moc"
