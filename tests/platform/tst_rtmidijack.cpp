// RtMidi on a real JACK server: a port the backend has opened is connected
// in the graph the server runs, so the first message either way goes
// through; the backend tells of ports that come and go, and an open port is
// linked again to a port that came back.
//
// Without a reachable JACK server the test skips, unless
// EDITOR_E2E_REQUIRE_JACK=1 says one must be there (the test command sets
// it once it has a server running), in which case it fails.

#include "platform/rtmidibackend.h"
#include "platform/rtmididriver.h"
#include "platform/rtmidiportnaming.h"
#include "platform/winmidi.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int DeliveryTimeoutMs = 10000;

// The other side: a JACK client of the test's own with one MIDI port each
// way. Its process callback can be made to take its time, as any client's
// does on a busy machine. The periods then stretch, and the server takes a
// new connection into the graph it runs only at the start of the next one,
// well after the call that made the connection has returned.
class JackPeer
{
public:
    static constexpr int SlowPeriodMs = 40;
    static constexpr std::size_t MaxMessageLength = 64;

    ~JackPeer()
    {
        if (m_client)
            jack_client_close(m_client);
    }

    bool open()
    {
        const QByteArray name = QStringLiteral("rtmidi jack test %1").arg(getpid()).toUtf8();
        m_client = jack_client_open(name.constData(), JackNoStartServer, nullptr);
        if (!m_client)
            return false;
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &JackPeer::process, this);
        return m_in && m_out && jack_activate(m_client) == 0;
    }

    std::string inName() const { return jack_port_name(m_in); }
    std::string outName() const { return jack_port_name(m_out); }
    // As the graph the server runs has it.
    bool inConnected() const { return jack_port_connected(m_in) > 0; }
    bool outConnected() const { return jack_port_connected(m_out) > 0; }

    void setSlow(bool slow) { m_slow.store(slow); }

    // Sends message on "out" in the next period.
    void sendSoon(const Bytes &message)
    {
        // Waits until the message before has gone out, so that the process
        // callback is done with the bytes.
        while (m_sendPending.load(std::memory_order_acquire))
            std::this_thread::yield();
        m_outgoingLength = std::min(message.size(), MaxMessageLength);
        std::copy_n(message.begin(), m_outgoingLength, m_outgoing.begin());
        m_sendPending.store(true, std::memory_order_release);
    }

    // The messages that arrived on "in" so far.
    std::vector<Bytes> received() const
    {
        std::vector<Bytes> messages;
        const int count = m_receivedCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
            messages.emplace_back(m_received[i].bytes.begin(), m_received[i].bytes.begin() + m_received[i].length);
        return messages;
    }

private:
    struct Message {
        std::array<unsigned char, MaxMessageLength> bytes{};
        std::size_t length = 0;
    };

    static int process(jack_nframes_t frames, void *self)
    {
        auto *peer = static_cast<JackPeer *>(self);
        void *in = jack_port_get_buffer(peer->m_in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            const int slot = peer->m_receivedCount.load(std::memory_order_relaxed);
            if (jack_midi_event_get(&event, in, i) != 0 || slot >= int(peer->m_received.size()))
                continue;
            Message &m = peer->m_received[std::size_t(slot)];
            m.length = std::min<std::size_t>(event.size, MaxMessageLength);
            std::copy_n(event.buffer, m.length, m.bytes.begin());
            peer->m_receivedCount.store(slot + 1, std::memory_order_release);
        }
        void *out = jack_port_get_buffer(peer->m_out, frames);
        jack_midi_clear_buffer(out);
        if (peer->m_sendPending.load(std::memory_order_acquire)) {
            jack_midi_event_write(out, 0, peer->m_outgoing.data(), peer->m_outgoingLength);
            peer->m_sendPending.store(false, std::memory_order_release);
        }
        if (peer->m_slow.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(SlowPeriodMs));
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_in = nullptr;
    jack_port_t *m_out = nullptr;
    std::atomic<bool> m_slow{false};
    std::atomic<bool> m_sendPending{false};
    std::array<unsigned char, MaxMessageLength> m_outgoing{};
    std::size_t m_outgoingLength = 0;
    std::array<Message, 16> m_received{};
    std::atomic<int> m_receivedCount{0};
};

// A device on the other side that adds and removes ports giving messages
// out, which the editor lists as inputs "<client>-<k>".
class JackDevice
{
public:
    ~JackDevice()
    {
        if (m_client)
            jack_client_close(m_client);
    }

