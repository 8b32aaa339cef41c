// The encoder and its send queue, sending to a real output port of the
// in-process MIDI driver; the memory's receive side is the fake link, so
// the calls that raise the decoder's counters can be seen.

#include "fakememlink.h"

#include "e2e/keyboardfixture.h"
#include "midi/comucontroller.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"
#include "remotemem/dumprequestlog.h"
#include "remotemem/messageencoder.h"
#include "remotemem/parameteraddressmap.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"

#include <QSignalSpy>
#include <QTest>

using S = SysExMessage;

namespace {
// Name of the virtual device; OutPort is the output-port name that init looks up and that sent()
// and takeSent() read captures from.
const QString Device = QStringLiteral("Zorvik TARV3/TARV5");
const QString OutPort = Device + QStringLiteral("-5");

// Builds expected raw messages from hex-digit literals so they can be compared byte for byte with
// captures.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

// QtTest runs init before and cleanup after each slot, so every test starts with a new driver,
// controller, memory, request log and encoder.
class TestMessageEncoder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendAllTemplatesGoesOneTemplatePerFlush();
    void editBufferOnlyEndsWithTheTemplateNumberAndCompletes();
    void requestAllTemplatesQueuesAndCounts();
    void queueValueForAnAddressWithoutDeviceAddress();
    void queueStringPadsAndMapsCharacters();
    void remoteNumberAlwaysGoesAsNineBytes_data();
    void remoteNumberAlwaysGoesAsNineBytes();
    void sendTemplateAndSendKnob();
    void flushDoesNotWaitForAnOutstandingReply();
    void bulkOfOtherBanksIsRefused();
    void groupingRules();
    void storeCommandAndEndMarker();
    void failedSendClearsTheQueue();
    void dumpRequestsAreLoggedAsTheyLeave();

private:
    // Returns all captures so far and leaves them in place, so repeated calls keep growing.
    // takeSent removes them, so the next check sees only new messages.
    QList<QByteArray> sent();
    QList<QByteArray> takeSent();

    std::shared_ptr<VirtualMidiDriver> m_driver;
    std::unique_ptr<ComuController> m_comu;
    // Holds the calls made on the memory's fake receive side, such as expectAcknowledgement and
    // expectDumpReply, which the tests count.
    EventLog m_log;
    FakeLinkConfig m_config;
    std::unique_ptr<RemoteMemAPI> m_api;
    ParameterAddressMap m_map;
    // Shared with the encoder, so a test can see which dump requests were recorded as awaited.
    std::shared_ptr<DumpRequestLog> m_requests;
    std::unique_ptr<MessageEncoder> m_encoder;
    // Number of OutPort in the controller's output list, found in init and passed to the encoder.
    int m_port = 0;
};

void TestMessageEncoder::init()
{
    // The driver is installed before the controller is made and the port list is read, so OutPort
    // can be found by name; each QVERIFY stops the test if setup fails.
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    QVERIFY(m_driver->createDevice(Device, 5, 5));
    m_comu = std::make_unique<ComuController>();
    m_port = portNumber(m_comu->getOutputPortList(), OutPort);
    QVERIFY(m_port > 0);
    // Opens the output so sends reach the driver; later tests release it to make every send fail.
    QVERIFY(m_comu->requestPort(1, DWORD(m_port), 0, nullptr));

    // Empties entries left by the previous test.
    m_log.take();
    m_config = FakeLinkConfig();
    m_api = std::make_unique<RemoteMemAPI>();
    m_api->setPortLink(std::make_unique<FakePortLink>(m_log, m_config));
    // Gives the memory a receive side through the fake link; this is where the encoder's expect...
    // calls land.
    QVERIFY(m_api->openReceivePort(1, 2));
    m_requests = std::make_shared<DumpRequestLog>();
    m_encoder = std::make_unique<MessageEncoder>(S::transmitModel(), &m_map, m_comu.get(), m_port,
                                                 m_api.get(), m_requests);
}

void TestMessageEncoder::cleanup()
{
    // Tears down in reverse order: the encoder holds raw pointers to the API and the controller,
    // and the driver is unhooked before it is freed.
    m_encoder.reset();
    m_api.reset();
    m_comu.reset();
    setMidiDriver(nullptr);
    m_driver.reset();
}

