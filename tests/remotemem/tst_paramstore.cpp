/*
 * Checks the parameter store's value rules, with no event loop and no link. BoundedInt accepts
 * only in-range values and reports a change only when the value moves. KnobData and TemplateData
 * validate their own fields. ParamStore resolves each MemAddress to one of those fields for
 * numeric and text reads and writes, and refuses addresses that name no value. The later tests
 * cover whole-structure operations: adding banks, copying and swapping templates and knobs,
 * loading the initial template, and keeping bank pointers stable as banks are added.
 */
#include "remotemem/paramstore.h"

#include <QTest>

class TestParamStore : public QObject
{
    Q_OBJECT

private slots:
    void boundedInt();
    void knobRules();
    void integerWrites_data();
    void integerWrites();
    void textWrites_data();
    void textWrites();
    void addressesWithoutValue_data();
    void addressesWithoutValue();
    void newStore();
    void templateEquality();
    void copiesAndSwaps();
    void initialTemplate();
    void banksNeverMove();
};

void TestParamStore::boundedInt()
{
    // set returns true only when the value is in range and differs from the current one.
    BoundedInt b;
    b.setRange(0, 49, 0);
    QVERIFY(b.set(60) == false);
    QVERIFY(b.set(48));
    QCOMPARE(b.value(), 48);
    QVERIFY(!b.set(48)); // same value: no change
    QVERIFY(!b.set(-1));
    QVERIFY(!b.set(50));

    // The arguments are minimum, maximum and default, and the value starts at the default.
    BoundedInt wide(0, 100, 60);
    QCOMPARE(wide.value(), 60);
    wide.setRange(0, 49, 0); // the default is in range: the value moves to it
    QCOMPARE(wide.value(), 0);
    QCOMPARE(wide.maximum(), 49);

    BoundedInt keep(0, 1, 1);
    keep.setRange(0, 1, 5); // an out-of-range default leaves the value alone
    QCOMPARE(keep.value(), 1);
    QCOMPARE(keep.defaultValue(), 5);

    // valueEquals compares only the values and ignores the ranges.
    QVERIFY(BoundedInt::valueEquals(BoundedInt(0, 1, 1), BoundedInt(0, 127, 1)));
}

void TestParamStore::knobRules()
{
    KnobData k;
    // A new knob has this default remote number, cc 0 in 0..127, and display format 0 in 0..1.
    QCOMPARE(k.remoteNumber(), QStringLiteral("204143dff"));
    QCOMPARE(k.ccNumber().value(), 0);
    QCOMPARE(k.ccNumber().maximum(), 127);
    QCOMPARE(k.displayFormat().maximum(), 1);

    QVERIFY(!k.ccNumber().set(128));
    QVERIFY(!k.displayFormat().set(-1));

    // Remote numbers are stored lower-cased. Ten characters are refused and the old value is kept.
    // An empty string is accepted.
    QVERIFY(k.setRemoteNumber(QStringLiteral("3ABCDEF01")));
    QCOMPARE(k.remoteNumber(), QStringLiteral("3abcdef01"));
    QVERIFY(!k.setRemoteNumber(QStringLiteral("3abcdef01"))); // equal after lower-casing
    QVERIFY(!k.setRemoteNumber(QStringLiteral("3abcdef012")));
    QCOMPARE(k.remoteNumber(), QStringLiteral("3abcdef01"));
    QVERIFY(k.setRemoteNumber(QString()));
    QVERIFY(k.remoteNumber().isEmpty());

    QVERIFY(k.setDisplayName(QStringLiteral("Cutoff Freq 123"))); // 15
    QVERIFY(!k.setDisplayName(QStringLiteral("Cutoff Freq 1234"))); // 16
    QCOMPARE(k.displayName(), QStringLiteral("Cutoff Freq 123"));
}

