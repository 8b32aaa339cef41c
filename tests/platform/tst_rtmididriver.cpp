// The RtMidi driver without a MIDI server: port naming, packing in both
// directions, holding chunked system exclusive, library exceptions turned
// into winmm results, and open ports linked again by name when the ports
// change, through a fake library behind the seam.

#include "platform/rtmididriver.h"
#include "platform/sysexjoiner.h"
#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <rtmidi/RtMidi.h>

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes hex(const QString &text)
{
    Bytes result;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.push_back(static_cast<unsigned char>(part.toUInt(nullptr, 16)));
    return result;
}

QString hexText(const Bytes &bytes)
{
    QStringList parts;
    for (unsigned char b : bytes)
        parts.append(QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(' '));
}

// What the fake library was asked to do, and what it should throw.
using Aliases = std::map<std::string, std::vector<std::string>>;
using AlsaClients = std::vector<RtMidiBackend::AlsaClient>;

struct FakeState {
    std::mutex mutex;
    std::vector<std::string> ports[2];
    // What the system says of its ports besides their names.
    Aliases aliases;
    AlsaClients alsaClients;
    std::vector<QString> sent;
    std::vector<unsigned int> opened[2];
    // The port each open port is linked to now, in the order they opened.
    std::vector<std::string> linkedTo[2];
    RtMidiBackend::InputCallback input;
    std::function<void()> onList, onOpen, onSend, onRelink; // throw from these
    std::function<void()> onAwait; // runs at the start of a wait for a link
    // What the driver asked of the open ports: to link to a port ("in
    // <name>", "out <name>"), and to wait for the link ("await in").
    QStringList relinked;
    // The driver's handler, and how many calls of it run. As the real
    // backend does, taking the handler away waits for those calls to end.
    RtMidiBackend::PortsChanged portsChanged;
    int handling = 0;
    bool handlerTakenAway = false;
    std::condition_variable handlingChanged;

    void record(const QString &what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        relinked.append(what);
    }

    void relink(MidiDirection direction, std::size_t slot, const std::string &port)
    {
        if (onRelink)
            onRelink();
        const bool input = direction == MidiDirection::Input;
        record(QStringLiteral("%1 %2").arg(input ? QLatin1String("in") : QLatin1String("out"),
                                           QString::fromStdString(port)));
        std::lock_guard<std::mutex> lock(mutex);
        linkedTo[int(direction)][slot] = port;
    }

    // The wait for a port's link. As on JACK, it holds nothing of the port
    // and fails when the port has closed meanwhile.
    static RtMidiBackend::Port::Await await(std::shared_ptr<FakeState> state, const char *direction,
                                            std::shared_ptr<std::atomic<bool>> closed)
    {
        return [state, direction, closed] {
            if (state->onAwait)
                state->onAwait();
            if (closed->load())
                throw RtMidiError("the port went away", RtMidiError::INVALID_DEVICE);
            state->record(QStringLiteral("await %1").arg(QLatin1String(direction)));
        };
    }

    bool hasHandler()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bool(portsChanged);
    }

    // Tells the driver that ports changed, as the backend's thread does;
    // true without a handler.
    bool changed()
    {
        RtMidiBackend::PortsChanged handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!portsChanged)
                return true;
            handler = portsChanged;
            ++handling;
        }
        const bool result = handler();
        handler = nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        --handling;
        handlingChanged.notify_all();
        return result;
    }

    void setHandler(RtMidiBackend::PortsChanged handler)
    {
        std::unique_lock<std::mutex> lock(mutex);
        portsChanged = std::move(handler);
        if (portsChanged)
            return;
        handlerTakenAway = true;
        handlingChanged.notify_all();
        handlingChanged.wait(lock, [this] { return handling == 0; });
    }
};

// Holds a thread at a point of the test's choosing until the test lets it
// go on (or, so that a fault shows as a failure and not as a hang, until a
// long time has passed).
class Gate
{
public:
    // On the thread to hold: true when let go, false after the time-out.
    bool pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        const bool opened = m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        m_passed = true;
        return opened;
    }
    bool awaitWaiting()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool passed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_open = false;
    bool m_passed = false;
};

class FakeBackend : public RtMidiBackend
{
public:
    FakeBackend(std::shared_ptr<FakeState> state, Api api = Api::Alsa)
        : m_state(std::move(state)), m_api(api)
    {
    }
    Api api() const override { return m_api; }
    std::string ownClientName() const override { return RtMidiDriver::kClientName; }
    std::vector<std::string> portNames(MidiDirection d) override
    {
        if (m_state->onList)
            m_state->onList();
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->ports[int(d)];
    }
    std::vector<std::string> portAliases(const std::string &port) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const auto it = m_state->aliases.find(port);
        return it == m_state->aliases.end() ? std::vector<std::string>{} : it->second;
    }
    AlsaClients alsaClients() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->alsaClients;
    }
    // The number of the port in the fake's list, which the tests record.
    unsigned int indexOf(MidiDirection d, const std::string &port)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const auto &names = m_state->ports[int(d)];
        return unsigned(std::find(names.begin(), names.end(), port) - names.begin());
    }
    std::unique_ptr<Input> openInput(const std::string &port, InputCallback callback) override
    {
        const unsigned int index = indexOf(MidiDirection::Input, port);
        if (m_state->onOpen)
            m_state->onOpen();
        struct In : Input {
            std::shared_ptr<FakeState> state;
            std::size_t slot = 0;
            std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
            void relink(const std::string &port) override { state->relink(MidiDirection::Input, slot, port); }
            Await linkAwait() const override { return FakeState::await(state, "in", closed); }
            ~In() override
            {
                closed->store(true);
                // What the callback holds goes outside the lock: with it
                // may go another open port, which takes the lock.
                InputCallback callback;
                std::lock_guard<std::mutex> lock(state->mutex);
                callback.swap(state->input);
            }
        };
        auto in = std::make_unique<In>();
        in->state = m_state;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->input.swap(callback); // the one before goes outside the lock
        m_state->opened[0].push_back(index);
        in->slot = m_state->linkedTo[0].size();
        m_state->linkedTo[0].push_back(port);
        return in;
    }
    std::unique_ptr<Output> openOutput(const std::string &port) override
    {
        const unsigned int index = indexOf(MidiDirection::Output, port);
        if (m_state->onOpen)
            m_state->onOpen();
        struct Out : Output {
            std::shared_ptr<FakeState> state;
            std::size_t slot = 0;
            std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
            ~Out() override { closed->store(true); }
            void relink(const std::string &port) override { state->relink(MidiDirection::Output, slot, port); }
            Await linkAwait() const override { return FakeState::await(state, "out", closed); }
            void send(const unsigned char *bytes, std::size_t length) override
            {
                if (state->onSend)
                    state->onSend();
                std::lock_guard<std::mutex> lock(state->mutex);
                state->sent.push_back(hexText(Bytes(bytes, bytes + length)));
            }
        };
        auto out = std::make_unique<Out>();
        out->state = m_state;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->opened[1].push_back(index);
        out->slot = m_state->linkedTo[1].size();
        m_state->linkedTo[1].push_back(port);
        return out;
    }
    void setPortsChangedHandler(PortsChanged handler) override { m_state->setHandler(std::move(handler)); }

private:
    std::shared_ptr<FakeState> m_state;
    Api m_api;
};

