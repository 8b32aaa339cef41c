// The binding of a control to the parameter memory: named addresses with
// their index levels, release, refreshes from the GUI thread and from
// another thread, and destruction while a refresh is on its way.

#include "widgets/csimplenotifier.h"
#include "widgets/memproxy.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

namespace {

// A control without a look: counts its refreshes and where they ran.
class Probe : public MemProxy
{
public:
    // Leaves the registry from the derived destructor, before the MemProxy base goes; the
    // pending-refresh test below checks that a destroyed probe is dropped from the observers and
    // is never refreshed.
    ~Probe() override { removeFromRegistry(); }
    void refresh() override
    {
        // Each refresh records its count, its thread and the value it read, so the tests can check
        // how often it ran, where, and what it saw.
        ++refreshes;
        threads.append(QThread::currentThread());
        seen = getValue();
    }
    int refreshes = 0;
    // -1 until the first refresh, so a refresh that read 0 can be told from no refresh at all.
    int seen = -1;
    QList<QThread *> threads;
};

// Name, then factory, then attach: attach binds only with both in place, and without a factory
// nothing is bound, as withoutAFactoryNothingIsBound shows.
void bind(MemProxy &proxy, MemControllerFactory &factory, const QString &name)
{
    proxy.setNamedAddress(name);
    proxy.setFactory(&factory);
    proxy.attach();
}

// In the order of the "address" column; a null address gives an empty list, so an unbound probe
// fails the comparison instead of being dereferenced.
QList<int> components(const MemAddress *a)
{
    return a ? QList<int>{a->bank(), a->templateIndex(), a->element(), a->attribute()} : QList<int>{};
}

// Writes from a thread of its own, as the MIDI input's push thread does.
// A standard thread, whose join ThreadSanitizer sees (QThread::wait goes
// through Qt's uninstrumented code).
void writeFromAnotherThread(RemoteMemAPI &api, const MemAddress &address, int value)
{
    // The lambda holds references, and the join before returning keeps api, address and value
    // alive for the whole write.
    std::thread([&] { api.setValue(address, value); }).join();
}

} // namespace

class TestBinding : public QObject
{
    Q_OBJECT

private slots:
    void namesAndLevels_data();
    void namesAndLevels();
    void withoutAFactoryNothingIsBound();
    void aLevelChangeMovesTheControlAndRefreshesItOnce();
    void releaseStopsRefreshesAndReads();
    void renamingWhileBoundRefreshesOnce();
    void aWriteOnTheGuiThreadRefreshesInsideIt();
    void aWriteOnAnotherThreadRefreshesOnceOnTheGuiThread();
    void aControlDestroyedWithARefreshPendingIsNotCalled();
    void notifierEmitsAtBindAndPerChange();
    void proxiesAreFoundByMetaCast();
};

void TestBinding::namesAndLevels_data()
{
    QTest::addColumn<QString>("name");
    // Example, "knob path": levels {0, 3, 7} give {0, 3, 0, 1}, because knob 0 comes from knobA1
    // in the name and the knob level set before attach does not replace it. The global and file
    // rows ignore all three levels.
    QTest::addColumn<QList<int>>("levels");   // bank, template, knob, set before attach
    QTest::addColumn<QList<int>>("address");  // bank, template, element, attribute

    QTest::newRow("knob path") << "knobA1/ccNumber" << QList<int>{0, 3, 7} << QList<int>{0, 3, 0, 1};
    QTest::newRow("attribute of the knob level") << "ccNumber" << QList<int>{0, 3, 2} << QList<int>{0, 3, 2, 1};
    QTest::newRow("display name in bank 5") << "displayName" << QList<int>{5, 49, 11} << QList<int>{5, 49, 11, 0};
    QTest::newRow("template field") << "templateName" << QList<int>{1, 4, 9} << QList<int>{1, 4, 13, -1};
    QTest::newRow("remote number by path") << "knobD3/remoteNumber" << QList<int>{4, 0, 0}
                                          << QList<int>{4, 0, 11, 3};
    QTest::newRow("current template number") << "currentTemplateNumber" << QList<int>{0, 7, 3}
                                             << QList<int>{0, 52, -1, -1};
    QTest::newRow("global flag") << "isOnline" << QList<int>{0, 7, 3} << QList<int>{-2, -1, -1, -1};
    QTest::newRow("file name") << "fileName" << QList<int>{1, 2, 3} << QList<int>{-4, -1, -1, -1};
}