QList<QByteArray> TestMessageEncoder::sent()
{
    QList<QByteArray> out;
    for (const auto &m : m_driver->captured(OutPort))
        out.append(m.bytes);
    return out;
}

QList<QByteArray> TestMessageEncoder::takeSent()
{
    QList<QByteArray> out;
    for (const auto &m : m_driver->takeCaptured(OutPort))
        out.append(m.bytes);
    return out;
}

void TestMessageEncoder::sendAllTemplatesGoesOneTemplatePerFlush()
{
    m_api->setString(MemAddress(1, 0, MemAddress::TemplateName), QStringLiteral("Stored"));
    QVERIFY(m_encoder->sendAllTemplates(false));
    // 100 bulk groups and the template number; the first group is gone.
    QList<int> shape = m_encoder->queueShape();
    QCOMPARE(shape.size(), 100);
    QCOMPARE(shape.count(-15), 99);
    QCOMPARE(shape.at(49), 1);
    // Counted as groups are queued, including the one already sent: 50 plus 50.
    QCOMPARE(m_log.all().count(QStringLiteral("expectAcknowledgement")), 100);

    QList<QByteArray> out = takeSent();
    // A template bulk is 15 messages, from its header to its footer.
    QCOMPARE(out.size(), 15);
    QCOMPARE(out.first(), S::bulkHeader(S::transmitModel(), S::EditBufferLabel, 0));
    QCOMPARE(out.last(), S::bulkFooter(S::transmitModel(), S::EditBufferLabel, 0));

    // Each further flush (the keyboard's acknowledgement) sends one template.
    bool wasEmpty = true;
    // wasEmpty comes back false because groups were still queued.
    QVERIFY(m_encoder->flush(&wasEmpty));
    QVERIFY(!wasEmpty);
    out = takeSent();
    QCOMPARE(out.size(), 15);
    QCOMPARE(out.first(), S::bulkHeader(S::transmitModel(), S::EditBufferLabel, 1));
    // Flushes for edit-buffer templates 2 to 49; their captures are thrown away.
    for (int t = 2; t < 50; ++t)
        QVERIFY(m_encoder->flush(nullptr));
    takeSent();
    // After the edit buffer: the template number and the stored bank's first.
    QVERIFY(m_encoder->flush(nullptr));
    out = takeSent();
    // 16 = the single template-number message plus the next 15-message bulk, both sent by one
    // flush.
    QCOMPARE(out.size(), 16);
    QCOMPARE(out.first(), hex("f043107f1c0001200000f7"));
    QCOMPARE(out.at(1), S::bulkHeader(S::transmitModel(), S::StoredMemoryLabel, 0));
    // The name set through the API at the start shows up at offset 11 of the stored bank's first
    // data message.
    QVERIFY(out.at(2).mid(11, 6) == QByteArray("Stored"));
}

void TestMessageEncoder::editBufferOnlyEndsWithTheTemplateNumberAndCompletes()
{
    m_api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 12);
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkTransmit);
    m_api->setBulkTransmitActive(true);
    QVERIFY(m_encoder->sendAllTemplates(true));
    // 49 remaining bulks plus the template-number message; with true, the stored bank is not
    // queued.
    QCOMPARE(m_encoder->queueShape().size(), 50);
    for (int t = 1; t < 50; ++t)
        QVERIFY(m_encoder->flush(nullptr));
    // After 49 flushes only the template number is left, so the transmission is not finished yet.
    QCOMPARE(complete.count(), 0);
    QVERIFY(m_api->isBulkTransmitActive());
    QVERIFY(m_encoder->flush(nullptr));
    // 751 messages: 50 bulks of 15 and the final template-number message, built from the value set
    // above.
    QCOMPARE(sent().size(), 50 * 15 + 1);
    QCOMPARE(sent().last(), hex("f043107f1c000120000cf7"));
    QCOMPARE(complete.count(), 1);
    QVERIFY(!m_api->isBulkTransmitActive());
    QVERIFY(!m_api->isBulkReceiveEnabled());
    QVERIFY(m_encoder->queueShape().isEmpty());
}

