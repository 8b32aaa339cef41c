// A full exchange with the keyboard at the RemoteMemAPI level, against the
// in-process keyboard simulator with no added delay: receive 50 stored and
// 50 edit-buffer templates, then send 100. Prints the wall time, the bytes
// on the wire, what those bytes take on a MIDI DIN cable (10 bits a byte at
// 31,250 baud), and the ratio of the two (below 0.01: the editor adds less
// than a hundredth to what the cable itself takes).
//
//   bench_autosync [rounds]     (default 5; the best round is reported)

#include "platform/virtualmididriver.h"
#include "remotemem/comuportlink.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/virtualkeyboard.h"
#include "tests/e2e/keyboardfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    // As in the editor: the debug lines of the MIDI layer and the decoder go
    // nowhere, and cost no terminal time.
    qInstallMessageHandler(discard);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    auto driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(driver);
    VirtualKeyboard keyboard(driver);
    keyboard.setSensingInterval(0); // only the exchange on the wire
    RemoteMemAPI memory;
    memory.setPortLink(std::make_unique<ComuPortLink>());
    const QStringList inputs = memory.getInputPortList();
    if (!memory.openPorts(portNumber(inputs, keyboard.portName(1)), portNumber(inputs, keyboard.portName(5)),
                          portNumber(memory.getOutputPortList(), keyboard.portName(5)))) {
        std::fprintf(stderr, "cannot open the keyboard's ports\n");
        return 1;
    }

    double bestMs = 0;
    qint64 bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        keyboard.simulator().fillWithPattern(round + 1);
        keyboard.simulator().clearTranscript();
        QElapsedTimer clock;
        clock.start();
        const bool exchanged = runFullExchange(memory);
        const bool idle = keyboard.waitIdle();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!exchanged || !idle || !keyboard.simulator().problems().isEmpty()) {
            std::fprintf(stderr, "exchange failed in round %d\n", round + 1);
            return 1;
        }
        bytes = wireBytes(keyboard.simulator());
        if (round == 0 || ms < bestMs)
            bestMs = ms;
    }
    memory.closePorts();

    const double wireMs = bytes * 10.0 / 31250.0 * 1000.0;
    std::printf("rounds: %d\n", rounds);
    std::printf("templates_received: 100\n");
    std::printf("templates_sent: 100\n");
    std::printf("wall_time_ms: %.1f\n", bestMs);
    std::printf("wire_bytes: %lld\n", static_cast<long long>(bytes));
    std::printf("din_wire_time_ms: %.1f\n", wireMs);
    std::printf("autosync_vs_din_ratio: %.5f\n", bestMs / wireMs);
    return 0;
}
