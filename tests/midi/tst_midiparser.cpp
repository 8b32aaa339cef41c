// The byte-stream parser (chunks and short-message records in, events out)
// and the wire form of outgoing events.

#include "eventrecorder.h"

#include "midi/tmiditransport.h"
#include "midi/wireform.h"

#include <QTest>

namespace {

// A transport with only the parser; sends are recorded, and can be refused
// from a given call on.
class ParserTransport : public TMIDITransport
{
public:
    // Only the parser is used, so every open is refused and every close does nothing.
    explicit ParserTransport(TMIDIReaderRefConInterface *reader = nullptr) { m_reader = reader; }
    bool openInput(DWORD, TMIDIReaderRefConInterface *, int) override { return false; }
    void closeInput() override {}
    bool openOutput(DWORD) override { return false; }
    void closeOutput() override {}
    // Records the send as "SS: b1 b2 …". It fails from call failFrom onward: with failFrom 3,
    // calls 1 and 2 succeed because sizes 1 and 2 are below 3, while call 3 gives size 3 and
    // fails.
    bool send(int length, const unsigned char *bytes, unsigned char status) override
    {
        QString s = QStringLiteral("%1:").arg(status, 2, 16, QLatin1Char('0')).toUpper();
        for (int i = 0; i < length; ++i)
            s += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        sends.append(s);
        return failFrom < 0 || sends.size() < failFrom;
    }
    // Gives the test access to parseShortRecord.
    void record(DWORD packed) { parseShortRecord(packed); }

    QStringList sends;
    int failFrom = -1; // 1-based call that fails first; -1 none
};

// "r 90 40 7F" is a short-message record (packed as the driver packs it),
// anything else a chunk of bytes.
void feed(ParserTransport &t, const QStringList &chunks)
{
    for (const QString &chunk : chunks) {
        if (chunk.startsWith(QLatin1String("r "))) {
            const QByteArray b = hexBytes(chunk.mid(2));
            DWORD packed = 0;
            // The first byte goes into the low byte, so "r 90 40 7F 00" becomes 0x007F4090.
            for (int i = 0; i < b.size() && i < 4; ++i)
                packed |= DWORD(static_cast<unsigned char>(b[i])) << (8 * i);
            t.record(packed);
        } else {
            const QByteArray b = hexBytes(chunk);
            // Every chunk fed this way must report 0 from processInput.
            QCOMPARE(t.processInput(b.size(), b.constData()), 0);
        }
    }
}

// Each data field is narrowed to one byte.
MPEVENT makeEvent(DWORD type, int channel, int d1 = 0, int d2 = 0, int d3 = 0, int d4 = 0)
{
    MPEVENT e;
    e.type = type;
    e.channel = channel;
    e.d1 = static_cast<unsigned char>(d1);
    e.d2 = static_cast<unsigned char>(d2);
    e.d3 = static_cast<unsigned char>(d3);
    e.d4 = static_cast<unsigned char>(d4);
    return e;
}

} // namespace

// Lets QFETCH and the data columns carry an MPEVENT.
Q_DECLARE_METATYPE(MPEVENT)

class TestMidiParser : public QObject
{
    Q_OBJECT

private slots:
    void chunksBecomeEvents_data();
    void chunksBecomeEvents();
    void aWholeMessageIsDeliveredInPlace();
    void anUnfinishedMessageIsDroppedWithItsTransport();
    void anOverlongMessageIsDroppedUpToTheNextStatus_data();
    void anOverlongMessageIsDroppedUpToTheNextStatus();
    void wireForms_data();
    void wireForms();
    void theFirstFailedSendStopsTheSequence();
};