// Records what the driver hands to the layer.
class RecordingSink : public MidiInputSink
{
public:
    void shortMessage(DWORD packed) override
    {
        calls.append(QStringLiteral("short ") + QStringLiteral("%1").arg(packed, 6, 16, QLatin1Char('0')).toUpper());
    }
    void sysExData(const BYTE *bytes, std::size_t length) override
    {
        calls.append(QStringLiteral("sysex ") + hexText(Bytes(bytes, bytes + length)));
    }
    void sysExFlush() override {}
    void shortError(DWORD) override {}
    void sysExError(const BYTE *, std::size_t) override {}
    void waitIdle() override {}
    QStringList calls;
};

struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList entries;

    static void callback(void *, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        auto *log = reinterpret_cast<CallbackLog *>(instance);
        QString entry;
        if (message == MIM_DATA)
            entry = QStringLiteral("data ") + QStringLiteral("%1").arg(p1, 6, 16, QLatin1Char('0')).toUpper();
        else if (message == MIM_LONGDATA) {
            auto *h = reinterpret_cast<MIDIHDR *>(p1);
            const auto *b = reinterpret_cast<const unsigned char *>(h->lpData);
            entry = QStringLiteral("long ") + hexText(Bytes(b, b + h->dwBytesRecorded));
        } else if (message == MOM_DONE)
            entry = QStringLiteral("done");
        else
            return;
        std::lock_guard<std::mutex> lock(log->mutex);
        log->entries.append(entry);
        log->changed.notify_all();
    }

    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return entries.size() >= n; });
    }
};

QStringList texts(const std::vector<std::string> &strings)
{
    QStringList result;
    for (const std::string &s : strings)
        result.append(QString::fromStdString(s));
    return result;
}

QStringList names(const QVector<RtMidiPortNaming::Port> &ports)
{
    QStringList result;
    for (const auto &p : ports)
        result.append(QStringLiteral("%1:%2").arg(p.index).arg(p.name));
    return result;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<std::vector<std::string>>)
Q_DECLARE_METATYPE(Aliases)
Q_DECLARE_METATYPE(AlsaClients)

class TestRtMidiDriver : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void portsAreNamedByDevice_data();
    void portsAreNamedByDevice();
    void jackPortsAreNamedByTheDeviceTheyStandFor_data();
    void jackPortsAreNamedByTheDeviceTheyStandFor();
    void theDriverNamesJackdsOwnPortsByTheirAliases();
    void longDeviceNamesKeepTheirNumber();
    void incomingMessagesArePackedForTheLayer_data();
    void incomingMessagesArePackedForTheLayer();
    void shortMessagesGoOutWithTheirLength_data();
    void shortMessagesGoOutWithTheirLength();
    void chunksAreHeldUntilTheMessageIsWhole_data();
    void chunksAreHeldUntilTheMessageIsWhole();
    void theLayerWorksOverTheDriver();
    void libraryExceptionsBecomeResults_data();
    void libraryExceptionsBecomeResults();
    void aFailedSendDropsTheHeldPieces();
    void openPortsAreLinkedAgainByName_data();
    void openPortsAreLinkedAgainByName();
    void anOpenPortStaysWithItsPortWhileThatIsThere_data();
    void anOpenPortStaysWithItsPortWhileThatIsThere();
    void portsCloseWhileTheyAreLinkedAgain();
    void theDriverGoesWhileItLinksPortsAgain();
    void aPortClosesWhileItsLinkIsAwaited();
    void theDriverIsChosenByTheEnvironment();
};

void TestRtMidiDriver::cleanup()
{
    setMidiDriver(nullptr);
    qunsetenv("EDITOR_MIDI_DRIVER");
}

void TestRtMidiDriver::portsAreNamedByDevice_data()
{
    QTest::addColumn<bool>("jack");
    QTest::addColumn<std::vector<std::string>>("raw");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ALSA: several clients and ports")
        << false
        << std::vector<std::string>{"Midi Through:Midi Through Port-0 14:0",
                                    "Zorvik TARV3/TARV5:Zorvik TARV3/TARV5 MIDI 1 20:0",
                                    "Zorvik TARV3/TARV5:Zorvik TARV3/TARV5 MIDI 2 20:1",
                                    "Other:Out A 24:0",
                                    "Zorvik TARV3/TARV5:Zorvik TARV3/TARV5 MIDI 3 20:2"}
        << QStringList{"0:Midi Through-1", "1:Zorvik TARV3/TARV5-1", "2:Zorvik TARV3/TARV5-2",
                       "3:Other-1", "4:Zorvik TARV3/TARV5-3"};
    QTest::newRow("ALSA: a client name with ':' and '-'")
        << false
        << std::vector<std::string>{"Synth: A-B:Synth: A-B Port 1 130:0",
                                    "Synth: A-B:Synth: A-B Port 2 130:1",
                                    "Synth: A-B:Synth: A-B Port 3 131:0"}
        << QStringList{"0:Synth: A-B-1", "1:Synth: A-B-2", "2:Synth: A-B-3"};
    QTest::newRow("ALSA: port names with ':'")
        << false << std::vector<std::string>{"Keys:Port:1 28:0", "Keys:Port:2 28:1"}
        << QStringList{"0:Keys-1", "1:Keys-2"};
    QTest::newRow("ALSA: one client per port, same name")
        << false << std::vector<std::string>{"Sim:in 129:0", "Sim:in 130:0", "Sim:in 131:0"}
        << QStringList{"0:Sim-1", "1:Sim-2", "2:Sim-3"};
    QTest::newRow("ALSA: the editor's own clients are left out")
        << false
        << std::vector<std::string>{"TARV Remote Editor:Output 140:0", "Keys:Keys MIDI 1 28:0"}
        << QStringList{"1:Keys-1"};
    QTest::newRow("ALSA: without ids") << false << std::vector<std::string>{"Odd:thing"}
                                       << QStringList{"0:Odd-1"};
    QTest::newRow("JACK: clients and ports")
        << true
        << std::vector<std::string>{"system:midi_capture_1", "system:midi_capture_2",
                                    "Zorvik TARV3/TARV5:MIDI 1",
                                    "a2j:Midi Through [14] (capture): Midi Through Port-0",
                                    "TARV Remote Editor:Input", "TARV Remote Editor-01:Input",
                                    "Zorvik TARV3/TARV5:MIDI 2", "Zorvik TARV3/TARV5-01:port:two"}
        << QStringList{"0:system-1", "1:system-2", "2:Zorvik TARV3/TARV5-1", "3:Midi Through-1",
                       "6:Zorvik TARV3/TARV5-2", "7:Zorvik TARV3/TARV5-01-1"};
    QTest::newRow("no ports") << true << std::vector<std::string>{} << QStringList{};
}

void TestRtMidiDriver::portsAreNamedByDevice()
{
    QFETCH(bool, jack);
    QFETCH(std::vector<std::string>, raw);
    QFETCH(QStringList, expected);
    const auto api = jack ? RtMidiBackend::Api::Jack : RtMidiBackend::Api::Alsa;
    QCOMPARE(names(RtMidiPortNaming::name(api, raw, QString::fromLatin1(RtMidiDriver::kClientName))),
             expected);
}