    bool open(const std::string &name)
    {
        m_client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        // Sending nothing, it still runs each period: a client that JACK
        // does not run would hold up every client connected to its ports.
        return m_client && jack_set_process_callback(m_client, [](jack_nframes_t, void *) { return 0; }, nullptr) == 0
            && jack_activate(m_client) == 0;
    }

    // The port's full name, or empty when JACK refused it.
    std::string add(const std::string &port)
    {
        jack_port_t *p = jack_port_register(m_client, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!p)
            return {};
        m_ports[jack_port_name(p)] = p;
        return jack_port_name(p);
    }

    bool setAlias(const std::string &port, const std::string &alias)
    {
        const auto it = m_ports.find(port);
        return it != m_ports.end() && jack_port_set_alias(it->second, alias.c_str()) == 0;
    }

    bool remove(const std::string &port)
    {
        const auto it = m_ports.find(port);
        if (it == m_ports.end() || jack_port_unregister(m_client, it->second) != 0)
            return false;
        m_ports.erase(it);
        return true;
    }

    // As the graph the server runs has it.
    int connections(const std::string &port) const
    {
        const auto it = m_ports.find(port);
        return it == m_ports.end() ? -1 : jack_port_connected(it->second);
    }

private:
    jack_client_t *m_client = nullptr;
    std::map<std::string, jack_port_t *> m_ports;
};

// Takes nothing in: the test looks at connections only.
class IgnoringSink : public MidiInputSink
{
public:
    void shortMessage(DWORD) override {}
    void sysExData(const BYTE *, std::size_t) override {}
    void sysExFlush() override {}
    void shortError(DWORD) override {}
    void sysExError(const BYTE *, std::size_t) override {}
    void waitIdle() override {}
};

} // namespace

class TestRtMidiJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aPortIsConnectedOnceOpen_data();
    void aPortIsConnectedOnceOpen();
    void aPortIsLinkedAgainWhenItsPeerComesBack_data();
    void aPortIsLinkedAgainWhenItsPeerComesBack();
    void takingTheHandlerAwayWaitsForItsCall();
    void anOpenPortStaysWithItsPortWhenThePortsBeforeItGo();
    void portAliasesAreRead();
};

void TestRtMidiJack::initTestCase()
{
    qputenv("JACK_NO_START_SERVER", "1");
    jack_client_t *probe = jack_client_open("rtmidi jack test probe", JackNoStartServer, nullptr);
    if (!probe) {
        if (qgetenv("EDITOR_E2E_REQUIRE_JACK") == "1")
            QFAIL("No JACK server is reachable, and EDITOR_E2E_REQUIRE_JACK=1 requires one.");
        QSKIP("No JACK server is reachable: start one (jackd -S -t 100 --no-realtime -d dummy -p 64) "
              "to run the JACK port test.");
    }
    jack_client_close(probe);
}

void TestRtMidiJack::aPortIsConnectedOnceOpen_data()
{
    QTest::addColumn<bool>("output");
    QTest::newRow("output") << true;
    QTest::newRow("input") << false;
}

// JACK notes a connection at once but runs it only from a later period on;
// until then, what goes out on the port is lost, and nothing comes in. The
// backend hands out a port only once the running graph connects it. Each
// open lands at some point of a stretched period, so a few are made.
void TestRtMidiJack::aPortIsConnectedOnceOpen()
{
    QFETCH(bool, output);
    JackPeer peer;
    QVERIFY(peer.open());
    // A client name of this test's own, so that no editor running meanwhile
    // has clients of the same name.
    RtMidiSystem system(RtMidiBackend::Api::Jack,
                        QStringLiteral("rtmidi jack test editor %1").arg(getpid()).toStdString());
    peer.setSlow(true);
    const auto normalPeriods = qScopeGuard([&] { peer.setSlow(false); });

    const Bytes message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The backend throws where it cannot open.
    try {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (output) {
                const std::unique_ptr<RtMidiBackend::Output> port = system.openOutput(peer.inName());
                QVERIFY2(peer.inConnected(), "the output is open, but JACK does not run its connection yet");
                port->send(message.data(), message.size());
                QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), std::size_t(attempt), DeliveryTimeoutMs);
                QCOMPARE(peer.received().back(), message);
            } else {
                std::mutex mutex;
                std::vector<Bytes> received;
                const std::unique_ptr<RtMidiBackend::Input> port =
                    system.openInput(peer.outName(), [&](const unsigned char *bytes, std::size_t length) {
                        std::lock_guard<std::mutex> lock(mutex);
                        received.emplace_back(bytes, bytes + length);
                    });
                QVERIFY2(peer.outConnected(), "the input is open, but JACK does not run its connection yet");
                peer.sendSoon(message);
                const auto arrived = [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    return received;
                };
                QTRY_COMPARE_WITH_TIMEOUT(arrived().size(), std::size_t(1), DeliveryTimeoutMs);
                QCOMPARE(arrived().front(), message);
            }
        }
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestRtMidiJack::aPortIsLinkedAgainWhenItsPeerComesBack_data()
{
    aPortIsConnectedOnceOpen_data();
}

