/*
 * Checks RemoteMemAPI on top of FakePortLink, which writes every observer notification and link
 * call into m_log in order, so each test can compare exactly what happened. A write runs from the
 * store to the observers of that address and the file-edit flag, then to the encoder as a queue
 * call plus a flush. Whether each step runs depends on the bank, on being online, on the transmit
 * switch and on the update counter. Later tests cover registering and removing observers during a
 * notification, opening and failing ports, and the echo list of current-template-number writes.
 */
#include "fakememlink.h"

#include "remotemem/remotememapi.h"

#include <QTest>

#include <memory>

class TestRemoteMemAPI : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valuePipeline_data();
    void valuePipeline();
    void textPipeline_data();
    void textPipeline();
    void refusedWritesHaveNoEffect_data();
    void refusedWritesHaveNoEffect();
    void onlineFlag();
    void updateCounter();
    void transmitSwitchRestoresNestedState();
    void valuesAreCopies();
    void registeringTwiceAddsNothing();
    void observersMayChangeTheListWhileTold();
    void removedObserverIsNeverCalled();
    void observerOutlivingTheMemory();
    void portsOpenAndClose();
    void portFailuresCloseEverything();
    void offlineByDefault();
    void echoListIsClearedWhenTheLinkGoes();

private:
    void goOnline();

    // Holds the notification and link calls in the order they happened; each take() empties it.
    EventLog m_log;
    // Shared with the fake link: tests set openReceiveOk and openTransmitOk and read its counters
    // of live ports, opens and closes.
    FakeLinkConfig m_config;
    std::unique_ptr<RemoteMemAPI> m_api;
};

void TestRemoteMemAPI::init()
{
    m_log.take();
    m_config = FakeLinkConfig();
    m_api = std::make_unique<RemoteMemAPI>();
    m_api->setPortLink(std::make_unique<FakePortLink>(m_log, m_config));
}

void TestRemoteMemAPI::cleanup()
{
    m_api.reset();
}

void TestRemoteMemAPI::goOnline()
{
    // Opening the ports creates an encoder, and going online is the other condition for a write to
    // be queued and flushed.
    QVERIFY(m_api->openPorts(1, 2, 3));
    m_api->setOnline(true);
}

// One write with observers of the written address, of fileEditFlag and of a
// neighbour; the log shows who was told and what was sent, in order.
void TestRemoteMemAPI::valuePipeline_data()
{
    QTest::addColumn<QList<int>>("address");
    // online, transmit and updating choose whether goOnline, setTransmitEnabled and beginUpdate
    // are applied before the write.
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("transmit");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<QStringList>("expected");

    const QStringList offlineEdit{"exact", "fileEdit"};
    QTest::newRow("bank 0 offline") << QList<int>{0, 3, 2, 1} << 7 << false << true << false << offlineEdit;
    QTest::newRow("bank 0 online")
        << QList<int>{0, 3, 2, 1} << 7 << true << true << false
        << QStringList{"exact", "fileEdit", "queueValue (0,3,2,1)=7", "flush"};
    QTest::newRow("bank 0 online, transmission off")
        << QList<int>{0, 3, 2, 1} << 7 << true << false << false << offlineEdit;
    QTest::newRow("bank 0 online, counter raised")
        << QList<int>{0, 3, 2, 1} << 7 << true << true << true
        << QStringList{"exact", "queueValue (0,3,2,1)=7", "flush"};
    QTest::newRow("bank 1 online is not sent") << QList<int>{1, 3, 2, 1} << 7 << true << true << false << offlineEdit;
    QTest::newRow("bank 1 counter raised") << QList<int>{1, 3, 2, 1} << 7 << false << true << true << QStringList{"exact"};
    // Bank 5 writes reach only the observer of the address itself.
    QTest::newRow("bank 5 never marks nor sends") << QList<int>{5, 3, 2, 1} << 7 << true << true << false << QStringList{"exact"};
    QTest::newRow("current template number online")
        << QList<int>{0, 52, -1, -1} << 7 << true << true << false
        << QStringList{"exact", "fileEdit", "queueValue (0,52,-1,-1)=7", "flush"};
    QTest::newRow("fileEditFlag itself") << QList<int>{-3, -1, -1, -1} << 1 << true << true << false << QStringList{"fileEdit"};
    QTest::newRow("bankAvailableFlag of bank 1")
        << QList<int>{1, 51, -1, -1} << 1 << true << true << false << QStringList{"exact"};
    QTest::newRow("bankEditFlag online is not sent")
        << QList<int>{-6, -1, -1, -1} << 1 << true << true << false << QStringList{"exact"};
    QTest::newRow("control type") << QList<int>{0, 0, 14, -1} << 1 << true << true << false
                                  << QStringList{"exact", "fileEdit", "queueValue (0,0,14,-1)=1", "flush"};
}