void TestRtMidiDriver::jackPortsAreNamedByTheDeviceTheyStandFor_data()
{
    QTest::addColumn<std::vector<std::string>>("raw");
    QTest::addColumn<Aliases>("aliases");
    QTest::addColumn<AlsaClients>("alsaClients");
    QTest::addColumn<QStringList>("expected");

    const std::string keys = "Zorvik TARV3/TARV5";
    const auto a2j = [](const std::string &device, int id, const char *direction, const std::string &port) {
        return "a2j:" + device + " [" + std::to_string(id) + "] (" + direction + "): " + port;
    };
    // a2j holds every ALSA device's ports, each device's in the order the
    // bridge met them, other devices' in between.
    for (const char *direction : {"capture", "playback"}) {
        QTest::newRow(qPrintable(QStringLiteral("a2j: devices side by side (%1)").arg(QLatin1String(direction))))
            << std::vector<std::string>{a2j("Midi Through", 14, direction, "Midi Through Port-0"),
                                        a2j(keys, 24, direction, keys + " MIDI 1"),
                                        a2j(keys, 24, direction, keys + " MIDI 2"),
                                        a2j("Pad", 28, direction, "Pad MIDI 1"),
                                        a2j(keys, 24, direction, keys + " MIDI 3"),
                                        a2j(keys, 24, direction, keys + " MIDI 4"),
                                        a2j(keys, 24, direction, keys + " MIDI 5")}
            << Aliases{} << AlsaClients{}
            << QStringList{"0:Midi Through-1", "1:Zorvik TARV3/TARV5-1", "2:Zorvik TARV3/TARV5-2", "3:Pad-1",
                           "4:Zorvik TARV3/TARV5-3", "5:Zorvik TARV3/TARV5-4", "6:Zorvik TARV3/TARV5-5"};
    }
    // Two keyboards of one name: one after the other, the one listed first
    // first, as two ALSA clients of one name are.
    QTest::newRow("a2j: two devices of one name")
        << std::vector<std::string>{a2j("K", 28, "capture", "K MIDI 1"), a2j("K", 24, "capture", "K MIDI 1"),
                                    a2j("K", 24, "capture", "K MIDI 2"), a2j("K", 28, "capture", "K MIDI 2")}
        << Aliases{} << AlsaClients{} << QStringList{"0:K-1", "1:K-3", "2:K-4", "3:K-2"};
    QTest::newRow("a2j: without client ids")
        << std::vector<std::string>{"a2j:Keys (capture): Keys MIDI 1", "a2j:Pad (capture): Pad MIDI 1",
                                    "a2j:Keys (capture): Keys MIDI 2"}
        << Aliases{} << AlsaClients{} << QStringList{"0:Keys-1", "1:Pad-1", "2:Keys-2"};
    QTest::newRow("a2j: device names with ':', brackets and the bridge's words")
        << std::vector<std::string>{a2j("Synth: A-B [mk2]", 130, "capture", "Synth: A-B [mk2] Port 1"),
                                    a2j("Box (capture)", 131, "capture", "Box (capture) [7] (capture): 1"),
                                    "a2j:Synth: A-B [mk2] [130] (capture): Synth: A-B [mk2] Port 2"}
        << Aliases{} << AlsaClients{} << QStringList{"0:Synth: A-B [mk2]-1", "1:Box (capture)-1", "2:Synth: A-B [mk2]-2"};
    QTest::newRow("a2j: a port it does not name so") << std::vector<std::string>{"a2j:odd", "a2j:odd: port"}
                                                      << Aliases{} << AlsaClients{}
                                                      << QStringList{"0:a2j-1", "1:a2j-2"};

    // PipeWire's bridge gives each port's ALSA number: the device's order,
    // however the ports are listed.
    const auto bridge = [](const std::string &device, const char *direction, int n, const std::string &port) {
        return "Midi-Bridge:" + device + ":(" + direction + "_" + std::to_string(n) + ") " + port;
    };
    QTest::newRow("PipeWire: devices side by side, each in its own order")
        << std::vector<std::string>{bridge("Midi Through", "capture", 0, "Midi Through Port-0"),
                                    bridge(keys, "capture", 1, keys + " MIDI 2"),
                                    bridge(keys, "capture", 0, keys + " MIDI 1"),
                                    bridge("Pad", "capture", 0, "Pad MIDI 1"),
                                    bridge(keys, "capture", 4, keys + " MIDI 5"),
                                    bridge(keys, "capture", 2, keys + " MIDI 3"),
                                    bridge(keys, "capture", 3, keys + " MIDI 4")}
        << Aliases{} << AlsaClients{}
        << QStringList{"0:Midi Through-1", "1:Zorvik TARV3/TARV5-2", "2:Zorvik TARV3/TARV5-1", "3:Pad-1",
                       "4:Zorvik TARV3/TARV5-5", "5:Zorvik TARV3/TARV5-3", "6:Zorvik TARV3/TARV5-4"};
    // Where ALSA knows the card, the bridge names the device by the card's
    // long name, ":" and all.
    const std::string longName = keys + " at usb-0000:00:14-0-2- high speed";
    QTest::newRow("PipeWire: playback, a card's long name")
        << std::vector<std::string>{bridge(longName, "playback", 0, keys + " MIDI 1"),
                                    bridge("Synth: A-B [mk2]", "playback", 0, "Synth: A-B [mk2] Port 1"),
                                    bridge(longName, "playback", 1, keys + " MIDI 2")}
        << Aliases{} << AlsaClients{}
        << QStringList{"0:" + QString::fromStdString(longName) + "-1", "1:Synth: A-B [mk2]-1",
                       "2:" + QString::fromStdString(longName) + "-2"};
    QTest::newRow("PipeWire: a port it does not name so")
        << std::vector<std::string>{"Midi-Bridge:Keys MIDI 1"} << Aliases{} << AlsaClients{}
        << QStringList{"0:Midi-Bridge-1"};

    // jackd's sequencer backend: "system:midi_capture_<n>" in the order the
    // devices' ports appeared, the device in the aliases with "-" for its
    // blanks, and the port's ALSA number + 1.
    const std::vector<std::string> system{"system:midi_capture_1", "system:midi_capture_2",
                                          "system:midi_capture_3", "system:midi_capture_4"};
    const Aliases seq{
        {system[0], {"alsa_pcm:Midi-Through/midi_playback_1", "Midi-Through:midi/playback_1"}},
        {system[1], {"alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_2", "Zorvik-TARV3/TARV5:midi/playback_2"}},
        {system[2], {"alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_1", "Zorvik-TARV3/TARV5:midi/playback_1"}},
        {system[3], {"Zorvik-TARV3/TARV5:midi/playback_3"}}};
    const AlsaClients alsa{{"System", -1}, {"Midi Through", -1}, {keys, 1}, {"Pad", 2}};
    QTest::newRow("system: sequencer aliases, the names ALSA has")
        << system << seq << alsa
        << QStringList{"0:Midi Through-1", "1:Zorvik TARV3/TARV5-2", "2:Zorvik TARV3/TARV5-1",
                       "3:Zorvik TARV3/TARV5-3"};
    QTest::newRow("system: sequencer aliases, no ALSA sequencer here")
        << system << seq << AlsaClients{}
        << QStringList{"0:Midi-Through-1", "1:Zorvik-TARV3/TARV5-2", "2:Zorvik-TARV3/TARV5-1",
                       "3:Zorvik-TARV3/TARV5-3"};
    // Which of two clients that read alike it was cannot be told.
    QTest::newRow("system: sequencer aliases, two ALSA names alike")
        << std::vector<std::string>{system[1]} << seq << AlsaClients{{keys, 1}, {"Zorvik.TARV3/TARV5", -1}}
        << QStringList{"0:Zorvik-TARV3/TARV5-1"};
    // jackd's raw backend names only the card, and the port's own name.
    const Aliases raw{{system[0], {"in-hw-1-0-1-Zorvik-TARV3-TARV5-MIDI-2"}},
                      {system[1], {"in-hw-2-0-0-Pad-MIDI-1"}},
                      {system[2], {"in-hw-1-0-0-Zorvik-TARV3-TARV5-MIDI-1"}}};
    QTest::newRow("system: raw aliases, the card's ALSA client")
        << std::vector<std::string>{system[0], system[1], system[2]} << raw << alsa
        << QStringList{"0:Zorvik TARV3/TARV5-2", "1:Pad-1", "2:Zorvik TARV3/TARV5-1"};
    QTest::newRow("system: raw aliases, no ALSA sequencer here")
        << std::vector<std::string>{system[0], system[1], system[2]} << raw << AlsaClients{}
        << QStringList{"0:hw:1,0-2", "1:hw:2,0-1", "2:hw:1,0-1"};
    // jack2's alsarawmidi driver: card and device from 1, the device's
    // name as it is, the subdevice from 1.
    QTest::newRow("system: alsarawmidi aliases")
        << std::vector<std::string>{"system:midi_playback_1", "system:midi_playback_2", "system:midi_playback_3"}
        << Aliases{{"system:midi_playback_1", {"system:2-1 Zorvik TARV3/TARV5 2 out"}},
                   {"system:midi_playback_2", {"system:3-1 Pad 1 out"}},
                   {"system:midi_playback_3", {"system:2-1 Zorvik TARV3/TARV5 1 out"}}}
        << AlsaClients{} << QStringList{"0:Zorvik TARV3/TARV5-2", "1:Pad-1", "2:Zorvik TARV3/TARV5-1"};
    QTest::newRow("system: without aliases, or none that names a device")
        << system << Aliases{{system[1], {"something else"}}} << alsa
        << QStringList{"0:system-1", "1:system-2", "2:system-3", "3:system-4"};
    // Only jackd's own ports are named by their aliases; a client keeps its
    // name, and the editor's own ports stay out.
    QTest::newRow("plain clients")
        << std::vector<std::string>{"Keys:out 1", "a2jx:Pad [24] (capture): Pad MIDI 1",
                                    "TARV Remote Editor-02:Input", "Keys:out 2"}
        << Aliases{{"Keys:out 1", {"alsa_pcm:Other/midi_playback_1"}}} << alsa
        << QStringList{"0:Keys-1", "1:a2jx-1", "3:Keys-2"};
}

