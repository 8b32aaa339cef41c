// What the binding costs when the keyboard changes what a page shows: a
// thread writes into the memory as the MIDI input's decoder does, and the
// page's bound set (a text slider, a spin button, three line edits, four
// radio buttons and 36 notifiers) refreshes on the GUI thread and is
// painted. The same number of plain widgets, each told by a queued call
// from the same kind of thread, storing the value and drawing it as text,
// is the yardstick.
//
//   single write: from the write to the changed control's paint, median of
//                 many; bound_vs_bare_latency_ratio at most 2. Three bound
//                 controls watch the value written (the slider, the spin
//                 button and a notifier), so three plain widgets are told.
//                 Each write waits until the GUI thread has gone back to
//                 wait for events, as a change from the keyboard finds it.
//   burst:        5,100 writes, the size of one bulk receive, on the page's
//                 fields, until the last is shown and the page painted;
//                 bound_vs_bare_burst_ratio at most 3
//
// Prints "name: value" lines, the two ratios last. Runs offscreen unless a
// platform is chosen.

#include "widgets/clineedit.h"
#include "widgets/cradiobutton.h"
#include "widgets/csimplenotifier.h"
#include "widgets/cspinbutton.h"
#include "widgets/ctextslider.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> g_paints{0};
std::atomic<long> g_idle{0};

// A slider that counts its paints: a single write's change is shown when
// the slider has been painted with it.
class TimedSlider : public CTextSlider
{
public:
    using CTextSlider::CTextSlider;

protected:
    bool event(QEvent *event) override
    {
        const bool result = CTextSlider::event(event);
        if (event->type() == QEvent::Paint)
            g_paints.fetch_add(1);
        return result;
    }
};

// The yardstick: a widget told of a change by a queued call, which stores
// the value, asks to be painted and draws it as text.
class PlainWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    int shown = 0;

public slots:
    void show(int value)
    {
        shown = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(shown));
        painter.end();
        g_paints.fetch_add(1);
    }
};

// The page's bound set on template 0 of the edit buffer.
struct BoundPage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TimedSlider *slider;
    std::vector<std::unique_ptr<CSimpleNotifier>> notifiers;

    explicit BoundPage(MemControllerFactory &factory)
    {
        window->resize(300, 200);
        auto bind = [&factory](MemProxy *proxy, const QString &name) {
            proxy->setNamedAddress(name);
            proxy->setFactory(&factory);
            proxy->attach();
        };
        slider = new TimedSlider(window.get());
        slider->setGeometry(10, 10, 64, 16);
        bind(slider, QStringLiteral("knobA1/ccNumber"));
        auto *spin = new CSpinButton(window.get());
        spin->setGeometry(80, 10, 16, 16);
        bind(spin, QStringLiteral("knobA1/ccNumber"));
        const char *texts[] = {"templateName", "vstiName", "knobA1/displayName"};
        for (int i = 0; i < 3; ++i) {
            auto *edit = new CLineEdit(window.get());
            edit->setGeometry(10, 40 + 20 * i, 120, 16);
            bind(edit, QString::fromLatin1(texts[i]));
        }
        const char *radios[] = {"controlType", "knobA1/displayFormat"};
        for (int group = 0; group < 2; ++group) {
            auto *buttons = new QButtonGroup(window.get());
            for (int value = 0; value < 2; ++value) {
                auto *radio = new CRadioButton(window.get());
                radio->setGeometry(150 + 20 * value, 40 + 20 * group, 16, 16);
                radio->setOnValue(value);
                buttons->addButton(radio);
                bind(radio, QString::fromLatin1(radios[group]));
            }
        }
        // The page watches every knob's name, CC number and remote number.
        const char *knobs[] = {"knobA1", "knobB1", "knobC1", "knobD1", "knobA2", "knobB2",
                               "knobC2", "knobD2", "knobA3", "knobB3", "knobC3", "knobD3"};
        for (const char *knob : knobs) {
            for (const char *field : {"displayName", "ccNumber", "remoteNumber"}) {
                notifiers.push_back(std::make_unique<CSimpleNotifier>(QStringLiteral("%1/%2").arg(knob, field)));
                bind(notifiers.back().get(), notifiers.back()->namedAddress());
            }
        }
    }
};

// The 51 values of template 0 that a bulk receive rewrites: three template
// fields and four per knob.
std::vector<MemAddress> pageFields()
{
    std::vector<MemAddress> fields{MemAddress(0, 0, MemAddress::TemplateName),
                                   MemAddress(0, 0, MemAddress::VstiName),
                                   MemAddress(0, 0, MemAddress::ControlType)};
    for (int knob = 0; knob < 12; ++knob)
        for (int attribute = 0; attribute < 4; ++attribute)
            fields.emplace_back(0, 0, knob, attribute);
    return fields;
}

// A decoder-like write: transmission off around it, under the data lock.
void write(RemoteMemAPI &api, const MemAddress &at, int n)
{
    std::lock_guard<RemoteMemAPI::DataLock> lock(api.dataLock());
    const bool before = api.setTransmitEnabled(false);
    if (api.getValue(at)) {
        const BoundedInt v = *api.getValue(at);
        api.setValue(at, v.minimum() + n % (v.maximum() - v.minimum() + 1));
    } else if (at.attribute() == 3) {
        api.setString(at, QStringLiteral("1%1").arg(n % 0x10000000, 8, 16, QLatin1Char('0')));
    } else {
        api.setString(at, QStringLiteral("v%1").arg(n % 1000));
    }
    api.setTransmitEnabled(before);
}

