// The editor and the keyboard in two processes over a JACK server: the
// keyboard simulator program offers its ports on JACK, and RemoteMemAPI on
// the RtMidi driver finds them by name, opens them, receives both memories
// and sends both back.
//
// Without a reachable JACK server the test skips, unless
// EDITOR_E2E_REQUIRE_JACK=1 says one must be there (the test command sets
// it once it has a server running), in which case it fails.

#include "e2e/jackrequirement.h"
#include "e2e/keyboardfixture.h"
#include "platform/rtmididriver.h"
#include "platform/winmidi.h"
#include "remotemem/comuportlink.h"
#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/jacksimulatorports.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/simulatorprocess.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using Sim = KeyboardSimulator;

namespace {
constexpr int ReadyTimeoutMs = 20000;
constexpr int ExchangeTimeoutMs = 30000;
const MemAddress CurrentTemplate(0, MemAddress::CurrentTemplateNumber);


// The own numbers k of the entries "<n>;<device>-<k>" of the device, in
// ascending order (the port tables list the entries in no set order).
QList<int> ownNumbers(const QStringList &entries, const QString &device)
{
    const QRegularExpression pattern(
        QStringLiteral("^\\d+;%1-(\\d+)$").arg(QRegularExpression::escape(device)));
    QList<int> numbers;
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (m.hasMatch())
            numbers.append(m.captured(1).toInt());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
} // namespace

class TestJackExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiveAndSendAcrossProcesses();
    void simulatorStopsCleanlyOnSignal_data();
    void simulatorStopsCleanlyOnSignal();
    void deviceNameInUseIsRefused();

private:
    // A device name of this run only, which the editor offers for the
    // keyboard (it holds "Zorvik TARV3/TARV5").
    QString deviceName(const QString &what) const;
    SimulatorProcess::Options options(const QString &what, int pattern) const;
    void receive(bool withEditBuffer);
    void compareBanks(int bankA, int bankB);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RemoteMemAPI> m_api;
    std::unique_ptr<SignalCounter> m_received;
    std::unique_ptr<SignalCounter> m_transmitted;
};

void TestJackExchange::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    EDITOR_REQUIRE_JACK_AND_SIMULATOR();
}

void TestJackExchange::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestJackExchange::cleanup()
{
    m_received.reset();
    m_transmitted.reset();
    m_api.reset();
    setMidiDriver(nullptr);
    m_dir.reset();
}

QString TestJackExchange::deviceName(const QString &what) const
{
    return QStringLiteral("Zorvik TARV3/TARV5 e2e %1 %2").arg(getpid()).arg(what);
}

SimulatorProcess::Options TestJackExchange::options(const QString &what, int pattern) const
{
    SimulatorProcess::Options o;
    o.device = deviceName(what);
    o.pattern = pattern;
    o.dumpPath = m_dir->filePath(what + QStringLiteral(".dump"));
    return o;
}

void TestJackExchange::receive(bool withEditBuffer)
{
    const int before = m_received->count;
    m_api->setBulkReceiveActive(true);
    QVERIFY(m_api->startBulkReceive(withEditBuffer));
    QTRY_VERIFY_WITH_TIMEOUT(m_received->count > before, ExchangeTimeoutMs);
}

void TestJackExchange::compareBanks(int bankA, int bankB)
{
    for (int t = 0; t < Sim::TemplateCount; ++t)
        QVERIFY2(payloadsOf(*m_api, bankA, t) == payloadsOf(*m_api, bankB, t),
                 qPrintable(QStringLiteral("template %1 of banks %2 and %3").arg(t).arg(bankA).arg(bankB)));
}