void TestMidiParser::chunksBecomeEvents_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("events");

    // System exclusive.
    QTest::newRow("whole message") << QStringList{"F0 43 10 4C F7"} << QStringList{"SX 43 10 4C F7"};
    QTest::newRow("split over two chunks")
        << QStringList{"F0 43 10", "4C 00 F7"} << QStringList{"SX 43 10 4C 00 F7"};
    QTest::newRow("over three chunks")
        << QStringList{"F0 01", "02", "03 F7"} << QStringList{"SX 01 02 03 F7"};
    QTest::newRow("lone F0 starts a message") << QStringList{"F0", "43 F7"} << QStringList{"SX 43 F7"};
    QTest::newRow("F0 F7") << QStringList{"F0 F7"} << QStringList{"SX F7"};
    QTest::newRow("began with F7") << QStringList{"F7 01 02 F7"} << QStringList{"SX7 01 02 F7"};
    // The status byte closes the open message and adds an F7 that never arrived, then its chunk is
    // parsed as a message of its own.
    QTest::newRow("a status chunk ends the message and is parsed again")
        << QStringList{"F0 43 10", "90 40 7F"} << QStringList{"SX 43 10 F7", "on/0 40 7F"};
    QTest::newRow("an F7 chunk ends the message with that F7")
        << QStringList{"F0 43 10", "F7"} << QStringList{"SX 43 10 F7"};
    // The F8 is dropped and the message goes on with 02.
    QTest::newRow("realtime at a chunk's start does not end the message")
        << QStringList{"F0 01", "F8 02 F7"} << QStringList{"SX 01 02 F7"};
    // F2 closes the message with an added F7, and its data bytes 10 20 are dropped.
    QTest::newRow("system common ends the message, its data is dropped")
        << QStringList{"F0 01", "F2 10 20"} << QStringList{"SX 01 F7"};
    // The chunk is cut after its first F7, and the rest is parsed from scratch.
    QTest::newRow("chunk split at its first F7")
        << QStringList{"F0 01 F7 F0 02 F7"} << QStringList{"SX 01 F7", "SX 02 F7"};
    QTest::newRow("a short message after the F7 is its own")
        << QStringList{"F0 01 F7 90 40 7F"} << QStringList{"SX 01 F7", "on/0 40 7F"};
    QTest::newRow("the rest after a completing F7")
        << QStringList{"F0 01", "02 F7 FE"} << QStringList{"SX 01 02 F7", "AS"};
    QTest::newRow("the rest starts a new message")
        << QStringList{"F0 01", "F7 F0 02", "F7"} << QStringList{"SX 01 F7", "SX 02 F7"};

    // Short messages.
    QTest::newRow("every channel kind")
        << QStringList{"80 01 02", "91 03 04", "A2 05 06", "B3 07 08", "C4 09", "D5 0A", "E6 0B 0C"}
        << QStringList{"off/0 01 02", "on/1 03 04", "pp/2 05 06", "cc/3 07 08",
                       "pc/4 09 00", "cp/5 0A 00", "pb/6 0B 0C"};
    // Velocity 0 is not turned into a note off.
    QTest::newRow("note on with velocity 0 stays a note on")
        << QStringList{"9F 40 00"} << QStringList{"on/15 40 00"};
    QTest::newRow("active sensing kept, other realtime dropped")
        << QStringList{"FE", "F8", "FA", "FF"} << QStringList{"AS"};
    // Data bytes without a status byte of their own are dropped.
    QTest::newRow("running status dropped")
        << QStringList{"90 40 7F 41 7F", "42 7F"} << QStringList{"on/0 40 7F"};
    QTest::newRow("system common and its data dropped")
        << QStringList{"F2 10 20", "F3 01", "F6"} << QStringList{};
    // "90 40" is one byte short of a note on, so it is dropped.
    QTest::newRow("a cut-off message is dropped, the next chunk is fine")
        << QStringList{"90 40", "B0 07 64"} << QStringList{"cc/0 07 64"};
    // A short message comes as a four-byte input record: the step takes four
    // bytes, also where the padding looks like a status byte.
    QTest::newRow("padding after active sensing") << QStringList{"FE 90 40 7F"} << QStringList{"AS"};
    QTest::newRow("padding after a note on") << QStringList{"90 40 7F FE"} << QStringList{"on/0 40 7F"};
    // C1 05 is followed by a step of four bytes that swallows B0 07. The 64 that is left has no
    // status byte, so it is dropped.
    QTest::newRow("padding after a program change")
        << QStringList{"C1 05 B0 07 64"} << QStringList{"pc/1 05 00"};
    // The F8 step swallows FE 00 00, so only the FE in the second chunk gives an event.
    QTest::newRow("padding after other realtime") << QStringList{"F8 FE 00 00", "FE"} << QStringList{"AS"};
    // The four-byte step swallows F0 01, so no message starts in that chunk. The second chunk
    // starts its own message.
    QTest::newRow("padding that starts system exclusive")
        << QStringList{"FE 00 F0 01", "F0 02 F7"} << QStringList{"AS", "SX 02 F7"};
    QTest::newRow("a second message in the padding")
        << QStringList{"90 40 7F 80 40 00"} << QStringList{"on/0 40 7F"};

    // Short-message records, as the driver delivers them (four bytes).
    QTest::newRow("records")
        << QStringList{"r 90 40 7F 00", "r C5 12 00 00", "r FE 00 00 00", "r F8 00 00 00"}
        << QStringList{"on/0 40 7F", "pc/5 12 00", "AS"};
    // Inside a message both realtime records are dropped, including the FE that outside one would
    // give "AS".
    QTest::newRow("a realtime record inside a message is dropped whole")
        << QStringList{"F0 43", "r F8 00 00 00", "r FE 00 00 00", "10 F7"}
        << QStringList{"SX 43 10 F7"};
    QTest::newRow("a record ends a message without its padding")
        << QStringList{"F0 43", "r 90 40 7F 00"} << QStringList{"SX 43 F7", "on/0 40 7F"};
    // Once the record has closed the message, "10 F7" has no open message and is dropped.
    QTest::newRow("a two-byte record ends a message without its padding")
        << QStringList{"F0 43", "r C1 05 00 00", "10 F7"} << QStringList{"SX 43 F7", "pc/1 05 00"};
    QTest::newRow("an F7 record ends a message")
        << QStringList{"F0 43", "r F7 00 00 00"} << QStringList{"SX 43 F7"};
    // A first byte below 0x80 is not a status byte, so the record is ignored and the message goes
    // on.
    QTest::newRow("a record without a status byte is dropped")
        << QStringList{"F0 01", "r 05 06 00 00", "02 F7"} << QStringList{"SX 01 02 F7"};
}

