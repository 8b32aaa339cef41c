// The keyboard simulator's byte-level core: the tests lean on it to judge
// the editor, so it must answer exactly as the protocol says and catch what
// the editor gets wrong.

#include "remotemem/sysexmessage.h"
#include "tools/simulator/keyboardsimulator.h"

#include <QTest>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QList<QByteArray> bytesOf(const QList<Sim::Outgoing> &out)
{
    QList<QByteArray> list;
    for (const Sim::Outgoing &o : out)
        list.append(o.bytes);
    return list;
}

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
    for (const QByteArray &m : messages)
        out += sim.receive(Sim::SysExPort, m);
    return out;
}
} // namespace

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
    void scriptedFaults();
    void silentSendsNothing();
};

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
    sim.fillWithPattern(3);
    const QList<Sim::Outgoing> out =
        sim.receive(Sim::SysExPort, S::dumpRequest(S::transmitModel(), quint8(label), 17));
    const QList<QByteArray> expected =
        S::templateDump(S::receiveModel(), quint8(label), 17,
                        sim.templatePayloads(Sim::Memory(memory), 17));
    QCOMPARE(bytesOf(out), expected);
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
    QCOMPARE(sim.templatePayloads(Sim::Memory::Stored, 9), payloads);
    QVERIFY(sim.templatePayloads(Sim::Memory::EditBuffer, 9) != payloads);
    QCOMPARE(sim.dumpsTaken(), 1);
    QCOMPARE(sim.acknowledgementsSent(), 1);
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::refusesABrokenDump_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("replacement"); // empty: the message is left out

    const S::Model out = S::transmitModel();
    QByteArray badChecksum = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    badChecksum[badChecksum.size() - 2] = char(badChecksum.at(badChecksum.size() - 2) ^ 1);
    QTest::newRow("checksum") << 4 << badChecksum;
    QByteArray highByte = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    highByte[20] = char(0xE9);
    QTest::newRow("byte of 0x80 or above") << 4 << highByte;
    QTest::newRow("block missing") << 4 << QByteArray();
    QTest::newRow("blocks out of order") << 4 << S::dataBlock(out, 0x14, samplePayloads(QString()).at(5));
    QTest::newRow("footer of another template")
        << 14 << S::bulkFooter(out, S::StoredMemoryLabel, 8);
    QByteArray badModel = S::dataBlock({0x7F, 0x1C, 0x01}, 0x13, samplePayloads(QString()).at(4));
    QTest::newRow("keyboard's own model bytes") << 4 << badModel;
    QByteArray badCount = S::dataBlock(out, 0x13, samplePayloads(QString()).at(4));
    badCount[6] = char(0x1D);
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
    if (replacement.isEmpty())
        dump.removeAt(index);
    else
        dump[index] = replacement;
    QVERIFY(feed(sim, dump).isEmpty()); // no acknowledgement
    QCOMPARE(sim.templatePayloads(Sim::Memory::Stored, 9), before);
    QCOMPARE(sim.dumpsTaken(), 0);
    QVERIFY(!sim.problems().isEmpty());
}

void TestKeyboardSimulator::appliesParameterChangesToTheCurrentTemplate()
{
    Sim sim;
    sim.setEchoTemplateNumber(false);
    const S::Model out = S::transmitModel();
    QVERIFY(sim.receive(5, S::parameterChange(out, 0x20, 0, QByteArray(1, 4))).isEmpty());
    QCOMPARE(sim.currentTemplateNumber(), 4);
    sim.receive(5, S::parameterChange(out, 0x00, 1, QByteArray("Z")));
    sim.receive(5, S::parameterChange(out, 0x12, 0, QByteArray("3deadbeef")));
    sim.receive(5, S::parameterChange(out, 0x12, 24, QByteArray(1, 99)));
    sim.receive(5, S::parameterChange(out, 0x23, 0, QByteArray(1, 1)));
    QVERIFY2(sim.problems().isEmpty(), qPrintable(sim.problems().join('\n')));

    const QByteArray t = sim.templateBytes(Sim::Memory::EditBuffer, 4);
    QCOMPARE(t.at(1), 'Z');
    const int knob2 = S::TemplateBlockLength + 2 * S::KnobBlockLength;
    QCOMPARE(t.mid(knob2, 9), QByteArray("3deadbeef"));
    QCOMPARE(int(t.at(knob2 + 24)), 99);
    QCOMPARE(sim.bankEditFlag(), 1);
    // Other templates and the stored memory are untouched.
    QCOMPARE(sim.templateBytes(Sim::Memory::EditBuffer, 3), sim.templateBytes(Sim::Memory::Stored, 3));
    QVERIFY(sim.templateBytes(Sim::Memory::Stored, 4) != t);
}