void TestRemoteMemAPI::valuePipeline()
{
    QFETCH(QList<int>, address);
    QFETCH(int, value);
    QFETCH(bool, online);
    QFETCH(bool, transmit);
    QFETCH(bool, updating);
    QFETCH(QStringList, expected);

    if (online)
        goOnline();
    const MemAddress a(address[0], address[1], address[2], address[3]);
    AddressedObserver fileEdit(*m_api, m_log, "fileEdit", MemAddress(-3, -1, -1, -1));
    std::unique_ptr<AddressedObserver> exact;
    // For the fileEditFlag row an exact observer would duplicate fileEdit, so none is made.
    if (!a.isFileEditFlag())
        exact = std::make_unique<AddressedObserver>(*m_api, m_log, "exact", a);
    // Watches the other attribute of the same knob and appears in no expected list: a write tells
    // only observers of its own address.
    AddressedObserver neighbour(*m_api, m_log, "neighbour", MemAddress(0, 3, 2, 2));
    m_api->setTransmitEnabled(transmit);
    if (updating)
        m_api->beginUpdate();
    // Empties the log of registration entries so only the write's effects are compared.
    m_log.take();

    QVERIFY(m_api->setValue(a, value));
    QCOMPARE(m_log.take(), expected);
    QCOMPARE(m_api->getValue(a)->value(), value);
    // Only online writes of the current template number add an entry to the echo list.
    if (a.isCurrentTemplateNumber() && online)
        QCOMPARE(m_api->echoList(), QList<int>{value});
    else
        QVERIFY(m_api->echoList().isEmpty());

    // The same value again changes nothing and tells nobody.
    QVERIFY(!m_api->setValue(a, value));
    QVERIFY(m_log.take().isEmpty());
}

void TestRemoteMemAPI::textPipeline_data()
{
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("knob name offline") << QList<int>{0, 1, 4, 0} << false << QStringList{"exact", "fileEdit"};
    QTest::newRow("knob name online")
        << QList<int>{0, 1, 4, 0} << true << QStringList{"exact", "fileEdit", "queueString (0,1,4,0)=Ab", "flush"};
    // A bank 1 write marks the file edit flag but is not sent; a bank 4 write and a file-name
    // write do neither.
    QTest::newRow("template name bank 1") << QList<int>{1, 1, 13, -1} << true << QStringList{"exact", "fileEdit"};
    QTest::newRow("vsti name bank 4") << QList<int>{4, 1, 15, -1} << true << QStringList{"exact"};
    QTest::newRow("file name never marks") << QList<int>{-4, -1, -1, -1} << true << QStringList{"exact"};
}

void TestRemoteMemAPI::textPipeline()
{
    QFETCH(QList<int>, address);
    QFETCH(bool, online);
    QFETCH(QStringList, expected);
    if (online)
        goOnline();
    const MemAddress a(address[0], address[1], address[2], address[3]);
    AddressedObserver exact(*m_api, m_log, "exact", a);
    AddressedObserver fileEdit(*m_api, m_log, "fileEdit", MemAddress(-3));
    m_log.take();
    QVERIFY(m_api->setString(a, QStringLiteral("Ab")));
    QCOMPARE(m_log.take(), expected);
    QCOMPARE(m_api->getString(a), QStringLiteral("Ab"));
    // The same text again: only the file name reports a change.
    QCOMPARE(m_api->setString(a, QStringLiteral("Ab")), a.isFileName());
}

void TestRemoteMemAPI::refusedWritesHaveNoEffect_data()
{
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("cc 128") << QList<int>{0, 0, 0, 1} << 128 << QString();
    // An equal value counts as refused too, because the write changes nothing.
    QTest::newRow("cc equal") << QList<int>{0, 0, 0, 1} << 0 << QString();
    QTest::newRow("template 50") << QList<int>{0, 52, -1, -1} << 50 << QString();
    QTest::newRow("missing bank") << QList<int>{30, 0, 0, 1} << 5 << QString();
    // The two literals join into 17 characters, over the display-name limit of 15.
    QTest::newRow("name too long") << QList<int>{0, 0, 0, 0} << 0 << "sixteen chars..."
                                                                      "!";
    QTest::newRow("remote number too long") << QList<int>{0, 0, 0, 3} << 0 << "1234567890";
    QTest::newRow("text to a number") << QList<int>{0, 0, 0, 1} << 0 << "12";
}

