// The keyboard simulator program's parts that need no MIDI server: the
// engine that puts the simulator on a set of ports (here a fake that records
// what is sent), and the dump file it writes for other processes.

#include "remotemem/sysexmessage.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/portkeyboard.h"
#include "tools/simulator/simulatorports.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {

// Ports that record what the keyboard sends and let the test play the
// MIDI system delivering what the editor sent.
class FakePorts : public SimulatorPorts
{
public:
    // Claims JACK, and opening always succeeds while ignoring its arguments, so no MIDI server is
    // touched.
    System system() const override { return System::Jack; }
    bool open(const QString &, int, QString *) override { return true; }
    // The receiver is kept under the mutex, since deliver reads it from whichever thread plays the
    // MIDI system.
    bool start(Receiver receiver, QString *) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receiver = std::move(receiver);
        return true;
    }
    // After this, deliver hands bytes to no one.
    void stop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receiver = nullptr;
    }
    // Records each message with its port and wakes every waitForSent; sending never fails.
    bool send(int port, const QByteArray &bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.append({port, bytes});
        m_changed.notify_all();
        return true;
    }
    // These ports are never lost, so the handler is not kept.
    void setLostHandler(std::function<void()>) override {}

    // As the MIDI system's reader thread would.
    void deliver(int port, const QByteArray &bytes)
    {
        // The receiver is copied under the lock but called outside it. A receiver that answers
        // calls send, which takes the same non-recursive std::mutex, and would otherwise deadlock.
        Receiver receiver;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            receiver = m_receiver;
        }
        if (receiver)
            receiver(port, bytes);
    }
    // Waits until at least n messages have gone out on port; all of them.
    QList<QByteArray> waitForSent(int port, int n, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sentOn(port).size() >= n; });
        return sentOn(port);
    }
    QList<QByteArray> sent(int port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return sentOn(port);
    }

private:
    // Filters m_sent by port, keeping the order of sending; every caller already holds m_mutex.
    QList<QByteArray> sentOn(int port) const
    {
        QList<QByteArray> list;
        for (const auto &[p, bytes] : m_sent) {
            if (p == port)
                list.append(bytes);
        }
        return list;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Receiver m_receiver;
    // Every message sent on any port, in sending order, with its port.
    QList<std::pair<int, QByteArray>> m_sent;
};

// A stored-memory dump request, as the editor sends it, with the transmit model.
QByteArray request(int templateNumber)
{
    return S::dumpRequest(S::transmitModel(), S::StoredMemoryLabel, quint8(templateNumber));
}

// A whole dump answer: header, 13 blocks, footer.
constexpr int DumpMessages = 15;

} // namespace

class TestPortKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void gathersPiecesIntoWholeMessages_data();
    void gathersPiecesIntoWholeMessages();
    void sendsActiveSensingOnPort1();
    void accountsForTheExchangeBeyondTheTranscriptLimit();
    void stopEndsDeliveryAndSending();

    void dumpRoundTrips();
    void dumpRefusesBrokenFiles_data();
    void dumpRefusesBrokenFiles();
};

void TestPortKeyboard::gathersPiecesIntoWholeMessages_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("answered"); // dump requests answered
    QTest::addColumn<int>("problems");
    const QByteArray r = request(4);
    QTest::newRow("whole") << QList<QByteArray>{r} << 1 << 0;
    QTest::newRow("three pieces") << QList<QByteArray>{r.left(3), r.mid(3, 4), r.mid(7)} << 1 << 0;
    // Each byte delivered on its own, so the keyboard must gather the request across many pieces.
    QTest::newRow("piece by piece") << [&] {
        QList<QByteArray> bytes;
        for (char c : r)
            bytes.append(QByteArray(1, c));
        return bytes;
    }() << 1 << 0;
    // A timing clock between two pieces is a message of its own (which the
    // keyboard has no use for) and leaves the dump request whole.
    QTest::newRow("real-time byte inside") << QList<QByteArray>{r.left(5), QByteArray(1, char(0xF8)), r.mid(5)}
                                           << 1 << 1;
    // A new message before the F7 of the last: the cut one reaches the
    // simulator as it is, which reports it, and the new one is answered.
    QTest::newRow("cut short") << QList<QByteArray>{r.left(6), r} << 1 << 1;
    // Bytes from the middle of a message with no start before them reach the simulator and count
    // as one problem; the whole request that follows is answered.
    QTest::newRow("continuation without a start") << QList<QByteArray>{r.mid(4), r} << 1 << 1;
}