void TestParamStore::integerWrites_data()
{
    // The columns are bank, template, item and attribute, with -1 for unused parts; negative banks
    // name the global flags given in the row names. stored is the value read back, which is the
    // default 0 when a write is refused.
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("stored");

    QTest::newRow("cc in range") << QList<int>{0, 3, 2, 1} << 64 << true << 64;
    QTest::newRow("cc max") << QList<int>{1, 49, 11, 1} << 127 << true << 127;
    QTest::newRow("cc above range") << QList<int>{0, 3, 2, 1} << 128 << false << 0;
    QTest::newRow("cc below range") << QList<int>{0, 3, 2, 1} << -1 << false << 0;
    QTest::newRow("cc equal") << QList<int>{0, 3, 2, 1} << 0 << false << 0;
    QTest::newRow("format") << QList<int>{0, 3, 2, 2} << 1 << true << 1;
    QTest::newRow("format out of range") << QList<int>{0, 3, 2, 2} << 2 << false << 0;
    QTest::newRow("controlType") << QList<int>{0, 3, 14, -1} << 1 << true << 1;
    // A control-type write that carries a knob attribute (1 = cc, 2 = format) is refused.
    QTest::newRow("controlType with cc attribute refused") << QList<int>{0, 3, 14, 1} << 1 << false << 0;
    QTest::newRow("controlType with format attribute refused") << QList<int>{0, 3, 14, 2} << 1 << false << 0;
    QTest::newRow("currentTemplateNumber") << QList<int>{0, 52, -1, -1} << 49 << true << 49;
    // The current template number is limited to 0..49, one per template slot.
    QTest::newRow("currentTemplateNumber 50") << QList<int>{0, 52, -1, -1} << 50 << false << 0;
    QTest::newRow("bankAvailableFlag") << QList<int>{1, 51, -1, -1} << 1 << true << 1;
    QTest::newRow("isOnline") << QList<int>{-2, -1, -1, -1} << 1 << true << 1;
    QTest::newRow("fileEditFlag ignores components") << QList<int>{-3, 7, 7, 7} << 1 << true << 1;
    QTest::newRow("libraryEditFlag") << QList<int>{-5, -1, -1, -1} << 1 << true << 1;
    QTest::newRow("bankEditFlag") << QList<int>{-6, -1, -1, -1} << 1 << true << 1;
    QTest::newRow("flag 2 refused") << QList<int>{-6, -1, -1, -1} << 2 << false << 0;
}

void TestParamStore::integerWrites()
{
    QFETCH(QList<int>, address);
    QFETCH(int, value);
    QFETCH(bool, changed);
    QFETCH(int, stored);
    ParamStore store;
    const MemAddress a(address[0], address[1], address[2], address[3]);
    QCOMPARE(store.setValue(a, value), changed);
    // Read back through the address the reading side uses (template-level
    // items ignore the attribute when read).
    const BoundedInt *v = store.getValue(a.isControlType() ? MemAddress(a.bank(), a.templateIndex(), 14) : a);
    QVERIFY(v);
    QCOMPARE(v->value(), stored);
}

void TestParamStore::textWrites_data()
{
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("stored");
    // The store sets no length limit on template names; the 13-character width applies only when
    // sending.
    QTest::newRow("templateName long is fine") << QList<int>{0, 0, 13, -1}
                                               << "A name much longer than thirteen" << true
                                               << "A name much longer than thirteen";
    QTest::newRow("vstiName") << QList<int>{1, 49, 15, -1} << "Synth" << true << "Synth";
    QTest::newRow("empty name is no change") << QList<int>{0, 0, 13, -1} << "" << false << "";
    QTest::newRow("displayName 15") << QList<int>{0, 0, 11, 0} << "123456789012345" << true << "123456789012345";
    // Display names are limited to 15 characters; a longer name is refused and the field stays
    // empty.
    QTest::newRow("displayName 16") << QList<int>{0, 0, 11, 0} << "1234567890123456" << false << "";
    QTest::newRow("remote lower-cased") << QList<int>{0, 0, 0, 3} << "2ABCDEF00" << true << "2abcdef00";
    // A 10-character remote number is refused, and the default stays in place.
    QTest::newRow("remote 10 chars") << QList<int>{0, 0, 0, 3} << "2abcdef001" << false << "204143dff";
    // The upper-case default equals the stored value once lower-cased, so the write is no change.
    QTest::newRow("remote default again") << QList<int>{0, 0, 0, 3} << "204143DFF" << false << "204143dff";
    QTest::newRow("file name") << QList<int>{-4, -1, -1, -1} << "/tmp/x.Q7E" << true << "/tmp/x.Q7E";
    // A file-name write always reports a change, even when the value stays empty.
    QTest::newRow("file name empty still a change") << QList<int>{-4, -1, -1, -1} << "" << true << "";
    QTest::newRow("text to a number address") << QList<int>{0, 0, 0, 1} << "5" << false << "";
    // Bank 12 does not exist in a new store, which has 6 banks.
    QTest::newRow("bank that does not exist") << QList<int>{12, 0, 13, -1} << "x" << false << "";
    QTest::newRow("bank item") << QList<int>{0, 50, -1, -1} << "x" << false << "";
}

