// The editor's memory and the keyboard, end to end: RemoteMemAPI with its
// real ports (ComuController on the in-process MIDI driver) against the
// keyboard simulator.

#include "e2e/keyboardfixture.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"
#include "remotemem/comuportlink.h"
#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"
#include "tools/simulator/virtualkeyboard.h"

#include <QLoggingCategory>
#include <QTest>

#include <atomic>
#include <memory>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {
// Long enough for a full bulk receive or transmit of every template, even on a loaded machine.
// Used by receive(), send() and lateReplyAfterRetryIsNotCounted().
constexpr int ExchangeTimeoutMs = 30000;
// Bank 0 holds the current template number, which the keyboard reports and follows. Tests set it
// on both sides so an edit lands in the template the keyboard has selected.
const MemAddress CurrentTemplate(0, MemAddress::CurrentTemplateNumber);
const MemAddress BankEditFlag(MemAddress::BankEditFlag);

} // namespace

// Each slot runs between init() and cleanup(), so it gets its own driver, simulated keyboard and
// RemoteMemAPI. Nothing carries over from one slot to the next except the global log filter.
class TestKeyboardExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiveWithEditBuffer();
    void receiveStoredMemoryOnly();
    void send_data();
    void send();
    void onlineEditReachesTheKeyboard();
    void keyboardEditReachesTheEditBuffer();
    void keyboardFallsSilentThenComesBack();
    void droppedReplyLeavesTheExchangeWaiting();
    void lateReplyAfterRetryIsNotCounted();
    // Each row makes one port-open call fail, so the slot can check that a partial open leaves no
    // port behind.
    void portOpenFailureClosesEverything_data();
    void portOpenFailureClosesEverything();

private:
    // The default watcher period of 60000 ms keeps the watcher quiet for the length of most slots.
    // keyboardFallsSilentThenComesBack passes 1000 so that silence is noticed within its 10 s
    // wait.
    bool openPorts(int watcherPeriodMs = 60000);
    void receive(bool withEditBuffer);
    void compareBank(int bank, Sim::Memory memory, int count = Sim::TemplateCount);
    // Dereferences m_keyboard, so it is only usable between init() and cleanup().
    Sim &sim() { return m_keyboard->simulator(); }

    // Shared by setMidiDriver() and the VirtualKeyboard, so the editor's ports and the simulator's
    // ports meet in the same in-process driver.
    std::shared_ptr<VirtualMidiDriver> m_driver;
    std::unique_ptr<VirtualKeyboard> m_keyboard;
    std::unique_ptr<RemoteMemAPI> m_api;
    // Not owned: init() moves the link into m_api, so this pointer is valid only while m_api
    // lives.
    ComuPortLink *m_link = nullptr;
    // Count completeBulkReceive and completeBulkTransmit. Tests compare against counts taken
    // earlier so that an earlier exchange in the same slot is not mistaken for a new one.
    std::unique_ptr<SignalCounter> m_received;
    std::unique_ptr<SignalCounter> m_transmitted;
};