void TestPortKeyboard::gathersPiecesIntoWholeMessages()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, answered);
    QFETCH(int, problems);
    FakePorts ports;
    PortKeyboard keyboard(ports);
    // No Active Sensing during the test.
    keyboard.setSensingInterval(0);
    keyboard.simulator().fillWithPattern(2);
    QStringList reported;
    std::mutex reportedMutex;
    // The list is guarded by a mutex, since the reporter and the check at the end may run on
    // different threads.
    keyboard.setProblemReporter([&](const QString &problem) {
        std::lock_guard<std::mutex> lock(reportedMutex);
        reported.append(problem);
    });
    QString error;
    QVERIFY(keyboard.start(&error));
    for (const QByteArray &piece : pieces)
        ports.deliver(Sim::SysExPort, piece);

    // Each answered request is one full dump answer, answered × 15 messages, all of it for
    // template 4.
    const QList<QByteArray> sent = ports.waitForSent(Sim::SysExPort, answered * DumpMessages);
    QCOMPARE(sent.size(), answered * DumpMessages);
    QCOMPARE(sent, S::templateDump(S::receiveModel(), S::StoredMemoryLabel, 4,
                                   keyboard.simulator().templatePayloads(Sim::Memory::Stored, 4)));
    // QTRY_COMPARE polls, because the account may lag behind what was sent. Received messages are
    // the whole requests plus the problem messages, e.g. "cut short" gives 1 + 1 = 2.
    QTRY_COMPARE(keyboard.account().receivedMessages, answered + problems);
    keyboard.stop();
    // Read after stop, so the account no longer changes.
    const PortKeyboard::Account account = keyboard.account();
    QCOMPARE(account.problemCount, problems);
    QCOMPARE(account.problems.size(), problems);
    std::lock_guard<std::mutex> lock(reportedMutex);
    // The reporter got the same problems, in the same order, as the account keeps.
    QCOMPARE(reported, account.problems);
    QCOMPARE(account.sentMessages, answered * DumpMessages);
}

void TestPortKeyboard::sendsActiveSensingOnPort1()
{
    FakePorts ports;
    PortKeyboard keyboard(ports);
    // With an interval of 20 ms, three sensing bytes arrive well within the wait's time-out.
    keyboard.setSensingInterval(20);
    QString error;
    QVERIFY(keyboard.start(&error));
    const QList<QByteArray> sensing = ports.waitForSent(Sim::SensingPort, 3);
    QVERIFY(sensing.size() >= 3);
    for (const QByteArray &b : sensing)
        QCOMPARE(b, QByteArray(1, char(0xFE)));
    // Sensing never goes out on the SysEx port.
    QVERIFY(ports.sent(Sim::SysExPort).isEmpty());

    // Silent keyboard, or an interval of 0: none at all.
    keyboard.setSensingInterval(0);
    // The first 50 ms let a send already under way finish. After that, the count must not grow
    // over 150 ms.
    QTest::qWait(50);
    const int before = int(ports.sent(Sim::SensingPort).size());
    QTest::qWait(150);
    QCOMPARE(int(ports.sent(Sim::SensingPort).size()), before);
    // Active Sensing is not part of the account of the exchange.
    QCOMPARE(keyboard.account().sentMessages, 0);
}

