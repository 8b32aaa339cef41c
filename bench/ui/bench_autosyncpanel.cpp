// What the AutoSync panel costs on top of the exchange itself, in the real
// main window (offscreen) against the keyboard simulator on the in-process
// MIDI driver, its Active Sensing off.
//
//   panel:  one round is the receive panel (no send after it, edit buffer
//           too) followed by the send panel (a send after the receive, both
//           banks); banks 2 and 3 are marked unreceived first, so the first
//           panel receives and the second, finding them received, sends at
//           once. Each panel is started by startUnlessFailed() and timed
//           until it is gone; building and showing the two panels is
//           printed apart (panels_open_ms).
//   floor:  the same exchange through RemoteMemAPI alone (runFullExchange:
//           the same requests, dumps and bytes), run in turn with the
//           panel's rounds so that both see the same machine.
//
// Best of 5 rounds each. Prints both times, the bytes and what they take on
// a MIDI DIN cable (10 bits a byte at 31,250 baud), then
// autosync_panel_vs_din_ratio (below 0.01) and, last,
// autosync_panel_vs_api_ratio (at most 1.5).
//
//   bench_autosyncpanel [rounds]

#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/editormainwindow.h"

#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Opens a panel as the main window's openers do (the milliseconds that
// takes are added to *openMs), starts it and runs the event loop until it is
// gone; the milliseconds from the start to its deletion, or a negative value
// when it failed or is still there after a minute.
double runPanel(EditorMainWindow *window, bool sendAfterReceive, bool editBufferOnly, double *openMs)
{
    QElapsedTimer opening;
    opening.start();
    window->openAutoSync(sendAfterReceive, editBufferOnly);
    *openMs += opening.nsecsElapsed() / 1e6;
    QPointer<AutoSync> panel = window->autoSyncPanel();
    if (!panel)
        return -1;
    QEventLoop loop;
    QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    panel->startUnlessFailed();
    if (panel)
        loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    return panel ? -1 : ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!loadEditorFonts())
        return 1;
    const int rounds = argc > 1 ? qMax(1, std::atoi(argv[1])) : 5;

    MainWindowRig rig;
    VirtualKeyboard &keyboard = rig.addKeyboard();
    EditorMainWindow *window = rig.start();
    // The start-up's idle panel is not part of the figures.
    if (AutoSync *idle = window->autoSyncPanel())
        idle->close();
    window->show();
    if (!QTest::qWaitForWindowExposed(window) || !window->portsOpened()) {
        std::fprintf(stderr, "the main window did not start with the keyboard's ports open\n");
        return 1;
    }
    if (!QTest::qWaitFor([window] { return !window->autoSyncPanel(); }, 5000)) {
        std::fprintf(stderr, "the start-up panel did not close\n");
        return 1;
    }
    RemoteMemAPI *api = rig.api();
    KeyboardSimulator &simulator = keyboard.simulator();

    double bestPanelMs = 0;
    double bestApiMs = 0;
    double bestOpenMs = 0;
    qint64 panelBytes = 0;
    qint64 apiBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        // The panel: a receive, then a send of both banks. Both exchanges
        // start from a keyboard with its bank stored, so the send sets its
        // bank edit flag and the keyboard reports that in both.
        simulator.fillWithPattern(2 * round + 1);
        simulator.setBankEditFlag(0);
        simulator.clearTranscript();
        api->setOnline(false);
        api->setBankAvailableFlag(0, 2);
        api->setBankAvailableFlag(0, 3);
        double openMs = 0;
        const double receiveMs = runPanel(window, false, true, &openMs);
        const double sendMs = receiveMs < 0 ? -1 : runPanel(window, true, false, &openMs);
        if (receiveMs < 0 || sendMs < 0 || !keyboard.waitIdle() || !simulator.problems().isEmpty()) {
            std::fprintf(stderr, "the panel's exchange failed in round %d\n", round + 1);
            return 1;
        }
        const double panelMs = receiveMs + sendMs;
        panelBytes = wireBytes(simulator);

        // The floor: the same exchange without the panel.
        simulator.fillWithPattern(2 * round + 2);
        simulator.setBankEditFlag(0);
        simulator.clearTranscript();
        api->setOnline(false);
        QElapsedTimer clock;
        clock.start();
        const bool exchanged = runFullExchange(*api);
        const double apiMs = clock.nsecsElapsed() / 1e6;
        if (!exchanged || !keyboard.waitIdle() || !simulator.problems().isEmpty()) {
            std::fprintf(stderr, "the API's exchange failed in round %d\n", round + 1);
            return 1;
        }
        apiBytes = wireBytes(simulator);
        if (apiBytes != panelBytes) {
            std::fprintf(stderr, "the panel moved %lld bytes, the API %lld\n", static_cast<long long>(panelBytes),
                         static_cast<long long>(apiBytes));
            return 1;
        }

        if (round == 0 || panelMs < bestPanelMs)
            bestPanelMs = panelMs;
        if (round == 0 || openMs < bestOpenMs)
            bestOpenMs = openMs;
        if (round == 0 || apiMs < bestApiMs)
            bestApiMs = apiMs;
    }

    const double wireMs = panelBytes * 10.0 / 31250.0 * 1000.0;
    std::printf("rounds: %d\n", rounds);
    std::printf("templates_received: 100\n");
    std::printf("templates_sent: 100\n");
    std::printf("panel_time_ms: %.1f\n", bestPanelMs);
    std::printf("api_time_ms: %.1f\n", bestApiMs);
    std::printf("panels_open_ms: %.1f\n", bestOpenMs);
    std::printf("wire_bytes: %lld\n", static_cast<long long>(panelBytes));
    std::printf("din_wire_time_ms: %.1f\n", wireMs);
    std::printf("autosync_panel_vs_din_ratio: %.5f\n", bestPanelMs / wireMs);
    std::printf("autosync_panel_vs_api_ratio: %.2f\n", bestPanelMs / bestApiMs);
    return 0;
}
