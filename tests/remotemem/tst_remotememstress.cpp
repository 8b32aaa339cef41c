// One thread writes into the memory the way the MIDI decoder does (data
// lock, transmission off, write, transmission restored) while the GUI thread
// edits, binds and unbinds controls and re-addresses them. Run under the
// tsan preset this must be free of data races; under asan free of any use of
// a destroyed observer.

#include "fakememlink.h"

#include "remotemem/memcontroller.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/memcontrollerhelper.h"
#include "remotemem/remotememapi.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

// Counts what is sent, per thread.
struct SendCounter
{
    std::thread::id guiThread;
    std::atomic<int> fromGui{0};
    std::atomic<int> fromOthers{0};
    void count()
    {
        if (std::this_thread::get_id() == guiThread)
            ++fromGui;
        else
            ++fromOthers;
    }
};

class CountingEncoder : public MemEncoderLink
{
public:
    explicit CountingEncoder(SendCounter &c) : m_counter(c) {}
    bool queueValue(const MemAddress &, int) override { m_counter.count(); return true; }
    bool queueString(const MemAddress &, const QString &) override { m_counter.count(); return true; }
    bool flush(bool *wasEmpty) override
    {
        if (wasEmpty)
            *wasEmpty = true;
        return true;
    }
    void clearQueue() override {}
    bool sendTemplate(int, int) override { return true; }
    bool sendKnob(int, int, int) override { return true; }
    bool sendTemplateBulk(int, int) override { return true; }
    bool sendAllTemplates(bool) override { return true; }
    bool requestAllTemplates(bool) override { return true; }
    bool sendCommand() override { return true; }
    bool queueEndMarker() override { return true; }

private:
    SendCounter &m_counter;
};

class NullReceiver : public MemReceiveLink
{
public:
    void expectAcknowledgement() override {}
    void expectDumpReply() override {}
    void clearPendingAcks() override {}
    void clearPendingReplies() override {}
};

class CountingPortLink : public MemPortLink
{
public:
    explicit CountingPortLink(SendCounter &c) : m_counter(c) {}
    QStringList inputPortList() override { return {}; }
    QStringList outputPortList() override { return {}; }
    std::unique_ptr<MemReceiveLink> openReceive(RemoteMemAPI *, int, int) override
    {
        return std::make_unique<NullReceiver>();
    }
    std::unique_ptr<MemEncoderLink> openTransmit(RemoteMemAPI *, int) override
    {
        return std::make_unique<CountingEncoder>(m_counter);
    }
    void closeAll() override {}

private:
    SendCounter &m_counter;
};

// A control whose memoryChanged() uses a member that its destructor frees,
// as a real control's queued-refresh object: a call after destruction is a
// use after free.
class StressControl : public MemControllerHelper, public MemChangeObserver
{
public:
    StressControl() : m_hits(new std::atomic<int>(0)) {}
    ~StressControl() override
    {
        removeFromRegistry();
        delete m_hits;
        m_hits = nullptr;
    }
    void registerObserver() override
    {
        if (controller())
            controller()->registerObserver(this);
    }
    void memoryChanged() override { m_hits->fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int> *m_hits;
};

} // namespace

class TestRemoteMemStress : public QObject
{
    Q_OBJECT

private slots:
    void decoderWritesWhileTheGuiEdits();
};

