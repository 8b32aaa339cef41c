// The decoder, fed the keyboard's messages directly (as the push thread
// hands them over, each event's bytes in a buffer of exactly its length, so
// AddressSanitizer catches any read past the end). The memory runs on the
// fake link: its log shows whether anything would have been sent back.

#include "fakememlink.h"

#include "e2e/keyboardfixture.h"
#include "remotemem/dumprequestlog.h"
#include "remotemem/messagedecoder.h"
#include "remotemem/parameteraddressmap.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using S = SysExMessage;

namespace {
// Turns a literal hex string into raw bytes, so a test can feed a message exactly as written, F0
// and F7 included.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds the payload list of one template dump: the template block first, then one block per knob,
// KnobCount in all. Knob k gets a text of 3 followed by seed*16+k in eight zero-padded hex digits,
// a display text, a value (seed+k)%128 and a flag (seed+k)%2. For seed 5 and knob 3 that is
// "300000053", "Knob 3 5", 8 and 0.
QList<QByteArray> samplePayloads(const QString &name, int seed)
{
    QList<QByteArray> p;
    p.append(S::templateBlockPayload(name, QStringLiteral("Plug %1").arg(seed), seed % 2));
    for (int k = 0; k < S::KnobCount; ++k)
        p.append(S::knobBlockPayload(QStringLiteral("3%1").arg(seed * 16 + k, 8, 16, QLatin1Char('0')),
                                     QStringLiteral("Knob %1 %2").arg(k).arg(seed), (seed + k) % 128,
                                     (seed + k) % 2));
    return p;
}
} // namespace

class TestMessageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dumpFillsTheReceivedBanks_data();
    void dumpFillsTheReceivedBanks();
    void bulkMessagesIgnored_data();
    void bulkMessagesIgnored();
    void byteCountIsNotLookedAt();
    void blockOutsideADumpWritesNothing();
    void blockAddresses();
    void receiveCompletesOnceAfterTheLastFooter();
    void storeReportCopiesTheEditBuffer();
    void templateNumberEchoIsDropped();
    void incomingTextCharacters();
    void incomingRemoteNumberReplacesTheWhole();
    void incomingNumbersAndFlags();
    void ownMessagesLoopedBackAreIgnored();
    void acknowledgements();
    void truncatedMessagesAreIgnored_data();
    void truncatedMessagesAreIgnored();
    void onlyTheRequestedDumpCounts();
    void dumpGivenUpOnMidwayDoesNotCount();

private:
    // Returns whether the decoder accepted the message; the tests expect false for every message
    // that must be ignored.
    bool feed(const QByteArray &message);
    void feedAll(const QList<QByteArray> &messages);
    QStringList sentLog();

    // Records what the fake link did; sentLog keeps only its queue and send entries, and several
    // tests count its flush entries.
    EventLog m_log;
    FakeLinkConfig m_config;
    std::unique_ptr<RemoteMemAPI> m_api;
    ParameterAddressMap m_map;
    // Holds a raw pointer to m_api; cleanup destroys the decoder first, so it never outlives the
    // memory it writes to.
    std::unique_ptr<MessageDecoder> m_decoder;
};

