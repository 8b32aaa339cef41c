/*
 * Tests RemoteMemAPI's bank copies, swaps, stores, bulk transfers and forced template-number
 * writes against a FakePortLink that records its calls in a shared EventLog. init builds a fresh
 * API with nine banks and the fake link before every test and every data row. AddressedObserver
 * objects write their tags into the same log. A test therefore calls m_log.take() to discard setup
 * noise, runs one operation, and compares the exact order of observer notifications and link
 * calls. Tests change m_config's flags after the link is set and expect later sends, store
 * commands or end markers to fail. lockIsFree probes the data lock from a second thread after a
 * forced write.
 */
#include "fakememlink.h"

#include "remotemem/remotememapi.h"

#include <QTest>

#include <chrono>
#include <future>
#include <thread>

// Every slot starts from the memory init builds, so no test depends on what an earlier one left
// behind.
class TestBankTransfer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editFlagTable_data();
    void editFlagTable();
    void copyOntoItselfStillCountsAsAnEdit();
    void storeEditBufferComparesWithTheFactoryReference();
    void initializeTemplateUsesTheInitialTemplate();
    void bulkTransmitAfterActions();
    void bulkReceiveAndCounters();
    void echoList();
    void forcedTemplateNumber();
    void forcedTemplateNumberLeavesTheLockFree_data();
    void forcedTemplateNumberLeavesTheLockFree();

private:
    bool lockIsFree();

    // Shared by the fake link and every observer; take() hands back the entries gathered since the
    // previous take(), so it serves both to clear and to read.
    EventLog m_log;
    // Reset in init so a failure flag set by one test cannot make the next one's sends fail.
    FakeLinkConfig m_config;
    // Held by pointer so init can rebuild it and cleanup can destroy it before the next row
    // starts.
    std::unique_ptr<RemoteMemAPI> m_api;
};

void TestBankTransfer::init()
{
    // Drops entries left by the previous test, so each first comparison sees only its own calls.
    m_log.take();
    m_config = FakeLinkConfig();
    m_api = std::make_unique<RemoteMemAPI>();
    m_api->setPortLink(std::make_unique<FakePortLink>(m_log, m_config));
    // The tests address banks up to 8 (bank 8 holds the factory reference), so missing banks are
    // added until there are nine.
    while (m_api->bankCount() < 9)
        m_api->addBank();
}

void TestBankTransfer::cleanup()
{
    m_api.reset();
}