void TestBinding::namesAndLevels()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, levels);
    QFETCH(QList<int>, address);

    RemoteMemAPI api;
    // Adds banks until there are at least 9, so that bank 5, used by the "display name" row,
    // exists.
    while (api.bankCount() < 9)
        api.addBank();
    MemControllerFactory factory(&api);
    Probe probe;
    probe.setNamedAddress(name);
    for (int level = 0; level < 3; ++level)
        probe.setAddressIndex(levels[level], level);
    probe.setFactory(&factory);
    probe.attach();
    QVERIFY(probe.isActive());
    QCOMPARE(components(probe.address()), address);

    // Writes land there, and reads see them.
    const MemAddress target(address[0], address[1], address[2], address[3]);
    // An address that yields a number holds a bounded value; any other holds a string, so it is
    // tested with the string calls.
    if (api.getValue(target)) {
        const std::optional<BoundedInt> before = api.getValue(target);
        // Picks the bound the value is not at, so the write is a real change: a value at its
        // minimum is set to the maximum, and any other value to the minimum.
        const int other = before->value() == before->minimum() ? before->maximum() : before->minimum();
        probe.setValue(other);
        QCOMPARE(api.getValue(target)->value(), other);
        QCOMPARE(probe.getValue(), other);
        QCOMPARE(probe.getMinimum(), before->minimum());
        QCOMPARE(probe.getMaximum(), before->maximum());
    } else {
        probe.setString(QStringLiteral("abc"));
        QCOMPARE(api.getString(target), QStringLiteral("abc"));
        QCOMPARE(probe.getString(), QStringLiteral("abc"));
    }
}

void TestBinding::withoutAFactoryNothingIsBound()
{
    RemoteMemAPI api;
    Probe probe;
    probe.setNamedAddress(QStringLiteral("knobA1/ccNumber"));
    probe.attach();
    QVERIFY(!probe.isActive());
    // Neither this write nor the reads below reach the memory: the memory stays 0, reads give
    // defaults, and no observer was added.
    probe.setValue(5);
    QCOMPARE(api.getValue(MemAddress(0, 0, 0, 1))->value(), 0);
    QCOMPARE(probe.getValue(), 0);
    QCOMPARE(probe.getString(), QString());
    QCOMPARE(api.observerCount(), 0);
    QCOMPARE(probe.refreshes, 0);
}

void TestBinding::aLevelChangeMovesTheControlAndRefreshesItOnce()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    api.setValue(MemAddress(0, 5, 0, 1), 77);
    Probe probe;
    probe.setNamedAddress(QStringLiteral("knobA1/ccNumber"));
    probe.setAddressIndex(3, 1);
    probe.setFactory(&factory);
    probe.attach();
    // Attaching alone does not refresh; only the move below does, and it reads the 77 that was
    // written at template 5 before the bind.
    QCOMPARE(probe.refreshes, 0);

    probe.setAddressIndex(5, 1);
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.seen, 77);
    probe.setValue(9);
    QCOMPARE(api.getValue(MemAddress(0, 5, 0, 1))->value(), 9);
    QCOMPARE(api.getValue(MemAddress(0, 3, 0, 1))->value(), 0);

    // A path's knob comes from the name, but a later knob level replaces it.
    const int before = probe.refreshes;
    // Level 2 is the knob: setting it to 4 replaces knob 0 from knobA1, while bank, template and
    // attribute stay.
    probe.setAddressIndex(4, 2);
    QCOMPARE(components(probe.address()), (QList<int>{0, 5, 4, 1}));
    QCOMPARE(probe.refreshes, before + 1);
}

void TestBinding::releaseStopsRefreshesAndReads()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    Probe probe;
    bind(probe, factory, QStringLiteral("ccNumber"));
    api.setValue(MemAddress(0, 0, 0, 1), 12);
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.getValue(), 12);

    // An empty name followed by attach releases the binding: it drops the controller and the
    // observer, and later reads return 0.
    probe.setNamedAddress(QString());
    probe.attach();
    QVERIFY(!probe.isActive());
    QVERIFY(!probe.isAttached());
    QVERIFY(!probe.controller());
    QCOMPARE(api.observerCount(), 0);
    api.setValue(MemAddress(0, 0, 0, 1), 13);
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.getValue(), 0);

    // And binds again with a name.
    probe.setNamedAddress(QStringLiteral("ccNumber"));
    probe.attach();
    // Binding again reads the 13 that was written while the probe was released.
    QCOMPARE(probe.getValue(), 13);
}