void TestJackExchange::receiveAndSendAcrossProcesses()
{
    SimulatorProcess keyboard(options(QStringLiteral("exchange"), 1));
    QString error;
    QVERIFY2(keyboard.start(ReadyTimeoutMs, &error), qPrintable(error));
    Sim expected;
    expected.fillWithPattern(1);

    std::shared_ptr<MidiDriver> driver = RtMidiDriver::create(RtMidiBackend::Api::Jack);
    QVERIFY(driver);
    setMidiDriver(driver);
    m_api = std::make_unique<RemoteMemAPI>();
    auto link = std::make_unique<ComuPortLink>();
    link->setWatcherPeriod(60000);
    m_api->setPortLink(std::move(link));
    m_received = std::make_unique<SignalCounter>(m_api.get(), &RemoteMemAPI::completeBulkReceive);
    m_transmitted = std::make_unique<SignalCounter>(m_api.get(), &RemoteMemAPI::completeBulkTransmit);

    // The keyboard's ports by name, as the editor finds them: five each way.
    const QString device = deviceName(QStringLiteral("exchange"));
    const QStringList inputs = m_api->getInputPortList();
    const QStringList outputs = m_api->getOutputPortList();
    QCOMPARE(ownNumbers(inputs, device), QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(ownNumbers(outputs, device), QList<int>({1, 2, 3, 4, 5}));
    QVERIFY(m_api->openPorts(portNumber(inputs, device + QStringLiteral("-1")),
                             portNumber(inputs, device + QStringLiteral("-5")),
                             portNumber(outputs, device + QStringLiteral("-5"))));

    // Receive: the keyboard's two memories arrive in banks 2 and 3.
    receive(true);
    if (QTest::currentTestFailed())
        return;
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QCOMPARE(payloadsOf(*m_api, 2, t), expected.templatePayloads(Sim::Memory::Stored, t));
        QCOMPARE(payloadsOf(*m_api, 3, t), expected.templatePayloads(Sim::Memory::EditBuffer, t));
    }
    QCOMPARE(m_api->getValue(CurrentTemplate)->value(), expected.currentTemplateNumber());
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::BankEditFlag))->value(), expected.bankEditFlag());

    // Send: the memories swapped and edited go back.
    m_api->copyBank(3, 1);
    m_api->copyBank(2, 0);
    m_api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("Over JACK"));
    m_api->setString(MemAddress(1, 49, 11, MemAddress::DisplayName), QStringLiteral("Last knob"));
    m_api->setValue(MemAddress(0, 17, 4, MemAddress::CcNumber), 127);
    m_api->setValue(CurrentTemplate, 41);
    m_api->setBulkTransmitActive(true);
    QVERIFY(m_api->startBulkTransmit(false));
    QTRY_COMPARE_WITH_TIMEOUT(m_transmitted->count, 1, ExchangeTimeoutMs);

    // A second receive comes after everything sent, and brings it back.
    receive(true);
    if (QTest::currentTestFailed())
        return;
    compareBanks(2, 1);
    compareBanks(3, 0);
    QCOMPARE(m_api->getValue(CurrentTemplate)->value(), 41);
    QCOMPARE(m_received->count, 2);
    QCOMPARE(m_transmitted->count, 1);
    m_api->closePorts();

    // The keyboard's own memory, as it wrote it at exit.
    KeyboardMemoryDump dump;
    QVERIFY2(keyboard.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    QVERIFY2(dump.account.problems.isEmpty(), qPrintable(dump.account.problems.join(QLatin1Char('\n'))));
    QCOMPARE(dump.device, device);
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QCOMPARE(dump.stored.at(t), payloadsOf(*m_api, 1, t));
        QCOMPARE(dump.editBuffer.at(t), payloadsOf(*m_api, 0, t));
    }
    QCOMPARE(dump.currentTemplate, 41);
    // Each receive: 100 dump requests and 2 parameter requests; the send:
    // 100 dumps of 15 messages and the current template number. Nothing
    // lost, nothing twice.
    QCOMPARE(dump.account.receivedMessages, 102 + 100 * 15 + 1 + 102);
}

void TestJackExchange::simulatorStopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestJackExchange::simulatorStopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    const QString what = QStringLiteral("stop %1").arg(signal);
    SimulatorProcess keyboard(options(what, 3));
    QString error;
    QVERIFY2(keyboard.start(ReadyTimeoutMs, &error), qPrintable(error));
    Sim expected;
    expected.fillWithPattern(3);

    // A dump on request while it runs, and one at exit.
    KeyboardMemoryDump running;
    QVERIFY2(keyboard.requestDump(ReadyTimeoutMs, &running, &error), qPrintable(error));
    QVERIFY(keyboard.isRunning());
    KeyboardMemoryDump atExit;
    QVERIFY2(keyboard.stop(signal, ReadyTimeoutMs, &atExit, &error), qPrintable(error));
    for (const KeyboardMemoryDump *dump : {&running, &atExit}) {
        QCOMPARE(dump->device, deviceName(what));
        for (int t = 0; t < Sim::TemplateCount; ++t) {
            QCOMPARE(dump->stored.at(t), expected.templatePayloads(Sim::Memory::Stored, t));
            QCOMPARE(dump->editBuffer.at(t), expected.templatePayloads(Sim::Memory::EditBuffer, t));
        }
        QCOMPARE(dump->currentTemplate, expected.currentTemplateNumber());
        QCOMPARE(dump->bankEditFlag, expected.bankEditFlag());
        QCOMPARE(dump->account.receivedMessages, 0);
    }
    QCOMPARE(keyboard.errorOutput(), QString());

    // Its client has left the server: the editor lists none of its ports.
    std::shared_ptr<MidiDriver> driver = RtMidiDriver::create(RtMidiBackend::Api::Jack);
    QVERIFY(driver);
    for (MidiDirection direction : {MidiDirection::Input, MidiDirection::Output}) {
        const UINT count = driver->portCount(direction);
        for (UINT i = 0; i < count; ++i) {
            QString name;
            QCOMPARE(driver->portName(direction, i, &name), MMRESULT(MMSYSERR_NOERROR));
            QVERIFY2(!name.startsWith(deviceName(what)), qPrintable(name));
        }
    }
}

void TestJackExchange::deviceNameInUseIsRefused()
{
    SimulatorProcess first(options(QStringLiteral("twice"), 2));
    QString error;
    QVERIFY2(first.start(ReadyTimeoutMs, &error), qPrintable(error));

    SimulatorProcess::Options same = options(QStringLiteral("twice"), 4);
    same.dumpPath = m_dir->filePath(QStringLiteral("second.dump"));
    SimulatorProcess second(same);
    QVERIFY(!second.start(ReadyTimeoutMs, &error));
    QVERIFY(!second.isRunning());
    QVERIFY2(error.contains(QStringLiteral("could not be opened")), qPrintable(error));
    QVERIFY2(error.contains(deviceName(QStringLiteral("twice"))), qPrintable(error));

    // The first keeps its name and its memory.
    KeyboardMemoryDump dump;
    QVERIFY2(first.stop(SIGTERM, ReadyTimeoutMs, &dump, &error), qPrintable(error));
    Sim expected;
    expected.fillWithPattern(2);
    QCOMPARE(dump.stored.at(7), expected.templatePayloads(Sim::Memory::Stored, 7));
}

QTEST_MAIN(TestJackExchange)
#include "tst_jackexchange.moc"