// Whether another thread can take the data lock now.
bool TestBankTransfer::lockIsFree()
{
    // The probe runs on its own thread, so the answer holds whichever thread, the test's own
    // included, might still own the lock.
    auto probe = std::async(std::launch::async, [this] {
        RemoteMemAPI::DataLock &lock = m_api->dataLock();
        // Up to 200 tries 10 ms apart, about two seconds. A lock held briefly still reads as free;
        // only one held throughout gives false.
        for (int i = 0; i < 200; ++i) {
            if (lock.try_lock()) {
                lock.unlock();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    });
    // get() blocks until the probe has finished, so the answer is final when returned.
    return probe.get();
}

// Bank A's template 3 differs from everything else (knob 0's CC is 10), so
// every copy and swap below changes something. Observer "A" watches knob 0
// of template 3 in bank A, "B" knob 4 of template 4 in bank B; "fileEdit"
// and "libEdit" watch the two edit flags. The keyboard is online.
void TestBankTransfer::editFlagTable_data()
{
    // "updating" raises the update counter before the operation; fileEdit and libraryEdit are the
    // flag values expected afterwards; "log" is the exact order of entries.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("bankA");
    QTest::addColumn<int>("bankB");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<int>("fileEdit");
    QTest::addColumn<int>("libraryEdit");
    QTest::addColumn<QStringList>("log");

    using L = QStringList;
    // With copies, a target of bank 0 or 1 marks the file edit flag, bank 5 the library flag, and
    // bank 4 neither. A raised counter holds back the file flag but not the library flag. Only
    // observer B fires, because a copy leaves its source alone.
    QTest::newRow("copyBank into 0") << "copyBank" << 2 << 0 << false << 1 << 0 << L{"B", "fileEdit"};
    QTest::newRow("copyBank into 0, counter raised") << "copyBank" << 2 << 0 << true << 0 << 0 << L{"B"};
    QTest::newRow("copyBank into 1") << "copyBank" << 2 << 1 << false << 1 << 0 << L{"B", "fileEdit"};
    QTest::newRow("copyBank into 5") << "copyBank" << 0 << 5 << false << 0 << 1 << L{"B", "libEdit"};
    QTest::newRow("copyBank into 5, counter raised") << "copyBank" << 0 << 5 << true << 0 << 1 << L{"B", "libEdit"};
    QTest::newRow("copyBank into 4") << "copyBank" << 0 << 4 << false << 0 << 0 << L{"B"};
    QTest::newRow("copyTemplate into 0") << "copyTemplate" << 2 << 0 << false << 1 << 0 << L{"B", "fileEdit"};
    QTest::newRow("copyTemplate into 1, counter raised") << "copyTemplate" << 2 << 1 << true << 0 << 0 << L{"B"};
    QTest::newRow("copyTemplate into 5, counter raised") << "copyTemplate" << 4 << 5 << true << 0 << 1 << L{"B", "libEdit"};
    QTest::newRow("copyTemplate into 4") << "copyTemplate" << 0 << 4 << false << 0 << 0 << L{"B"};
    // A swap changes both sides, so both observers fire. When bank 0 is a side and the keyboard is
    // online, its changed template goes out whole: bank 0 template 3 here, template 4 in the next
    // row.
    QTest::newRow("swapTemplates 0 and 1")
        << "swapTemplates" << 0 << 1 << false << 1 << 0 << L{"B", "A", "fileEdit", "sendTemplateBulk 0 3"};
    QTest::newRow("swapTemplates 1 and 0")
        << "swapTemplates" << 1 << 0 << false << 1 << 0 << L{"B", "A", "fileEdit", "sendTemplateBulk 0 4"};
    // Both sides lie in bank 0, so both templates are sent, 4 before 3, even though the raised
    // counter holds back the file flag.
    QTest::newRow("swapTemplates 0 and 0, counter raised")
        << "swapTemplates" << 0 << 0 << true << 0 << 0
        << L{"B", "A", "sendTemplateBulk 0 4", "sendTemplateBulk 0 3"};
    QTest::newRow("swapTemplates 0 and 5")
        << "swapTemplates" << 0 << 5 << false << 0 << 1 << L{"B", "A", "libEdit", "sendTemplateBulk 0 3"};
    QTest::newRow("swapTemplates 4 and 5") << "swapTemplates" << 4 << 5 << false << 0 << 1 << L{"B", "A", "libEdit"};
    // Knob swaps send just the two knobs, not whole templates.
    QTest::newRow("swapKnobs 0 and 0")
        << "swapKnobs" << 0 << 0 << false << 1 << 0 << L{"B", "A", "fileEdit", "sendKnob 0 3 0", "sendKnob 0 4 4"};
    QTest::newRow("swapKnobs 1 and 1, counter raised") << "swapKnobs" << 1 << 1 << true << 0 << 0 << L{"B", "A"};
    // Unlike copies and template swaps, a knob swap into bank 5 leaves the library flag at 0; only
    // bank 0's knob goes out.
    QTest::newRow("swapKnobs 0 and 5 leaves the library flag")
        << "swapKnobs" << 0 << 5 << false << 0 << 0 << L{"B", "A", "sendKnob 0 3 0"};
    // B watches bank 0 template 4 here; initializing it notifies B but sets neither flag and sends
    // nothing.
    QTest::newRow("initializeTemplate in 0") << "initializeTemplate" << 0 << 0 << false << 0 << 0 << L{"B"};
    // Moving whole banks between the edit buffer and bank 5 notifies B without marking either
    // flag, and logs no send even though bank 0 changes in the second row.
    QTest::newRow("edit buffer to library bank")
        << "copyEditBufferToLibraryBank" << 0 << 5 << false << 0 << 0 << L{"B"};
    QTest::newRow("library bank to edit buffer")
        << "copyLibraryBankToEditBuffer" << 5 << 0 << false << 0 << 0 << L{"B"};
    // storeEditBuffer marks the file flag even with the counter raised, unlike the copies above.
    QTest::newRow("store edit buffer") << "storeEditBuffer" << 0 << 1 << false << 1 << 0 << L{"B", "fileEdit"};
    QTest::newRow("store edit buffer, counter raised")
        << "storeEditBuffer" << 0 << 1 << true << 1 << 0 << L{"B", "fileEdit"};
    // A single value write into bank 5 notifies B but marks no library edit.
    QTest::newRow("value write into 5 leaves the library flag") << "setValue" << 0 << 5 << false << 0 << 0 << L{"B"};
}

void TestBankTransfer::editFlagTable()
{
    QFETCH(QString, op);
    QFETCH(int, bankA);
    QFETCH(int, bankB);
    QFETCH(bool, updating);
    QFETCH(int, fileEdit);
    QFETCH(int, libraryEdit);
    QFETCH(QStringList, log);

    // Gives bank A's template 3 a CC no other template has, so every copy or swap changes what the
    // observers watch.
    QVERIFY(m_api->setValue(MemAddress(bankA, 3, 0, 1), 10));
    // The setup write above can mark the file flag when bank A is 0 or 1; clearing it leaves the
    // flag to the operation alone.
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    // Opening ports gives the fake link an encoder, so sends made while online reach the log.
    QVERIFY(m_api->openPorts(1, 5, 5));
    m_api->setOnline(true);
    // Observers are made after the setup writes, and the log is emptied after beginUpdate, so only
    // the operation's own effects are compared.
    AddressedObserver a(*m_api, m_log, "A", MemAddress(bankA, 3, 0, 1));
    AddressedObserver b(*m_api, m_log, "B", MemAddress(bankB, 4, 4, 1));
    AddressedObserver fileFlag(*m_api, m_log, "fileEdit", MemAddress(MemAddress::FileEditFlag));
    AddressedObserver libFlag(*m_api, m_log, "libEdit", MemAddress(MemAddress::LibraryEditFlag));
    if (updating)
        m_api->beginUpdate();
    m_log.take();

    if (op == "copyBank")
        m_api->copyBank(bankA, bankB);
    else if (op == "copyTemplate")
        m_api->copyTemplate(bankA, 3, bankB, 4);
    else if (op == "swapTemplates")
        m_api->swapTemplates(bankA, 3, bankB, 4);
    else if (op == "swapKnobs")
        m_api->swapKnobs(bankA, 3, 0, bankB, 4, 4);
    else if (op == "initializeTemplate")
        m_api->initializeTemplate(bankB, 4);
    else if (op == "copyEditBufferToLibraryBank")
        m_api->copyEditBufferToLibraryBank();
    else if (op == "copyLibraryBankToEditBuffer")
        m_api->copyLibraryBankToEditBuffer();
    else if (op == "storeEditBuffer")
        QVERIFY(m_api->storeEditBuffer(false));
    else if (op == "setValue")
        QVERIFY(m_api->setValue(MemAddress(bankB, 4, 4, 1), 9));
    else
        QFAIL("unknown operation");

    QCOMPARE(m_log.take(), log);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), fileEdit);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::LibraryEditFlag))->value(), libraryEdit);
    // The counter is lowered only after the comparisons, so anything released by endUpdate is not
    // part of the expected log.
    if (updating)
        m_api->endUpdate();
}