// Waits on the writer's thread until the GUI thread has painted more than
// before; false after a second.
bool waitForPaint(long before)
{
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (g_paints.load() <= before) {
        if (Clock::now() > deadline)
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// Waits until the GUI thread has finished what the last change set off and
// gone back to wait for events, so that the next single write meets an idle
// thread as a change from the keyboard does. Gives up after a millisecond:
// the thread may have gone to wait before this was called.
void waitForIdle()
{
    const long before = g_idle.load();
    const auto deadline = Clock::now() + std::chrono::milliseconds(1);
    while (g_idle.load() == before && Clock::now() < deadline)
        QThread::yieldCurrentThread();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Runs on the GUI thread: the last queued call before it has been handled,
// so every refresh queued before is done; the page is painted now.
class Finisher : public QObject
{
    Q_OBJECT

public:
    std::atomic<bool> done{false};
    QWidget *page = nullptr;
    Clock::time_point end;

public slots:
    void finish()
    {
        page->repaint();
        end = Clock::now();
        done.store(true);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int singles = 400;
    constexpr int burst = 5100;

    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    BoundPage page(factory);
    QWidget bareWindow;
    bareWindow.resize(300, 200);
    std::vector<PlainWidget *> plain;
    for (int i = 0; i < 51; ++i) {
        plain.push_back(new PlainWidget(&bareWindow));
        plain.back()->setGeometry(30 * (i % 10), 20 * (i / 10), 30, 16);
    }
    page.window->show();
    bareWindow.show();
    if (!QTest::qWaitForWindowExposed(page.window.get()) || !QTest::qWaitForWindowExposed(&bareWindow))
        return 1;
    const std::vector<MemAddress> fields = pageFields();
    const MemAddress cc(0, 0, 0, 1);
    constexpr std::size_t watchersOfCc = 3; // slider, spin button, knob A1's notifier

    std::vector<double> boundSingle, bareSingle;
    double boundBurst = 0, bareBurst = 0;
    bool ok = true;
    // Counts the GUI thread's returns to waiting for events.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { g_idle.fetch_add(1); });
    Finisher finisher;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        // Single writes, alternating so each is a change the slider shows.
        for (int i = 0; i < singles && ok; ++i) {
            const long before = g_paints.load();
            const auto t0 = Clock::now();
            write(api, cc, 1 + i % 2);
            ok = waitForPaint(before);
            boundSingle.push_back(microseconds(Clock::now() - t0));
            waitForIdle();

            const long bareBefore = g_paints.load();
            const auto t1 = Clock::now();
            for (std::size_t w = 0; w < watchersOfCc; ++w)
                QMetaObject::invokeMethod(plain[w], "show", Qt::QueuedConnection, Q_ARG(int, 1 + i % 2));
            ok = ok && waitForPaint(bareBefore);
            bareSingle.push_back(microseconds(Clock::now() - t1));
            waitForIdle();
        }
        // Bursts: best of three each, interleaved.
        boundBurst = bareBurst = 1e300;
        for (int round = 0; round < 3 && ok; ++round) {
            finisher.done.store(false);
            finisher.page = page.window.get();
            const auto t0 = Clock::now();
            for (int i = 0; i < burst; ++i)
                write(api, fields[std::size_t(i) % fields.size()], i / int(fields.size()) + round);
            QMetaObject::invokeMethod(&finisher, "finish", Qt::QueuedConnection);
            while (!finisher.done.load())
                QThread::yieldCurrentThread();
            boundBurst = std::min(boundBurst, microseconds(finisher.end - t0));

            finisher.done.store(false);
            finisher.page = &bareWindow;
            const auto t1 = Clock::now();
            for (int i = 0; i < burst; ++i)
                QMetaObject::invokeMethod(plain[std::size_t(i) % plain.size()], "show", Qt::QueuedConnection,
                                          Q_ARG(int, i + round));
            QMetaObject::invokeMethod(&finisher, "finish", Qt::QueuedConnection);
            while (!finisher.done.load())
                QThread::yieldCurrentThread();
            bareBurst = std::min(bareBurst, microseconds(finisher.end - t1));
        }
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    }));
    writer->start();
    app.exec();
    writer->wait();
    if (!ok) {
        std::fprintf(stderr, "a change was not painted within a second\n");
        return 1;
    }

    const double boundLatency = median(boundSingle);
    const double bareLatency = median(bareSingle);
    std::printf("single_writes: %d\n", singles);
    std::printf("bound_latency_median_us: %.1f\n", boundLatency);
    std::printf("bare_latency_median_us: %.1f\n", bareLatency);
    std::printf("burst_writes: %d\n", burst);
    std::printf("bound_burst_ms: %.2f\n", boundBurst / 1000);
    std::printf("bare_burst_ms: %.2f\n", bareBurst / 1000);
    std::printf("bound_vs_bare_latency_ratio: %.2f\n", boundLatency / bareLatency);
    std::printf("bound_vs_bare_burst_ratio: %.2f\n", boundBurst / bareBurst);
    return 0;
}

#include "bench_boundrefresh.moc"