void TestRtMidiDriver::jackPortsAreNamedByTheDeviceTheyStandFor()
{
    QFETCH(std::vector<std::string>, raw);
    QFETCH(Aliases, aliases);
    QFETCH(AlsaClients, alsaClients);
    QFETCH(QStringList, expected);
    RtMidiPortNaming::Details details;
    details.aliases = aliases;
    details.alsaClients = alsaClients;
    QCOMPARE(names(RtMidiPortNaming::name(RtMidiBackend::Api::Jack, raw,
                                          QString::fromLatin1(RtMidiDriver::kClientName), 127, details)),
             expected);
}

// The aliases and the ALSA clients come from the backend; what the layer
// lists carries the device's name.
void TestRtMidiDriver::theDriverNamesJackdsOwnPortsByTheirAliases()
{
    auto state = std::make_shared<FakeState>();
    state->ports[0] = {"system:midi_capture_1", "system:midi_capture_2", "Synth:out"};
    state->aliases = {{"system:midi_capture_1", {"alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_2"}},
                      {"system:midi_capture_2", {"alsa_pcm:Zorvik-TARV3/TARV5/midi_playback_1"}},
                      {"Synth:out", {"alsa_pcm:Other/midi_playback_1"}}};
    state->alsaClients = {{"Zorvik TARV3/TARV5", 1}};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state, RtMidiBackend::Api::Jack)));
    QCOMPARE(midiInGetNumDevs(), 3u);
    QStringList listed;
    for (UINT id = 0; id < 3; ++id) {
        MIDIINCAPSW caps;
        QCOMPARE(midiInGetDevCapsW(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        listed << QString::fromWCharArray(caps.szPname);
    }
    QCOMPARE(listed, (QStringList{"Zorvik TARV3/TARV5-2", "Zorvik TARV3/TARV5-1", "Synth-1"}));

    // On ALSA there is nothing of the kind to ask for.
    state->ports[0] = {"system:midi_capture_1"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state, RtMidiBackend::Api::Alsa)));
    QCOMPARE(midiInGetNumDevs(), 1u);
    MIDIINCAPSW caps;
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(caps.szPname), QStringLiteral("system-1"));
}

void TestRtMidiDriver::longDeviceNamesKeepTheirNumber()
{
    const std::string device(300, 'd');
    const auto ports = RtMidiPortNaming::name(RtMidiBackend::Api::Jack,
                                              {device + ":a", device + ":b"}, QString(), 127);
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[1].name.size(), 127);
    QVERIFY(ports[1].name.endsWith(QLatin1String("d-2")));

    // Through the layer the full name arrives, suffix included.
    auto state = std::make_shared<FakeState>();
    state->ports[0] = {device + ":a"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state, RtMidiBackend::Api::Jack)));
    QCOMPARE(midiInGetNumDevs(), 1u);
    MIDIINCAPSW caps;
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    QVERIFY(QString::fromWCharArray(caps.szPname).endsWith(QLatin1String("d-1")));
}

void TestRtMidiDriver::incomingMessagesArePackedForTheLayer_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("call");
    QTest::newRow("note on") << "90 40 7F" << "short 7F4090";
    QTest::newRow("program change") << "C3 05" << "short 0005C3";
    QTest::newRow("active sensing") << "FE" << "short 0000FE";
    QTest::newRow("system exclusive") << "F0 43 10 4C F7" << "sysex F0 43 10 4C F7";
    QTest::newRow("a piece of one") << "01 02 F7" << "sysex 01 02 F7";
    QTest::newRow("a piece that goes on") << "F0 43 10" << "sysex F0 43 10";
    QTest::newRow("realtime inside stays inside") << "F0 01 F8 02 F7" << "sysex F0 01 F8 02 F7";
    QTest::newRow("nothing") << "" << "";
    // Several messages in one event come apart as winmm would deliver them.
    QTest::newRow("two short messages") << "90 40 7F 80 40 00" << "short 7F4090|short 004080";
    QTest::newRow("short messages after system exclusive")
        << "F0 01 F7 FE C1 02 90 40 7F" << "sysex F0 01 F7|short 0000FE|short 0002C1|short 7F4090";
    QTest::newRow("system exclusive after a short message") << "FE F0 01 F7" << "short 0000FE|sysex F0 01 F7";
    QTest::newRow("a cut-off short message") << "B0 07" << "short 0007B0";
}

void TestRtMidiDriver::incomingMessagesArePackedForTheLayer()
{
    QFETCH(QString, bytes);
    QFETCH(QString, call);
    RecordingSink sink;
    const Bytes b = hex(bytes);
    RtMidiDriver::deliverInput(b.data(), b.size(), sink);
    QCOMPARE(sink.calls, call.isEmpty() ? QStringList() : call.split(QLatin1Char('|')));
}

void TestRtMidiDriver::shortMessagesGoOutWithTheirLength_data()
{
    QTest::addColumn<uint>("packed");
    QTest::addColumn<QString>("bytes");
    QTest::newRow("note on") << 0x7F4090u << "90 40 7F";
    QTest::newRow("program change") << 0x0005C3u << "C3 05";
    QTest::newRow("channel pressure") << 0x0011D0u << "D0 11";
    QTest::newRow("pitch bend") << 0x4000E0u << "E0 00 40";
    QTest::newRow("song position") << 0x0102F2u << "F2 02 01";
    QTest::newRow("active sensing") << 0x0000FEu << "FE";
}