// The other side closes its client and opens it again under the same name,
// as a keyboard program started again does: the backend tells of each
// change, and our port, still open, is linked to the new port of the old
// name and carries messages again.
void TestRtMidiJack::aPortIsLinkedAgainWhenItsPeerComesBack()
{
    QFETCH(bool, output);
    RtMidiSystem system(RtMidiBackend::Api::Jack,
                        QStringLiteral("rtmidi jack test editor %1").arg(getpid()).toStdString());
    std::atomic<int> changes{0};
    system.setPortsChangedHandler([&] {
        ++changes;
        return true;
    });
    auto peer = std::make_unique<JackPeer>();
    QVERIFY(peer->open());
    const std::string peerPort = output ? peer->inName() : peer->outName();
    std::mutex mutex;
    std::vector<Bytes> received;
    const auto arrived = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    };
    const Bytes message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    try {
        std::unique_ptr<RtMidiBackend::Output> out;
        std::unique_ptr<RtMidiBackend::Input> in;
        if (output) {
            out = system.openOutput(peerPort);
        } else {
            in = system.openInput(peerPort, [&](const unsigned char *bytes, std::size_t length) {
                std::lock_guard<std::mutex> lock(mutex);
                received.emplace_back(bytes, bytes + length);
            });
        }
        RtMidiBackend::Port &ours = output ? static_cast<RtMidiBackend::Port &>(*out) : *in;

        int seen = changes.load();
        peer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(changes.load() > seen, DeliveryTimeoutMs);
        seen = changes.load();
        peer = std::make_unique<JackPeer>();
        QVERIFY(peer->open());
        QCOMPARE(output ? peer->inName() : peer->outName(), peerPort);
        QTRY_VERIFY_WITH_TIMEOUT(changes.load() > seen, DeliveryTimeoutMs);
        QVERIFY(!(output ? peer->inConnected() : peer->outConnected()));

        ours.relink(peerPort);
        ours.awaitLink();
        QVERIFY(output ? peer->inConnected() : peer->outConnected());
        ours.relink(peerPort); // linked already: nothing changes
        ours.awaitLink();
        if (output) {
            out->send(message.data(), message.size());
            QTRY_COMPARE_WITH_TIMEOUT(peer->received().size(), std::size_t(1), DeliveryTimeoutMs);
            QCOMPARE(peer->received().front(), message);
        } else {
            peer->sendSoon(message);
            QTRY_COMPARE_WITH_TIMEOUT(arrived().size(), std::size_t(1), DeliveryTimeoutMs);
            QCOMPARE(arrived().front(), message);
        }
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

// Whoever set the handler may go once it has taken it away again (the
// driver does so first as it goes): taking it away returns only after a call
// under way has ended. The call here holds on until that return, or for a
// second when the return waits for it, as it should.
void TestRtMidiJack::takingTheHandlerAwayWaitsForItsCall()
{
    std::mutex mutex;
    std::condition_variable changed;
    bool calling = false;
    bool ended = false;
    bool takenAway = false;
    // After what the handler uses: on a failure, it goes first and waits
    // for the call.
    RtMidiSystem system(RtMidiBackend::Api::Jack,
                        QStringLiteral("rtmidi jack test editor %1").arg(getpid()).toStdString());
    system.setPortsChangedHandler([&] {
        std::unique_lock<std::mutex> lock(mutex);
        calling = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return takenAway; });
        ended = true;
        return true;
    });
    JackPeer peer; // its ports come: a call starts
    QVERIFY(peer.open());
    {
        std::unique_lock<std::mutex> lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::milliseconds(DeliveryTimeoutMs), [&] { return calling; }));
    }
    system.setPortsChangedHandler(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    takenAway = true;
    changed.notify_all();
    QVERIFY2(ended, "the handler was taken away while a call of it ran");
}