void TestMessageDecoder::initTestCase()
{
    // Turns off default-category debug output for every test in the file.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestMessageDecoder::init()
{
    // Drops entries left over from the previous test.
    m_log.take();
    m_config = FakeLinkConfig();
    m_api = std::make_unique<RemoteMemAPI>();
    m_api->setPortLink(std::make_unique<FakePortLink>(m_log, m_config));
    // Opening the ports may log traffic of its own, so the log is emptied once more after setup;
    // each test then sees only what its own messages caused.
    QVERIFY(m_api->openPorts(1, 2, 3));
    // The decoder takes the receive model and port id 2, the same port id that feed stamps on
    // every event.
    m_decoder = std::make_unique<MessageDecoder>(&m_map, S::receiveModel(), 2, m_api.get());
    m_log.take();
}

void TestMessageDecoder::cleanup()
{
    // The decoder goes before the memory it points to.
    m_decoder.reset();
    m_api.reset();
}

bool TestMessageDecoder::feed(const QByteArray &message)
{
    // The event as the parser delivers it: the bytes after F0, F7 included,
    // in a buffer of exactly that size.
    const QByteArray body = message.startsWith(char(0xF0)) ? message.mid(1) : message;
    // qMax keeps the allocation nonzero for the empty message fed by truncatedMessagesAreIgnored;
    // length still says 0, so the decoder may read none of it.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(qMax(1, int(body.size())))]);
    memcpy(bytes.get(), body.constData(), size_t(body.size()));
    MPEVENT event;
    event.type = MPEV_SYSEX;
    event.portId = 2;
    event.length = DWORD(body.size());
    event.data = bytes.get();
    return m_decoder->processMessage(&event);
}

// Ignores each return value; whole dumps are checked afterwards through the memory.
void TestMessageDecoder::feedAll(const QList<QByteArray> &messages)
{
    for (const QByteArray &m : messages)
        feed(m);
}

// Flush entries are left out, so an empty result shows that nothing was queued or sent back to the
// keyboard.
QStringList TestMessageDecoder::sentLog()
{
    QStringList sent;
    for (const QString &e : m_log.all()) {
        if (e.startsWith(QLatin1String("queue")) || e.startsWith(QLatin1String("send")))
            sent.append(e);
    }
    return sent;
}

void TestMessageDecoder::dumpFillsTheReceivedBanks_data()
{
    // A stored-memory dump lands in bank 2 and an edit-buffer dump in bank 3.
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("bank");
    QTest::newRow("stored memory") << int(S::StoredMemoryLabel) << 2;
    QTest::newRow("edit buffer") << int(S::EditBufferLabel) << 3;
}

void TestMessageDecoder::dumpFillsTheReceivedBanks()
{
    QFETCH(int, label);
    QFETCH(int, bank);
    m_api->setOnline(true);
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("AB"), 5);
    // Feeds the header, the blocks and the footer of template 31 in order.
    feedAll(S::templateDump(S::receiveModel(), quint8(label), 31, payloads, 9));
    QCOMPARE(payloadsOf(*m_api, bank, 31), payloads);
    // Received texts lose their trailing blanks.
    QCOMPARE(m_api->getString(MemAddress(bank, 31, MemAddress::TemplateName)), QStringLiteral("AB"));
    QCOMPARE(m_api->getString(MemAddress(bank, 31, 3, MemAddress::DisplayName)), QStringLiteral("Knob 3 5"));
    QVERIFY(!m_decoder->isReceiving());
    // The other receiving bank keeps its own content.
    QVERIFY(payloadsOf(*m_api, bank == 2 ? 3 : 2, 31) != payloads);
    // Taking a dump sends nothing back.
    QVERIFY(sentLog().isEmpty());
}

void TestMessageDecoder::bulkMessagesIgnored_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("receptionEnabled");
    const S::Model in = S::receiveModel();
    // Each row spoils one condition of a header: the label, the template number, one checksum bit,
    // reception, or the model bytes of the editor's own messages.
    QTest::newRow("label 0x61") << S::bulkHeader(in, 0x61, 0) << true;
    QTest::newRow("template 50") << S::bulkHeader(in, S::EditBufferLabel, 50) << true;
    QByteArray bad = S::bulkHeader(in, S::EditBufferLabel, 0);
    bad[11] = char(bad.at(11) ^ 0x01);
    QTest::newRow("checksum") << bad << true;
    QTest::newRow("reception disabled") << S::bulkHeader(in, S::EditBufferLabel, 0) << false;
    QTest::newRow("editor's model bytes") << S::bulkHeader(S::transmitModel(), S::EditBufferLabel, 0) << true;
}

void TestMessageDecoder::bulkMessagesIgnored()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, receptionEnabled);
    if (!receptionEnabled)
        m_api->disableBulkReceive();
    // A refused header opens no dump, so the template block fed next is refused too and bank 3
    // template 0 keeps its empty name.
    QVERIFY(!feed(header));
    QVERIFY(!m_decoder->isReceiving());
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("X"), 1);
    QVERIFY(!feed(S::dataBlock(S::receiveModel(), 0x00, payloads.at(0))));
    QVERIFY(m_api->getString(MemAddress(3, 0, MemAddress::TemplateName)).isEmpty());
}