void TestRtMidiDriver::shortMessagesGoOutWithTheirLength()
{
    QFETCH(uint, packed);
    QFETCH(QString, bytes);
    QCOMPARE(hexText(RtMidiDriver::shortMessageBytes(packed)), bytes);
}

void TestRtMidiDriver::chunksAreHeldUntilTheMessageIsWhole_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("whole") << QStringList{"F0 01 F7"} << QStringList{"F0 01 F7"};
    QTest::newRow("in three chunks") << QStringList{"F0 01", "02", "03 F7"}
                                     << QStringList{"F0 01 02 03 F7"};
    QTest::newRow("two messages in one chunk") << QStringList{"F0 01 F7 F0 02 F7"}
                                               << QStringList{"F0 01 F7", "F0 02 F7"};
    QTest::newRow("the end of one and the start of the next")
        << QStringList{"F0 01", "F7 F0 02", "F7"} << QStringList{"F0 01 F7", "F0 02 F7"};
    QTest::newRow("an unfinished message is dropped by the next")
        << QStringList{"F0 01 02", "F0 03 F7"} << QStringList{"F0 03 F7"};
    QTest::newRow("bytes outside system exclusive pass") << QStringList{"F8", "F7 01 02"}
                                                         << QStringList{"F8", "F7 01 02"};
    QTest::newRow("still held") << QStringList{"F0 01 02"} << QStringList{};
}

void TestRtMidiDriver::chunksAreHeldUntilTheMessageIsWhole()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, messages);
    SysExJoiner joiner;
    std::vector<SysExJoiner::Message> out;
    for (const QString &chunk : chunks) {
        const Bytes b = hex(chunk);
        joiner.feed(b.data(), b.size(), out);
    }
    QStringList got;
    for (const auto &m : out)
        got.append(hexText(m));
    QCOMPARE(got, messages);
    joiner.reset();
    QVERIFY(!joiner.isHolding());
}

void TestRtMidiDriver::theLayerWorksOverTheDriver()
{
    auto state = std::make_shared<FakeState>();
    state->ports[0] = {"Keys:Keys MIDI 1 28:0", "Keys:Keys MIDI 2 28:1"};
    state->ports[1] = {"Midi Through:Midi Through Port-0 14:0", "Keys:Keys MIDI 1 28:0",
                       "Keys:Keys MIDI 2 28:1"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state)));

    QCOMPARE(midiOutGetNumDevs(), 3u);
    MIDIOUTCAPSW caps;
    QCOMPARE(midiOutGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(caps.szPname), QStringLiteral("Keys-2"));

    // Output: a message in two chunks goes out whole, each chunk is done.
    CallbackLog outLog;
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 2, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                         reinterpret_cast<DWORD_PTR>(&outLog), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    QCOMPARE(state->opened[1], std::vector<unsigned int>{2});
    MIDIHDR h[2] = {};
    char first[] = "\xF0\x43\x10", second[] = "\x4C\xF7";
    h[0].lpData = first;
    h[0].dwBufferLength = 3;
    h[1].lpData = second;
    h[1].dwBufferLength = 2;
    for (auto &header : h) {
        QCOMPARE(midiOutPrepareHeader(out, &header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        QCOMPARE(midiOutLongMsg(out, &header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    QVERIFY(outLog.waitFor(2));
    QCOMPARE(midiOutShortMsg(out, 0x0005C3), MMSYSERR_NOERROR);
    QCOMPARE(state->sent, (std::vector<QString>{"F0 43 10 4C F7", "C3 05"}));
    for (auto &header : h)
        midiOutUnprepareHeader(out, &header, sizeof(MIDIHDR));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);

    // Input: the library's messages arrive as MIM_DATA and MIM_LONGDATA.
    CallbackLog inLog;
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 1, reinterpret_cast<DWORD_PTR>(&CallbackLog::callback),
                        reinterpret_cast<DWORD_PTR>(&inLog), CALLBACK_FUNCTION),
             MMSYSERR_NOERROR);
    QCOMPARE(state->opened[0], std::vector<unsigned int>{1});
    std::vector<char> data(64);
    MIDIHDR buffer = {};
    buffer.lpData = data.data();
    buffer.dwBufferLength = DWORD(data.size());
    midiInPrepareHeader(in, &buffer, sizeof(MIDIHDR));
    midiInAddBuffer(in, &buffer, sizeof(MIDIHDR));
    midiInStart(in);
    const Bytes sx = hex("F0 43 10 4C F7"), note = hex("90 40 7F");
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->input(sx.data(), sx.size());
        state->input(note.data(), note.size());
    }
    QVERIFY(inLog.waitFor(2));
    QCOMPARE(inLog.entries, (QStringList{"long F0 43 10 4C F7", "data 7F4090"}));
    midiInReset(in);
    midiInUnprepareHeader(in, &buffer, sizeof(MIDIHDR));
    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QVERIFY(!state->input); // the library's port is closed
}

void TestRtMidiDriver::libraryExceptionsBecomeResults_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("type"); // an RtMidiError::Type, or -1 runtime_error, -2 bad_alloc
    QTest::addColumn<uint>("result");
    QTest::newRow("open: invalid parameter") << "open" << int(RtMidiError::INVALID_PARAMETER) << uint(MMSYSERR_INVALPARAM);
    QTest::newRow("open: invalid device") << "open" << int(RtMidiError::INVALID_DEVICE) << uint(MMSYSERR_BADDEVICEID);
    QTest::newRow("open: no devices") << "open" << int(RtMidiError::NO_DEVICES_FOUND) << uint(MMSYSERR_BADDEVICEID);
    QTest::newRow("open: driver error") << "open" << int(RtMidiError::DRIVER_ERROR) << uint(MMSYSERR_NODRIVER);
    QTest::newRow("open: memory") << "open" << int(RtMidiError::MEMORY_ERROR) << uint(MMSYSERR_NOMEM);
    QTest::newRow("open: thread") << "open" << int(RtMidiError::THREAD_ERROR) << uint(MMSYSERR_ERROR);
    QTest::newRow("open: something else") << "open" << -1 << uint(MMSYSERR_ERROR);
    QTest::newRow("open: out of memory") << "open" << -2 << uint(MMSYSERR_NOMEM);
    QTest::newRow("send: warning (queue full)") << "send" << int(RtMidiError::WARNING) << uint(MIDIERR_NOTREADY);
    QTest::newRow("send: system error") << "send" << int(RtMidiError::SYSTEM_ERROR) << uint(MMSYSERR_ERROR);
    QTest::newRow("send: invalid use") << "send" << int(RtMidiError::INVALID_USE) << uint(MMSYSERR_INVALPARAM);
    QTest::newRow("list: driver error") << "list" << int(RtMidiError::DRIVER_ERROR) << 0u;
    QTest::newRow("list: something else") << "list" << -1 << 0u;
}

