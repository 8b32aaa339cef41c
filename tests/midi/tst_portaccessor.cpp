// The port tables: entries, ids, the lookups, and the merge of stored ids.

#include "midi/portidstore.h"
#include "midi/twinmidiportaccessor.h"
#include "platform/virtualmididriver.h"
#include "platform/winkernel.h"
#include "platform/winmidi.h"

#include <QSet>
#include <QTest>

namespace {

// Parallel lists in the id store: the name at index i (such as "2;B<[Inp]>", with the direction
// suffix) pairs with the id string at index i of the matching ids list. The tests read these keys
// directly to check what the accessor wrote.
const QString kInNames = QStringLiteral("/preferences/SystemPorts/Input/portNames");
const QString kInIds = QStringLiteral("/preferences/SystemPorts/Input/portIds");
const QString kOutNames = QStringLiteral("/preferences/SystemPorts/Output/portNames");
const QString kOutIds = QStringLiteral("/preferences/SystemPorts/Output/portIds");

// Used where the order of entries is not part of what is checked; duplicate entries would collapse
// into one.
QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The id of the entry with this text.
QUuid idOf(TMIDIPortAccessor &a, int direction, const QString &entry)
{
    // This list starts empty on every call because getPortIds appends to the list it is given
    // rather than replacing it.
    QList<QUuid> ids;
    a.getPortIds(direction, ids);
    for (const QUuid &id : ids)
        if (a.getPortEntry(id) == entry)
            return id;
    // A null QUuid means no entry matched, so callers test isNull() to tell whether a port is
    // present.
    return QUuid();
}

} // namespace

class TestPortAccessor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesAreNumberedByDeviceIndex();
    void devicesWithTheSameNameGetTheirOwnEntry();
    void aSemicolonInTheNameCutsTheName();
    void unknownIdsGiveTheFallback();
    void everyRefreshGivesNewIdsWithTheDefaultStore();
    void countsGoToTheDebugOutput();
    void storedIdsAreKeptForTheirNames();
    void inconsistentStoredListsAreRebuilt_data();
    void inconsistentStoredListsAreRebuilt();

private:
    // Each test gets a new virtual driver from init(), so ports, failures and captures never carry
    // over from one test to the next.
    std::shared_ptr<VirtualMidiDriver> m_driver;
};

void TestPortAccessor::init()
{
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
}

void TestPortAccessor::cleanup()
{
    // The global driver is detached first, and then the test drops its own reference.
    setMidiDriver(nullptr);
    m_driver.reset();
}

void TestPortAccessor::entriesAreNumberedByDeviceIndex()
{
    TWinMIDIPortAccessor empty;
    QVERIFY(empty.getPortEntries(0).isEmpty());
    QVERIFY(empty.getPortEntries(1).isEmpty());

    m_driver->addPort(MidiDirection::Input, QStringLiteral("A"));
    m_driver->addPort(MidiDirection::Input, QString()); // no name: no entry
    m_driver->addPort(MidiDirection::Input, QStringLiteral("C"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("D")); // cannot be asked: no entry
    m_driver->addPort(MidiDirection::Output, QStringLiteral("Out-1"));
    // Makes one call fail after three pass (count 1, skip 3), so the fourth input caps query, for
    // "D", fails. With the nameless port also dropped, inputs 0 and 2 remain and are numbered from
    // one: "1;A" and "3;C". The gap left by the dropped port is kept.
    m_driver->failCall(MidiCall::InGetDevCaps, MMSYSERR_NOMEM, 1, 3);
    TWinMIDIPortAccessor a;
    QCOMPARE(asSet(a.getPortEntries(0)), (QSet<QString>{"1;A", "3;C"}));
    QCOMPARE(a.getPortEntries(1), QStringList{"1;Out-1"});

    QList<QUuid> ids;
    a.getPortIds(0, ids);
    QCOMPARE(ids.size(), 2);
    // Ids come back ordered by port number (1, then 3), even though the entries are compared as a
    // set.
    QCOMPARE(a.getPortNumber(ids[0]), 1); // ordered by number
    QCOMPARE(a.getPortNumber(ids[1]), 3);
    QCOMPARE(a.getPortName(ids[1]), QStringLiteral("C"));
    // Appending puts the single output id after the two input ids, at index 2.
    a.getPortIds(1, ids); // appends
    QCOMPARE(ids.size(), 3);
    QCOMPARE(a.getPortEntry(ids[2]), QStringLiteral("1;Out-1"));
    QCOMPARE(a.getPortNumber(ids[2]), 1);
}

void TestPortAccessor::devicesWithTheSameNameGetTheirOwnEntry()
{
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Twin"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Twin"));
    TWinMIDIPortAccessor a;
    QList<QUuid> ids;
    a.getPortIds(0, ids);
    QCOMPARE(ids.size(), 2);
    // Equal names still get distinct ids, because the number in each entry ("1;" and "2;") tells
    // the two ports apart.
    QVERIFY(ids[0] != ids[1]);
    QCOMPARE(a.getPortEntry(ids[0]), QStringLiteral("1;Twin"));
    QCOMPARE(a.getPortEntry(ids[1]), QStringLiteral("2;Twin"));
}

