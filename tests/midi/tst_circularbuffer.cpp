// The byte ring between a driver callback and the push thread.

#include "midi/circularbuffer.h"
#include "platform/winkernel.h"

#include <QTest>

#include <string>

class TestCircularBuffer : public QObject
{
    Q_OBJECT

private slots:
    void bytesComeOutInOrderAcrossTheWrap();
    void writeStopsAtTheCapacity();
    void readStopsAtTheCount();
    void readWithoutDestinationSkips();
};

void TestCircularBuffer::bytesComeOutInOrderAcrossTheWrap()
{
    CircularBuffer ring(10, true);
    QVERIFY(ring.isValid());
    unsigned char out[10];
    unsigned char next = 0, expected = 0;
    // Odd-sized pieces walk the positions over the end many times.
    for (int round = 0; round < 50; ++round) {
        unsigned char in[7];
        for (unsigned char &b : in)
            b = next++;
        // The lock brackets the write and the read together, the way both sides of the ring take
        // it.
        ring.lock();
        QCOMPARE(ring.write(in, 7), 7);
        QCOMPARE(ring.count(), 7);
        // Free space is the capacity minus the count: 10 - 7 = 3.
        QCOMPARE(ring.free(), 3);
        QCOMPARE(ring.read(out, 7), 7);
        ring.unlock();
        for (int i = 0; i < 7; ++i)
            QCOMPARE(out[i], expected++);
    }
    QCOMPARE(ring.count(), 0);
}

void TestCircularBuffer::writeStopsAtTheCapacity()
{
    CircularBuffer ring(12, false);
    const unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QCOMPARE(ring.write(in, 8), 8);
    QTest::ignoreMessage(QtDebugMsg, "CircularBuffer - buffer overflow? <tell zyq>");
    // With 8 of 12 already stored, only 4 of the next 8 fit. The write returns the number stored
    // and logs the debug message that ignoreMessage expects.
    QCOMPARE(ring.write(in, 8), 4); // only what fits
    QCOMPARE(ring.count(), 12);
    QCOMPARE(ring.free(), 0);
    QTest::ignoreMessage(QtDebugMsg, "CircularBuffer - buffer overflow? <tell zyq>");
    QCOMPARE(ring.write(in, 1), 0);
    QCOMPARE(ring.count(), 12);
    // A negative length stores nothing and leaves the count unchanged.
    QCOMPARE(ring.write(in, -5), 0);
    QCOMPARE(ring.count(), 12);
    unsigned char out[12];
    QCOMPARE(ring.read(out, 12), 12);
    // The 8 bytes of the first write come first, followed by only the first 4 bytes of the second.
    const unsigned char expected[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    QCOMPARE(memcmp(out, expected, 12), 0);
}

void TestCircularBuffer::readStopsAtTheCount()
{
    std::wstring debug;
    // Captures the ring's debug text, and the previous sink is put back before the comparison.
    const DebugSink previous = setDebugSink([&](const std::wstring &text) { debug += text; });
    CircularBuffer ring(16, true);
    const unsigned char in[3] = {7, 8, 9};
    ring.write(in, 3);
    unsigned char out[12] = {0};
    // Asking for 12 bytes with 3 stored returns 3. The read at 365, on an empty ring, returns 0.
    // Each of these two reads adds one line to the captured text.
    QCOMPARE(ring.read(out, 12), 3);
    QCOMPARE(ring.count(), 0);
    QCOMPARE(ring.free(), 16);
    QCOMPARE(out[2], (unsigned char)9);
    QCOMPARE(ring.read(out, 4), 0);
    QCOMPARE(ring.count(), 0);
    setDebugSink(previous);
    QCOMPARE(debug, std::wstring(L"CircularBuffer--full\nCircularBuffer--full\n"));
}

void TestCircularBuffer::readWithoutDestinationSkips()
{
    CircularBuffer ring(8, true);
    const unsigned char in[6] = {1, 2, 3, 4, 5, 6};
    ring.write(in, 6);
    // With no destination the 4 bytes are still taken off the ring, so the next read starts at the
    // fifth byte.
    QCOMPARE(ring.read(nullptr, 4), 4);
    unsigned char out[2];
    QCOMPARE(ring.read(out, 2), 2);
    QCOMPARE(out[0], (unsigned char)5);
    QCOMPARE(out[1], (unsigned char)6);
}

QTEST_GUILESS_MAIN(TestCircularBuffer)
#include "tst_circularbuffer.moc"
