/*
 * Tests how a control bound to remote memory learns of changes. The factory attaches a controller,
 * the helper takes its registry from the memory, and an address is set by name or path. The
 * observer is then registered with the memory for that address. In most tests the control is
 * declared after the RemoteMemAPI and factory, so it is destroyed first and unregisters while the
 * memory still exists. The cases check that only writes to the bound address notify and that
 * address moves notify at once. They also check that registration is not duplicated, and that
 * destruction, reattaching and releasing leave no observer pair in the memory.
 */
#include "fakememlink.h"

#include "remotemem/memcontroller.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/memcontrollerhelper.h"
#include "remotemem/remotememapi.h"

#include <QTest>

// A bound control as the widget kit builds it: a controller helper and an
// observer in one object.
class TestControl : public MemControllerHelper, public MemChangeObserver
{
public:
    // Leaves the registry before the helper and observer parts are destroyed, so a later memory
    // change cannot reach this object; helperWithoutController destroys a control that never had a
    // registry set.
    ~TestControl() override { removeFromRegistry(); }
    void registerObserver() override
    {
        // Registers only through an attached controller; with none, as in helperWithoutController,
        // the call does nothing.
        if (controller())
            controller()->registerObserver(this);
    }
    // Counts notifications; the tests zero it after binding so that only the steps under test are
    // counted.
    void memoryChanged() override { ++calls; }

    // The binding order of the widget kit: attach, registry, one address
    // change, registration.
    void bind(MemControllerFactory &factory, const QString &name, int bank, int templ, int knob)
    {
        // The controller must come first: the address setters and registerObserver below all act
        // through it.
        factory.attach(this);
        setRegistry(remoteMemAPI());
        // A name with a slash is a path that names the knob itself, so the knob argument is not
        // passed: knobD3/remoteNumber with knob 0 still lands on knob 11, attribute 3. A plain
        // name such as ccNumber needs the knob.
        if (name.contains(QLatin1Char('/')))
            setAddressByPath(bank, templ, name);
        else
            setAddressByName(bank, templ, knob, name);
        // Registration comes last, so the observer is filed under the final address rather than an
        // intermediate one.
        registerObserver();
    }
    int calls = 0;
};

class TestMemController : public QObject
{
    Q_OBJECT

private slots:
    void boundControlIsToldOfItsValueOnly();
    void toldOnceByEachBankOperation();
    void followingTheKnobLevel();
    void readsAndWritesThroughTheController();
    void unregisteredAddressChangeTellsNobody();
    void destroyedControlIsNeverCalled();
    void observerWithoutRegistryLeavesNoPairBehind();
    void resettingTheSameControllerKeepsIt();
    void reattachingReplacesTheRegistration();
    void replacingARegisteredAddressKeepsItsIdentity();
    void helperWithoutController();
    void controllerOutlivingTheMemory();
};

// ccNumber at bank 0, template 3, knob 2 resolves to attribute 1, with the factory's name table
// attached to the address.
void TestMemController::boundControlIsToldOfItsValueOnly()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 3, 2);
    QCOMPARE(*control.address(), MemAddress(0, 3, 2, 1));
    QCOMPARE(control.address()->table(), factory.addressNames());
    QCOMPARE(api.observerCount(), 1);
    control.calls = 0;

    // Only the write to (0,3,2,1) notifies; the three following writes each differ from it in a
    // single coordinate and leave the count at 1.
    QVERIFY(api.setValue(MemAddress(0, 3, 2, 1), 20));
    QCOMPARE(control.calls, 1);
    QVERIFY(api.setValue(MemAddress(0, 3, 1, 1), 20)); // knob 1
    QVERIFY(api.setValue(MemAddress(0, 3, 2, 2), 1)); // other attribute
    QVERIFY(api.setValue(MemAddress(1, 3, 2, 1), 20)); // other bank
    QCOMPARE(control.calls, 1);

    // Registering again (a control re-resolving its name) adds nothing.
    control.registerObserver();
    // The second registration does not add a pair, and the next write still notifies only once.
    QCOMPARE(api.observerCount(), 1);
    QVERIFY(api.setValue(MemAddress(0, 3, 2, 1), 21));
    QCOMPARE(control.calls, 2);
}

