/*
 * Tests the Windows-style kernel calls declared in platform/winkernel.h: events and waits,
 * sleeping and the millisecond clock, per-thread last error, the debug output sink, and GUID
 * creation. Each test slot creates and closes its own handles. The debug test puts back the sink
 * it replaced, so no test changes state that another test sees.
 */
#include "platform/winkernel.h"

#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

class TestWinKernel : public QObject
{
    Q_OBJECT

private slots:
    void autoResetEventReleasesOneWaitAndResets();
    void manualResetEventStaysSignalled();
    void waitTimesOutOnUnsignalledEvent();
    void setEventWakesAWaitingThread();
    void signalsAreNotLostBetweenThreads();
    void badHandlesAreRefused();
    void sleepAndClock();
    void lastErrorIsPerThread();
    void debugOutputReachesTheInstalledSink();
    void guidsAreUnique();
};

void TestWinKernel::autoResetEventReleasesOneWaitAndResets()
{
    // Second argument FALSE makes the event auto-reset and the third starts it unsignalled. A wait
    // with timeout 0 only polls.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    QVERIFY(event);
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    QVERIFY(SetEvent(event));
    QVERIFY(SetEvent(event)); // a second set before the wait changes nothing
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The successful wait consumed the signal, so two sets gave only one release.
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    QVERIFY(CloseHandle(event));

    // Third argument TRUE creates the event already signalled, and the first poll consumes that
    // signal.
    HANDLE initiallySet = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    QCOMPARE(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
    QCOMPARE(WaitForSingleObject(initiallySet, 0), WAIT_TIMEOUT);
    CloseHandle(initiallySet);
}

void TestWinKernel::manualResetEventStaysSignalled()
{
    // Manual-reset: successful waits leave it signalled, and only ResetEvent clears it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetEvent(event);
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    QVERIFY(ResetEvent(event));
    QCOMPARE(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

void TestWinKernel::waitTimesOutOnUnsignalledEvent()
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const DWORD t0 = timeGetTime();
    QCOMPARE(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
    // Allows 5 ms below the requested 50 for clock granularity. Unsigned subtraction stays correct
    // if the counter wraps.
    QVERIFY(timeGetTime() - t0 >= 45);
    CloseHandle(event);
}

void TestWinKernel::setEventWakesAWaitingThread()
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
    // Gives the waiter time to block first, so SetEvent must wake a thread that is already
    // waiting.
    Sleep(20);
    SetEvent(event);
    waiter.join();
    QCOMPARE(result.load(), WAIT_OBJECT_0);
    CloseHandle(event);
}

// A producer that sets the event once per item and a consumer that drains
// everything per wake-up must never stall: the pattern of the MIDI push thread.
void TestWinKernel::signalsAreNotLostBetweenThreads()
{
    // Sets made before the consumer wakes merge into one signal. If three items arrive first, one
    // wake raises consumed by three, because it rereads produced. The producer's last set comes
    // after its last increment, so a final wake always follows. The 5000 ms timeout makes a stall
    // fail instead of hang.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    constexpr int kItems = 20000;
    std::atomic<int> produced{0};
    int consumed = 0;
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            produced.fetch_add(1);
            SetEvent(event);
        }
    });
    while (consumed < kItems) {
        QCOMPARE(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
        consumed = produced.load();
    }
    producer.join();
    QCOMPARE(consumed, kItems);
    CloseHandle(event);
}

void TestWinKernel::badHandlesAreRefused()
{
    int notAnEvent = 0;
    // Clearing first proves the error code below was set by the failing SetEvent.
    SetLastError(ERROR_SUCCESS);
    QCOMPARE(SetEvent(&notAnEvent), FALSE);
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    QCOMPARE(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    QCOMPARE(CloseHandle(nullptr), FALSE);
}

void TestWinKernel::sleepAndClock()
{
    const DWORD t0 = timeGetTime();
    Sleep(30);
    const DWORD elapsed = timeGetTime() - t0;
    // The upper bound catches a runaway sleep, and the elapsed value is printed on failure.
    QVERIFY2(elapsed >= 29 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    Sleep(0); // only yields
}

void TestWinKernel::lastErrorIsPerThread()
{
    SetLastError(1234);
    DWORD other = 0;
    // A new thread starts with ERROR_SUCCESS, and the main thread keeps 1234.
    std::thread([&] { other = GetLastError(); }).join();
    QCOMPARE(other, ERROR_SUCCESS);
    QCOMPARE(GetLastError(), DWORD(1234));
}

void TestWinKernel::debugOutputReachesTheInstalledSink()
{
    QStringList lines;
    // The returned previous sink is restored below, so later output is not appended to lines.
    DebugSink previous = setDebugSink([&](const std::wstring &text) {
        lines << QString::fromStdWString(text);
    });
    OutputDebugStringW(L"number of Input devices:3\n");
    // A null string must add no entry to lines.
    OutputDebugStringW(nullptr);
    setDebugSink(previous);
    OutputDebugStringW(L"not captured\n");
    QCOMPARE(lines, QStringList{QStringLiteral("number of Input devices:3\n")});
}

void TestWinKernel::guidsAreUnique()
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 100; ++i) {
        GUID guid{};
        QCOMPARE(CoCreateGuid(&guid), S_OK);
        // The GUID's raw bytes serve as the set key, so 100 entries means no duplicates.
        seen.insert(QByteArray(reinterpret_cast<const char *>(&guid), sizeof guid));
    }
    QCOMPARE(seen.size(), 100);
    QCOMPARE(CoCreateGuid(nullptr), E_FAIL);
}

QTEST_GUILESS_MAIN(TestWinKernel)
#include "tst_winkernel.moc"