void TestRemoteMemAPI::refusedWritesHaveNoEffect()
{
    QFETCH(QList<int>, address);
    QFETCH(int, value);
    QFETCH(QString, text);
    goOnline();
    const MemAddress a(address[0], address[1], address[2], address[3]);
    AddressedObserver exact(*m_api, m_log, "exact", a);
    AddressedObserver fileEdit(*m_api, m_log, "fileEdit", MemAddress(-3));
    // Registered on the bare bank address, which this test's write does not notify.
    AddressedObserver wholeBank(*m_api, m_log, "bank", MemAddress(a.bank()));
    m_log.take();
    if (text.isNull())
        QVERIFY(!m_api->setValue(a, value));
    else
        QVERIFY(!m_api->setString(a, text));
    // A refused write tells no observer, sends nothing and leaves the file edit flag at 0.
    QVERIFY(m_log.take().isEmpty());
    QCOMPARE(m_api->getValue(MemAddress(-3))->value(), 0);
}

void TestRemoteMemAPI::onlineFlag()
{
    AddressedObserver online(*m_api, m_log, "online", MemAddress(-2));
    QVERIFY(!m_api->isOnline());
    // setOnline returns true only when the state changes, so the observer is told twice, not four
    // times.
    QVERIFY(!m_api->setOnline(false));
    QVERIFY(m_api->setOnline(true));
    QVERIFY(m_api->isOnline());
    QVERIFY(!m_api->setOnline(true));
    QVERIFY(m_api->setOnline(false));
    QCOMPARE(m_log.take(), (QStringList{"online", "online"}));
    QCOMPARE(m_api->getValue(MemAddress(-3))->value(), 0); // never an edit
}

void TestRemoteMemAPI::updateCounter()
{
    const MemAddress cc(0, 0, 0, 1);
    QVERIFY(m_api->isUpdateIdle());
    m_api->beginUpdate();
    m_api->beginUpdate();
    m_api->endUpdate();
    // Two begins and one end leave the counter at 1, so the write below does not set the file edit
    // flag.
    QVERIFY(!m_api->isUpdateIdle());
    QVERIFY(m_api->setValue(cc, 1));
    QCOMPARE(m_api->getValue(MemAddress(-3))->value(), 0);
    m_api->endUpdate();
    m_api->endUpdate(); // never below 0
    QVERIFY(m_api->isUpdateIdle());
    m_api->beginUpdate();
    QVERIFY(!m_api->isUpdateIdle());
    m_api->endUpdate();
    QVERIFY(m_api->setValue(cc, 2));
    QCOMPARE(m_api->getValue(MemAddress(-3))->value(), 1);
}

void TestRemoteMemAPI::transmitSwitchRestoresNestedState()
{
    goOnline();
    const MemAddress cc(0, 0, 0, 1);
    // An outer user switches transmission off, a nested one does the same
    // and restores what it found: the outer "off" must survive.
    const bool outer = m_api->setTransmitEnabled(false);
    // setTransmitEnabled returns the state it replaced; restoring that value lets nested users
    // leave the outer setting intact.
    QVERIFY(outer);
    {
        const bool nested = m_api->setTransmitEnabled(false);
        QVERIFY(!nested);
        m_api->setTransmitEnabled(nested);
    }
    QVERIFY(!m_api->isTransmitEnabled());
    m_log.take();
    QVERIFY(m_api->setValue(cc, 9));
    QVERIFY(!m_log.take().contains("flush"));
    m_api->setTransmitEnabled(outer);
    QVERIFY(m_api->isTransmitEnabled());
    QVERIFY(m_api->setValue(cc, 10));
    QVERIFY(m_log.take().contains("flush"));
}

void TestRemoteMemAPI::valuesAreCopies()
{
    const MemAddress cc(0, 0, 0, 1);
    // getValue returns a copy in an optional. Changing the copy leaves the memory alone, and a
    // text address gives an empty optional.
    std::optional<BoundedInt> v = m_api->getValue(cc);
    QVERIFY(v);
    QVERIFY(v->set(99));
    QCOMPARE(m_api->getValue(cc)->value(), 0);
    QCOMPARE(v->maximum(), 127);
    QVERIFY(!m_api->getValue(MemAddress(0, 0, 13)));

    std::optional<BoundedInt> flag = m_api->bankAvailableFlag(1);
    QVERIFY(flag);
    QCOMPARE(flag->value(), 0);
    flag->set(1);
    QCOMPARE(m_api->bankAvailableFlag(1)->value(), 0);
    m_api->setBankAvailableFlag(1, 1);
    QCOMPARE(m_api->bankAvailableFlag(1)->value(), 1);
    // A bank past the end gives an empty optional; addBank returns the index of the new bank, 6.
    QVERIFY(!m_api->bankAvailableFlag(40));
    QCOMPARE(m_api->bankCount(), 6);
    QCOMPARE(m_api->addBank(), 6);
}

