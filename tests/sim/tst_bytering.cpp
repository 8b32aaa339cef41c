// The lock-free ring between JACK's realtime thread and the simulator's
// threads: records must come out whole and in order, also across the end of
// the buffer and with the two threads racing.

#include "tools/simulator/bytering.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <thread>

class TestByteRing : public QObject
{
    Q_OBJECT

private slots:
    void writesAreAllOrNothing();
    void recordsCrossTheEndOfTheBuffer();
    void twoThreadsPassRecordsInOrder();
};

void TestByteRing::writesAreAllOrNothing()
{
    ByteRing ring(10); // rounded up to 16
    QCOMPARE(ring.writeSpace(), std::size_t(16));
    QVERIFY(ring.write("abcdef", 6, "ghij", 4));
    QCOMPARE(ring.readSpace(), std::size_t(10));
    // Seven bytes do not fit into six: nothing of them goes in.
    QVERIFY(!ring.write("1234", 4, "567", 3));
    QCOMPARE(ring.readSpace(), std::size_t(10));
    char out[16] = {};
    QVERIFY(!ring.peek(out, 11));
    QVERIFY(ring.peek(out, 3));
    QCOMPARE(QByteArray(out, 3), QByteArray("abc"));
    QVERIFY(ring.skip(2));
    QVERIFY(ring.read(out, 8));
    QCOMPARE(QByteArray(out, 8), QByteArray("cdefghij"));
    QCOMPARE(ring.readSpace(), std::size_t(0));
    QVERIFY(!ring.read(out, 1));
    QVERIFY(!ring.skip(1));
}

void TestByteRing::recordsCrossTheEndOfTheBuffer()
{
    ByteRing ring(16);
    char out[16] = {};
    // Each round starts 5 bytes further on, so head and body fall on every
    // side of the end in turn.
    for (int round = 0; round < 40; ++round) {
        const QByteArray head = QByteArray::number(round % 10).repeated(2);
        const QByteArray body = QByteArray("xyz").append(char('a' + round % 26));
        QVERIFY(ring.write(head.constData(), 2, body.constData(), 4));
        QVERIFY(ring.write("!", 1));
        QVERIFY(ring.read(out, 7));
        QCOMPARE(QByteArray(out, 7), head + body + "!");
    }
}

void TestByteRing::twoThreadsPassRecordsInOrder()
{
    ByteRing ring(64);
    constexpr std::uint32_t Count = 200000;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < Count; ++i) {
            const std::uint32_t length = i % 7;
            char body[7];
            for (std::uint32_t k = 0; k < length; ++k)
                body[k] = char(i + k);
            while (!ring.write(&i, sizeof i, body, length))
                std::this_thread::yield();
        }
    });
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < Count; ++i) {
        std::uint32_t number = 0;
        while (!ring.peek(&number, sizeof number))
            std::this_thread::yield();
        // The body is visible together with its head.
        const std::uint32_t length = number % 7;
        char body[7];
        QVERIFY(ring.skip(sizeof number));
        QVERIFY(ring.read(body, length));
        bool right = number == i;
        for (std::uint32_t k = 0; k < length; ++k)
            right = right && body[k] == char(number + k);
        wrong += right ? 0 : 1;
    }
    writer.join();
    QCOMPARE(wrong, std::uint32_t(0));
    QCOMPARE(ring.readSpace(), std::size_t(0));
}

QTEST_MAIN(TestByteRing)
#include "tst_bytering.moc"