void TestBankTransfer::copyOntoItselfStillCountsAsAnEdit()
{
    // Watches the CC of knob 0, template 0, bank 1.
    AddressedObserver b(*m_api, m_log, "B", MemAddress(1, 0, 0, 1));
    // Bank 1 starts unavailable; the copy below makes it available even though its source is
    // itself.
    QCOMPARE(m_api->bankAvailableFlag(1)->value(), 0);
    m_api->copyBank(1, 1);
    QCOMPARE(m_log.take(), QStringList{"B"});
    QCOMPARE(m_api->bankAvailableFlag(1)->value(), 1);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);

    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    m_api->copyTemplate(0, 2, 1, 2); // equal templates: nobody told, still an edit
    QVERIFY(m_log.take().isEmpty());
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);

    // A copy from or to a bank that does not exist does nothing at all.
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    // Bank 40 is past the nine banks, as source or as target.
    m_api->copyBank(40, 0);
    m_api->copyBank(0, 40);
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 0);
}

void TestBankTransfer::storeEditBufferComparesWithTheFactoryReference()
{
    // The factory bank's 50th template, names and control type aside, is
    // the reference: an edit buffer of nothing but that is no edit.
    m_api->setString(MemAddress(8, 49, 13), QStringLiteral("Init"));
    // Name and control type are set on the reference to show that the comparison ignores them.
    m_api->setValue(MemAddress(8, 49, 14), 1);
    m_api->setValue(MemAddress(8, 49, 2, 1), 18);
    // With the counter raised, the edits to bank 0 below leave the file flag at 0, as checked
    // after endUpdate.
    m_api->beginUpdate();
    // Gives each of bank 0's 50 templates the reference's knob 2 CC, so every template equals the
    // reference apart from the ignored fields.
    for (int t = 0; t < 50; ++t)
        m_api->setValue(MemAddress(0, t, 2, 1), 18);
    // The current template number is copied by the store (checked below) but does not count
    // against the comparison.
    m_api->setValue(MemAddress(0, 52), 5);
    m_api->endUpdate();
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 0);

    // The store copies bank 0 into bank 1 and makes it available; since bank 0 matches the
    // reference, the file flag stays 0.
    QVERIFY(m_api->storeEditBuffer(false));
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 0);
    QCOMPARE(m_api->getValue(MemAddress(1, 2, 2, 1))->value(), 18);
    QCOMPARE(m_api->getValue(MemAddress(1, 52))->value(), 5);
    QCOMPARE(m_api->bankAvailableFlag(1)->value(), 1);

    // Display format 1 on knob 11 of template 49 now makes bank 0 differ from the reference.
    QVERIFY(m_api->setValue(MemAddress(0, 49, 11, 2), 1)); // marks the file itself
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    QVERIFY(m_api->storeEditBuffer(false));
    QCOMPARE(m_api->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);

    // With the store command: the encoder's result; false without one.
    QVERIFY(!m_api->storeEditBuffer(true));
    QVERIFY(m_api->openPorts(1, 5, 5));
    m_log.take();
    // With an encoder, the store command is sent and its result returned.
    QVERIFY(m_api->storeEditBuffer(true));
    QCOMPARE(m_log.take(), QStringList{"sendCommand"});
    m_config.commandOk = false;
    QVERIFY(!m_api->storeEditBuffer(true));
}