void TestKeyboardExchange::initTestCase()
{
    // The decoder's and the MIDI layer's debug lines would drown the log.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestKeyboardExchange::init()
{
    // The driver must be installed before the keyboard and the API are created, so both open their
    // ports on it.
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    m_keyboard = std::make_unique<VirtualKeyboard>(m_driver);
    // Pattern 1 gives the keyboard non-blank memories, so a receive that copied nothing would fail
    // compareBank().
    sim().fillWithPattern(1);
    m_api = std::make_unique<RemoteMemAPI>();
    auto link = std::make_unique<ComuPortLink>();
    // The raw pointer is taken before the move hands ownership to m_api.
    m_link = link.get();
    m_api->setPortLink(std::move(link));
    m_received = std::make_unique<SignalCounter>(m_api.get(), &RemoteMemAPI::completeBulkReceive);
    m_transmitted = std::make_unique<SignalCounter>(m_api.get(), &RemoteMemAPI::completeBulkTransmit);
}

void TestKeyboardExchange::cleanup()
{
    // Fails the slot if the simulator logged anything wrong in what the editor sent. The guard
    // skips the check when no keyboard exists.
    if (m_keyboard)
        QVERIFY2(sim().problems().isEmpty(), qPrintable(sim().problems().join(QLatin1Char('\n'))));
    m_api.reset();
    m_keyboard.reset();
    m_received.reset();
    m_transmitted.reset();
    // The global driver is cleared before the last shared reference is released.
    setMidiDriver(nullptr);
    m_driver.reset();
}

bool TestKeyboardExchange::openPorts(int watcherPeriodMs)
{
    m_link->setWatcherPeriod(watcherPeriodMs);
    const QStringList inputs = m_api->getInputPortList();
    // The watcher listens on the keyboard's port 1, while decoder and encoder both use port 5. A
    // number of 0 or less counts as not found, and the && chain then never calls
    // m_api->openPorts().
    const int watcher = portNumber(inputs, m_keyboard->portName(1));
    const int decoder = portNumber(inputs, m_keyboard->portName(5));
    const int encoder = portNumber(m_api->getOutputPortList(), m_keyboard->portName(5));
    return watcher > 0 && decoder > 0 && encoder > 0 && m_api->openPorts(watcher, decoder, encoder);
}

// As the AutoSync panel starts a receive; fails the test unless it completes.
void TestKeyboardExchange::receive(bool withEditBuffer)
{
    // The count is read first, so only a completion after this start satisfies the wait.
    const int before = m_received->count;
    m_api->setBulkReceiveActive(true);
    QVERIFY(m_api->startBulkReceive(withEditBuffer));
    QTRY_VERIFY_WITH_TIMEOUT(m_received->count > before, ExchangeTimeoutMs);
    // Waits until the simulator has handled every message, so later comparisons and counts see a
    // settled keyboard.
    QVERIFY(m_keyboard->waitIdle());
}

void TestKeyboardExchange::compareBank(int bank, Sim::Memory memory, int count)
{
    for (int t = 0; t < count; ++t) {
        const QList<QByteArray> editor = payloadsOf(*m_api, bank, t);
        const QList<QByteArray> keyboard = sim().templatePayloads(memory, t);
        // The whole-template compare is cheap. Only on a mismatch does the loop run block by
        // block, so the failure names the block, e.g. "bank 2 template 7 block 3", with both sides
        // in hex.
        if (editor != keyboard) {
            for (int b = 0; b < editor.size(); ++b)
                QVERIFY2(editor.at(b) == keyboard.at(b),
                         qPrintable(QStringLiteral("bank %1 template %2 block %3: %4 / %5")
                                        .arg(bank)
                                        .arg(t)
                                        .arg(b)
                                        .arg(QString::fromLatin1(editor.at(b).toHex(' ')),
                                             QString::fromLatin1(keyboard.at(b).toHex(' ')))));
        }
    }
}

void TestKeyboardExchange::receiveWithEditBuffer()
{
    QVERIFY(openPorts());
    sim().setCurrentTemplateNumber(23);
    sim().setBankEditFlag(1);
    receive(true);
    if (QTest::currentTestFailed())
        return;
    // After a receive, bank 2 mirrors the keyboard's stored memory and bank 3 its edit buffer.
    compareBank(2, Sim::Memory::Stored);
    compareBank(3, Sim::Memory::EditBuffer);
    QCOMPARE(m_api->getValue(CurrentTemplate)->value(), 23);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::BankEditFlag))->value(), 1);
    QTest::qWait(100);
    // The 100 ms wait gives a stray second completion or a transmit time to show up before the
    // counts are checked.
    QCOMPARE(m_received->count, 1);
    QCOMPARE(m_transmitted->count, 0);
    // Two requests per template, one for each memory (100 for 50 templates), plus two further
    // messages.
    QCOMPARE(sim().receivedCount(), 100 + 2);
    // Receiving changed no bank the editor shows; nothing went back.
    QCOMPARE(m_api->getString(MemAddress(0, 0, MemAddress::TemplateName)), QString());
    QVERIFY(!m_api->isBulkReceiveActive());
}