// A bank operation that changes the bound value counts once, whatever number of addresses it
// touches; one that leaves it equal counts nothing.
void TestMemController::toldOnceByEachBankOperation()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 3, 2);
    QVERIFY(api.setValue(MemAddress(0, 7, 0, 1), 5)); // template 7 differs from template 3
    control.calls = 0;
    api.swapTemplates(0, 3, 0, 7);
    QCOMPARE(control.calls, 1);
    api.copyBank(2, 0);
    QCOMPARE(control.calls, 2);
    api.swapKnobs(0, 3, 2, 0, 3, 5);
    QCOMPARE(control.calls, 2); // equal knobs: nothing changed
    // Writing a string at knob 5 makes knobs 2 and 5 differ, so the same swap now notifies.
    QVERIFY(api.setString(MemAddress(0, 3, 5, 0), QStringLiteral("Cutoff")));
    api.swapKnobs(0, 3, 2, 0, 3, 5);
    QCOMPARE(control.calls, 3);
}

// Moving the knob, template or bank re-files the observer under the new address and notifies once
// per move.
void TestMemController::followingTheKnobLevel()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 3, 2);
    control.calls = 0;

    control.setKnobIndex(5);
    QCOMPARE(control.calls, 1); // told once, at once
    QCOMPARE(*control.address(), MemAddress(0, 3, 5, 1));
    // The old address no longer reaches the control.
    QVERIFY(api.setValue(MemAddress(0, 3, 2, 1), 9));
    QCOMPARE(control.calls, 1);
    QVERIFY(api.setValue(MemAddress(0, 3, 5, 1), 9));
    QCOMPARE(control.calls, 2);

    control.setTemplateIndex(7);
    control.setBankIndex(1);
    QCOMPARE(*control.address(), MemAddress(1, 7, 5, 1));
    // Two further moves make two further notifications: 2 + 2 = 4.
    QCOMPARE(control.calls, 4);
}

void TestMemController::readsAndWritesThroughTheController()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl cc, name, path;
    cc.bind(factory, QStringLiteral("ccNumber"), 0, 3, 2);
    name.bind(factory, QStringLiteral("templateName"), 0, 3, 2);
    path.bind(factory, QStringLiteral("knobD3/remoteNumber"), 0, 3, 0);

    QVERIFY(cc.setValue(64));
    QCOMPARE(cc.value(), 64);
    // ccNumber spans 0..127, so 128 is refused.
    QCOMPARE(cc.maximum(), 127);
    QCOMPARE(cc.minimum(), 0);
    QVERIFY(!cc.setValue(128));
    // An integer address holds no string.
    QVERIFY(cc.string().isEmpty());

    QVERIFY(name.setString(QStringLiteral("Pads")));
    QCOMPARE(name.string(), QStringLiteral("Pads"));
    QCOMPARE(name.value(), 0); // no integer at a text address
    QCOMPARE(name.maximum(), 0);
    // The template name is a template-level value: the knob 2 given to bind plays no part in where
    // it is stored.
    QCOMPARE(api.getString(MemAddress(0, 3, 13)), QStringLiteral("Pads"));

    QCOMPARE(*path.address(), MemAddress(0, 3, 11, 3));
    QCOMPARE(path.string(), QStringLiteral("204143dff"));
}

void TestMemController::unregisteredAddressChangeTellsNobody()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl watcher;
    watcher.bind(factory, QStringLiteral("ccNumber"), 0, 1, 1);
    watcher.calls = 0;

    TestControl loose; // attached, never registered
    factory.attach(&loose);
    loose.setAddressByName(0, 1, 1, QStringLiteral("ccNumber"));
    // A helper that is attached but unregistered can move onto the watcher's address without
    // notifying anyone, itself included.
    loose.setKnobIndex(1);
    QCOMPARE(watcher.calls, 0);
    QCOMPARE(loose.calls, 0);

    // A registered controller moving onto the watcher's address tells every
    // observer of that address.
    TestControl mover;
    mover.bind(factory, QStringLiteral("ccNumber"), 0, 1, 4);
    watcher.calls = 0;
    // The mover goes from knob 4 to knob 1.
    mover.setKnobIndex(1);
    QCOMPARE(watcher.calls, 1);
}

void TestMemController::destroyedControlIsNeverCalled()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    auto control = std::make_unique<TestControl>();
    control->bind(factory, QStringLiteral("knobA1/ccNumber"), 0, 0, 0);
    QCOMPARE(api.observerCount(), 1);
    // Destruction runs removeFromRegistry, so the count drops to 0 and the write after it reaches
    // no observer.
    control.reset();
    QCOMPARE(api.observerCount(), 0);
    QVERIFY(api.setValue(MemAddress(0, 0, 0, 1), 3));
}