void TestPortAccessor::aSemicolonInTheNameCutsTheName()
{
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Dev;ice-1"));
    auto store = std::make_shared<MemoryPortIdStore>();
    TWinMIDIPortAccessor a(store);
    const QUuid id = idOf(a, 0, QStringLiteral("1;Dev;ice-1"));
    QVERIFY(!id.isNull());
    // The entry keeps the whole device name, but the name is only the text before its first
    // semicolon.
    QCOMPARE(a.getPortName(id), QStringLiteral("Dev"));
    QCOMPARE(a.getPortNumber(id), 1);
    // The stored name is cut the same way, so it never matches again.
    a.refreshPorts();
    QVERIFY(idOf(a, 0, QStringLiteral("1;Dev;ice-1")) != id);
}

void TestPortAccessor::unknownIdsGiveTheFallback()
{
    m_driver->addPort(MidiDirection::Input, QStringLiteral("A"));
    TWinMIDIPortAccessor a;
    QCOMPARE(a.getPortEntry(QUuid()), QStringLiteral("0;<unknown port name>"));
    QCOMPARE(a.getPortNumber(QUuid()), 0);
    QCOMPARE(a.getPortName(QUuid()), QStringLiteral("<unknown port name>"));
    const QUuid stranger = QUuid::createUuid();
    QCOMPARE(a.getPortEntry(stranger), QStringLiteral("0;<unknown port name>"));
    QCOMPARE(a.getPortNumber(stranger), 0);
}

void TestPortAccessor::everyRefreshGivesNewIdsWithTheDefaultStore()
{
    // Two inputs and one output named after "Key", which is why two input ids are expected.
    m_driver->createDevice(QStringLiteral("Key"), 2, 1);
    TWinMIDIPortAccessor a;
    const QStringList entries = a.getPortEntries(0);
    QList<QUuid> before;
    a.getPortIds(0, before);
    // With no store given, the default store keeps no ids between refreshes, so every port gets a
    // fresh id and the old ids fall back to the unknown entry.
    a.refreshPorts();
    QCOMPARE(asSet(a.getPortEntries(0)), asSet(entries));
    QList<QUuid> after;
    a.getPortIds(0, after);
    QCOMPARE(after.size(), 2);
    for (const QUuid &old : before) {
        QVERIFY(!after.contains(old));
        QCOMPARE(a.getPortEntry(old), QStringLiteral("0;<unknown port name>"));
    }
    // Nothing is kept between refreshes.
    QVERIFY(!a.portIdStore()->contains(kInNames));
    QVERIFY(a.portIdStore()->value(kInIds).isEmpty());
}

void TestPortAccessor::countsGoToTheDebugOutput()
{
    m_driver->createDevice(QStringLiteral("Key"), 3, 1);
    std::wstring debug;
    // The previous sink is returned and put back right after construction, so only the counts the
    // constructor writes are captured: 3 inputs and 1 output.
    const DebugSink previous = setDebugSink([&](const std::wstring &text) { debug += text; });
    TWinMIDIPortAccessor a;
    setDebugSink(previous);
    QCOMPARE(debug, std::wstring(L"number of Input devices:3\nnumber of Output devices:1\n"));
}