void TestParamStore::textWrites()
{
    QFETCH(QList<int>, address);
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(QString, stored);
    ParamStore store;
    const MemAddress a(address[0], address[1], address[2], address[3]);
    QCOMPARE(store.setString(a, text), changed);
    QCOMPARE(store.getString(a), stored);
}

void TestParamStore::addressesWithoutValue_data()
{
    QTest::addColumn<QList<int>>("address");
    QTest::newRow("text address") << QList<int>{0, 0, 13, -1};
    QTest::newRow("displayName") << QList<int>{0, 0, 0, 0};
    QTest::newRow("bankName") << QList<int>{0, 50, -1, -1};
    QTest::newRow("missing bank") << QList<int>{12, 0, 0, 1};
    QTest::newRow("template 53") << QList<int>{0, 53, 0, 1};
    QTest::newRow("knob 12") << QList<int>{0, 0, 12, 1};
    QTest::newRow("reserved byte") << QList<int>{0, 0, 16, -1};
    QTest::newRow("knob without attribute") << QList<int>{0, 0, 3, -1};
    QTest::newRow("fileName") << QList<int>{-4, -1, -1, -1};
    QTest::newRow("unset") << QList<int>{-1, -1, -1, -1};
}

void TestParamStore::addressesWithoutValue()
{
    QFETCH(QList<int>, address);
    ParamStore store;
    // The store is grown to 9 banks first, so bank 12 is missing even after growth and bank 8
    // stays valid.
    for (int i = store.bankCount(); i < 9; ++i)
        store.addBank();
    const MemAddress a(address[0], address[1], address[2], address[3]);
    QVERIFY(!store.getValue(a));
    QVERIFY(!store.setValue(a, 1));
    // getString is checked only for non-text addresses.
    if (!a.isText())
        QVERIFY(store.getString(a).isEmpty());
}

void TestParamStore::newStore()
{
    ParamStore store;
    // A new store has 6 banks, and only bank 0 is marked available.
    QCOMPARE(store.bankCount(), 6);
    QCOMPARE(store.bank(0)->bankAvailableFlag().value(), 1);
    for (int b = 1; b < 6; ++b)
        QCOMPARE(store.bank(b)->bankAvailableFlag().value(), 0);
    // addBank returns the new bank's index and marks that bank available.
    QCOMPARE(store.addBank(), 6);
    QCOMPARE(store.bank(6)->bankAvailableFlag().value(), 1);
    QVERIFY(!store.bank(7));
    QVERIFY(!store.bank(-1));
    QVERIFY(!store.isOnline());
    QVERIFY(store.isTransmitEnabled());
    // Template index 52 holds the current template number, with a maximum of 49.
    QCOMPARE(store.getValue(MemAddress(0, 52))->maximum(), 49);
}

void TestParamStore::templateEquality()
{
    TemplateData a, b;
    QVERIFY(a == b);
    b.setValue(MemAddress(0, 0, 11, 2), 1); // last knob's format
    QVERIFY(a != b);
    b = a;
    BoundedInt wide(0, 127, 0); // same value, other range: still equal
    // The same value in a wider range is no change, and the templates stay equal.
    QVERIFY(!b.setControlType(wide));
    QVERIFY(a == b);
    // Knob 12 is one past the last knob; reading it gives a default knob and writing it is
    // refused.
    QCOMPARE(a.knob(12).remoteNumber(), KnobData().remoteNumber());
    QVERIFY(!a.setKnob(KnobData(), 12));
}

