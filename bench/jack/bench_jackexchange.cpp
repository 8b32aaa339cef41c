// The full exchange of the protocol benchmark (receive 50 stored and 50
// edit-buffer templates, then send 100) between two processes over a JACK
// server: this program with RemoteMemAPI on the RtMidi driver, and the
// keyboard simulator program. Prints the wall time, the bytes on the wire
// (both ways, as the simulator counted them, Active Sensing off), what those
// bytes take on a MIDI DIN cable (10 bits a byte at 31,250 baud), and the
// ratio of the two.
//
// Needs a running JACK server; for the figures of the issue, 64-frame
// periods:
//   jackd -S -t 100 --no-realtime -d dummy -r 48000 -p 64 &
//   bench_jackexchange [rounds]     (default 5; the best round is reported)

#include "platform/rtmididriver.h"
#include "remotemem/comuportlink.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/jacksimulatorports.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/simulatorprocess.h"
#include "tests/e2e/keyboardfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // As in the editor: the debug lines of the MIDI layer and the decoder go
    // nowhere, and cost no terminal time.
    qInstallMessageHandler(discard);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    qputenv("JACK_NO_START_SERVER", "1");

    quint32 periodFrames = 0;
    quint32 sampleRate = 0;
    if (!JackSimulatorPorts::probeServer(&periodFrames, &sampleRate))
        return fail(QStringLiteral("No JACK server is reachable; start one first: "
                                   "jackd -S -t 100 --no-realtime -d dummy -r 48000 -p 64"));
    if (periodFrames != 64)
        std::fprintf(stderr, "note: the JACK server runs %u-frame periods, not 64\n", periodFrames);

    QTemporaryDir dir;
    SimulatorProcess::Options options;
    options.device = QStringLiteral("Zorvik TARV3/TARV5 bench %1").arg(getpid());
    options.pattern = 1;
    options.sensingIntervalMs = 0; // only the exchange on the wire
    options.dumpPath = dir.filePath(QStringLiteral("keyboard.dump"));
    SimulatorProcess keyboard(options);
    QString error;
    if (!keyboard.start(20000, &error))
        return fail(error);

    setMidiDriver(RtMidiDriver::create(RtMidiBackend::Api::Jack));
    double bestMs = 0;
    {
        RemoteMemAPI memory;
        memory.setPortLink(std::make_unique<ComuPortLink>());
        const QStringList inputs = memory.getInputPortList();
        const QString device = options.device;
        if (!memory.openPorts(portNumber(inputs, device + QStringLiteral("-1")),
                              portNumber(inputs, device + QStringLiteral("-5")),
                              portNumber(memory.getOutputPortList(), device + QStringLiteral("-5"))))
            return fail(QStringLiteral("cannot open the keyboard's ports"));

        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            const bool exchanged = runFullExchange(memory);
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!exchanged)
                return fail(QStringLiteral("exchange failed in round %1").arg(round + 1));
            if (round == 0 || ms < bestMs)
                bestMs = ms;
        }
        memory.closePorts();
    }
    setMidiDriver(nullptr);
    KeyboardMemoryDump last;
    if (!keyboard.stop(SIGTERM, 20000, &last, &error))
        return fail(error);
    if (last.account.problemCount > 0)
        return fail(QStringLiteral("the keyboard found problems: ") + last.account.problems.join(QLatin1Char('\n')));
    // Every round moves the same messages (the keyboard's memory is sent
    // back as it came), so a round's bytes are the total over the rounds.
    const qint64 bytes = (last.account.receivedBytes + last.account.sentBytes) / rounds;

    const double wireMs = bytes * 10.0 / 31250.0 * 1000.0;
    std::printf("rounds: %d\n", rounds);
    std::printf("jack_period_frames: %u\n", periodFrames);
    std::printf("jack_sample_rate: %u\n", sampleRate);
    std::printf("templates_received: 100\n");
    std::printf("templates_sent: 100\n");
    std::printf("wall_time_ms: %.1f\n", bestMs);
    std::printf("wire_bytes: %lld\n", static_cast<long long>(bytes));
    std::printf("din_wire_time_ms: %.1f\n", wireMs);
    std::printf("autosync_jack_vs_din_ratio: %.5f\n", bestMs / wireMs);
    return 0;
}