void TestRemoteMemStress::decoderWritesWhileTheGuiEdits()
{
    SendCounter counter;
    counter.guiThread = std::this_thread::get_id();
    RemoteMemAPI api;
    api.setPortLink(std::make_unique<CountingPortLink>(counter));
    QVERIFY(api.openPorts(1, 5, 5));
    api.setOnline(true);
    MemControllerFactory factory(&api);

    // Both threads work for a fixed time rather than a fixed count: a count
    // small enough for a plain build is over before the threads ever meet.
    // The minimums keep a slow (sanitizer) build meaningful, the cap keeps a
    // starved one from hanging.
    using Clock = std::chrono::steady_clock;
    constexpr auto runTime = std::chrono::milliseconds(1000);
    constexpr auto maxTime = std::chrono::seconds(30);
    constexpr int minDecoderWrites = 3000;
    constexpr int minGuiRounds = 3000;
    // GUI rounds during which the decoder wrote; the run goes on until there
    // are this many (or the cap is reached), so a starved thread on a loaded
    // machine makes the run longer, not the test fail.
    constexpr int minInterleaved = 200;
    std::atomic<bool> go{false};
    std::atomic<bool> guiDone{false};
    std::atomic<int> decoderWrites{0};
    std::atomic<int> decoderChanges{0};

    std::thread decoder([&] {
        std::mt19937 rng(7);
        while (!go.load())
            std::this_thread::yield();
        // Runs for as long as the GUI thread works, and at least minDecoderWrites.
        for (int i = 0; i < minDecoderWrites || !guiDone.load(); ++i) {
            const int t = int(rng() % 4);
            const int k = int(rng() % 12);
            {
                std::lock_guard<RemoteMemAPI::DataLock> lock(api.dataLock());
                const bool previous = api.setTransmitEnabled(false);
                bool changed = false;
                switch (i % 3) {
                case 0: changed = api.setValue(MemAddress(0, t, k, 1), int(rng() % 128)); break;
                case 1: changed = api.setString(MemAddress(0, t, k, 0), QString::number(i)); break;
                case 2: changed = api.setValue(MemAddress(0, 52), t); break;
                }
                if (changed)
                    ++decoderChanges;
                api.setTransmitEnabled(previous);
            }
            ++decoderWrites;
            if (i % 50 == 0)
                api.dropEcho(t);
            // Incoming messages arrive with gaps; without one the GUI thread
            // would hardly ever get the lock between two writes.
            if (i % 8 == 0)
                std::this_thread::yield();
        }
    });

    std::mt19937 rng(11);
    std::vector<std::unique_ptr<StressControl>> controls;
    static const char *const names[] = {"ccNumber",     "displayName",  "knobB2/ccNumber",
                                        "currentTemplateNumber", "templateName", "fileEditFlag"};
    auto bindNew = [&] {
        auto c = std::make_unique<StressControl>();
        factory.attach(c.get());
        c->setRegistry(c->remoteMemAPI());
        const QString name = QString::fromLatin1(names[rng() % 6]);
        const int t = int(rng() % 4);
        const int k = int(rng() % 12);
        if (name.contains(QLatin1Char('/')))
            c->setAddressByPath(0, t, name);
        else
            c->setAddressByName(0, t, k, name);
        c->registerObserver();
        controls.push_back(std::move(c));
    };

    int expectedSends = 0;
    int rounds = 0;
    // GUI rounds during which the decoder wrote: the two really interleaved.
    int interleaved = 0;
    const Clock::time_point start = Clock::now();
    go = true;
    for (;;) {
        const Clock::duration elapsed = Clock::now() - start;
        if (elapsed > maxTime
            || (elapsed > runTime && rounds >= minGuiRounds && interleaved >= minInterleaved))
            break;
        ++rounds;
        const int writesBefore = decoderWrites.load();
        const int op = controls.size() < 4 ? 0 : int(rng() % 7);
        StressControl *c = op == 0 ? nullptr : controls[rng() % controls.size()].get();
        switch (op) {
        case 0:
            bindNew();
            break;
        case 1:
            controls.erase(controls.begin() + long(rng() % controls.size()));
            break;
        case 2:
            c->setKnobIndex(int(rng() % 12));
            c->setTemplateIndex(int(rng() % 4));
            break;
        case 3:
        case 4: {
            const MemAddress *a = c->address();
            const bool changed = a->isText() ? c->setString(QString::number(rng() % 1000))
                                             : c->setValue(int(rng() % 50));
            if (changed && a->isEditBuffer())
                ++expectedSends;
            break;
        }
        case 5:
            factory.attach(c); // the old controller and its registration go
            c->registerObserver();
            c->registerObserver();
            break;
        case 6:
            api.beginUpdate();
            api.setValue(MemAddress(1, int(rng() % 4), int(rng() % 12), 1), int(rng() % 128));
            api.endUpdate();
            break;
        }
        if (decoderWrites.load() != writesBefore)
            ++interleaved;
    }
    guiDone = true;
    decoder.join();
    qInfo("GUI rounds %d, decoder writes %d (changes %d), interleaved rounds %d, GUI sends %d", rounds,
          decoderWrites.load(), decoderChanges.load(), interleaved, expectedSends);

    QVERIFY(rounds >= minGuiRounds);
    QVERIFY(decoderWrites.load() >= minDecoderWrites);
    QVERIFY(decoderChanges.load() > 0);
    QVERIFY(expectedSends > 0);
    // The decoder must have written in the middle of many GUI rounds.
    QVERIFY2(interleaved >= minInterleaved, qPrintable(QString::number(interleaved)));
    // The decoder's writes were never sent; every change made on the GUI
    // thread in the edit buffer was, although transmission was switched off
    // over and over on the other thread.
    QCOMPARE(counter.fromOthers.load(), 0);
    QCOMPARE(counter.fromGui.load(), expectedSends);
    QVERIFY(api.isTransmitEnabled());
    controls.clear();
    QCOMPARE(api.observerCount(), 0);
}

QTEST_GUILESS_MAIN(TestRemoteMemStress)
#include "tst_remotememstress.moc"
