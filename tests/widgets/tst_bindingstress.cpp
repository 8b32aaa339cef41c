// Bound controls under a writer on another thread, as the MIDI input's
// decoder writes into the memory while the user works: controls are
// created, moved to other templates and knobs, released and destroyed
// while changes for them are on their way. Meant for the sanitizer builds:
// any data race, use after free or crash is the finding; at the end every
// control left shows what the memory holds.

#include "widgets/conoffbutton.h"
#include "widgets/csimplenotifier.h"
#include "widgets/cspinbutton.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kTemplates = 6;
constexpr int kKnobs = 12;

// Writes as the decoder does: transmission off around each write, under
// the data lock, so nothing is echoed. In bursts, as messages arrive: a
// bulk dump block holds some dozens of values.
void decoderLikeWrites(RemoteMemAPI &api, std::atomic<bool> &stop)
{
    QRandomGenerator random(7);
    while (!stop.load()) {
        for (int i = 0; i < 40; ++i) {
            const int templ = int(random.bounded(kTemplates));
            const int knob = int(random.bounded(kKnobs));
            std::lock_guard<RemoteMemAPI::DataLock> lock(api.dataLock());
            const bool before = api.setTransmitEnabled(false);
            api.setValue(MemAddress(0, templ, knob, 1), int(random.bounded(128)));
            api.setValue(MemAddress(0, templ, knob, 2), int(random.bounded(2)));
            api.setOnline(random.bounded(2) == 1);
            api.setTransmitEnabled(before);
        }
        QThread::msleep(1);
    }
}

struct Controls {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    std::vector<CSpinButton *> spins;
    std::vector<COnOffButton *> toggles;
    std::vector<std::unique_ptr<CSimpleNotifier>> notifiers;
};

template <typename Control>
void bindTo(Control *control, MemControllerFactory &factory, const QString &name, int templ, int knob)
{
    control->setNamedAddress(name);
    control->setAddressIndex(templ, 1);
    control->setAddressIndex(knob, 2);
    control->setFactory(&factory);
    control->attach();
}

} // namespace

class TestBindingStress : public QObject
{
    Q_OBJECT

private slots:
    void controlsComeAndGoUnderAWriter();
};

void TestBindingStress::controlsComeAndGoUnderAWriter()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    std::atomic<bool> stop{false};
    // A standard thread: ThreadSanitizer sees its join.
    std::thread writer([&] { decoderLikeWrites(api, stop); });

    QRandomGenerator random(11);
    Controls controls;
    int updates = 0;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    while (clock.elapsed() < 3000 || rounds < 20) {
        ++rounds;
        for (int i = 0; i < 8; ++i) {
            auto *spin = new CSpinButton(controls.parent.get());
            bindTo(spin, factory, QStringLiteral("ccNumber"), int(random.bounded(kTemplates)),
                   int(random.bounded(kKnobs)));
            controls.spins.push_back(spin);
            auto *toggle = new COnOffButton(controls.parent.get());
            toggle->setCheckable(true);
            bindTo(toggle, factory, QStringLiteral("displayFormat"), int(random.bounded(kTemplates)),
                   int(random.bounded(kKnobs)));
            controls.toggles.push_back(toggle);
            auto notifier = std::make_unique<CSimpleNotifier>(QStringLiteral("isOnline"));
            QObject::connect(notifier.get(), &CSimpleNotifier::update, [&updates] { ++updates; });
            notifier->setFactory(&factory);
            notifier->attach();
            controls.notifiers.push_back(std::move(notifier));
        }
        // Moves, with changes for the old place still queued.
        for (CSpinButton *spin : controls.spins)
            spin->setAddressIndex(int(random.bounded(kTemplates)), 1);
        for (COnOffButton *toggle : controls.toggles)
            toggle->setAddressIndex(int(random.bounded(kKnobs)), 2);
        QCoreApplication::processEvents();
        // Releases and destructions, again with refreshes pending.
        for (std::size_t i = 0; i < controls.spins.size(); i += 3) {
            controls.spins[i]->setNamedAddress(QString());
            controls.spins[i]->attach();
        }
        while (controls.spins.size() > 16) {
            delete controls.spins.front();
            controls.spins.erase(controls.spins.begin());
        }
        while (controls.toggles.size() > 16) {
            delete controls.toggles.front();
            controls.toggles.erase(controls.toggles.begin());
        }
        while (controls.notifiers.size() > 16)
            controls.notifiers.erase(controls.notifiers.begin());
        QCoreApplication::processEvents();
    }
    stop.store(true);
    writer.join();
    QCoreApplication::processEvents();

    // Every control left shows what the memory holds now.
    for (CSpinButton *spin : controls.spins) {
        if (!spin->isActive())
            continue;
        const MemAddress at(0, spin->addressIndex(1), spin->addressIndex(2), 1);
        QCOMPARE(spin->value(), api.getValue(at)->value());
    }
    for (COnOffButton *toggle : controls.toggles) {
        const MemAddress at(0, toggle->addressIndex(1), toggle->addressIndex(2), 2);
        QCOMPARE(toggle->isChecked(), api.getValue(at)->value() == 1);
    }
    QVERIFY(updates > 0);
    qInfo("%d rounds, %d notifier updates", rounds, updates);
}

QTEST_MAIN(TestBindingStress)
#include "tst_bindingstress.moc"