void TestKeyboardExchange::receiveStoredMemoryOnly()
{
    QVERIFY(openPorts());
    receive(false);
    if (QTest::currentTestFailed())
        return;
    compareBank(2, Sim::Memory::Stored);
    // Without the edit buffer, bank 3 is left empty.
    QCOMPARE(m_api->getString(MemAddress(3, 0, MemAddress::TemplateName)), QString());
    QTest::qWait(100);
    QCOMPARE(m_received->count, 1);
    // One request per stored template (50), plus one further message.
    QCOMPARE(sim().receivedCount(), 50 + 1);
    for (const Sim::TranscriptEntry &e : sim().transcript()) {
        // Byte 7 of every message the keyboard received is checked against the edit-buffer label,
        // so no edit-buffer request was ever sent.
        if (e.direction == Sim::TranscriptEntry::Received)
            QVERIFY(e.bytes.at(7) != char(S::EditBufferLabel));
    }
}

void TestKeyboardExchange::send_data()
{
    QTest::addColumn<bool>("editBufferOnly");
    QTest::addColumn<bool>("store");
    QTest::addColumn<bool>("endMarker");
    QTest::newRow("both banks") << false << false << false;
    QTest::newRow("edit buffer only") << true << false << false;
    QTest::newRow("edit buffer, store") << true << true << false;
    QTest::newRow("both banks, end marker") << false << false << true;
    QTest::newRow("both banks, store and end marker") << false << true << true;
}

void TestKeyboardExchange::send()
{
    QFETCH(bool, editBufferOnly);
    QFETCH(bool, store);
    QFETCH(bool, endMarker);
    QVERIFY(openPorts());
    // The editor's banks: what the keyboard had, then edited offline.
    receive(true);
    if (QTest::currentTestFailed())
        return;
    // The received banks become the editor's own: bank 2 to bank 1 (stored) and bank 3 to bank 0
    // (edit buffer). Then a few fields in each are edited.
    m_api->copyBank(2, 1);
    m_api->copyBank(3, 0);
    m_api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("Edited 0"));
    m_api->setString(MemAddress(1, 49, 11, MemAddress::DisplayName), QStringLiteral("Last knob"));
    m_api->setValue(MemAddress(0, 17, 4, MemAddress::CcNumber), 127);
    m_api->setValue(CurrentTemplate, 41);
    // Meanwhile the keyboard holds something else again.
    sim().fillWithPattern(2);
    // Snapshot of one stored template. With only the edit buffer sent and no store, it must come
    // through unchanged.
    const QList<QByteArray> keyboardStored = sim().templatePayloads(Sim::Memory::Stored, 5);
    const int receivedBefore = sim().receivedCount();

    m_api->setStoreAfterTransmit(store);
    m_api->setEndMarkerAfterTransmit(endMarker);
    m_api->setBulkTransmitActive(true);
    QVERIFY(m_api->startBulkTransmit(editBufferOnly));
    QTRY_COMPARE_WITH_TIMEOUT(m_transmitted->count, 1, ExchangeTimeoutMs);
    QVERIFY(m_keyboard->waitIdle());
    QTest::qWait(100);
    QCOMPARE(m_transmitted->count, 1);
    QCOMPARE(m_received->count, 1); // only the earlier receive

    compareBank(0, Sim::Memory::EditBuffer);
    QCOMPARE(sim().currentTemplateNumber(), 41);
    if (!editBufferOnly || store)
        compareBank(1, Sim::Memory::Stored);
    else
        QCOMPARE(sim().templatePayloads(Sim::Memory::Stored, 5), keyboardStored);
    if (store)
        compareBank(0, Sim::Memory::Stored);
    QCOMPARE(sim().storeCommands(), store ? 1 : 0);
    QCOMPARE(sim().endMarkers(), endMarker ? 1 : 0);
    QCOMPARE(sim().dumpsTaken(), editBufferOnly ? 50 : 100);
    // Fifteen messages per template sent, plus one, plus one each for store and end marker. For
    // example, "edit buffer, store" gives 50*15+1+1+0 = 752, and "both banks, store and end
    // marker" gives 100*15+1+1+1 = 1503.
    QCOMPARE(sim().receivedCount() - receivedBefore,
             (editBufferOnly ? 50 : 100) * 15 + 1 + (store ? 1 : 0) + (endMarker ? 1 : 0));
    // Both options are cleared by the transmit, so each applies to one transmit only.
    QVERIFY(!m_api->isStoreAfterTransmit());
    QVERIFY(!m_api->isEndMarkerAfterTransmit());
    // The edit buffer sent set the keyboard's bank edit flag, a store
    // cleared it again, and the editor heard each change.
    QCOMPARE(sim().bankEditFlag(), store ? 0 : 1);
    // The flag reaches the editor asynchronously, hence the retrying compare.
    QTRY_COMPARE_WITH_TIMEOUT(m_api->getValue(BankEditFlag)->value(), store ? 0 : 1, 5000);
}