void TestMessageEncoder::requestAllTemplatesQueuesAndCounts()
{
    QVERIFY(m_encoder->requestAllTemplates(true));
    QList<int> shape = m_encoder->queueShape();
    // The first request went out; 49 more, the two parameter requests, 50 more.
    QCOMPARE(shape.size(), 49 + 2 + 50);
    QCOMPARE(shape.at(48), -1);
    QCOMPARE(shape.at(49), 1);
    QCOMPARE(shape.at(50), 1);
    QCOMPARE(shape.at(51), -1);
    QCOMPARE(m_log.all().count(QStringLiteral("expectDumpReply")), 100);
    QCOMPARE(sent(), QList<QByteArray>{hex("f043207f1c000e6000f7")});

    for (int t = 1; t < 50; ++t)
        QVERIFY(m_encoder->flush(nullptr));
    takeSent();
    // One flush sends both parameter requests and then the next dump request; it stops at that
    // request, which awaits a reply.
    QVERIFY(m_encoder->flush(nullptr));
    QCOMPARE(takeSent(), (QList<QByteArray>{hex("f043307f1c00012300f7"), hex("f043307f1c00012000f7"),
                                           hex("f043207f1c000e6f00f7")}));

    // Without the edit buffer the bank edit flag request comes last.
    m_encoder->clearQueue();
    QVERIFY(m_encoder->requestAllTemplates(false));
    // Stored bank only: 49 requests after the first, with the single flag request last.
    QCOMPARE(m_encoder->queueShape().size(), 49 + 1);
    QCOMPARE(m_encoder->queueShape().last(), 1);
}

void TestMessageEncoder::queueValueForAnAddressWithoutDeviceAddress()
{
    QVERIFY(m_encoder->queueValue(MemAddress(0, 0, 0, MemAddress::CcNumber), 5));
    QCOMPARE(m_encoder->queueShape(), QList<int>{1});
    // Refused because BankName has no device address. The two string calls are refused because
    // both targets are numeric.
    QVERIFY(!m_encoder->queueValue(MemAddress(0, MemAddress::BankName), 1));
    QVERIFY(!m_encoder->queueString(MemAddress(0, 0, 0, MemAddress::CcNumber), QStringLiteral("x")));
    QVERIFY(!m_encoder->queueString(MemAddress(0, 0, MemAddress::ControlType), QStringLiteral("x")));
    QCOMPARE(m_encoder->queueShape(), QList<int>{1}); // left as it was
    QVERIFY(m_encoder->flush(nullptr));
    QCOMPARE(sent(), QList<QByteArray>{hex("f043107f1c0001101805f7")});
}

void TestMessageEncoder::queueStringPadsAndMapsCharacters()
{
    // A display name always goes out as 15 single-character messages: "Cut" followed by 12 spaces.
    QVERIFY(m_encoder->queueString(MemAddress(0, 4, 2, MemAddress::DisplayName), QStringLiteral("Cut")));
    QCOMPARE(m_encoder->queueShape().size(), 15);
    QVERIFY(m_encoder->flush(nullptr));
    QList<QByteArray> out = takeSent();
    QCOMPARE(out.size(), 15);
    QCOMPARE(out.at(0), hex("f043107f1c0001120943f7"));
    QCOMPARE(out.at(2), hex("f043107f1c0001120b74f7"));
    // Character i goes to offset 9 + i, so the first padding space, at index 3, goes to offset 12.
    for (int i = 3; i < 15; ++i)
        QCOMPARE(out.at(i), S::parameterChange(S::transmitModel(), 0x12, quint8(9 + i), QByteArray(" ")));

    // A Latin-1 letter and a character beyond it both go out as 0.
    QVERIFY(m_encoder->queueString(MemAddress(0, 0, MemAddress::TemplateName),
                                   QString::fromUtf8("\u00e9A\u20ac")));
    QVERIFY(m_encoder->flush(nullptr));
    out = takeSent();
    // The template name is sent at a fixed width of 13, so the three characters are followed by
    // padding.
    QCOMPARE(out.size(), 13);
    QCOMPARE(out.at(0), hex("f043107f1c0001000000f7"));
    QCOMPARE(out.at(1), hex("f043107f1c0001000141f7"));
    QCOMPARE(out.at(2), hex("f043107f1c0001000200f7"));

    QVERIFY(m_encoder->queueString(MemAddress(0, 0, MemAddress::VstiName), QString()));
    // Even an empty VSTi name queues all 12 character slots.
    QCOMPARE(m_encoder->queueShape().size(), 12);
}