void TestPortKeyboard::accountsForTheExchangeBeyondTheTranscriptLimit()
{
    FakePorts ports;
    PortKeyboard keyboard(ports);
    keyboard.setSensingInterval(0);
    QString error;
    QVERIFY(keyboard.start(&error));
    // Past the limit, with one broken message after it.
    const int requests = PortKeyboard::TranscriptLimit / DumpMessages + 10;
    for (int i = 0; i < requests; ++i)
        ports.deliver(Sim::SysExPort, request(i % Sim::TemplateCount));
    // Built from a good request, so only the template number is wrong and the message still ends
    // properly.
    QByteArray broken = request(3);
    broken[broken.size() - 2] = char(0x7F); // template 127
    ports.deliver(Sim::SysExPort, broken);
    // Waits for the answers to the good requests only; the broken one gets no answer.
    ports.waitForSent(Sim::SysExPort, requests * DumpMessages);
    QTRY_COMPARE(keyboard.account().receivedMessages, requests + 1);
    keyboard.stop();

    // The account keeps counting past the limit, even though the transcript is trimmed.
    const PortKeyboard::Account account = keyboard.account();
    // Every request has the same length, so received bytes are (requests + 1) times the size of
    // one request.
    QCOMPARE(account.receivedBytes, qint64(requests + 1) * request(0).size());
    QCOMPARE(account.sentMessages, requests * DumpMessages);
    qint64 sentBytes = 0;
    for (const QByteArray &b : ports.sent(Sim::SysExPort))
        sentBytes += b.size();
    QCOMPARE(account.sentBytes, sentBytes);
    QCOMPARE(account.problemCount, 1);
    // The problem text quotes the broken message as space-separated hex, the form toHex(' ')
    // gives.
    QVERIFY2(account.problems.first().contains(QString::fromLatin1(broken.toHex(' '))),
             qPrintable(account.problems.first()));
    // The transcript was cut back on the way.
    QVERIFY(keyboard.simulator().transcript().size() < PortKeyboard::TranscriptLimit);
}

void TestPortKeyboard::stopEndsDeliveryAndSending()
{
    FakePorts ports;
    PortKeyboard keyboard(ports);
    keyboard.setSensingInterval(0);
    // The answer is held back 300 ms, so stop comes before it can go out.
    keyboard.simulator().setReplyDelay(300);
    QString error;
    QVERIFY(keyboard.start(&error));
    ports.deliver(Sim::SysExPort, request(1));
    QTRY_COMPARE(keyboard.account().receivedMessages, 1);
    keyboard.stop(); // the delayed answer is dropped
    // A request after stop must be neither counted nor answered.
    ports.deliver(Sim::SysExPort, request(2));
    // 500 ms covers the 300 ms delay with room to spare.
    QTest::qWait(500);
    QVERIFY(ports.sent(Sim::SysExPort).isEmpty());
    QCOMPARE(keyboard.account().receivedMessages, 1);
}

void TestPortKeyboard::dumpRoundTrips()
{
    Sim sim;
    sim.fillWithPattern(5);
    PortKeyboard::Account account;
    account.receivedMessages = 1705;
    account.receivedBytes = 54000;
    account.sentMessages = 3001;
    account.sentBytes = 54364;
    account.problemCount = 2;
    // The second problem has a line break; it comes back with a space in its place, since the file
    // keeps one item per line.
    account.problems = QStringList{QStringLiteral("bad checksum (port 5: f0 f7)"),
                                   QStringLiteral("two\nlines")};
    const KeyboardMemoryDump dump = KeyboardMemoryDump::of(sim, QStringLiteral("Zorvik TARV3/TARV5 x"), account);
    KeyboardMemoryDump back;
    QString error;
    QVERIFY2(KeyboardMemoryDump::fromText(dump.toText(), &back, &error), qPrintable(error));
    QCOMPARE(back.device, QStringLiteral("Zorvik TARV3/TARV5 x"));
    QCOMPARE(back.currentTemplate, sim.currentTemplateNumber());
    QCOMPARE(back.bankEditFlag, sim.bankEditFlag());
    QCOMPARE(back.account.receivedMessages, 1705);
    QCOMPARE(back.account.receivedBytes, qint64(54000));
    QCOMPARE(back.account.sentMessages, 3001);
    QCOMPARE(back.account.sentBytes, qint64(54364));
    QCOMPARE(back.account.problemCount, 2);
    QCOMPARE(back.account.problems,
             QStringList({QStringLiteral("bad checksum (port 5: f0 f7)"), QStringLiteral("two lines")}));
    // Both memories of every template come back with the same payloads.
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        QCOMPARE(back.stored.at(t), sim.templatePayloads(Sim::Memory::Stored, t));
        QCOMPARE(back.editBuffer.at(t), sim.templatePayloads(Sim::Memory::EditBuffer, t));
    }
}