void TestRtMidiDriver::libraryExceptionsBecomeResults()
{
    QFETCH(QString, where);
    QFETCH(int, type);
    QFETCH(uint, result);
    auto state = std::make_shared<FakeState>();
    state->ports[0] = {"Keys:in 28:0"};
    state->ports[1] = {"Keys:out 28:0"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state)));
    auto thrower = [type] {
        if (type == -1)
            throw std::runtime_error("broken");
        if (type == -2)
            throw std::bad_alloc();
        throw RtMidiError("refused", RtMidiError::Type(type));
    };

    if (where == "list") {
        state->onList = thrower;
        QCOMPARE(midiInGetNumDevs(), result);
        QCOMPARE(midiOutGetNumDevs(), result);
        return;
    }
    if (where == "open") {
        state->onOpen = thrower;
        HMIDIIN in = nullptr;
        HMIDIOUT out = nullptr;
        QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMRESULT(result));
        QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMRESULT(result));
        QCOMPARE(midiLayerStats().openInputs, 0);
        QCOMPARE(midiLayerStats().openOutputs, 0);
        return;
    }
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    state->onSend = thrower;
    QCOMPARE(midiOutShortMsg(out, 0x7F4090), MMRESULT(result));
    MIDIHDR h = {};
    char bytes[] = "\xF0\x01\xF7";
    h.lpData = bytes;
    h.dwBufferLength = 3;
    midiOutPrepareHeader(out, &h, sizeof(MIDIHDR));
    QCOMPARE(midiOutLongMsg(out, &h, sizeof(MIDIHDR)), MMRESULT(result));
    QCOMPARE(h.dwFlags.load(), MHDR_PREPARED); // given back, not left in the queue
    midiOutUnprepareHeader(out, &h, sizeof(MIDIHDR));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
}

void TestRtMidiDriver::aFailedSendDropsTheHeldPieces()
{
    auto state = std::make_shared<FakeState>();
    state->ports[1] = {"Keys:out 28:0"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state)));
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIDIHDR h = {};
    char buffer[8];
    h.lpData = buffer;
    auto sendLong = [&](const QString &text) {
        const Bytes b = hex(text);
        memcpy(buffer, b.data(), b.size());
        h.dwBufferLength = DWORD(b.size());
        h.dwFlags = 0;
        midiOutPrepareHeader(out, &h, sizeof(MIDIHDR));
        const MMRESULT r = midiOutLongMsg(out, &h, sizeof(MIDIHDR));
        midiOutUnprepareHeader(out, &h, sizeof(MIDIHDR));
        return r;
    };
    QCOMPARE(sendLong("F0 01"), MMSYSERR_NOERROR); // held
    state->onSend = [] { throw RtMidiError("full", RtMidiError::WARNING); };
    QCOMPARE(sendLong("02 F7"), MIDIERR_NOTREADY);
    state->onSend = nullptr;
    QCOMPARE(sendLong("03 F7"), MMSYSERR_NOERROR); // no stale start in front of it
    QCOMPARE(sendLong("F0 04 F7"), MMSYSERR_NOERROR);
    QCOMPARE(state->sent, (std::vector<QString>{"03 F7", "F0 04 F7"}));
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
}

void TestRtMidiDriver::openPortsAreLinkedAgainByName_data()
{
    QTest::addColumn<int>("api"); // RtMidiBackend::Api
    QTest::addColumn<std::vector<std::string>>("before");
    QTest::addColumn<std::vector<std::string>>("back");
    QTest::addColumn<QStringList>("relinked");
    // A USB keyboard plugged in again: a new client id, listed after
    // another device.
    QTest::newRow("ALSA: back under a new client id")
        << int(RtMidiBackend::Api::Alsa)
        << std::vector<std::string>{"Keys:Keys Port-0 20:0", "Keys:Keys Port-1 20:1", "Synth:Synth In 24:0"}
        << std::vector<std::string>{"Synth:Synth In 24:0", "Keys:Keys Port-0 28:0", "Keys:Keys Port-1 28:1"}
        << QStringList{"out Keys:Keys Port-0 28:0", "in Keys:Keys Port-1 28:1", "await out", "await in"};
    // A program started again: the same names, listed last now.
    QTest::newRow("JACK: back under the same names")
        << int(RtMidiBackend::Api::Jack)
        << std::vector<std::string>{"Keys:out 1", "Keys:out 2", "Synth:out"}
        << std::vector<std::string>{"Synth:out", "Keys:out 1", "Keys:out 2"}
        << QStringList{"out Keys:out 1", "in Keys:out 2", "await out", "await in"};
}