// The driver's open port "<device>-2" stays with its port when the port
// listed before it goes, though "<device>-2" then reads as the device's next
// port (a device may take one of its ports away, and two devices of one
// name share their numbers, so one that goes moves the other's names). A
// second open port on another
// device, whose port goes and comes back after, shows when the driver has
// dealt with the change: once that one is connected again, every change
// before has been looked at.
void TestRtMidiJack::anOpenPortStaysWithItsPortWhenThePortsBeforeItGo()
{
    const QString prefix = QStringLiteral("rtmidi jack test %1 ").arg(getpid());
    JackDevice device;
    JackDevice other;
    QVERIFY(device.open((prefix + QStringLiteral("device")).toStdString()));
    QVERIFY(other.open((prefix + QStringLiteral("other")).toStdString()));
    for (const char *port : {"a", "b", "c"})
        QVERIFY(!device.add(port).empty());
    const std::string marker = other.add("x");
    QVERIFY(!marker.empty());

    const std::string editor = (prefix + QStringLiteral("editor")).toStdString();
    auto backend = std::make_unique<RtMidiSystem>(RtMidiBackend::Api::Jack, editor);
    RtMidiSystem &system = *backend;
    RtMidiDriver driver(std::move(backend));
    // Where the system lists the device's ports: JACK hands out the slots
    // of ports gone before, so their order need not be that of adding.
    const QString deviceName = prefix + QStringLiteral("device");
    const std::vector<std::string> listed = system.portNames(MidiDirection::Input);
    std::map<QString, std::string> byName;
    for (const auto &p : RtMidiPortNaming::name(RtMidiBackend::Api::Jack, listed, QString::fromStdString(editor)))
        byName[p.name] = listed[p.index];
    const std::string first = byName[deviceName + QStringLiteral("-1")];
    const std::string second = byName[deviceName + QStringLiteral("-2")];
    const std::string third = byName[deviceName + QStringLiteral("-3")];
    QVERIFY(!first.empty() && !second.empty() && !third.empty());

    const UINT count = driver.portCount(MidiDirection::Input);
    const auto open = [&](const QString &name, std::unique_ptr<MidiDriverInput> *port) {
        for (UINT i = 0; i < count; ++i) {
            QString n;
            if (driver.portName(MidiDirection::Input, i, &n) == MMSYSERR_NOERROR && n == name)
                return driver.openInput(i, std::make_shared<IgnoringSink>(), port);
        }
        return MMRESULT(MMSYSERR_BADDEVICEID);
    };
    std::unique_ptr<MidiDriverInput> ours;
    std::unique_ptr<MidiDriverInput> watching;
    QCOMPARE(open(deviceName + QStringLiteral("-2"), &ours), MMSYSERR_NOERROR);
    QCOMPARE(open(prefix + QStringLiteral("other-1"), &watching), MMSYSERR_NOERROR);
    QCOMPARE(device.connections(second), 1);
    QCOMPARE(other.connections(marker), 1);

    QVERIFY(device.remove(first));
    QVERIFY(other.remove(marker));
    QCOMPARE(other.add("x"), marker);
    QTRY_COMPARE_WITH_TIMEOUT(other.connections(marker), 1, DeliveryTimeoutMs);
    QCOMPARE(device.connections(second), 1);
    QCOMPARE(device.connections(third), 0);
}

// jackd names the device of its own ALSA MIDI ports in their aliases, which
// the backend reads as JACK keeps them: none, one or two. A port that is
// not there has none, and where there is no ALSA sequencer, there are no
// ALSA clients either; neither is an error.
void TestRtMidiJack::portAliasesAreRead()
{
    JackDevice device;
    QVERIFY(device.open(QStringLiteral("rtmidi jack test %1 aliased").arg(getpid()).toStdString()));
    const std::string none = device.add("none");
    const std::string one = device.add("one");
    const std::string two = device.add("two");
    QVERIFY(!none.empty() && !one.empty() && !two.empty());
    const std::string seq = "alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_1";
    const std::string seqOther = "Zorvik-TARV3/TARV5:midi/playback_1";
    QVERIFY(device.setAlias(one, seq));
    QVERIFY(device.setAlias(two, seq));
    QVERIFY(device.setAlias(two, seqOther));

    RtMidiSystem system(RtMidiBackend::Api::Jack,
                        QStringLiteral("rtmidi jack test editor %1").arg(getpid()).toStdString());
    try {
        QCOMPARE(system.portAliases(none), std::vector<std::string>{});
        QCOMPARE(system.portAliases(one), std::vector<std::string>{seq});
        QCOMPARE(system.portAliases(two), (std::vector<std::string>{seq, seqOther}));
        QCOMPARE(system.portAliases(none + " gone"), std::vector<std::string>{});
        for (const RtMidiBackend::AlsaClient &client : system.alsaClients())
            QVERIFY(!client.name.empty());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

QTEST_GUILESS_MAIN(TestRtMidiJack)
#include "tst_rtmidijack.moc"