void TestParamStore::copiesAndSwaps()
{
    ParamStore store;
    const MemAddress name(2, 4, 13);
    store.setString(name, QStringLiteral("Lead"));
    store.setValue(MemAddress(2, 52), 4);

    store.copyBank(2, 1); // bank 2 is not available; the copy is
    QCOMPARE(store.getString(MemAddress(1, 4, 13)), QStringLiteral("Lead"));
    QCOMPARE(store.getValue(MemAddress(1, 52))->value(), 4);
    QCOMPARE(store.bank(1)->bankAvailableFlag().value(), 1);
    // Copying a bank onto itself still marks it available.
    store.copyBank(3, 3);
    QCOMPARE(store.bank(3)->bankAvailableFlag().value(), 1);
    store.copyBank(1, 40); // missing target: nothing
    store.copyBank(40, 1);
    QCOMPARE(store.getString(MemAddress(1, 4, 13)), QStringLiteral("Lead"));

    // Copying a template onto one that is already equal reports no change. Template 50 is out of
    // range, and bank 9 does not exist.
    QVERIFY(!store.copyTemplate(1, 4, 2, 4)); // already equal
    QVERIFY(store.copyTemplate(1, 4, 0, 9));
    QVERIFY(!store.copyTemplate(1, 4, 0, 50));
    QVERIFY(!store.copyTemplate(1, 4, 9, 0));
    QCOMPARE(store.getString(MemAddress(0, 9, 13)), QStringLiteral("Lead"));

    QVERIFY(store.swapTemplates(0, 9, 0, 10));
    QCOMPARE(store.getString(MemAddress(0, 10, 13)), QStringLiteral("Lead"));
    QVERIFY(store.getString(MemAddress(0, 9, 13)).isEmpty());
    // Swapping two equal default templates reports no change.
    QVERIFY(!store.swapTemplates(0, 1, 0, 2)); // two default templates

    store.setValue(MemAddress(0, 0, 0, 1), 10);
    QVERIFY(!store.swapKnobs(0, 0, 0, 0, 0, 0)); // a knob with itself
    // Knob 12 is out of range; a swap across banks and templates is allowed.
    QVERIFY(!store.swapKnobs(0, 0, 0, 0, 0, 12));
    QVERIFY(store.swapKnobs(0, 0, 0, 1, 5, 11));
    QCOMPARE(store.getValue(MemAddress(1, 5, 11, 1))->value(), 10);
    QCOMPARE(store.getValue(MemAddress(0, 0, 0, 1))->value(), 0);
}

void TestParamStore::initialTemplate()
{
    ParamStore store;
    // Before loadInitialTemplate it is the default template.
    store.setString(MemAddress(0, 2, 13), QStringLiteral("x"));
    store.setValue(MemAddress(0, 2, 3, 1), 99);
    // initializeTemplate resets a template to the initial one. It returns false when the template
    // already equals it or the address is out of range.
    QVERIFY(store.initializeTemplate(0, 2));
    QVERIFY(store.getTemplate(0, 2) == TemplateData());
    QVERIFY(!store.initializeTemplate(0, 2));
    QVERIFY(!store.initializeTemplate(0, 50));
    QVERIFY(!store.initializeTemplate(9, 0));

    while (store.bankCount() < 9)
        store.addBank();
    const MemAddress src(8, 49, 13);
    store.setString(src, QStringLiteral("Factory"));
    store.setString(MemAddress(8, 49, 15), QStringLiteral("Plug"));
    store.setValue(MemAddress(8, 49, 14), 1);
    store.setValue(MemAddress(8, 49, 7, 1), 74);
    // loadInitialTemplate takes template 49 of bank 8 but clears its name, VSTi name and control
    // type. The knob settings are kept, so the cc of 74 on knob 7 reaches bank 1 template 0 below.
    store.loadInitialTemplate();
    const TemplateData &t = store.initialTemplate();
    QVERIFY(t.templateName().isEmpty());
    QVERIFY(t.vstiName().isEmpty());
    QCOMPARE(t.controlType().value(), 0);
    QCOMPARE(t.knobAt(7).ccNumber().value(), 74);
    QVERIFY(store.initializeTemplate(1, 0));
    QCOMPARE(store.getValue(MemAddress(1, 0, 7, 1))->value(), 74);
}

void TestParamStore::banksNeverMove()
{
    ParamStore store;
    const BankData *first = store.bank(0);
    const BoundedInt *cc = store.getValue(MemAddress(0, 0, 0, 1));
    for (int i = 0; i < 200; ++i)
        store.addBank();
    // Adding 200 banks moves neither bank 0 nor a value inside it, so pointers taken earlier stay
    // valid.
    QCOMPARE(store.bank(0), first);
    QCOMPARE(store.getValue(MemAddress(0, 0, 0, 1)), cc);
}

QTEST_APPLESS_MAIN(TestParamStore)
#include "tst_paramstore.moc"