// A keyboard switched off and on again: each port the editor has open is
// linked to the port of its name when the ports change, wherever the
// system lists it; a port that is away, or closed, is left alone. All links
// are made before any is awaited, outputs first, so that the keyboard's
// first message, which makes the editor answer, finds every port linked.
void TestRtMidiDriver::openPortsAreLinkedAgainByName()
{
    QFETCH(int, api);
    QFETCH(std::vector<std::string>, before);
    QFETCH(std::vector<std::string>, back);
    QFETCH(QStringList, relinked);
    auto state = std::make_shared<FakeState>();
    state->ports[0] = before;
    state->ports[1] = before;
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state, RtMidiBackend::Api(api))));
    QVERIFY(state->hasHandler());
    const auto changed = [&] { return state->changed(); };
    QVERIFY(changed()); // nothing open, nothing to link

    // Inputs "Keys-2" and "Keys-1", output "Keys-1".
    QCOMPARE(midiInGetNumDevs(), 3u);
    QCOMPARE(midiOutGetNumDevs(), 3u);
    HMIDIIN in = nullptr;
    HMIDIIN closedWhileAway = nullptr;
    HMIDIOUT out = nullptr;
    QCOMPARE(midiInOpen(&in, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    QCOMPARE(midiInOpen(&closedWhileAway, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    // Some other port changed: each open port is linked to the one it has.
    QVERIFY(changed());
    QCOMPARE(state->relinked,
             (QStringList{"out " + QString::fromStdString(before[0]), "in " + QString::fromStdString(before[1]),
                          "in " + QString::fromStdString(before[0]), "await out", "await in", "await in"}));

    // Off: nothing to link to.
    state->relinked.clear();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ports[0] = state->ports[1] = {before[2]};
    }
    QVERIFY(changed());
    QCOMPARE(state->relinked, QStringList());
    QCOMPARE(midiInClose(closedWhileAway), MMSYSERR_NOERROR);

    // On again.
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ports[0] = state->ports[1] = back;
    }
    QVERIFY(changed());
    QCOMPARE(state->relinked, relinked);
    // The layer's device ids still refer to the list it counted last.
    MIDIINCAPSW caps;
    QCOMPARE(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    QCOMPARE(QString::fromWCharArray(caps.szPname), QStringLiteral("Keys-1"));

    // A port that could not be linked is reported, so the backend tries
    // again later; so is a list that could not be taken.
    state->onRelink = [] { throw RtMidiError("refused", RtMidiError::DRIVER_ERROR); };
    QVERIFY(!changed());
    state->onRelink = nullptr;
    state->onList = [] { throw RtMidiError("gone", RtMidiError::DRIVER_ERROR); };
    QVERIFY(!changed());
    state->onList = nullptr;

    QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    state->relinked.clear();
    QVERIFY(changed());
    QCOMPARE(state->relinked, QStringList());
}

void TestRtMidiDriver::anOpenPortStaysWithItsPortWhileThatIsThere_data()
{
    QTest::addColumn<int>("api"); // RtMidiBackend::Api
    // The system's ports (the same both ways) when the editor opens its
    // ports, then at each change.
    QTest::addColumn<std::vector<std::vector<std::string>>>("lists");
    QTest::addColumn<QStringList>("open"); // the editor's names of the ports it opens
    QTest::addColumn<std::vector<std::string>>("linked"); // what each is linked to at the end
    QTest::addColumn<Aliases>("aliases"); // of jackd's own ports, as they come

    using Lists = std::vector<std::vector<std::string>>;
    using Names = std::vector<std::string>;
    const auto jack = int(RtMidiBackend::Api::Jack);
    // Through a2j, JACK lists every ALSA device's ports under one client;
    // each device is named by its part of the port's name.
    const std::string keys1 = "a2j:Keys [20] (capture): Keys MIDI 1";
    const std::string keys2 = "a2j:Keys [20] (capture): Keys MIDI 2";
    const std::string pad = "a2j:Pad [24] (capture): Pad MIDI 1";
    const std::string drums = "a2j:Drums [28] (capture): Drums MIDI 1";
    QTest::newRow("JACK, a2j: a device listed before ours comes")
        << jack << Lists{{keys1, keys2}, {pad, keys1, keys2}} << QStringList{"Keys-2"} << Names{keys2} << Aliases{};
    QTest::newRow("JACK, a2j: a device listed before ours goes")
        << jack << Lists{{pad, keys1, keys2}, {keys1, keys2}} << QStringList{"Keys-1"} << Names{keys1} << Aliases{};
    // Away until it is back: not moved to a device that was there before,
    // nor to one that came meanwhile behind the same bridge.
    QTest::newRow("JACK, a2j: ours goes, another stays")
        << jack << Lists{{keys1, pad}, {pad}} << QStringList{"Keys-1"} << Names{keys1} << Aliases{};
    QTest::newRow("JACK, a2j: ours goes and comes back")
        << jack << Lists{{keys1, pad}, {pad}, {pad, keys1}} << QStringList{"Keys-1"} << Names{keys1} << Aliases{};
    QTest::newRow("JACK, a2j: ours goes, others come and go")
        << jack << Lists{{keys1, pad}, {pad}, {pad, drums}, {drums}} << QStringList{"Keys-1"} << Names{keys1}
        << Aliases{};
    // Plugged in again, a USB device gets a new ALSA client id.
    const std::string keys1Again = "a2j:Keys [32] (capture): Keys MIDI 1";
    const std::string keys2Again = "a2j:Keys [32] (capture): Keys MIDI 2";
    QTest::newRow("JACK, a2j: ours comes back under a new id after others came and went")
        << jack << Lists{{keys1, keys2, pad}, {pad}, {pad, drums}, {drums, keys1Again, keys2Again}}
        << QStringList{"Keys-2"} << Names{keys2Again} << Aliases{};
    QTest::newRow("JACK: ours comes back under the same names")
        << jack << Lists{{"Keys:out 1", "Keys:out 2", "Synth:out"}, {"Synth:out"}, {"Synth:out", "Keys:out 1", "Keys:out 2"}}
        << QStringList{"Keys-2"} << Names{"Keys:out 2"} << Aliases{};

    // PipeWire's bridge numbers a device's ports itself.
    const std::string bridgeKeys0 = "Midi-Bridge:Keys:(capture_0) Keys MIDI 1";
    const std::string bridgeKeys1 = "Midi-Bridge:Keys:(capture_1) Keys MIDI 2";
    const std::string bridgePad = "Midi-Bridge:Pad:(capture_0) Pad MIDI 1";
    const std::string bridgeDrums = "Midi-Bridge:Drums:(capture_0) Drums MIDI 1";
    QTest::newRow("JACK, PipeWire: ours comes back, listed the other way round")
        << jack << Lists{{bridgeKeys0, bridgeKeys1, bridgePad}, {bridgePad}, {bridgePad, bridgeKeys1, bridgeKeys0}}
        << QStringList{"Keys-1"} << Names{bridgeKeys0} << Aliases{};
    QTest::newRow("JACK, PipeWire: ours goes, others come and go")
        << jack << Lists{{bridgeKeys0, bridgePad}, {bridgePad}, {bridgePad, bridgeDrums}, {bridgeDrums}}
        << QStringList{"Keys-1"} << Names{bridgeKeys0} << Aliases{};

    // jackd's own ALSA ports: new numbers for every port that comes, the
    // device in the alias.
    const Aliases seq{{"system:midi_capture_1", {"alsa_pcm:Keys/midi_playback_1"}},
                      {"system:midi_capture_2", {"alsa_pcm:Keys/midi_playback_2"}},
                      {"system:midi_capture_3", {"alsa_pcm:Pad/midi_playback_1"}},
                      {"system:midi_capture_4", {"alsa_pcm:Drums/midi_playback_1"}},
                      {"system:midi_capture_5", {"alsa_pcm:Keys/midi_playback_1"}},
                      {"system:midi_capture_6", {"alsa_pcm:Keys/midi_playback_2"}}};
    QTest::newRow("JACK, jackd's ports: ours goes, others come and go")
        << jack
        << Lists{{"system:midi_capture_1", "system:midi_capture_3"},
                 {"system:midi_capture_3"},
                 {"system:midi_capture_3", "system:midi_capture_4"},
                 {"system:midi_capture_4"}}
        << QStringList{"Keys-1"} << Names{"system:midi_capture_1"} << seq;
    QTest::newRow("JACK, jackd's ports: ours comes back under new numbers")
        << jack
        << Lists{{"system:midi_capture_1", "system:midi_capture_2", "system:midi_capture_3"},
                 {"system:midi_capture_3"},
                 {"system:midi_capture_3", "system:midi_capture_4"},
                 {"system:midi_capture_3", "system:midi_capture_4", "system:midi_capture_5", "system:midi_capture_6"}}
        << QStringList{"Keys-2"} << Names{"system:midi_capture_6"} << seq;

    // Two keyboards of one name on ALSA: "K-1", "K-2" and "K-3", "K-4".
    const std::string first1 = "K:K MIDI 1 20:0";
    const std::string first2 = "K:K MIDI 2 20:1";
    const std::string second1 = "K:K MIDI 1 24:0";
    const std::string second2 = "K:K MIDI 2 24:1";
    const auto alsa = int(RtMidiBackend::Api::Alsa);
    // Neither port of the editor goes to the second keyboard's "K-1" now:
    // it would hear that keyboard twice.
    QTest::newRow("ALSA: a keyboard of the same name goes")
        << alsa << Lists{{first1, first2, second1, second2}, {second1, second2}} << QStringList{"K-1", "K-3"}
        << Names{first1, second1} << Aliases{};
    QTest::newRow("ALSA: a keyboard of the same name goes and comes back")
        << alsa << Lists{{first1, first2, second1, second2}, {second1, second2}, {second1, second2, "K:K MIDI 1 28:0", "K:K MIDI 2 28:1"}}
        << QStringList{"K-3"} << Names{second1} << Aliases{};
    QTest::newRow("ALSA: ours comes back under a new client id")
        << alsa
        << Lists{{first1, first2, "Synth:Synth In 30:0"},
                 {"Synth:Synth In 30:0"},
                 {"Synth:Synth In 30:0", "K:K MIDI 1 28:0", "K:K MIDI 2 28:1"}}
        << QStringList{"K-2"} << Names{"K:K MIDI 2 28:1"} << Aliases{};
}

// An open port is tied to a device by the name "<device>-<k>": the device
// the system's name of the port says, also behind a bridge, and where the
// port stands among that device's ports. Two devices may share a name, and
// one that goes renumbers the other's ports. So a port stays linked to the
// port it has as long as that is there (the same port by the library's full
// name), and moves to the port of its name only once its own has gone, and
// only to a port that came after: one that was there all along belongs to
// another device. A device that comes meanwhile, behind the same bridge or
// not, has a name of its own.
void TestRtMidiDriver::anOpenPortStaysWithItsPortWhileThatIsThere()
{
    QFETCH(int, api);
    QFETCH(std::vector<std::vector<std::string>>, lists);
    QFETCH(QStringList, open);
    QFETCH(std::vector<std::string>, linked);
    QFETCH(Aliases, aliases);
    auto state = std::make_shared<FakeState>();
    state->ports[0] = state->ports[1] = lists.front();
    state->aliases = aliases;
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state, RtMidiBackend::Api(api))));

    QCOMPARE(midiInGetNumDevs(), UINT(lists.front().size()));
    QCOMPARE(midiOutGetNumDevs(), UINT(lists.front().size()));
    std::vector<HMIDIIN> ins;
    std::vector<HMIDIOUT> outs;
    for (const QString &name : open) {
        UINT id = 0;
        for (MIDIINCAPSW caps; midiInGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR; ++id) {
            if (QString::fromWCharArray(caps.szPname) == name)
                break;
        }
        HMIDIIN in = nullptr;
        HMIDIOUT out = nullptr;
        QCOMPARE(midiInOpen(&in, id, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        QCOMPARE(midiOutOpen(&out, id, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        ins.push_back(in);
        outs.push_back(out);
    }
    for (std::size_t step = 1; step < lists.size(); ++step) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->ports[0] = state->ports[1] = lists[step];
        }
        QVERIFY(state->changed());
    }
    QCOMPARE(texts(state->linkedTo[0]), texts(linked));
    QCOMPARE(texts(state->linkedTo[1]), texts(linked));
    for (HMIDIIN in : ins)
        QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
    for (HMIDIOUT out : outs)
        QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
}

// Ports opened and closed on one thread while the backend's thread links
// them again: no relink reaches a port that is closing or closed (the
// sanitizer builds watch for it).
void TestRtMidiDriver::portsCloseWhileTheyAreLinkedAgain()
{
    auto state = std::make_shared<FakeState>();
    state->ports[0] = state->ports[1] = {"Keys:Keys Port-0 20:0"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state)));
    const auto changed = [&] { return state->changed(); };
    QCOMPARE(midiInGetNumDevs(), 1u);
    QCOMPARE(midiOutGetNumDevs(), 1u);
    std::atomic<bool> done{false};
    std::thread backend([&] {
        while (!done.load())
            changed();
    });
    // Until a good number of relinks has met the opening and closing.
    const auto relinks = [&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->relinked.size();
    };
    QElapsedTimer clock;
    clock.start();
    while (relinks() < 100 && clock.elapsed() < 20000) {
        HMIDIIN in = nullptr;
        HMIDIOUT out = nullptr;
        QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        QCOMPARE(midiInClose(in), MMSYSERR_NOERROR);
        QCOMPARE(midiOutClose(out), MMSYSERR_NOERROR);
    }
    done = true;
    backend.join();
    QVERIFY(relinks() >= 100);
}