void TestRemoteMemAPI::registeringTwiceAddsNothing()
{
    MemAddress a(0, 1, 2, 1);
    RecordingObserver obs(m_log, "obs");
    obs.setRegistry(m_api.get());
    m_api->addObserver(&a, &obs);
    // The same address object and observer again is not registered a second time, so one write
    // calls it once.
    m_api->addObserver(&a, &obs);
    QCOMPARE(m_api->observerCount(), 1);
    m_api->setValue(a, 5);
    QCOMPARE(obs.calls, 1);

    // Another address object for the same observer is a second registration.
    MemAddress b(0, 1, 2, 1);
    m_api->addObserver(&b, &obs);
    QCOMPARE(m_api->observerCount(), 2);
    // removeObserver drops every registration of the observer, whichever address object it was
    // made with.
    m_api->removeObserver(&obs);
    QCOMPARE(m_api->observerCount(), 0);
    m_api->setValue(a, 6);
    QCOMPARE(obs.calls, 1);
}

// An observer that, when told, runs a given action (removing or adding
// registrations) from inside the notification.
class ActingObserver : public MemChangeObserver
{
public:
    std::function<void()> action;
    int calls = 0;
    // Deregisters on destruction so the registry never calls an observer that no longer exists.
    ~ActingObserver() override { removeFromRegistry(); }
    void memoryChanged() override
    {
        ++calls;
        if (action)
            action();
    }
};

void TestRemoteMemAPI::observersMayChangeTheListWhileTold()
{
    MemAddress a(0, 1, 2, 1);
    auto first = std::make_unique<ActingObserver>();
    auto second = std::make_unique<ActingObserver>();
    ActingObserver late;
    first->setRegistry(m_api.get());
    second->setRegistry(m_api.get());
    late.setRegistry(m_api.get());
    m_api->addObserver(&a, first.get());
    m_api->addObserver(&a, second.get());

    // The first observer destroys the second and registers a third.
    first->action = [&] {
        second.reset();
        m_api->addObserver(&a, &late);
        // Clears the action so later changes do not destroy or register again.
        first->action = nullptr;
    };
    QVERIFY(m_api->setValue(a, 1));
    QCOMPARE(first->calls, 1);
    QVERIFY(!second); // destroyed before its turn: never called
    QCOMPARE(late.calls, 0); // added during the walk: told from the next change on
    // Two remain: first and late.
    QCOMPARE(m_api->observerCount(), 2);

    // An observer that removes itself while told.
    first->action = [&] { first->removeFromRegistry(); };
    QVERIFY(m_api->setValue(a, 2));
    QCOMPARE(first->calls, 2);
    QCOMPARE(late.calls, 1);
    QCOMPARE(m_api->observerCount(), 1);
    QVERIFY(m_api->setValue(a, 3));
    QCOMPARE(first->calls, 2);
    QCOMPARE(late.calls, 2);
}

void TestRemoteMemAPI::removedObserverIsNeverCalled()
{
    MemAddress a(0, 1, 2, 1);
    {
        RecordingObserver gone(m_log, "gone");
        gone.setRegistry(m_api.get());
        m_api->addObserver(&a, &gone);
        QCOMPARE(m_api->observerCount(), 1);
    }
    // The count drops to 0 once the observer leaves scope.
    QCOMPARE(m_api->observerCount(), 0);
    QVERIFY(m_api->setValue(a, 3));
    QVERIFY(!m_log.take().contains("gone"));
}

void TestRemoteMemAPI::observerOutlivingTheMemory()
{
    MemAddress a(0, 1, 2, 1);
    RecordingObserver obs(m_log, "obs");
    obs.setRegistry(m_api.get());
    m_api->addObserver(&a, &obs);
    m_api.reset(); // the observer's later removal must not touch it
    // Destroying the memory clears the observer's registry pointer, so it has nothing left to
    // deregister from.
    QVERIFY(!obs.registry());
    QCOMPARE(obs.calls, 0);
}

