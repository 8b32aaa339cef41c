// What the template page costs when the template or a knob changes, in the
// real main window with a host and its plug-in database (the tests' fixture
// database) and the keyboard simulator on the in-process MIDI driver.
//
//   switch:  the page shows each of 50 distinct templates in remote mode in
//            turn (every knob's LCD text looked up in the plug-in's
//            parameters), each switch followed by a synchronous repaint of
//            the page. The yardstick is a bare form of the same number of
//            widgets (QLabels, a QSpinBox, QLineEdits), set from a plain
//            array and repainted. Median per switch over several rounds;
//            template_switch_vs_bare_ratio at most 8, a switch under 4 ms.
//   knob:    in CC mode, the keyboard sends a CC number change of the knob
//            shown; timed from the keyboard's send to the paint of the
//            knob's LCD text with the new number. The yardstick is a thread
//            posting the same text to a QLabel, timed to the label's paint.
//            Medians; knob_latency_vs_hop_ratio at most 3.
//
// Prints "name: value" lines, the ratios last. Runs offscreen unless a
// platform is chosen.

#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/editortemplate.h"

#include "remotemem/sysexmessage.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSpinBox>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using S = SysExMessage;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Notes the time of the first paint of a widget that shows what is awaited.
class PaintWatch : public QObject
{
public:
    std::function<bool()> shown;
    Clock::time_point paintedAt;
    bool painted = false;

    void arm(std::function<bool()> condition)
    {
        shown = std::move(condition);
        painted = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && shown && shown()) {
            paintedAt = Clock::now();
            painted = true;
        }
        return false;
    }
};

// Runs the event loop until the watch saw its paint; false after 5 s.
bool waitForPaint(const PaintWatch &watch)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!watch.painted) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// 50 distinct templates of one plug-in in remote mode: every knob a
// different parameter (plug-in, host and quick controls) in each.
void fillTemplates(RemoteMemAPI *api)
{
    QStringList numbers;
    for (int id = 0x1069; id <= 0x1072; ++id)
        numbers << QStringLiteral("0%1").arg(id, 8, 16, QLatin1Char('0'));
    numbers << QStringLiteral("100000401") << QStringLiteral("100001069") << QStringLiteral("000009999");
    for (int q = 1; q <= 8; ++q)
        numbers << QStringLiteral("10000000%1").arg(q);
    api->beginUpdate();
    for (int t = 0; t < MemAddress::TemplateCount; ++t) {
        api->setString(MemAddress(0, t, MemAddress::TemplateName), QStringLiteral("Template %1").arg(t + 1));
        api->setString(MemAddress(0, t, MemAddress::VstiName), QStringLiteral("AuroraPadMac"));
        api->setValue(MemAddress(0, t, MemAddress::ControlType), 0);
        for (int k = 0; k < EditorTemplate::KnobCount; ++k) {
            api->setString(MemAddress(0, t, k, MemAddress::RemoteNumber), numbers.at((t * 7 + k) % numbers.size()));
            api->setString(MemAddress(0, t, k, MemAddress::DisplayName), QStringLiteral("K%1T%2").arg(k).arg(t));
            api->setValue(MemAddress(0, t, k, MemAddress::CcNumber), (t + k * 10) % 128);
        }
    }
    api->endUpdate();
}

// The yardstick form: as many widgets as the page has, set from an array.
struct BareForm {
    QWidget window;
    QSpinBox *spin = nullptr;
    std::vector<QLineEdit *> edits;
    std::vector<QLabel *> labels;
    // texts[t][i] for label i, line edit texts after them.
    std::vector<std::vector<QString>> texts;

    BareForm(int widgetCount, QSize size)
    {
        auto *grid = new QGridLayout(&window);
        spin = new QSpinBox(&window);
        spin->setRange(0, 127);
        grid->addWidget(spin, 0, 0);
        for (int i = 0; i < 3; ++i) {
            edits.push_back(new QLineEdit(&window));
            grid->addWidget(edits.back(), 0, i + 1);
        }
        for (int i = 4; i < widgetCount; ++i) {
            labels.push_back(new QLabel(&window));
            grid->addWidget(labels.back(), 1 + i / 8, i % 8);
        }
        window.resize(size);
        for (int t = 0; t < MemAddress::TemplateCount; ++t) {
            std::vector<QString> row;
            for (std::size_t i = 0; i < labels.size() + edits.size(); ++i)
                row.push_back(QStringLiteral("T%1 W%2").arg(t).arg(i));
            texts.push_back(std::move(row));
        }
    }

    void show(int t)
    {
        spin->setValue(t);
        const std::vector<QString> &row = texts[std::size_t(t)];
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(row[i]);
        for (std::size_t i = 0; i < edits.size(); ++i)
            edits[i]->setText(row[labels.size() + i]);
        window.repaint();
    }
};

// A thread that posts a text to a label when told to.
class Poster
{
public:
    explicit Poster(QLabel *label)
        : m_label(label), m_thread([this] { run(); })
    {
    }
    ~Poster()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void post(const QString &text)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text = text;
            m_due = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_due; });
            if (m_stop)
                return;
            m_due = false;
            const QString text = m_text;
            QLabel *label = m_label;
            QMetaObject::invokeMethod(label, [label, text] { label->setText(text); }, Qt::QueuedConnection);
        }
    }

    QLabel *m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_text;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};