void TestMessageDecoder::byteCountIsNotLookedAt()
{
    // The count is outside the checksum; a wrong one does not refuse the dump.
    QList<QByteArray> dump =
        S::templateDump(S::receiveModel(), S::EditBufferLabel, 2, samplePayloads(QStringLiteral("Count"), 3));
    for (QByteArray &m : dump) {
        m[5] = char(0x7F);
        m[6] = char(0x7F);
    }
    feedAll(dump);
    // The dump is still taken into bank 3, the edit buffer, despite the overwritten count bytes.
    QCOMPARE(m_api->getString(MemAddress(3, 2, MemAddress::TemplateName)), QStringLiteral("Count"));
}

void TestMessageDecoder::blockOutsideADumpWritesNothing()
{
    const S::Model in = S::receiveModel();
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("Late"), 2);
    // The first dump is complete once its footer has been read.
    feedAll(S::templateDump(in, S::StoredMemoryLabel, 0, samplePayloads(QStringLiteral("First"), 1)));
    // With the footer read, blocks arriving on their own find no open dump and are refused, so the
    // template name from the first dump stays.
    QVERIFY(!feed(S::dataBlock(in, 0x00, payloads.at(0))));
    QVERIFY(!feed(S::dataBlock(in, 0x10, payloads.at(1))));
    QCOMPARE(m_api->getString(MemAddress(2, 0, MemAddress::TemplateName)), QStringLiteral("First"));
}

void TestMessageDecoder::blockAddresses()
{
    const S::Model in = S::receiveModel();
    QVERIFY(feed(S::bulkHeader(in, S::EditBufferLabel, 4)));
    // Index 1 is knob 0's block for seed 3, hence the display text "Knob 0 3".
    const QByteArray knobPayload = samplePayloads(QString(), 3).at(1);
    // 0x1C is refused, while 0x1B fills knob 11, the knob block address 0x10 plus 11.
    QVERIFY(!feed(S::dataBlock(in, 0x1C, knobPayload)));
    QVERIFY(feed(S::dataBlock(in, 0x05, knobPayload)));
    QVERIFY(feed(S::dataBlock(in, 0x1B, knobPayload)));
    QCOMPARE(m_api->getString(MemAddress(3, 4, 11, MemAddress::DisplayName)), QStringLiteral("Knob 0 3"));
    // Nothing else of the template changed.
    QCOMPARE(m_api->getString(MemAddress(3, 4, 10, MemAddress::DisplayName)), QString());
}

void TestMessageDecoder::receiveCompletesOnceAfterTheLastFooter()
{
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkReceive);
    // Completion needs this flag, as the last part of the test shows.
    m_api->setBulkReceiveActive(true);
    for (int i = 0; i < 100; ++i)
        m_decoder->expectDumpReply();
    QCOMPARE(m_decoder->pendingReplies(), 100);
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("T"), 4);
    // Fifty stored and fifty edit-buffer dumps of templates 0..49; the signal may fire only on the
    // footer of the hundredth.
    for (int i = 0; i < 100; ++i) {
        const quint8 label = i < 50 ? S::StoredMemoryLabel : S::EditBufferLabel;
        feedAll(S::templateDump(S::receiveModel(), label, quint8(i % 50), payloads));
        QCOMPARE(complete.count(), i == 99 ? 1 : 0);
    }
    // Each footer started a flush that sends the next request.
    QCOMPARE(m_log.all().count(QStringLiteral("flush")), 100);
    QVERIFY(!m_api->isBulkReceiveActive());
    QCOMPARE(m_decoder->pendingReplies(), 0);
    // A further dump neither counts below zero nor completes again.
    feedAll(S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 0, payloads));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(m_decoder->pendingReplies(), 0);

    // Without the panel's flag the last footer completes nothing.
    m_decoder->expectDumpReply();
    feedAll(S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 0, payloads));
    QCOMPARE(complete.count(), 1);
}

void TestMessageDecoder::storeReportCopiesTheEditBuffer()
{
    m_api->setOnline(true);
    // The name goes into bank 0 template 9 before the message arrives.
    m_api->setString(MemAddress(0, 9, MemAddress::TemplateName), QStringLiteral("Edited"));
    m_log.take();
    QVERIFY(feed(hex("f043107f1c01012200f7")));
    // The name now also stands in bank 1 template 9, and nothing was sent back.
    QCOMPARE(m_api->getString(MemAddress(1, 9, MemAddress::TemplateName)), QStringLiteral("Edited"));
    QVERIFY(sentLog().isEmpty());
}