void TestMessageEncoder::remoteNumberAlwaysGoesAsNineBytes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("whole") << "204143dff" << QByteArray("204143dff");
    // Shorter numbers are padded with spaces to 9 bytes.
    QTest::newRow("short") << "12" << QByteArray("12       ");
    // An empty one must not look like the store command.
    QTest::newRow("empty") << "" << QByteArray("         ");
    // Any character outside ASCII becomes a 0 byte, the same rule as for names.
    QTest::newRow("latin-1") << QString::fromUtf8("1\u00e9") << QByteArray("1\0       ", 9);
}

void TestMessageEncoder::remoteNumberAlwaysGoesAsNineBytes()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, data);
    QVERIFY(m_encoder->queueString(MemAddress(0, 0, 11, MemAddress::RemoteNumber), number));
    QVERIFY(m_encoder->flush(nullptr));
    QCOMPARE(sent(), QList<QByteArray>{S::parameterChange(S::transmitModel(), 0x1B, 0x00, data)});
    // The 9-byte payload makes every remote-number message 19 bytes long.
    QCOMPARE(sent().first().size(), 19);
}

void TestMessageEncoder::sendTemplateAndSendKnob()
{
    // sendKnob sends at once without a flush: 15 name characters, the cc number, the display
    // format and the 9-byte remote number.
    QVERIFY(m_encoder->sendKnob(0, 3, 4));
    QList<QByteArray> out = takeSent();
    QCOMPARE(out.size(), 15 + 1 + 1 + 1);
    QCOMPARE(out.at(15), hex("f043107f1c0001141800f7")); // ccNumber
    QCOMPARE(out.at(16), hex("f043107f1c0001141900f7")); // displayFormat
    QCOMPARE(out.at(17).mid(9, 9), QByteArray("204143dff"));

    QVERIFY(m_encoder->sendTemplate(0, 3));
    out = takeSent();
    // 13 template-name and 12 VSTi-name characters, the control type and the reserved byte, then
    // 12 knobs of 18 messages each: 243 in all.
    QCOMPARE(out.size(), 13 + 12 + 1 + 1 + 12 * 18);
    QCOMPARE(out.at(26), hex("f043107f1c0001001a00f7")); // the reserved byte
    // The send calls flush the queue themselves and leave nothing queued.
    QVERIFY(m_encoder->queueShape().isEmpty());
}

void TestMessageEncoder::flushDoesNotWaitForAnOutstandingReply()
{
    QVERIFY(m_encoder->queueDumpRequest(S::StoredMemoryLabel, 0));
    QVERIFY(m_encoder->queueDumpRequest(S::StoredMemoryLabel, 1));
    // Each dump request is its own group, so a flush sends one and stops.
    QVERIFY(m_encoder->flush(nullptr));
    QCOMPARE(sent().size(), 1);
    QVERIFY(m_encoder->flush(nullptr)); // no answer came; it goes anyway
    QCOMPARE(sent().size(), 2);
}

void TestMessageEncoder::bulkOfOtherBanksIsRefused()
{
    QVERIFY(m_encoder->queueValue(MemAddress(0, 0, 0, MemAddress::CcNumber), 1));
    // Template bulks are accepted only for banks 0 and 1. A refused bulk leaves the queue
    // unchanged, and an accepted one is appended as a -15 group.
    QVERIFY(!m_encoder->queueTemplateBulk(2, 0));
    QCOMPARE(m_encoder->queueShape(), QList<int>{1});
    QVERIFY(m_encoder->queueTemplateBulk(1, 49));
    QCOMPARE(m_encoder->queueShape(), (QList<int>{1, -15}));
}

