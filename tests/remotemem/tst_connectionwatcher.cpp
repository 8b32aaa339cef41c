// The connection watcher: offline after a silent period, portActivated()
// on Active Sensing while offline. Most cases use a short period; one keeps
// the real 5,000 ms.

#include "remotemem/connectionwatcher.h"
#include "remotemem/remotememapi.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include <atomic>
#include <thread>

namespace {
MPEVENT activeSensing()
{
    MPEVENT e;
    e.type = MPEV_ACTIVE_SENSING;
    e.d2 = 0xFE;
    return e;
}

MPEVENT noteOn()
{
    MPEVENT e;
    e.type = MPEV_NOTE_ON;
    e.d1 = 60;
    e.d2 = 100;
    return e;
}
} // namespace

class TestConnectionWatcher : public QObject
{
    Q_OBJECT

private slots:
    void staysOnlineWhileMessagesArrive();
    void goesOfflineAfterASilentPeriod();
    void neverSwitchesOnline();
    void activeSensingWhileOffline_data();
    void activeSensingWhileOffline();
    void otherMessagesNeverActivate();
    void otherTimersChangeNothing();
    void realPeriodIsFiveSeconds();
};

void TestConnectionWatcher::staysOnlineWhileMessagesArrive()
{
    RemoteMemAPI memory;
    memory.setOnline(true);
    // Messages every 30 ms against a 500 ms period: only a sender starved
    // for a whole period could miss a tick.
    ConnectionWatcher watcher(1, &memory, 0, 500);
    // Messages from another thread, as the push thread delivers them.
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load()) {
            MPEVENT e = noteOn();
            watcher.processMessage(&e);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    QTest::qWait(1500);
    const bool online = memory.isOnline();
    stop.store(true);
    sender.join();
    QVERIFY(online);
}

void TestConnectionWatcher::goesOfflineAfterASilentPeriod()
{
    RemoteMemAPI memory;
    memory.setOnline(true);
    ConnectionWatcher watcher(1, &memory, 0, 100);
    MPEVENT e = noteOn();
    watcher.processMessage(&e);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!memory.isOnline(), 5000);
    // At the first tick after a whole silent period: more than one period.
    QVERIFY(clock.elapsed() >= 100);
}

void TestConnectionWatcher::neverSwitchesOnline()
{
    RemoteMemAPI memory;
    ConnectionWatcher watcher(1, &memory, 0, 50);
    MPEVENT e = activeSensing();
    for (int i = 0; i < 5; ++i) {
        watcher.processMessage(&e);
        QTest::qWait(30);
    }
    QVERIFY(!memory.isOnline());
}

void TestConnectionWatcher::activeSensingWhileOffline_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("activation");
    QTest::addColumn<int>("emitted");
    QTest::newRow("offline, enabled") << false << true << 1;
    QTest::newRow("online") << true << true << 0;
    QTest::newRow("activation disabled") << false << false << 0;
}

void TestConnectionWatcher::activeSensingWhileOffline()
{
    QFETCH(bool, online);
    QFETCH(bool, activation);
    QFETCH(int, emitted);
    RemoteMemAPI memory;
    memory.setOnline(online);
    memory.setPortActivationEnabled(activation);
    ConnectionWatcher watcher(1, &memory, 0, 60000);
    QSignalSpy activated(&memory, &RemoteMemAPI::portActivated);
    MPEVENT e = activeSensing();
    QVERIFY(watcher.processMessage(&e));
    QCOMPARE(activated.count(), emitted);
    // Every further FE emits again until the window turns activation off.
    watcher.processMessage(&e);
    QCOMPARE(activated.count(), 2 * emitted);
}

void TestConnectionWatcher::otherMessagesNeverActivate()
{
    RemoteMemAPI memory;
    ConnectionWatcher watcher(1, &memory, 0, 60000);
    QSignalSpy activated(&memory, &RemoteMemAPI::portActivated);
    MPEVENT note = noteOn();
    unsigned char bytes[] = {0x43, 0x10, 0x7F, 0x1C, 0x01, 0x01, 0x20, 0x00, 0x01, 0xF7};
    MPEVENT sysex;
    sysex.type = MPEV_SYSEX;
    sysex.length = sizeof bytes;
    sysex.data = bytes;
    MPEVENT fakeSensing = activeSensing();
    fakeSensing.d2 = 0xF8; // the kind alone is not enough
    QVERIFY(watcher.processMessage(&note));
    QVERIFY(watcher.processMessage(&sysex));
    QVERIFY(watcher.processMessage(&fakeSensing));
    QVERIFY(watcher.processMessage(nullptr));
    QCOMPARE(activated.count(), 0);
}

void TestConnectionWatcher::otherTimersChangeNothing()
{
    RemoteMemAPI memory;
    memory.setOnline(true);
    ConnectionWatcher watcher(1, &memory, 0, 60000);
    QTimerEvent other(watcher.startTimer(60000) + 1000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendEvent(&watcher, &other);
    QVERIFY(memory.isOnline());
}

void TestConnectionWatcher::realPeriodIsFiveSeconds()
{
    RemoteMemAPI memory;
    memory.setOnline(true);
    ConnectionWatcher watcher(1, &memory, 0);
    QCOMPARE(watcher.periodMs(), 5000);
    QElapsedTimer clock;
    clock.start();
    MPEVENT e = activeSensing();
    watcher.processMessage(&e);
    QTest::qWait(4000);
    QVERIFY(memory.isOnline()); // the first tick only clears the mark
    QTRY_VERIFY_WITH_TIMEOUT(!memory.isOnline(), 12000);
    QVERIFY(clock.elapsed() >= 5000);
}

QTEST_GUILESS_MAIN(TestConnectionWatcher)
#include "tst_connectionwatcher.moc"