void TestPortAccessor::storedIdsAreKeptForTheirNames()
{
    m_driver->addPort(MidiDirection::Input, QStringLiteral("A"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("B"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Twin"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("Twin"));
    m_driver->addPort(MidiDirection::Output, QStringLiteral("A"));
    auto store = std::make_shared<MemoryPortIdStore>();
    // With a memory store, the ids survive refreshes and are matched back to the stored names.
    TWinMIDIPortAccessor a(store);
    const QUuid idA = idOf(a, 0, "1;A");
    const QUuid idB = idOf(a, 0, "2;B");
    const QUuid twin1 = idOf(a, 0, "3;Twin");
    const QUuid twin2 = idOf(a, 0, "4;Twin");
    const QUuid outA = idOf(a, 1, "1;A");
    QCOMPARE(store->value(kInNames),
             (QStringList{"1;A<[Inp]>", "2;B<[Inp]>", "3;Twin<[Inp]>", "4;Twin<[Inp]>"}));
    QCOMPARE(store->value(kInIds).size(), 4);
    // Index 1 of the ids list pairs with "2;B<[Inp]>" at index 1 of the names list.
    QCOMPARE(store->value(kInIds).at(1), idB.toString());
    QCOMPARE(store->value(kOutNames), QStringList{"1;A<[Out]>"});
    QVERIFY(outA != idA); // each direction has its own

    // Devices move and a new one comes: ids follow the names.
    m_driver->removePort(MidiDirection::Input, QStringLiteral("A"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("New"));
    m_driver->addPort(MidiDirection::Input, QStringLiteral("A"));
    // The inputs are now B, Twin, Twin, New, A, numbered 1 to 5. B, both twins (matched in order)
    // and A keep their ids under their new numbers, while New gets a fresh id.
    a.refreshPorts();
    QCOMPARE(idOf(a, 0, "1;B"), idB);
    QCOMPARE(idOf(a, 0, "2;Twin"), twin1);
    QCOMPARE(idOf(a, 0, "3;Twin"), twin2); // a twin keeps its own id
    QCOMPARE(idOf(a, 0, "5;A"), idA);
    const QUuid idNew = idOf(a, 0, "4;New");
    QVERIFY(!idNew.isNull());
    QVERIFY(idNew != idA && idNew != idB && idNew != twin1 && idNew != twin2);
    QCOMPARE(idOf(a, 1, "1;A"), outA);
    // The four known names plus New, which is appended last.
    QCOMPARE(store->value(kInNames).size(), 5);
    QCOMPARE(store->value(kInNames).last(), QStringLiteral("4;New<[Inp]>"));
    // The same id now resolves to A's new number, 5.
    QCOMPARE(a.getPortEntry(idA), QStringLiteral("5;A"));
}

void TestPortAccessor::inconsistentStoredListsAreRebuilt_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    // One valid id, shared by every row, so each row breaks exactly one rule.
    const QString id = QUuid::createUuid().toString();
    QTest::newRow("lengths differ") << QStringList{"1;A<[Inp]>"} << QStringList{id, id};
    QTest::newRow("an id that is no id") << QStringList{"1;A<[Inp]>"} << QStringList{"not-an-id"};
    QTest::newRow("an entry without a semicolon") << QStringList{"A<[Inp]>"} << QStringList{id};
}

void TestPortAccessor::inconsistentStoredListsAreRebuilt()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);
    m_driver->addPort(MidiDirection::Input, QStringLiteral("A"));
    auto store = std::make_shared<MemoryPortIdStore>();
    store->setValue(kInNames, names);
    store->setValue(kInIds, ids);
    TWinMIDIPortAccessor a(store);
    const QUuid idA = idOf(a, 0, "1;A");
    QVERIFY(!idA.isNull());
    // The stored id is thrown away rather than reused: A gets a fresh id, and both lists are
    // rewritten to hold only the current port.
    QVERIFY(!ids.contains(idA.toString()));
    QCOMPARE(store->value(kInNames), QStringList{"1;A<[Inp]>"});
    QCOMPARE(store->value(kInIds), QStringList{idA.toString()});
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestPortAccessor)
#include "tst_portaccessor.moc"