// The editor quits just as a keyboard comes back: the driver goes while the
// backend's thread relinks its ports. The driver lets go of the backend's
// handler first, which waits for the relink to end, so the relink finds
// every member of the driver still there (the sanitizer builds watch for
// it), and no relink starts after.
void TestRtMidiDriver::theDriverGoesWhileItLinksPortsAgain()
{
    auto state = std::make_shared<FakeState>();
    state->ports[1] = {"Keys:Keys Port-0 20:0"};
    auto driver = std::make_unique<RtMidiDriver>(std::make_unique<FakeBackend>(state));
    QCOMPARE(driver->portCount(MidiDirection::Output), 1u);
    std::unique_ptr<MidiDriverOutput> out;
    QCOMPARE(driver->openOutput(0, nullptr, &out), MMSYSERR_NOERROR);

    // The relink is held in its listing of the ports.
    Gate listing;
    state->onList = [&] { listing.pass(); };
    bool relinked = false;
    std::thread backend([&] { relinked = state->changed(); });
    QVERIFY(listing.awaitWaiting());

    std::atomic<bool> gone{false};
    std::thread quitting([&] {
        driver.reset();
        std::lock_guard<std::mutex> lock(state->mutex);
        gone = true;
        state->handlingChanged.notify_all();
    });
    bool quitStarted = false;
    {
        // The driver has taken its handler away, or is gone already.
        std::unique_lock<std::mutex> lock(state->mutex);
        quitStarted = state->handlingChanged.wait_for(lock, std::chrono::seconds(10),
                                                      [&] { return state->handlerTakenAway || gone.load(); });
    }
    listing.open();
    backend.join();
    quitting.join();
    QVERIFY(quitStarted);
    QVERIFY(relinked);
    QCOMPARE(state->relinked, (QStringList{"out Keys:Keys Port-0 20:0", "await out"}));
    QVERIFY(!state->hasHandler());
    out.reset();
}

// A port closes while the backend's thread waits for its new link to carry
// messages, which on JACK may take up to the server's client time-out: the
// close does not wait for that, and the wait failing because the port went
// is no failure of the relink.
void TestRtMidiDriver::aPortClosesWhileItsLinkIsAwaited()
{
    auto state = std::make_shared<FakeState>();
    state->ports[0] = {"Keys:Keys Port-0 20:0"};
    setMidiDriver(std::make_shared<RtMidiDriver>(std::make_unique<FakeBackend>(state)));
    QCOMPARE(midiInGetNumDevs(), 1u);
    HMIDIIN in = nullptr;
    QCOMPARE(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    Gate awaiting;
    state->onAwait = [&] { awaiting.pass(); };
    bool relinked = false;
    std::thread backend([&] { relinked = state->changed(); });
    const bool held = awaiting.awaitWaiting();
    const MMRESULT closed = midiInClose(in);
    const bool closedFirst = !awaiting.passed();
    awaiting.open();
    backend.join();
    QVERIFY(held);
    QCOMPARE(closed, MMSYSERR_NOERROR);
    QVERIFY2(closedFirst, "the close waited for the wait for the link");
    QVERIFY(relinked);
    QCOMPARE(state->relinked, QStringList{"in Keys:Keys Port-0 20:0"});
}

void TestRtMidiDriver::theDriverIsChosenByTheEnvironment()
{
    qputenv("EDITOR_MIDI_DRIVER", "none");
    QVERIFY(std::dynamic_pointer_cast<NullMidiDriver>(defaultMidiDriver()));
    qputenv("EDITOR_MIDI_DRIVER", "virtual");
    QVERIFY(std::dynamic_pointer_cast<VirtualMidiDriver>(defaultMidiDriver()));
    // The real systems: whether or not one runs here, asking never throws,
    // and a driver is always there.
    for (const char *choice : {"alsa", "jack", ""}) {
        qputenv("EDITOR_MIDI_DRIVER", choice);
        const std::shared_ptr<MidiDriver> driver = defaultMidiDriver();
        QVERIFY(driver);
        QVERIFY(std::dynamic_pointer_cast<RtMidiDriver>(driver)
                || std::dynamic_pointer_cast<NullMidiDriver>(driver));
        setMidiDriver(driver);
        const UINT inputs = midiInGetNumDevs();
        MIDIINCAPSW caps;
        QCOMPARE(midiInGetDevCapsW(inputs, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
        setMidiDriver(nullptr);
    }
    // Without a MIDI system at all there are no ports.
    setMidiDriver(std::make_shared<RtMidiDriver>(nullptr));
    QCOMPARE(midiInGetNumDevs(), 0u);
    QCOMPARE(midiOutGetNumDevs(), 0u);
    HMIDIOUT out = nullptr;
    QCOMPARE(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

QTEST_GUILESS_MAIN(TestRtMidiDriver)
#include "tst_rtmididriver.moc"