void TestKeyboardExchange::onlineEditReachesTheKeyboard()
{
    QVERIFY(openPorts());
    m_keyboard->setSensingInterval(0);
    m_api->setValue(CurrentTemplate, 4);
    m_api->setOnline(true);
    sim().setCurrentTemplateNumber(4);
    sim().setBankEditFlag(0);
    const int before = sim().receivedCount();

    QVERIFY(m_api->setValue(MemAddress(0, 4, 3, MemAddress::CcNumber), 77));
    QVERIFY(m_api->setString(MemAddress(0, 4, 3, MemAddress::DisplayName), QString::fromUtf8("Caf\u00e9")));
    QVERIFY(m_api->setString(MemAddress(0, 4, 3, MemAddress::RemoteNumber), QStringLiteral("12")));
    QVERIFY(m_api->setString(MemAddress(0, 4, MemAddress::TemplateName), QStringLiteral("Lead")));
    QVERIFY(m_api->setValue(MemAddress(1, 4, 3, MemAddress::CcNumber), 5)); // not the edit buffer
    QVERIFY(m_keyboard->waitIdle());
    QCOMPARE(sim().receivedCount() - before, 1 + 15 + 1 + 13);

    const QByteArray t = sim().templateBytes(Sim::Memory::EditBuffer, 4);
    // Offset of knob 3 in the template's bytes: the template block comes first, then three knob
    // blocks of equal length.
    const int knob3 = S::TemplateBlockLength + 3 * S::KnobBlockLength;
    QCOMPARE(int(t.at(knob3 + S::CcNumberOffset)), 77);
    // Text fields are padded with spaces. The "é" does not reach the keyboard as itself; the
    // keyboard holds a zero byte in its place.
    QCOMPARE(t.mid(knob3 + S::DisplayNameOffset, 15), QByteArray("Caf\0           ", 15));
    // The remote number sits at the start of the knob block, 9 bytes wide.
    QCOMPARE(t.mid(knob3, 9), QByteArray("12       "));
    QCOMPARE(t.left(13), QByteArray("Lead         "));
    // The editor keeps its own text.
    QCOMPARE(m_api->getString(MemAddress(0, 4, 3, MemAddress::DisplayName)), QString::fromUtf8("Caf\u00e9"));
    // The keyboard's edit buffer changed: it says its bank is edited.
    QTRY_COMPARE_WITH_TIMEOUT(m_api->getValue(BankEditFlag)->value(), 1, 5000);

    // A template change is echoed by the keyboard and the echo is dropped.
    QVERIFY(m_api->setValue(CurrentTemplate, 9));
    QVERIFY(m_keyboard->waitIdle());
    QCOMPARE(sim().currentTemplateNumber(), 9);
    // The keyboard echoes the template change back. The echo list empties once that echo has been
    // matched and dropped, and the value stays at 9.
    QTRY_VERIFY_WITH_TIMEOUT(m_api->echoList().isEmpty(), 5000);
    QCOMPARE(m_api->getValue(CurrentTemplate)->value(), 9);
}

