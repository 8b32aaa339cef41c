// The keyboard simulator as a program of its own: the keyboard's five ports
// in each direction on JACK or ALSA, under a device name, for running the
// editor (or a test in another process) against it.
//
//   keyboard_simulator [--driver jack|alsa] [--name <device>] [--pattern <n>]
//                      [--sensing-interval <ms>] [--dump <file>]
//                      [--bridge a2j|pipewire [--bridge-neighbour <device>]]
//
// Prints a line starting with "ready" once its ports are there. SIGUSR1
// writes the dump file; SIGINT and SIGTERM stop it, after writing the dump
// file once more. Exit code 0 after a clean stop, 1 when the ports could not
// be opened or the MIDI system went away, 2 for a bad command line.

#include "tools/simulator/jacksimulatorports.h"
#include "tools/simulator/keyboardmemorydump.h"
#include "tools/simulator/portkeyboard.h"
#include "tools/simulator/simulatorports.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The name the ports take when --name is not given; they appear as this name with "-1" to "-5"
// appended.
const char *const DefaultDeviceName = "Zorvik TARV3/TARV5";

// Each line is flushed at once, so a process reading the pipe sees "ready", "dumped" and problems
// as they happen, not at exit.
void say(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// The MIDI system as the editor chooses it: the option, else
// EDITOR_MIDI_DRIVER ("jack", or ALSA when unset).
bool chooseSystem(const QString &option, SimulatorPorts::System *system, QString *error)
{
    // The choice is trimmed and lowercased, so "JACK " counts as jack. Only an empty choice or
    // "alsa" gives ALSA; anything else is refused, and the error quotes the normalised text.
    const QString choice =
        (option.isEmpty() ? QString::fromLocal8Bit(qgetenv("EDITOR_MIDI_DRIVER")) : option).trimmed().toLower();
    if (choice == QLatin1String("jack")) {
        *system = SimulatorPorts::System::Jack;
        return true;
    }
    if (choice.isEmpty() || choice == QLatin1String("alsa")) {
        *system = SimulatorPorts::System::Alsa;
        return true;
    }
    *error = QStringLiteral("the keyboard needs a MIDI system to appear on: \"%1\" is none; use --driver jack or --driver alsa")
                 .arg(choice);
    return false;
}

} // namespace