void TestBankTransfer::initializeTemplateUsesTheInitialTemplate()
{
    m_api->setValue(MemAddress(8, 49, 7, 1), 74);
    m_api->setString(MemAddress(8, 49, 13), QStringLiteral("Init"));
    // loadInitialTemplate runs after both writes to bank 8 template 49. initializeTemplate then
    // carries over the knob CC of 74 but leaves the name empty instead of "Init".
    m_api->loadInitialTemplate();
    m_api->setString(MemAddress(1, 9, 13), QStringLiteral("Gone"));
    m_api->initializeTemplate(1, 9);
    QVERIFY(m_api->getString(MemAddress(1, 9, 13)).isEmpty());
    QCOMPARE(m_api->getValue(MemAddress(1, 9, 7, 1))->value(), 74);
}

void TestBankTransfer::bulkTransmitAfterActions()
{
    QVERIFY(!m_api->startBulkTransmit(false)); // no encoder
    // The end marker also needs an encoder.
    QVERIFY(!m_api->sendEndMarker());
    QVERIFY(m_api->openPorts(1, 5, 5));

    // On success the transmit runs the store command and then the end marker, and clears both
    // flags.
    m_api->setStoreAfterTransmit(true);
    m_api->setEndMarkerAfterTransmit(true);
    m_log.take();
    QVERIFY(m_api->startBulkTransmit(false));
    QCOMPARE(m_log.take(), (QStringList{"sendAllTemplates 0", "sendCommand", "queueEndMarker", "flush"}));
    QVERIFY(!m_api->isStoreAfterTransmit());
    QVERIFY(!m_api->isEndMarkerAfterTransmit());

    // A failed store command: no end marker, and its flag stays set.
    m_api->setStoreAfterTransmit(true);
    m_api->setEndMarkerAfterTransmit(true);
    m_config.commandOk = false;
    QVERIFY(!m_api->startBulkTransmit(true));
    QCOMPARE(m_log.take(), (QStringList{"sendAllTemplates 1", "sendCommand"}));
    QVERIFY(!m_api->isStoreAfterTransmit());
    QVERIFY(m_api->isEndMarkerAfterTransmit());

    // A failed send: neither action runs, both flags stay.
    m_api->setStoreAfterTransmit(true);
    // The send fails before either action, so both flags stay set and only the template send is
    // logged.
    m_config.sendOk = false;
    QVERIFY(!m_api->startBulkTransmit(true));
    QCOMPARE(m_log.take(), QStringList{"sendAllTemplates 1"});
    QVERIFY(m_api->isStoreAfterTransmit());
    QVERIFY(m_api->isEndMarkerAfterTransmit());

    // The marker is queued but its failure stops the flush.
    m_config.endMarkerOk = false;
    QVERIFY(!m_api->sendEndMarker());
    QCOMPARE(m_log.take(), QStringList{"queueEndMarker"});
}