void TestMessageDecoder::templateNumberEchoIsDropped()
{
    const MemAddress current(0, MemAddress::CurrentTemplateNumber);
    QSignalSpy notified(m_api.get(), &RemoteMemAPI::notifiedCurrentTemplateNumber);
    m_api->setOnline(true);
    // Writing the current template number while online records 7 in the echo list.
    QVERIFY(m_api->setValue(current, 7));
    QCOMPARE(m_api->echoList(), QList<int>{7});
    m_log.take();

    // Not the echo: written, and the 7 stays waiting.
    QVERIFY(feed(hex("f043107f1c0101200008f7")));
    QCOMPARE(m_api->getValue(current)->value(), 8);
    QCOMPARE(m_api->echoList(), QList<int>{7});
    QCOMPARE(notified.count(), 1);
    // The echo: dropped and the entry removed; still notified.
    QVERIFY(feed(hex("f043107f1c0101200007f7")));
    // The value stays 8, so the echoed 7 was not written back.
    QCOMPARE(m_api->getValue(current)->value(), 8);
    QVERIFY(m_api->echoList().isEmpty());
    QCOMPARE(notified.count(), 2);
    QVERIFY(sentLog().isEmpty()); // nothing went back to the keyboard
}

void TestMessageDecoder::incomingTextCharacters()
{
    m_api->setOnline(true);
    const MemAddress current(0, MemAddress::CurrentTemplateNumber);
    m_api->setValue(current, 6);
    const MemAddress name(0, 6, 0, MemAddress::DisplayName);
    m_api->setString(name, QStringLiteral("AB"));
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    m_log.take();

    // With current template 6, offset 9 + 5 in the 0x10 block puts X five characters into knob 0's
    // display name, so "AB" is padded with three blanks to "AB   X".
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x10, 9 + 5, QByteArray("X"))));
    QCOMPARE(m_api->getString(name), QStringLiteral("AB   X"));
    // The edit also sets the file edit flag from 0 to 1.
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);
    // A blank at the end is trimmed away, so the name falls back to "AB".
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x10, 9 + 5, QByteArray(" "))));
    QCOMPARE(m_api->getString(name), QStringLiteral("AB"));

    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x00, 0, QByteArray("Z"))));
    QCOMPARE(m_api->getString(MemAddress(0, 6, MemAddress::TemplateName)), QStringLiteral("Z"));
    // Offset 24 of the template block lands on the twelfth character of the VST name, hence eleven
    // leading blanks.
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x00, 24, QByteArray("q"))));
    QCOMPARE(m_api->getString(MemAddress(0, 6, MemAddress::VstiName)), QStringLiteral("           q"));
    QVERIFY(sentLog().isEmpty());
}

void TestMessageDecoder::incomingRemoteNumberReplacesTheWhole()
{
    const MemAddress remote(0, 0, 2, MemAddress::RemoteNumber);
    // The 0x12 block addresses knob 2 of template 0; the nine bytes replace the whole text, stored
    // in lower case.
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x12, 0, QByteArray("1ABCDEF01"))));
    QCOMPARE(m_api->getString(remote), QStringLiteral("1abcdef01"));
    // Fewer than nine bytes: ignored.
    QVERIFY(!feed(S::parameterChange(S::receiveModel(), 0x12, 0, QByteArray("2"))));
    QCOMPARE(m_api->getString(remote), QStringLiteral("1abcdef01"));
}

void TestMessageDecoder::incomingNumbersAndFlags()
{
    m_api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 3);
    // 0x15 offset 24 writes knob 5's CC number in current template 3.
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x15, 24, QByteArray(1, 100))));
    QCOMPARE(m_api->getValue(MemAddress(0, 3, 5, MemAddress::CcNumber))->value(), 100);
    // 0x23 sets the bank edit flag, and offset 25 of the template block sets the control type.
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x23, 0, QByteArray(1, 1))));
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::BankEditFlag))->value(), 1);
    QVERIFY(feed(S::parameterChange(S::receiveModel(), 0x00, 25, QByteArray(1, 1))));
    QCOMPARE(m_api->getValue(MemAddress(0, 3, MemAddress::ControlType))->value(), 1);
    // The reserved byte and addresses outside every field name nothing.
    QVERIFY(!feed(S::parameterChange(S::receiveModel(), 0x00, 26, QByteArray(1, 1))));
    QVERIFY(!feed(S::parameterChange(S::receiveModel(), 0x30, 0, QByteArray(1, 1))));
    // A value the store cannot hold changes nothing.
    feed(S::parameterChange(S::receiveModel(), 0x20, 0, QByteArray(1, 50)));
    QCOMPARE(m_api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), 3);
}