void TestMidiParser::chunksBecomeEvents()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, events);
    EventRecorder reader;
    ParserTransport t(&reader);
    feed(t, chunks);
    QCOMPARE(reader.texts(), events);
    // Each event must also pass wellFormed, and its text goes into the failure message.
    for (const RecordedEvent &e : reader.events())
        QVERIFY2(e.wellFormed(), qPrintable(e.text()));
}

void TestMidiParser::aWholeMessageIsDeliveredInPlace()
{
    struct PointerReader : TMIDIReaderRefConInterface {
        void onEvent(MPEVENT *e) override { data = e->data; }
        unsigned char *data = nullptr;
    } reader;
    ParserTransport t(&reader);
    const QByteArray chunk = hexBytes("F0 43 10 F7");
    t.processInput(chunk.size(), chunk.constData());
    // A message complete within one chunk is delivered as a pointer into the caller's chunk, one
    // byte past the F0, with no copy.
    QCOMPARE(static_cast<const void *>(reader.data), static_cast<const void *>(chunk.constData() + 1));
}

void TestMidiParser::anUnfinishedMessageIsDroppedWithItsTransport()
{
    EventRecorder reader;
    {
        ParserTransport t(&reader);
        feed(t, {"F0 01 02 03"});
        // The open message is still held across chunks when the transport is destroyed.
        QVERIFY(t.isAssembling());
    }
    QCOMPARE(reader.count(), 0); // and AddressSanitizer sees no leak
}