void TestKeyboardExchange::keyboardEditReachesTheEditBuffer()
{
    QVERIFY(openPorts());
    m_api->setValue(CurrentTemplate, 2);
    m_api->setOnline(true);
    // Cleared first, so the 1 checked later can only come from the keyboard's edits.
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    sim().setCurrentTemplateNumber(2);
    sim().setBankEditFlag(0);
    const int before = sim().receivedCount();

    m_keyboard->act([](Sim &s) { return s.editText(0x11, 9, 15, QStringLiteral("Hello")); });
    m_keyboard->act([](Sim &s) { return s.editParameter(0x11, 24, QByteArray(1, 99)); });
    m_keyboard->act([](Sim &s) { return s.editText(0x11, 0, 9, QStringLiteral("1deadbeef")); });
    QVERIFY(m_keyboard->waitIdle());
    const MemAddress name(0, 2, 1, MemAddress::DisplayName);
    // The last edit is awaited, and the earlier ones are then checked directly: the keyboard acts
    // in order.
    QTRY_COMPARE_WITH_TIMEOUT(m_api->getString(MemAddress(0, 2, 1, MemAddress::RemoteNumber)),
                              QStringLiteral("1deadbeef"), 5000);
    QCOMPARE(m_api->getString(name), QStringLiteral("Hello"));
    QCOMPARE(m_api->getValue(MemAddress(0, 2, 1, MemAddress::CcNumber))->value(), 99);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);
    QCOMPARE(m_api->getValue(BankEditFlag)->value(), 1);

    // The keyboard stores: the editor's stored bank follows, and the
    // keyboard's bank is no longer edited.
    m_keyboard->act([](Sim &s) { return s.storeOnKeyboard(); });
    QVERIFY(m_keyboard->waitIdle());
    // Bank 1, the editor's stored bank, takes the name once the keyboard stores.
    QTRY_COMPARE_WITH_TIMEOUT(m_api->getString(MemAddress(1, 2, 1, MemAddress::DisplayName)),
                              QStringLiteral("Hello"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_api->getValue(BankEditFlag)->value(), 0, 5000);

    // Nothing of it was sent back.
    QTest::qWait(100);
    QVERIFY(m_keyboard->waitIdle());
    // An unchanged count shows that the editor applied the keyboard's edits without sending any of
    // them back.
    QCOMPARE(sim().receivedCount(), before);
}

void TestKeyboardExchange::keyboardFallsSilentThenComesBack()
{
    // A period long enough that a thread starved for a while on a loaded
    // machine does not look like a silent keyboard.
    m_keyboard->setSensingInterval(50);
    QVERIFY(openPorts(1000));
    m_api->setOnline(true);
    SignalCounter activated(m_api.get(), &RemoteMemAPI::portActivated);
    // Waits 2.5 watcher periods. Sensing every 50 ms keeps the API online, and an online link
    // raises no portActivated.
    QTest::qWait(2500);
    QVERIFY(m_api->isOnline()); // Active Sensing keeps it there
    QCOMPARE(activated.count, 0);

    sim().setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_api->isOnline(), 10000);
    QCOMPARE(activated.count, 0);

    sim().setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(activated.count > 0, 5000);
    // Sensing alone brings back port activation, not the online state.
    QVERIFY(!m_api->isOnline()); // only a completed exchange sets it
    // The input threads end before the counter does, so no emission is
    // still on its way to it.
    m_api->closePorts();
}

void TestKeyboardExchange::droppedReplyLeavesTheExchangeWaiting()
{
    QVERIFY(openPorts());
    // The keyboard drops its next reply. The editor sends one request and waits for its answer, so
    // the keyboard sees a single message.
    sim().dropReplies(1);
    m_api->setBulkReceiveActive(true);
    QVERIFY(m_api->startBulkReceive(true));
    QTest::qWait(500);
    QVERIFY(m_keyboard->waitIdle());
    QCOMPARE(m_received->count, 0);
    QCOMPARE(sim().receivedCount(), 1); // the next request waits for the answer

    // Giving up and starting again, as the AutoSync panel does.
    m_api->disableBulkReceive();
    m_api->clearPendingReplies();
    m_api->clearTransmitQueue();
    receive(true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_received->count, 1);
    compareBank(2, Sim::Memory::Stored);
    compareBank(3, Sim::Memory::EditBuffer);
}