void TestBankTransfer::bulkReceiveAndCounters()
{
    // Turned off first, so the next call shows that startBulkReceive turns reception on even when
    // it fails.
    m_api->disableBulkReceive();
    QVERIFY(!m_api->isBulkReceiveEnabled());
    QVERIFY(!m_api->startBulkReceive(true)); // no encoder, but reception is on
    QVERIFY(m_api->isBulkReceiveEnabled());
    m_api->disableBulkReceive();
    // Without a decoder the counters have nowhere to go.
    m_api->expectAcknowledgement();
    m_api->clearPendingAcks();
    m_api->clearTransmitQueue();
    // None of the counter calls reached the link.
    QVERIFY(m_log.take().isEmpty());

    QVERIFY(m_api->openPorts(1, 5, 5));
    // With a decoder, each counter call is passed on in order; clearTransmitQueue logs as
    // "clearQueue".
    QVERIFY(m_api->startBulkReceive(false));
    QVERIFY(m_api->isBulkReceiveEnabled());
    m_api->expectAcknowledgement();
    m_api->expectDumpReply();
    m_api->clearPendingAcks();
    m_api->clearPendingReplies();
    m_api->clearTransmitQueue();
    QCOMPARE(m_log.take(), (QStringList{"requestAllTemplates 0", "expectAcknowledgement", "expectDumpReply",
                                        "clearPendingAcks", "clearPendingReplies", "clearQueue"}));

    // The active flags are plain settings, separate from whether reception is enabled, and start
    // false.
    QVERIFY(!m_api->isBulkReceiveActive());
    m_api->setBulkReceiveActive(true);
    m_api->setBulkTransmitActive(true);
    QVERIFY(m_api->isBulkReceiveActive());
    QVERIFY(m_api->isBulkTransmitActive());
}