void TestMidiParser::anOverlongMessageIsDroppedUpToTheNextStatus_data()
{
    QTest::addColumn<QStringList>("after");  // what follows the overlong part
    QTest::addColumn<QStringList>("events");

    QTest::newRow("its F7 in a later chunk") << QStringList{"01 02", "F8 03 F7", "F0 05 F7"}
                                             << QStringList{"SX 05 F7"};
    // An empty row takes the separate path at 959.
    QTest::newRow("its F7 in the chunk that passed the limit") << QStringList{} << QStringList{};
    QTest::newRow("ended by a short message") << QStringList{"01", "90 40 7F"} << QStringList{"on/0 40 7F"};
    QTest::newRow("ended by a new message") << QStringList{"F0 06 F7"} << QStringList{"SX 06 F7"};
    // The first FE comes while discarding and is dropped. "01 F7" ends the discard, and only the
    // last FE gives an event.
    QTest::newRow("a realtime record does not end it")
        << QStringList{"r FE 00 00 00", "01 F7", "r FE 00 00 00"} << QStringList{"AS"};
    QTest::newRow("ended by a short-message record")
        << QStringList{"r 90 40 7F 00", "01 F7"} << QStringList{"on/0 40 7F"};
    QTest::newRow("an F7 record ends it") << QStringList{"r F7 00 00 00", "F0 07 F7"} << QStringList{"SX 07 F7"};
}

void TestMidiParser::anOverlongMessageIsDroppedUpToTheNextStatus()
{
    QFETCH(QStringList, after);
    QFETCH(QStringList, events);
    EventRecorder reader;
    ParserTransport t(&reader);

    // A message that does not end grows in driver-sized chunks up to the
    // limit and no further.
    const QByteArray start = hexBytes("F0 43");
    t.processInput(start.size(), start.constData());
    const QByteArray chunk(4096, 0x11);
    std::size_t fed = 2;
    // Feeds 4096-byte chunks of 0x11 after the two-byte start until the total passes
    // kMaxSysExLength. The assembly buffer's capacity must never exceed that limit.
    while (fed <= TMIDITransport::kMaxSysExLength) {
        QVERIFY(t.isAssembling());
        t.processInput(chunk.size(), chunk.constData());
        fed += std::size_t(chunk.size());
        QVERIFY(t.assemblyCapacity() <= TMIDITransport::kMaxSysExLength);
    }
    // Uses a fresh transport fed only while the total stays within the limit. It then gets one
    // chunk that crosses the limit and holds F7 F0 08 F7, so the discard ends inside that chunk
    // and only the next message is delivered.
    if (after.isEmpty()) {
        // The chunk that passes the limit holds the message's end.
        EventRecorder fresh;
        ParserTransport u(&fresh);
        u.processInput(start.size(), start.constData());
        for (std::size_t n = 2; n + 4096 <= TMIDITransport::kMaxSysExLength; n += 4096)
            u.processInput(chunk.size(), chunk.constData());
        const QByteArray last = chunk + hexBytes("F7 F0 08 F7");
        u.processInput(last.size(), last.constData());
        QVERIFY(!u.isDiscarding());
        QCOMPARE(fresh.texts(), QStringList{"SX 08 F7"});
        return;
    }
    // Past the limit the message is no longer assembled, bytes are discarded and the buffer's
    // capacity is released to 0.
    QVERIFY(!t.isAssembling());
    QVERIFY(t.isDiscarding());
    QCOMPARE(t.assemblyCapacity(), std::size_t(0));
    feed(t, after);
    // Every row's input ends the discard.
    QVERIFY(!t.isDiscarding());
    QCOMPARE(reader.texts(), events);
}