void TestKeyboardSimulator::flagsMalformedParameterChanges_data()
{
    QTest::addColumn<QByteArray>("message");
    const S::Model out = S::transmitModel();
    QTest::newRow("short remote number") << S::parameterChange(out, 0x10, 0, QByteArray("12"));
    QTest::newRow("remote number inside") << S::parameterChange(out, 0x10, 3, QByteArray("1"));
    QTest::newRow("two bytes to a name") << S::parameterChange(out, 0x00, 0, QByteArray("AB"));
    QTest::newRow("no data") << S::parameterChange(out, 0x11, 24, QByteArray());
    QTest::newRow("past the block") << S::parameterChange(out, 0x11, 26, QByteArray(1, 0));
    QTest::newRow("no such block") << S::parameterChange(out, 0x1C, 0, QByteArray(1, 0));
    QTest::newRow("latin-1 byte") << S::parameterChange(out, 0x00, 0, QByteArray(1, char(0xE9)));
    QTest::newRow("template number 50") << S::parameterChange(out, 0x20, 0, QByteArray(1, 50));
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
    QVERIFY(sim.receive(5, hex("f043107f1c00012200f7")).isEmpty());
    QCOMPARE(sim.storeCommands(), 1);
    for (int t = 0; t < Sim::TemplateCount; ++t)
        QCOMPARE(sim.templateBytes(Sim::Memory::Stored, t), sim.templateBytes(Sim::Memory::EditBuffer, t));
    QVERIFY(sim.receive(5, S::endMarker(S::transmitModel())).isEmpty());
    QCOMPARE(sim.endMarkers(), 1);
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::echoesTheCurrentTemplateNumber()
{
    Sim sim;
    QCOMPARE(bytesOf(sim.receive(5, S::parameterChange(S::transmitModel(), 0x20, 0, QByteArray(1, 7)))),
             QList<QByteArray>{hex("f043107f1c0101200007f7")});
}

void TestKeyboardSimulator::keyboardUserEditsAndStores()
{
    Sim sim;
    sim.setCurrentTemplateNumber(2);
    const QList<Sim::Outgoing> name = sim.editText(0x00, 0, 13, QStringLiteral("Hi"));
    QCOMPARE(name.size(), 13);
    QCOMPARE(name.at(1).bytes, hex("f043107f1c0101000169f7"));
    QCOMPARE(name.at(12).bytes, hex("f043107f1c0101000c20f7"));
    const QList<Sim::Outgoing> remote = sim.editText(0x10, 0, 9, QStringLiteral("1abcdef01"));
    QCOMPARE(remote.size(), 1);
    QCOMPARE(remote.at(0).bytes.mid(9, 9), QByteArray("1abcdef01"));
    QCOMPARE(sim.templateBytes(Sim::Memory::EditBuffer, 2).left(2), QByteArray("Hi"));

    const QList<Sim::Outgoing> store = sim.storeOnKeyboard();
    QCOMPARE(bytesOf(store), QList<QByteArray>{hex("f043107f1c01012200f7")});
    QCOMPARE(sim.templateBytes(Sim::Memory::Stored, 2), sim.templateBytes(Sim::Memory::EditBuffer, 2));
}

void TestKeyboardSimulator::scriptedFaults()
{
    Sim sim;
    const QByteArray request = S::dumpRequest(S::transmitModel(), S::EditBufferLabel, 0);

    sim.setReplyDelay(250);
    QList<Sim::Outgoing> out = sim.receive(5, request);
    QCOMPARE(out.size(), 15);
    QCOMPARE(out.first().delayMs, 250);
    QCOMPARE(out.at(1).delayMs, 0);
    sim.setReplyDelay(0);

    sim.dropReplies(1);
    QVERIFY(sim.receive(5, request).isEmpty());
    QCOMPARE(sim.receive(5, request).size(), 15);

    sim.corruptReplies(1);
    out = sim.receive(5, request);
    QCOMPARE(out.size(), 15);
    const QByteArray header = out.first().bytes;
    QVERIFY(!S::isChecksumValid(reinterpret_cast<const unsigned char *>(header.constData()) + 1,
                                int(header.size()) - 1));
    QCOMPARE(sim.receive(5, request).first().bytes, S::bulkHeader(S::receiveModel(), S::EditBufferLabel, 0));

    sim.setAcknowledging(false);
    const QList<QByteArray> dump =
        S::templateDump(S::transmitModel(), S::EditBufferLabel, 1, samplePayloads(QStringLiteral("N")));
    QVERIFY(feed(sim, dump).isEmpty());
    QCOMPARE(sim.dumpsTaken(), 1); // taken, just not acknowledged
    QVERIFY(sim.problems().isEmpty());
}

void TestKeyboardSimulator::silentSendsNothing()
{
    Sim sim;
    QCOMPARE(sim.activeSensing(), QByteArray(1, char(0xFE)));
    sim.setSilent(true);
    QVERIFY(sim.activeSensing().isEmpty());
    QVERIFY(sim.receive(5, S::dumpRequest(S::transmitModel(), S::StoredMemoryLabel, 0)).isEmpty());
    QVERIFY(sim.selectTemplate(3).isEmpty());
    QCOMPARE(sim.currentTemplateNumber(), 3); // the keyboard still changes, it just says nothing
    const int sent = sim.sentCount();
    QCOMPARE(sent, 0);
}

QTEST_GUILESS_MAIN(TestKeyboardSimulator)
#include "tst_keyboardsimulator.moc"