void TestRemoteMemAPI::portsOpenAndClose()
{
    QCOMPARE(m_api->getInputPortList(), QStringList{"1;Fake In-1"});
    QCOMPARE(m_api->getOutputPortList(), QStringList{"1;Fake Out-1"});
    // Before ports are open there is no encoder, so sending and flushing fail.
    QVERIFY(!m_api->sendTemplate(0, 0));
    QVERIFY(!m_api->flushTransmitQueue(nullptr));

    QVERIFY(m_api->openPorts(1, 5, 5));
    QVERIFY(m_api->hasEncoder());
    QVERIFY(m_api->hasReceiver());
    QCOMPARE(m_config.liveEncoders, 1);
    // Opening a port that is already open is refused; openPorts instead closes and reopens.
    QVERIFY(!m_api->openReceivePort(1, 5)); // already open
    QVERIFY(!m_api->openTransmitPort(5));

    // Opening again closes and reopens.
    const int closesBefore = m_config.closes;
    QVERIFY(m_api->openPorts(1, 5, 5));
    QVERIFY(m_config.closes > closesBefore);
    QCOMPARE(m_config.liveEncoders, 1);
    QCOMPARE(m_config.liveReceivers, 1);

    m_log.take();
    QVERIFY(m_api->sendTemplate(0, 7));
    bool wasEmpty = false;
    QVERIFY(m_api->flushTransmitQueue(&wasEmpty));
    QVERIFY(wasEmpty);
    // Both calls reach the fake encoder, in order.
    QCOMPARE(m_log.take(), (QStringList{"sendTemplate 0 7", "flush"}));

    m_api->closePorts();
    QCOMPARE(m_config.liveEncoders, 0);
    QCOMPARE(m_config.liveReceivers, 0);
    QVERIFY(!m_api->hasEncoder());
}

void TestRemoteMemAPI::portFailuresCloseEverything()
{
    // Port 0 is refused for either side, and nothing is left open.
    QVERIFY(!m_api->openPorts(1, 0, 5)); // decoder port 0
    QCOMPARE(m_config.liveReceivers, 0);
    QCOMPARE(m_config.openTransmits, 0);
    QVERIFY(!m_api->openPorts(1, 5, 0));
    QCOMPARE(m_config.liveReceivers, 0);

    m_config.openReceiveOk = false;
    QVERIFY(!m_api->openPorts(1, 5, 5));
    // A failed receive port stops openPorts before the output is tried.
    QCOMPARE(m_config.openTransmits, 0); // the output is not tried
    m_config.openReceiveOk = true;
    m_config.openTransmitOk = false;
    QVERIFY(!m_api->openPorts(1, 5, 5));
    // A failed output closes the receiver that had already opened.
    QCOMPARE(m_config.liveReceivers, 0);
    QVERIFY(!m_api->hasReceiver());
}

void TestRemoteMemAPI::offlineByDefault()
{
    RemoteMemAPI plain;
    QVERIFY(plain.getInputPortList().isEmpty());
    QVERIFY(plain.getOutputPortList().isEmpty());
    QVERIFY(!plain.openPorts(1, 5, 5));
    QVERIFY(!plain.hasEncoder());
    plain.setOnline(true);
    // With no port link the write still succeeds, but nothing is queued and no echo entry is
    // added.
    QVERIFY(plain.setValue(MemAddress(0, 52), 3)); // nothing to send to
    QVERIFY(plain.echoList().isEmpty());
    plain.closePorts();
}

void TestRemoteMemAPI::echoListIsClearedWhenTheLinkGoes()
{
    const MemAddress current(0, 52);
    goOnline();
    QVERIFY(m_api->setValue(current, 7));
    QVERIFY(m_api->setValue(current, 8));
    QCOMPARE(m_api->echoList(), (QList<int>{7, 8}));
    // The echo list is first-in first-out, and only its oldest entry can be dropped.
    QVERIFY(!m_api->dropEcho(8)); // only the oldest entry is an echo
    QVERIFY(m_api->dropEcho(7));
    QCOMPARE(m_api->echoList(), QList<int>{8});

    m_api->setOnline(false);
    // Going offline empties the echo list, and so does closing the ports below.
    QVERIFY(m_api->echoList().isEmpty());

    m_api->setOnline(true);
    QVERIFY(m_api->setValue(current, 9));
    QCOMPARE(m_api->echoList(), QList<int>{9});
    m_api->closePorts();
    QVERIFY(m_api->echoList().isEmpty());
}

QTEST_GUILESS_MAIN(TestRemoteMemAPI)
#include "tst_remotememapi.moc"