// The steps run in this order: block signals, check the command line (exit 2), create the
// descriptors, open the ports and start the keyboard (exit 1 on failure), print "ready", then wait
// for a signal or the loss of the MIDI system.
int main(int argc, char **argv)
{
    // Every thread started from here on (ours, JACK's, ALSA's) inherits the
    // blocked signals, so they reach only the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    // The signals are blocked here and read later through signalfd. Unblocked, SIGINT, SIGTERM and
    // even SIGUSR1 would end the process by default, before the dump file is written.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignoring SIGPIPE makes a write to stdout or stderr whose reader has gone return an error
    // instead of killing the process.
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keyboard_simulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The TARV3/TARV5 keyboard's side of the SysEx protocol on five MIDI ports in each direction, "
        "listed by the editor as \"<device>-1\" to \"<device>-5\". Stops on SIGINT or SIGTERM; "
        "SIGUSR1 writes the dump file."));
    parser.addHelpOption();
    const QCommandLineOption driverOption(
        {QStringLiteral("d"), QStringLiteral("driver")},
        QStringLiteral("The MIDI system: jack or alsa (default: EDITOR_MIDI_DRIVER, else alsa)."),
        QStringLiteral("system"));
    const QCommandLineOption nameOption({QStringLiteral("n"), QStringLiteral("name")},
                                        QStringLiteral("The device name (default: %1).").arg(QLatin1String(DefaultDeviceName)),
                                        QStringLiteral("device"), QLatin1String(DefaultDeviceName));
    const QCommandLineOption patternOption(
        QStringLiteral("pattern"),
        QStringLiteral("Fill both memories with recognisable templates made from this number (default: blank templates)."),
        QStringLiteral("n"));
    const QCommandLineOption sensingOption(
        QStringLiteral("sensing-interval"),
        QStringLiteral("Milliseconds between Active Sensing messages on port 1; 0 sends none (default: %1).")
            .arg(PortKeyboard::DefaultSensingIntervalMs),
        QStringLiteral("ms"), QString::number(PortKeyboard::DefaultSensingIntervalMs));
    const QCommandLineOption dumpOption(
        QStringLiteral("dump"), QStringLiteral("Write the keyboard's memory and its account of the exchange to this file on SIGUSR1 and at exit."),
        QStringLiteral("file"));
    const QCommandLineOption bridgeOption(
        QStringLiteral("bridge"),
        QStringLiteral("On JACK, appear as a USB keyboard does behind a MIDI bridge: a2j or pipewire (PipeWire's "
                       "Midi-Bridge), the bridge's client holding the ports, named as that bridge names them."),
        QStringLiteral("bridge"));
    const QCommandLineOption neighbourOption(
        QStringLiteral("bridge-neighbour"),
        QStringLiteral("With --bridge: another device behind the same bridge, with one port each way listed before "
                       "the keyboard's."),
        QStringLiteral("device"));
    parser.addOptions({driverOption, nameOption, patternOption, sensingOption, dumpOption, bridgeOption,
                       neighbourOption});
    // parse(), not process(), so a bad option gives exit code 2 here. Help is handled by hand, and
    // showHelp(0) exits with 0.
    if (!parser.parse(QCoreApplication::arguments())) {
        say(stderr, parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // No positional arguments are accepted.
    if (!parser.positionalArguments().isEmpty()) {
        say(stderr, QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        return 2;
    }

    QString error;
    SimulatorPorts::System system = SimulatorPorts::System::Alsa;
    if (!chooseSystem(parser.value(driverOption), &system, &error)) {
        say(stderr, error);
        return 2;
    }
    const QString device = parser.value(nameOption);
    bool ok = true;
    // The option's default guarantees a value. 0 is allowed and sends no Active Sensing; a
    // negative number or non-number gives exit 2.
    const int sensingMs = parser.value(sensingOption).toInt(&ok);
    if (!ok || sensingMs < 0) {
        say(stderr, QStringLiteral("--sensing-interval needs a number of milliseconds, 0 or more"));
        return 2;
    }
    int pattern = 0;
    // 0 is a valid pattern, so isSet(), not the value, decides whether the memories are filled;
    // see the same test before fillWithPattern below.
    if (parser.isSet(patternOption)) {
        pattern = parser.value(patternOption).toInt(&ok);
        if (!ok || pattern < 0) {
            say(stderr, QStringLiteral("--pattern needs a number, 0 or more"));
            return 2;
        }
    }
    // Empty without --dump; writeDump then writes nothing and reports success.
    const QString dumpPath = parser.value(dumpOption);
    JackSimulatorPorts::Bridge bridge = JackSimulatorPorts::Bridge::None;
    // Without JACK, bridgeNamed is not called; without JACK and with an unknown bridge name alike,
    // the same message is printed.
    if (parser.isSet(bridgeOption)
        && (system != SimulatorPorts::System::Jack || !JackSimulatorPorts::bridgeNamed(parser.value(bridgeOption), &bridge))) {
        say(stderr, QStringLiteral("--bridge needs --driver jack and a bridge: a2j or pipewire"));
        return 2;
    }
    // bridge is still None unless --bridge was given and accepted above.
    if (parser.isSet(neighbourOption) && bridge == JackSimulatorPorts::Bridge::None) {
        say(stderr, QStringLiteral("--bridge-neighbour needs --bridge"));
        return 2;
    }

    // signalfd delivers the blocked signals as data to read. The eventfd is the lost handler's way
    // to wake the wait. Both exist before the ports open, so a loss right after open is not
    // missed.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    const int lostFd = eventfd(0, EFD_CLOEXEC);
    if (signalFd < 0 || lostFd < 0) {
        say(stderr, QStringLiteral("cannot wait for stopSignals: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return 1;
    }

    // With a bridge, JackSimulatorPorts is built directly so the bridge is set before open();
    // otherwise the factory picks the ports by system.
    std::unique_ptr<SimulatorPorts> ports;
    if (bridge != JackSimulatorPorts::Bridge::None) {
        auto bridged = std::make_unique<JackSimulatorPorts>();
        bridged->setBridge(bridge, parser.value(neighbourOption));
        ports = std::move(bridged);
    } else {
        ports = SimulatorPorts::create(system);
    }
    // The handler only adds 1 to the eventfd counter, which wakes poll below; main decides about
    // stopping. The write's result is ignored, as any count above 0 is enough.
    ports->setLostHandler([lostFd] {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = write(lostFd, &one, sizeof one);
    });
    // When opening fails the exit code is 1 and no "ready" line appears.
    if (!ports->open(device, KeyboardSimulator::PortCount, &error)) {
        say(stderr, error);
        return 1;
    }
    // The pattern and the sensing interval are set before start(), so the first message handled
    // already sees them.
    PortKeyboard keyboard(*ports);
    if (parser.isSet(patternOption))
        keyboard.simulator().fillWithPattern(pattern);
    keyboard.setSensingInterval(sensingMs);
    // Each problem in what the editor sent is printed on stderr as soon as it is counted.
    keyboard.setProblemReporter([](const QString &problem) { say(stderr, QStringLiteral("problem: ") + problem); });
    if (!keyboard.start(&error)) {
        say(stderr, error);
        return 1;
    }

    // Used on SIGUSR1, where a failure is only reported, and once more at exit, where a failure
    // makes the exit code 1. Each dump is taken from the simulator's memory, the device name and
    // the keyboard's account at that moment.
    auto writeDump = [&]() {
        if (dumpPath.isEmpty())
            return true;
        QString why;
        if (!KeyboardMemoryDump::of(keyboard.simulator(), device, keyboard.account()).write(dumpPath, &why)) {
            say(stderr, why);
            return false;
        }
        say(stdout, QStringLiteral("dumped %1").arg(dumpPath));
        return true;
    };

    // Printed only after the ports are open and the keyboard runs, so a test waiting for it can
    // connect at once.
    say(stdout, QStringLiteral("ready: keyboard \"%1\" on %2, ports \"%1-1\" to \"%1-%3\" in each direction; "
                               "stop with Ctrl+C")
                    .arg(device, SimulatorPorts::systemName(system))
                    .arg(KeyboardSimulator::PortCount));

    int exitCode = 0;
    // Slot 0 is the signals, slot 1 the loss of the MIDI system; a timeout of -1 waits without
    // end.
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {lostFd, POLLIN, 0}};
    for (;;) {
        // An interrupted poll is retried; any other failure stops with exit code 1.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            exitCode = 1;
            break;
        }
        // The loss is checked first, so when a signal and a loss are both pending the exit code is
        // 1.
        if (fds[1].revents & POLLIN) {
            say(stderr, QStringLiteral("the %1 server went away").arg(SimulatorPorts::systemName(system)));
            exitCode = 1;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            // A short read is dropped and the wait goes on.
            if (read(signalFd, &info, sizeof info) != sizeof info)
                continue;
            // SIGUSR1 writes the dump and keeps running; only SIGINT and SIGTERM are left to end
            // the loop.
            if (info.ssi_signo == SIGUSR1) {
                writeDump();
                continue;
            }
            break; // SIGINT or SIGTERM
        }
    }

    // stop() stops the ports and joins the worker, so the memory no longer changes while the final
    // dump is written.
    keyboard.stop();
    if (!writeDump())
        exitCode = 1;
    // problemCount counts every problem, not only those kept in the account's list.
    const PortKeyboard::Account account = keyboard.account();
    if (account.problemCount > 0)
        say(stderr, QStringLiteral("%1 problem(s) found in what the editor sent").arg(account.problemCount));
    close(signalFd);
    close(lostFd);
    return exitCode;
}