void TestMessageDecoder::ownMessagesLoopedBackAreIgnored()
{
    // Messages carrying the transmit model bytes are the editor's own and change nothing.
    QVERIFY(!feed(S::parameterChange(S::transmitModel(), 0x15, 24, QByteArray(1, 100))));
    QVERIFY(!feed(S::storeCommand(S::transmitModel())));
    // The CC number keeps its initial 0.
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 5, MemAddress::CcNumber))->value(), 0);
    // A dump request is refused on receipt, as is the raw message after it.
    QVERIFY(!feed(S::dumpRequest(S::receiveModel(), S::EditBufferLabel, 0)));
    QVERIFY(!feed(hex("f041107f1c0101151805f7")));
}

void TestMessageDecoder::acknowledgements()
{
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkTransmit);
    // Nothing pending: the queue is flushed all the same.
    QVERIFY(feed(S::acknowledgement(3)));
    // The acknowledgement still flushes the send queue, and the pending count stays at 0.
    QCOMPARE(m_log.take(), QStringList{QStringLiteral("flush")});
    QCOMPARE(m_decoder->pendingAcks(), 0);
    QCOMPARE(complete.count(), 0); // no send under way

    m_api->setBulkTransmitActive(true);
    m_decoder->expectAcknowledgement();
    m_decoder->expectAcknowledgement();
    // The raw message is taken as the first of the two awaited acknowledgements.
    QVERIFY(feed(hex("f043600200f7")));
    QCOMPARE(complete.count(), 0); // one still to come
    QVERIFY(feed(S::acknowledgement()));
    QCOMPARE(complete.count(), 1);
    QVERIFY(!m_api->isBulkTransmitActive());
    // Completing the transmit also leaves bulk receive disabled.
    QVERIFY(!m_api->isBulkReceiveEnabled());
    // A third acknowledgement, beyond the two expected, completes nothing.
    QVERIFY(feed(S::acknowledgement()));
    QCOMPARE(complete.count(), 1);
    QVERIFY(!feed(hex("f0436003f7")));
}

void TestMessageDecoder::truncatedMessagesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("message");
    const S::Model in = S::receiveModel();
    const QList<QByteArray> payloads = samplePayloads(QStringLiteral("Trunc"), 7);
    QTest::newRow("header") << S::bulkHeader(in, S::EditBufferLabel, 1);
    QTest::newRow("footer") << S::bulkFooter(in, S::EditBufferLabel, 1);
    QTest::newRow("template block") << S::dataBlock(in, 0x00, payloads.at(0));
    QTest::newRow("knob block") << S::dataBlock(in, 0x10, payloads.at(1));
    QTest::newRow("remote number change") << S::parameterChange(in, 0x10, 0, QByteArray("123456789"));
    QTest::newRow("name change") << S::parameterChange(in, 0x00, 3, QByteArray("x"));
    QTest::newRow("template number") << S::parameterChange(in, 0x20, 0, QByteArray(1, 2));
    QTest::newRow("acknowledgement") << S::acknowledgement();
}

// Every prefix of a message, cut off bare or closed with F7 early, must be
// ignored or read only within its bytes.
void TestMessageDecoder::truncatedMessagesAreIgnored()
{
    QFETCH(QByteArray, message);
    m_api->setOnline(true);
    m_api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 1);
    // An open edit-buffer dump of template 1 gives truncated blocks somewhere they could write.
    QVERIFY(feed(S::bulkHeader(S::receiveModel(), S::EditBufferLabel, 1)));
    // A snapshot of bank 0 and bank 3 template 1, the places a truncated change or block could
    // reach.
    const QList<QByteArray> before = payloadsOf(*m_api, 0, 1) + payloadsOf(*m_api, 3, 1);
    for (int n = 1; n < message.size(); ++n) {
        QByteArray cut = message.left(n);
        feed(cut);
        // Each prefix is fed bare, then closed with F7, unless it already ends in F7 or is the
        // whole message without its final byte.
        if (!cut.endsWith(char(0xF7)) && n < message.size() - 1) { // not the whole message again
            cut.append(char(0xF7));
            feed(cut);
        }
    }
    // An empty event: length 0, backed by feed's one-byte buffer.
    feed(QByteArray());
    // Truncated bulk messages fail the checksum or the length; truncated
    // changes carry no value. Nothing was written.
    QCOMPARE(payloadsOf(*m_api, 0, 1) + payloadsOf(*m_api, 3, 1), before);
    QCOMPARE(m_api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), 1);
}