void TestBinding::renamingWhileBoundRefreshesOnce()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    api.setValue(MemAddress(0, 0, 0, 2), 1);
    Probe probe;
    bind(probe, factory, QStringLiteral("ccNumber"));
    // The rename moves the bound probe to attribute 2 and refreshes it once, reading the 1 stored
    // there.
    probe.setNamedAddress(QStringLiteral("displayFormat"));
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.seen, 1);
}

void TestBinding::aWriteOnTheGuiThreadRefreshesInsideIt()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    Probe probe;
    bind(probe, factory, QStringLiteral("ccNumber"));
    api.setValue(MemAddress(0, 0, 0, 1), 40);
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.seen, 40);
    QCOMPARE(probe.threads, QList<QThread *>{QThread::currentThread()});
    // An equal value is no change.
    api.setValue(MemAddress(0, 0, 0, 1), 40);
    QCOMPARE(probe.refreshes, 1);
}

void TestBinding::aWriteOnAnotherThreadRefreshesOnceOnTheGuiThread()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    Probe probe;
    bind(probe, factory, QStringLiteral("ccNumber"));

    writeFromAnotherThread(api, MemAddress(0, 0, 0, 1), 64);
    QCOMPARE(probe.refreshes, 0); // not before the GUI thread's loop runs
    // The write from the other thread left the refresh queued; this delivers it on the GUI thread.
    QCoreApplication::processEvents();
    QCOMPARE(probe.refreshes, 1);
    QCOMPARE(probe.seen, 64);
    QCOMPARE(probe.threads, QList<QThread *>{QThread::currentThread()});
    // A second pass finds nothing more: the one write gave exactly one refresh.
    QCoreApplication::processEvents();
    QCOMPARE(probe.refreshes, 1);
}

void TestBinding::aControlDestroyedWithARefreshPendingIsNotCalled()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    auto probe = std::make_unique<Probe>();
    bind(*probe, factory, QStringLiteral("ccNumber"));
    writeFromAnotherThread(api, MemAddress(0, 0, 0, 1), 64);
    probe.reset(); // with its refresh queued
    QCOMPARE(api.observerCount(), 0);
    QCoreApplication::processEvents(); // AddressSanitizer sees no use after free
    // After the destruction a new write finds no observer, so nothing is queued for the freed
    // probe.
    writeFromAnotherThread(api, MemAddress(0, 0, 0, 1), 65);
    QCoreApplication::processEvents();
}

void TestBinding::notifierEmitsAtBindAndPerChange()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    CSimpleNotifier online(QStringLiteral("isOnline"));
    QSignalSpy updates(&online, &CSimpleNotifier::update);
    online.setFactory(&factory);
    online.attach();
    // A notifier emits once when it attaches, even though nothing has changed.
    QCOMPARE(updates.count(), 1);
    api.setOnline(true);
    api.setOnline(true);
    api.setOnline(false);
    // 1 at attach, then 1 for true and 1 for false; the second true equals the stored value and
    // emits nothing.
    QCOMPARE(updates.count(), 3);

    // Moved to another template: once per move.
    CSimpleNotifier name(QStringLiteral("templateName"));
    QSignalSpy renamed(&name, &CSimpleNotifier::update);
    name.setFactory(&factory);
    name.attach();
    name.setAddressIndex(7, 1);
    // 1 at attach plus 1 for the move to template 7.
    QCOMPARE(renamed.count(), 2);
    api.setString(MemAddress(0, 7, 13), QStringLiteral("Pad"));
    api.setString(MemAddress(0, 6, 13), QStringLiteral("Lead"));
    // Only the write at template 7, where the notifier now is, emits; the write at template 6 does
    // not.
    QCOMPARE(renamed.count(), 3);

    CSimpleNotifier nameless{QString()};
    QSignalSpy silent(&nameless, &CSimpleNotifier::update);
    nameless.setFactory(&factory);
    nameless.attach();
    api.setOnline(true);
    // A notifier with no name binds to nothing and never emits, not even at attach.
    QCOMPARE(silent.count(), 0);
}

void TestBinding::proxiesAreFoundByMetaCast()
{
    CSimpleNotifier notifier(QStringLiteral("isOnline"));
    QObject *object = &notifier;
    // qt_metacast returns the MemProxy base of the notifier; comparing it with a static_cast takes
    // any pointer adjustment into account.
    QCOMPARE(static_cast<MemProxy *>(object->qt_metacast("MemProxy")), static_cast<MemProxy *>(&notifier));
    QVERIFY(object->qt_metacast("CSimpleNotifier"));
    // A class name the notifier does not derive from yields null.
    QVERIFY(!object->qt_metacast("DoubleBuffer"));
}

QTEST_MAIN(TestBinding)
#include "tst_binding.moc"