// The first attempt's answer arrives late, during the retry: it must not
// count for the retry, or the retry would report completion a template
// early.
void TestKeyboardExchange::lateReplyAfterRetryIsNotCounted()
{
    QVERIFY(openPorts());
    // A 400 ms reply delay against the 50 ms wait below makes the first attempt's answer arrive
    // while the retry is running.
    sim().setReplyDelay(400);
    m_api->setBulkReceiveActive(true);
    QVERIFY(m_api->startBulkReceive(false));
    QTest::qWait(50); // "time-out"
    m_api->disableBulkReceive();
    m_api->clearPendingReplies();
    m_api->clearTransmitQueue();
    sim().setReplyDelay(0);

    // Whether the last template was in when completion was reported, seen
    // on the decoder's thread as it emits (a queued look would come after
    // the last dump whether or not completion was early).
    const QString lastName = QString::fromLatin1(sim().templatePayloads(Sim::Memory::Stored, 49)
                                                     .first()
                                                     .left(S::TemplateNameLength))
                                 .trimmed();
    // Shared with the lambda, which runs on the decoder's thread through the direct connection. It
    // is atomic because the test thread reads it. The value -1 means completion was never emitted.
    auto lastInAtCompletion = std::make_shared<std::atomic<int>>(-1);
    RemoteMemAPI *memory = m_api.get();
    connect(
        memory, &RemoteMemAPI::completeBulkReceive, memory,
        [memory, lastName, lastInAtCompletion] {
            lastInAtCompletion->store(
                memory->getString(MemAddress(2, 49, MemAddress::TemplateName)) == lastName);
        },
        Qt::DirectConnection);
    m_api->setBulkReceiveActive(true);
    QVERIFY(m_api->startBulkReceive(false));
    QTRY_COMPARE_WITH_TIMEOUT(m_received->count, 1, ExchangeTimeoutMs);
    QCOMPARE(lastInAtCompletion->load(), 1);
    // When completion is reported, every template is in.
    compareBank(2, Sim::Memory::Stored);
    QVERIFY(m_keyboard->waitIdle());
    // The abandoned attempt's single request, the retry's 50, plus one.
    QCOMPARE(sim().receivedCount(), 1 + 50 + 1);
    QCOMPARE(m_received->count, 1);
}

void TestKeyboardExchange::portOpenFailureClosesEverything_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("skip");
    QTest::newRow("decoder input") << int(MidiCall::InOpen) << 0;
    QTest::newRow("watcher input") << int(MidiCall::InOpen) << 1;
    QTest::newRow("output") << int(MidiCall::OutOpen) << 0;
}

void TestKeyboardExchange::portOpenFailureClosesEverything()
{
    QFETCH(int, call);
    QFETCH(int, skip);
    // Per the row names, skip 0 fails the first input open (the decoder) and skip 1 the second
    // (the watcher). The output row fails the one output open.
    m_driver->failCall(MidiCall(call), MMSYSERR_ERROR, 1, skip);
    QVERIFY(!openPorts());
    // All five of the keyboard's ports are checked in both directions, not only the three the
    // editor uses.
    for (int k = 1; k <= 5; ++k) {
        QVERIFY(!m_driver->isPortOpen(MidiDirection::Input, m_keyboard->portName(k)));
        QVERIFY(!m_driver->isPortOpen(MidiDirection::Output, m_keyboard->portName(k)));
    }
    QVERIFY(!m_api->hasEncoder());
    QVERIFY(!m_api->hasReceiver());
    // The next attempt opens all three.
    QVERIFY(openPorts());
    QVERIFY(m_driver->isPortOpen(MidiDirection::Input, m_keyboard->portName(1)));
    QVERIFY(m_driver->isPortOpen(MidiDirection::Input, m_keyboard->portName(5)));
    QVERIFY(m_driver->isPortOpen(MidiDirection::Output, m_keyboard->portName(5)));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestKeyboardExchange)
#include "tst_keyboardexchange.moc"