void TestBankTransfer::echoList()
{
    // Template number 52 of bank 0: the edit buffer's current template number.
    const MemAddress current(0, 52);
    QVERIFY(m_api->openPorts(1, 5, 5));
    // Offline nothing is sent, so nothing waits for an echo.
    QVERIFY(m_api->setValue(current, 3));
    QVERIFY(m_api->echoList().isEmpty());

    m_api->setOnline(true);
    // setTransmitEnabled returns the previous state, which is put back right after the write.
    const bool before = m_api->setTransmitEnabled(false);
    QVERIFY(m_api->setValue(current, 4)); // the decoder's way: not sent, no entry
    m_api->setTransmitEnabled(before);
    QVERIFY(m_api->echoList().isEmpty());
    QVERIFY(m_api->setValue(MemAddress(1, 52), 7)); // bank 1 is never sent
    QVERIFY(m_api->echoList().isEmpty());

    // Online, transmitting and in bank 0: the value is sent and 7 waits for its echo.
    QVERIFY(m_api->setValue(current, 7));
    QCOMPARE(m_api->echoList(), QList<int>{7});
    QVERIFY(!m_api->dropEcho(8)); // a genuine change from the keyboard
    QCOMPARE(m_api->echoList(), QList<int>{7});
    // A matching echo is removed and reported true.
    QVERIFY(m_api->dropEcho(7));
    QVERIFY(m_api->echoList().isEmpty());
    QVERIFY(!m_api->dropEcho(7)); // an empty list drops nothing
}

void TestBankTransfer::forcedTemplateNumber()
{
    const MemAddress current(0, 52);
    // Watches the current template number and the file edit flag.
    AddressedObserver obs(*m_api, m_log, "current", current);
    AddressedObserver fileFlag(*m_api, m_log, "fileEdit", MemAddress(MemAddress::FileEditFlag));

    // The same number counts as a change.
    QVERIFY(m_api->writeForcedTemplateNumber(0));
    QCOMPARE(m_log.take(), (QStringList{"current", "fileEdit"}));
    // The force is spent: an ordinary write of the same number is no change.
    QVERIFY(!m_api->setValue(current, 0));
    QVERIFY(m_log.take().isEmpty());

    // With the update counter raised it still tells, without marking.
    m_api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    m_log.take();
    m_api->beginUpdate();
    QVERIFY(m_api->writeForcedTemplateNumber(0));
    m_api->endUpdate();
    QCOMPARE(m_log.take(), QStringList{"current"});

    // Online it goes out, and its echo is expected.
    QVERIFY(m_api->openPorts(1, 5, 5));
    m_api->setOnline(true);
    m_log.take();
    QVERIFY(m_api->writeForcedTemplateNumber(0));
    // The value is queued and flushed after both notifications, and its echo is then expected.
    QCOMPARE(m_log.take(), (QStringList{"current", "fileEdit", "queueValue (0,52,-1,-1)=0", "flush"}));
    QCOMPARE(m_api->echoList(), QList<int>{0});
}

void TestBankTransfer::forcedTemplateNumberLeavesTheLockFree_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("changed");
    // Numbers 0 and 12 are accepted, and count as a change even when they match the current one;
    // 60 and -1 are refused.
    QTest::newRow("same number") << 0 << true;
    QTest::newRow("new number") << 12 << true;
    QTest::newRow("out of range") << 60 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestBankTransfer::forcedTemplateNumberLeavesTheLockFree()
{
    QFETCH(int, number);
    QFETCH(bool, changed);
    // Accepted or refused, the write must release the data lock, checked from another thread.
    QCOMPARE(m_api->writeForcedTemplateNumber(number), changed);
    QVERIFY(lockIsFree());
    // Nothing of the force is left for a later write.
    QVERIFY(!m_api->setValue(MemAddress(0, 52), m_api->getValue(MemAddress(0, 52))->value()));
}

QTEST_GUILESS_MAIN(TestBankTransfer)
#include "tst_banktransfer.moc"