// An observer registered through a controller it does not own, by a caller
// that never told it its registry: its own destructor must still take its
// pair along, or the next change calls a destroyed object.
void TestMemController::observerWithoutRegistryLeavesNoPairBehind()
{
    // A bare observer with no helper or registry; it counts into the caller's int so the count can
    // be read after the object is gone.
    struct Counter : MemChangeObserver
    {
        int *calls;
        explicit Counter(int *c) : calls(c) {}
        void memoryChanged() override { ++*calls; }
    };
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl owner; // holds the controller, observes nothing itself
    factory.attach(&owner);
    // Sets the four coordinates directly, with no name lookup; owner never registers itself.
    owner.setAddress(0, 1, 2, 1);
    int calls = 0;
    auto observer = std::make_unique<Counter>(&calls);
    // Registers the Counter directly through the controller, not through owner's registerObserver.
    owner.controller()->registerObserver(observer.get());
    QVERIFY(api.setValue(MemAddress(0, 1, 2, 1), 4));
    QCOMPARE(calls, 1);

    observer.reset();
    QCOMPARE(api.observerCount(), 0);
    QVERIFY(api.setValue(MemAddress(0, 1, 2, 1), 5));
    QCOMPARE(calls, 1);
}

void TestMemController::resettingTheSameControllerKeepsIt()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 0, 0);
    MemController *held = control.controller();
    control.setController(held); // must neither delete it nor drop it
    // Passing null does not clear the held controller either: controller() is unchanged, and reads
    // and writes still work.
    control.setController(nullptr);
    QCOMPARE(control.controller(), held);
    QVERIFY(control.setValue(5));
    QCOMPARE(control.value(), 5);
}

void TestMemController::reattachingReplacesTheRegistration()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 2, 3);
    MemController *old = control.controller();
    factory.attach(&control); // a second hand-over of the factory
    QVERIFY(control.controller() != old);
    // The address carries over to the new controller.
    QCOMPARE(*control.address(), MemAddress(0, 2, 3, 1));
    QCOMPARE(api.observerCount(), 0); // the old controller took its pair along
    // attach does not redo the registration, so the control must register again to be notified.
    control.registerObserver();
    QCOMPARE(api.observerCount(), 1);
    control.calls = 0;
    QVERIFY(api.setValue(MemAddress(0, 2, 3, 1), 1));
    QCOMPARE(control.calls, 1);

    // Released the way the widget kit unbinds a control.
    factory.destroyController(control.takeController());
    QCOMPARE(api.observerCount(), 0);
    control.removeFromRegistry();
    QVERIFY(api.setValue(MemAddress(0, 2, 3, 1), 2));
    QCOMPARE(control.calls, 1);
}

// replaceAddress keeps the helper's address pointer but changes its value, and the registration
// follows the new value.
void TestMemController::replacingARegisteredAddressKeepsItsIdentity()
{
    RemoteMemAPI api;
    MemControllerFactory factory(&api);
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 0, 0);
    const MemAddress *before = control.address();
    control.controller()->replaceAddress(new MemAddress(0, 4, 4, 2));
    QCOMPARE(control.address(), before);
    QCOMPARE(*control.address(), MemAddress(0, 4, 4, 2));
    control.calls = 0;
    QVERIFY(api.setValue(MemAddress(0, 4, 4, 2), 1));
    QCOMPARE(control.calls, 1);
}

// Without attach, every write fails, reads give 0 or empty, and moving the knob creates no
// address.
void TestMemController::helperWithoutController()
{
    TestControl control;
    QVERIFY(!control.setValue(3));
    QVERIFY(!control.setString(QStringLiteral("x")));
    QCOMPARE(control.value(), 0);
    QVERIFY(control.string().isEmpty());
    control.setKnobIndex(3);
    QVERIFY(!control.address());
    QVERIFY(!control.remoteMemAPI());
}

void TestMemController::controllerOutlivingTheMemory()
{
    auto api = std::make_unique<RemoteMemAPI>();
    MemControllerFactory factory(api.get());
    TestControl control;
    control.bind(factory, QStringLiteral("ccNumber"), 0, 0, 0);
    // The memory goes while the controller still refers to it; writes through the control then
    // fail and reads return 0.
    api.reset();
    QVERIFY(!control.setValue(1));
    QCOMPARE(control.value(), 0);
}

QTEST_GUILESS_MAIN(TestMemController)
#include "tst_memcontroller.moc"