void TestMessageEncoder::groupingRules()
{
    const S::Model out = S::transmitModel();
    auto queue = [&](const QByteArray &m) { return m_encoder->enqueue(m_encoder->makeMessage(m)); };
    const QByteArray block = S::dataBlock(out, 0x00, S::templateBlockPayload(QString(), QString(), 0));

    // A null message is refused before any grouping rule is checked.
    QVERIFY(!m_encoder->enqueue(nullptr));
    QVERIFY(!queue(block)); // no dump open
    QVERIFY(!queue(S::bulkFooter(out, S::EditBufferLabel, 0)));
    QVERIFY(queue(S::bulkHeader(out, S::EditBufferLabel, 0)));
    QVERIFY(!queue(S::bulkHeader(out, S::EditBufferLabel, 1))); // one open at a time
    QVERIFY(!queue(S::dumpRequest(out, S::EditBufferLabel, 1)));
    QVERIFY(queue(block));
    QVERIFY(queue(S::bulkFooter(out, S::EditBufferLabel, 0)));
    QVERIFY(!queue(block)); // closed by its footer
    QVERIFY(queue(S::bulkHeader(out, S::EditBufferLabel, 1)));
    QVERIFY(queue(S::parameterChange(out, 0x10, 24, QByteArray(1, 1)))); // closes the open dump
    QVERIFY(!queue(block));
    QVERIFY(queue(S::endMarker(out)));
    QVERIFY(!queue(S::acknowledgement()));
    // Header, block and footer form one -3 group. The second header is closed by the parameter
    // change, which leaves it as a -1 group. The parameter change and the end marker are single 1
    // groups.
    QCOMPARE(m_encoder->queueShape(), (QList<int>{-3, -1, 1, 1}));
}

void TestMessageEncoder::storeCommandAndEndMarker()
{
    QSignalSpy complete(m_api.get(), &RemoteMemAPI::completeBulkTransmit);
    // sendCommand sends immediately rather than leaving the message queued.
    QVERIFY(m_encoder->sendCommand());
    QCOMPARE(sent(), QList<QByteArray>{hex("f043107f1c00012200f7")});
    // A flush that empties the queue with a group awaiting nothing reports
    // a finished transmission, as after any single message.
    QCOMPARE(complete.count(), 1);
    QVERIFY(m_encoder->queueEndMarker());
    QVERIFY(m_encoder->flush(nullptr));
    QCOMPARE(sent().last(), hex("f043007f1c0004001100006ff7"));
}

void TestMessageEncoder::failedSendClearsTheQueue()
{
    QVERIFY(m_encoder->queueTemplateBulk(0, 0));
    QVERIFY(m_encoder->queueTemplateBulk(0, 1));
    // From here the driver fails long-message sends; only 3 messages of the first bulk are
    // captured.
    m_driver->failCall(MidiCall::OutLongMsg, MMSYSERR_ERROR, 1, 3);
    // The failing flush returns false and drops both queued bulks, not only the one being sent.
    QVERIFY(!m_encoder->flush(nullptr));
    QCOMPARE(sent().size(), 3); // the rest of the group was dropped unsent
    QVERIFY(m_encoder->queueShape().isEmpty());

    // A port that is not open fails every send.
    m_comu->releasePort(1, DWORD(m_port));
    QVERIFY(!m_encoder->sendTemplateBulk(0, 0));
    QVERIFY(m_encoder->queueShape().isEmpty());
}

void TestMessageEncoder::dumpRequestsAreLoggedAsTheyLeave()
{
    // Queuing alone records nothing in the request log; a request is recorded only when it is
    // sent.
    QVERIFY(m_encoder->queueDumpRequest(S::EditBufferLabel, 7));
    QVERIFY(m_encoder->queueDumpRequest(S::EditBufferLabel, 8));
    QCOMPARE(m_requests->size(), 0); // queued is not sent
    QVERIFY(m_encoder->flush(nullptr));
    // One flush sent only request 7, since it awaits a reply; request 8 stays queued.
    QVERIFY(m_requests->isAwaited(S::EditBufferLabel, 7));
    QVERIFY(!m_requests->isAwaited(S::EditBufferLabel, 8));
    m_comu->releasePort(1, DWORD(m_port));
    // With the port released the send fails, so request 8 is never recorded.
    QVERIFY(!m_encoder->flush(nullptr));
    QCOMPARE(m_requests->size(), 1); // the failed one is not waited for
}

QTEST_GUILESS_MAIN(TestMessageEncoder)
#include "tst_messageencoder.moc"