void TestMidiParser::wireForms_data()
{
    QTest::addColumn<MPEVENT>("event");
    QTest::addColumn<QStringList>("sends");
    QTest::addColumn<bool>("ok");

    // Four controller sends on channel 2: controller 63 with d1, 62 with d2, data entry 06 with d3
    // and 26 with d4.
    QTest::newRow("NRPN") << makeEvent(MPEV_NRPN, 2, 1, 2, 3, 4)
                          << QStringList{"B2: 63 01", "B2: 62 02", "B2: 06 03", "B2: 26 04"} << true;
    // Uses the same shape as NRPN, with controllers 65 and 64 selecting the number.
    QTest::newRow("RPN") << makeEvent(MPEV_RPN, 2, 1, 2, 3, 4)
                         << QStringList{"B2: 65 01", "B2: 64 02", "B2: 06 03", "B2: 26 04"} << true;
    // Bank select through controllers 00 and 20, then the program change.
    QTest::newRow("bank and program") << makeEvent(MPEV_BANK_PROGRAM, 2, 1, 2, 3)
                                      << QStringList{"B2: 00 01", "B2: 20 02", "C2: 03"} << true;
    QTest::newRow("note off") << makeEvent(MPEV_NOTE_OFF, 1, 0x40, 0x10) << QStringList{"81: 40 10"} << true;
    QTest::newRow("note on") << makeEvent(MPEV_NOTE_ON, 9, 0x40, 0) << QStringList{"99: 40 00"} << true;
    QTest::newRow("poly pressure") << makeEvent(MPEV_POLY_PRESSURE, 0, 5, 6) << QStringList{"A0: 05 06"} << true;
    QTest::newRow("control change") << makeEvent(MPEV_CONTROL_CHANGE, 15, 7, 100) << QStringList{"BF: 07 64"} << true;
    // A program change sends one data byte, and d2 is ignored.
    QTest::newRow("program change") << makeEvent(MPEV_PROGRAM_CHANGE, 3, 12, 99) << QStringList{"C3: 0C"} << true;
    QTest::newRow("channel pressure") << makeEvent(MPEV_CHANNEL_PRESSURE, 3, 12) << QStringList{"D3: 0C"} << true;
    QTest::newRow("pitch bend") << makeEvent(MPEV_PITCH_BEND, 0, 0, 0x40) << QStringList{"E0: 00 40"} << true;
    // Channel 0x12 keeps only its low four bits, giving 2.
    QTest::newRow("channel is masked") << makeEvent(MPEV_NOTE_ON, 0x12, 1, 2) << QStringList{"92: 01 02"} << true;
    QTest::newRow("active sensing has no wire form") << makeEvent(MPEV_ACTIVE_SENSING, 0, 0, 0xFE) << QStringList{} << false;
    QTest::newRow("idle has no wire form") << makeEvent(MPEV_IDLE, 0) << QStringList{} << false;
    QTest::newRow("other system-exclusive bits") << makeEvent(0x40000, 0) << QStringList{} << false;
    // A type with two kind bits set is refused and nothing is sent.
    QTest::newRow("two kinds at once") << makeEvent(MPEV_NOTE_ON | MPEV_NOTE_OFF, 0) << QStringList{} << false;
}

void TestMidiParser::wireForms()
{
    QFETCH(MPEVENT, event);
    QFETCH(QStringList, sends);
    QFETCH(bool, ok);
    ParserTransport t;
    // The result is true only when every send succeeded. The false rows send nothing at all.
    QCOMPARE(sendWireForm(t, event), ok);
    QCOMPARE(t.sends, sends);

    // System exclusive goes out in one send with its leading status.
    unsigned char data[3] = {0x43, 0x10, 0xF7};
    MPEVENT sx;
    sx.type = MPEV_SYSEX;
    sx.length = 3;
    sx.data = data;
    ParserTransport s;
    QVERIFY(sendWireForm(s, sx));
    sx.type = MPEV_SYSEX_F7;
    QVERIFY(sendWireForm(s, sx));
    // The status is F0 or F7 depending on the type, and the data goes out unchanged.
    QCOMPARE(s.sends, (QStringList{"F0: 43 10 F7", "F7: 43 10 F7"}));
}

void TestMidiParser::theFirstFailedSendStopsTheSequence()
{
    // When call k fails, exactly k sends were made, with nothing retried or sent after it.
    for (int failing = 1; failing <= 4; ++failing) {
        ParserTransport t;
        t.failFrom = failing;
        QVERIFY(!sendWireForm(t, makeEvent(MPEV_NRPN, 0, 1, 2, 3, 4)));
        QCOMPARE(t.sends.size(), failing);
    }
    ParserTransport t;
    t.failFrom = 3;
    // The program change is the third send and fails after the two bank sends succeeded.
    QVERIFY(!sendWireForm(t, makeEvent(MPEV_BANK_PROGRAM, 0, 1, 2, 3)));
    QCOMPARE(t.sends.size(), 3);
    ParserTransport one;
    one.failFrom = 1;
    // A single failing send makes the whole call return false.
    QVERIFY(!sendWireForm(one, makeEvent(MPEV_CONTROL_CHANGE, 0, 1, 2)));
}

QTEST_GUILESS_MAIN(TestMidiParser)
#include "tst_midiparser.moc"