// The keyboard's memories received and taken as the editor's own, online.
bool goOnline(MainWindowRig &rig)
{
    RemoteMemAPI *api = rig.api();
    api->beginUpdate();
    const bool received = waitForSignal(*api, &RemoteMemAPI::completeBulkReceive, [api] {
        api->setBulkReceiveActive(true);
        return api->startBulkReceive(true);
    });
    api->endUpdate();
    if (!received || !rig.keyboard()->waitIdle())
        return false;
    api->setBankAvailableFlag(1, 2);
    api->setBankAvailableFlag(1, 3);
    api->beginUpdate();
    const int t = api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value();
    api->copyBank(2, 1);
    api->copyBank(3, 0);
    api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), t);
    api->endUpdate();
    return api->setOnline(true);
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

    MainWindowRig rig;
    rig.addKeyboard().simulator().fillWithPattern(2);
    rig.addHost(MainWindowRig::fixtureHost(), QStringLiteral("Cantor"));
    rig.addPluginDatabase();
    EditorMainWindow *window = rig.start();
    rig.finishHostAnalysis();
    if (AutoSync *autoSync = window->autoSyncPanel())
        autoSync->close();
    EditorTemplate *page = window->templatePage();
    window->show();
    if (!QTest::qWaitForWindowExposed(window) || window->info().vstiNames().size() != 33 || !window->portsOpened()) {
        std::fprintf(stderr, "the main window did not start with its host and keyboard\n");
        return 1;
    }

    // ---- (1) template switches --------------------------------------------------
    fillTemplates(rig.api());
    const int widgetCount = int(page->findChildren<QWidget *>().size());
    BareForm bare(widgetCount, page->size());
    bare.window.show();
    if (!QTest::qWaitForWindowExposed(&bare.window))
        return 1;
    constexpr int rounds = 6;
    std::vector<double> switches;
    std::vector<double> bareSwitches;
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < MemAddress::TemplateCount; ++t) {
            const int shown = round % 2 ? MemAddress::TemplateCount - 1 - t : t;
            auto start = Clock::now();
            page->btnTemplateNumber->setValue(shown);
            page->repaint();
            switches.push_back(microseconds(Clock::now() - start));
            start = Clock::now();
            bare.show(shown);
            bareSwitches.push_back(microseconds(Clock::now() - start));
            QCoreApplication::processEvents();
        }
    }
    const double templateSwitch = median(switches);
    const double bareSwitch = median(bareSwitches);

    // ---- (2) a knob's CC number from the keyboard to the LCD ---------------------
    if (!goOnline(rig)) {
        std::fprintf(stderr, "the receive from the keyboard failed\n");
        return 1;
    }
    QCoreApplication::processEvents();
    RemoteMemAPI *api = rig.api();
    const int t = page->currentTemplateNumber();
    api->setValue(MemAddress(0, t, MemAddress::ControlType), 1);
    constexpr int knob = 5; // B2
    page->knobButton(knob)->click();
    if (!rig.keyboard()->waitIdle())
        return 1;
    CText *lcd = page->knobText(knob);
    PaintWatch knobWatch;
    lcd->installEventFilter(&knobWatch);

    QLabel hopLabel;
    hopLabel.resize(lcd->size());
    hopLabel.setFont(lcd->font());
    hopLabel.show();
    if (!QTest::qWaitForWindowExposed(&hopLabel))
        return 1;
    PaintWatch hopWatch;
    hopLabel.installEventFilter(&hopWatch);
    Poster poster(&hopLabel);

    constexpr int samples = 61;
    std::vector<double> knobLatencies;
    std::vector<double> hopLatencies;
    const quint8 mid = quint8(S::FirstKnobMid + knob);
    for (int i = 0; i < samples; ++i) {
        const int cc = 20 + i % 50 + (i % 2) * 50;
        const QString prefix = QStringLiteral("CC%1\n").arg(cc, 3, 10, QLatin1Char('0'));
        // The GUI thread is idle when the keyboard's change comes.
        QCoreApplication::processEvents();
        knobWatch.arm([lcd, prefix] { return lcd->text().startsWith(prefix); });
        // The clock starts as the keyboard sends the change, on its own
        // thread: waking the simulator is the test double's, not the editor's.
        std::atomic<long long> sentAt{0};
        rig.keyboard()->act([mid, cc, &sentAt](KeyboardSimulator &s) {
            auto outgoing = s.editParameter(mid, S::CcNumberOffset, QByteArray(1, char(cc)));
            sentAt.store(Clock::now().time_since_epoch().count());
            return outgoing;
        });
        if (!waitForPaint(knobWatch)) {
            std::fprintf(stderr, "the knob's LCD was not painted with CC %d\n", cc);
            return 1;
        }
        const Clock::time_point start{Clock::duration(sentAt.load())};
        knobLatencies.push_back(microseconds(knobWatch.paintedAt - start));

        QCoreApplication::processEvents();
        const QString text = prefix + QStringLiteral("Name %1").arg(i);
        hopWatch.arm([&hopLabel, text] { return hopLabel.text() == text; });
        const auto hopStart = Clock::now();
        poster.post(text);
        if (!waitForPaint(hopWatch))
            return 1;
        hopLatencies.push_back(microseconds(hopWatch.paintedAt - hopStart));
    }
    const double knobLatency = median(knobLatencies);
    const double hopLatency = median(hopLatencies);
    const QStringList problems = rig.keyboard()->simulator().problems();
    if (!problems.isEmpty())
        std::fprintf(stderr, "keyboard problems: %s\n", qPrintable(problems.join(QLatin1Char('\n'))));

    std::printf("page_widgets: %d\n", widgetCount);
    std::printf("template_switch_us: %.0f\n", templateSwitch);
    std::printf("bare_switch_us: %.0f\n", bareSwitch);
    std::printf("knob_latency_us: %.0f\n", knobLatency);
    std::printf("hop_latency_us: %.0f\n", hopLatency);
    std::printf("template_switch_vs_bare_ratio: %.2f\n", templateSwitch / bareSwitch);
    std::printf("knob_latency_vs_hop_ratio: %.2f\n", knobLatency / hopLatency);
    return 0;
}