void TestMessageDecoder::onlyTheRequestedDumpCounts()
{
    // The request log is shared with the decoder, so only dumps matching an awaited label and
    // template are taken.
    auto requests = std::make_shared<DumpRequestLog>();
    m_decoder = std::make_unique<MessageDecoder>(&m_map, S::receiveModel(), 2, m_api.get(),
                                                 MessageDecoder::DefaultFlags, requests);
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkReceive);
    m_api->setBulkReceiveActive(true);
    m_decoder->expectDumpReply();
    // Records a request for stored-memory template 5.
    requests->sent(S::StoredMemoryLabel, 5);

    // A late dump of an earlier request: not taken, not counted.
    const QList<QByteArray> late = samplePayloads(QStringLiteral("Late"), 1);
    feedAll(S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 4, late));
    QVERIFY(payloadsOf(*m_api, 2, 4) != late);
    QCOMPARE(m_decoder->pendingReplies(), 1);
    QCOMPARE(complete.count(), 0);

    // The requested one, with a footer of another template in between.
    const QList<QByteArray> wanted = samplePayloads(QStringLiteral("Wanted"), 2);
    QList<QByteArray> dump = S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 5, wanted);
    // A footer of template 6 placed among template 5's blocks is passed over without ending its
    // dump.
    dump.insert(3, S::bulkFooter(S::receiveModel(), S::StoredMemoryLabel, 6));
    feedAll(dump);
    QCOMPARE(payloadsOf(*m_api, 2, 5), wanted);
    QCOMPARE(m_decoder->pendingReplies(), 0);
    QCOMPARE(complete.count(), 1);
    // The answered request has left the log.
    QCOMPARE(requests->size(), 0);

    // Once given up on, nothing is waited for any more.
    requests->sent(S::EditBufferLabel, 0);
    // Giving up also empties the request log, so the next edit-buffer header is refused.
    m_decoder->clearPendingReplies();
    QCOMPARE(requests->size(), 0);
    QVERIFY(!feed(S::bulkHeader(S::receiveModel(), S::EditBufferLabel, 0)));
}

// A dump whose header came while it was awaited, but whose rest arrives
// after the exchange was given up and started again: its footer answers
// nothing now and must neither count nor release the next request.
void TestMessageDecoder::dumpGivenUpOnMidwayDoesNotCount()
{
    auto requests = std::make_shared<DumpRequestLog>();
    m_decoder = std::make_unique<MessageDecoder>(&m_map, S::receiveModel(), 2, m_api.get(),
                                                 MessageDecoder::DefaultFlags, requests);
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkReceive);
    const QList<QByteArray> stale = S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 7,
                                                    samplePayloads(QStringLiteral("Stale"), 1));
    m_api->setBulkReceiveActive(true);
    m_decoder->expectDumpReply();
    requests->sent(S::StoredMemoryLabel, 7);
    // Only the header arrives while template 7 is awaited.
    QVERIFY(feed(stale.first())); // the header, still awaited

    // Time-out: given up; the retry waits for template 0.
    m_decoder->clearPendingReplies();
    m_api->setBulkReceiveActive(true);
    m_decoder->expectDumpReply();
    requests->sent(S::StoredMemoryLabel, 0);
    m_log.take();

    // The rest of the stale dump, footer included, arrives only after the retry has started.
    feedAll(stale.mid(1));
    QCOMPARE(m_decoder->pendingReplies(), 1);
    QCOMPARE(complete.count(), 0);
    // No flush means no further request was released.
    QVERIFY(!m_log.all().contains(QStringLiteral("flush")));
    QVERIFY(requests->isAwaited(S::StoredMemoryLabel, 0));

    // The answer the retry waits for completes it.
    feedAll(S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 0,
                            samplePayloads(QStringLiteral("Wanted"), 2)));
    QCOMPARE(m_decoder->pendingReplies(), 0);
    QCOMPARE(complete.count(), 1);
}

QTEST_GUILESS_MAIN(TestMessageDecoder)
#include "tst_messagedecoder.moc"