void TestPortKeyboard::dumpRefusesBrokenFiles_data()
{
    Sim sim;
    sim.fillWithPattern(1);
    // A good file, with an empty account, that every row below spoils in one place.
    const QByteArray good = KeyboardMemoryDump::of(sim, QStringLiteral("K"), PortKeyboard::Account()).toText();
    const QList<QByteArray> lines = good.split('\n');
    // Drops every line that starts with the prefix; the space after the number keeps other lines
    // from matching.
    auto without = [&](const QByteArray &prefix) {
        QByteArray text;
        for (const QByteArray &l : lines) {
            if (!l.startsWith(prefix))
                text += l + '\n';
        }
        return text;
    };
    // Replaces only the first occurrence of from.
    auto replaced = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray text = good;
        const int at = int(text.indexOf(from));
        return text.replace(at, from.size(), to);
    };

    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    // An empty text fails first on its missing current_template item.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("no \"current_template\"");
    QTest::newRow("no template 49 of the edit buffer")
        << without("edit 49 ") << QStringLiteral("template 49 of the edit buffer is missing");
    // Renaming stored 1 to stored 0 gives template 0 twice, and the repeat is what gets reported.
    QTest::newRow("a template twice") << replaced("stored 1 ", "stored 0 ") << QStringLiteral("a second time");
    QTest::newRow("template out of range") << replaced("stored 1 ", "stored 50 ")
                                           << QStringLiteral("not a template");
    // Two hex digits more make block 0 a byte longer, and the error names block 0.
    QTest::newRow("a block short") << replaced("stored 0 ", "stored 0 00") << QStringLiteral("block 0");
    QTest::newRow("not hex") << replaced("edit 7 ", "edit 7 zz") << QStringLiteral("block 0");
    // Cuts stored template 3's line at its last blank, dropping the last block; the error for that
    // is "not a template".
    QTest::newRow("a block missing") << [&] {
        QByteArray text = good;
        const int start = int(text.indexOf("stored 3 "));
        const int end = int(text.indexOf('\n', start));
        const int lastBlank = int(text.lastIndexOf(' ', end));
        return text.remove(lastBlank, end - lastBlank);
    }() << QStringLiteral("not a template");
    QTest::newRow("not a number") << replaced("received_bytes 0", "received_bytes many")
                                  << QStringLiteral("needs a number");
    // A negative count is refused like a non-number.
    QTest::newRow("negative") << replaced("sent_bytes 0", "sent_bytes -4") << QStringLiteral("needs a number");
    QTest::newRow("unknown item") << good + "colour blue\n" << QStringLiteral("unknown item");
}

void TestPortKeyboard::dumpRefusesBrokenFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    KeyboardMemoryDump dump;
    // Set beforehand to show that a failed read leaves the target as it was.
    dump.device = QStringLiteral("untouched");
    QString error;
    QVERIFY(!KeyboardMemoryDump::fromText(text, &dump, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(dump.device, QStringLiteral("untouched"));
}

QTEST_MAIN(TestPortKeyboard)
#include "tst_portkeyboard.moc"
