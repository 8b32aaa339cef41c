/*
 * Tests MemAddress, a four-level address (bank, template, element, attribute) in which -1 marks an
 * unset level and bank values -2 to -6 mark global items, and AddressTransTable, which maps item
 * names to those numbers. The cases cover lookup of single names, setting an address from a name
 * or a slash path plus explicit levels, update ignoring -1, component access and equality, the
 * text, integer and state-item predicates, level-by-level matching, and knob naming. A table is
 * created inside each test, and an address built without one resolves every name to -1.
 */
#include "remotemem/addresstranstable.h"
#include "remotemem/memaddress.h"

#include <QTest>

class TestMemAddress : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void tableHasTheFullVocabulary();
    void setByName_data();
    void setByName();
    void setByPath_data();
    void setByPath();
    void updateNeverUnsets();
    void componentsAndEquality();
    void predicates_data();
    void predicates();
    void matchingLevels_data();
    void matchingLevels();
    void knobNames();
};

// Knobs map to 0 to 11, attributes to 0 to 3, template items to 13 to 15, bank items to 50 to 52,
// and globals to negative numbers. Lookup is exact and case-sensitive, so "KnobA1" and "ccNumber "
// with its trailing blank both miss and give -1, as "none" does.
void TestMemAddress::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    // Knob numbers are column plus four times (row minus one): knobC2 is 2 + 4 * 1 = 6, and knobD3
    // is 3 + 4 * 2 = 11.
    QTest::newRow("knob") << "knobC2" << 6;
    QTest::newRow("last knob") << "knobD3" << 11;
    QTest::newRow("attribute") << "remoteNumber" << 3;
    QTest::newRow("global") << "libraryEditFlag" << -5;
    QTest::newRow("bank item") << "currentTemplateNumber" << 52;
    QTest::newRow("template item") << "controlType" << 14;
    QTest::newRow("bankName") << "bankName" << 50;
    QTest::newRow("none") << "none" << -1;
    QTest::newRow("capital K") << "KnobA1" << -1;
    QTest::newRow("not in table") << "knobE1" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("trailing blank") << "ccNumber " << -1;
}

void TestMemAddress::lookup()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    AddressTransTable table;
    QCOMPARE(MemAddress(&table).lookup(name), value);
    // Without a table every name resolves to -1.
    QCOMPARE(MemAddress(1, 2, 3, 0).lookup(name), -1);
}

void TestMemAddress::tableHasTheFullVocabulary()
{
    AddressTransTable table;
    // Pinning the count makes any added or removed name fail here, and the loop checks that every
    // generated knob name resolves back to its own index.
    QCOMPARE(table.names().size(), 28);
    for (int k = 0; k < 12; ++k)
        QCOMPARE(table.value(MemAddress::knobName(k)), k);
}

// levels (bank, template, element) and a name applied to a starting address.
void TestMemAddress::setByName_data()
{
    // A level of -1 keeps the start value. An attribute name or knob name sets the attribute, so
    // knobB2 gives 5. A template item (13 to 15) replaces the element and clears the attribute. A
    // bank item (51, 52) moves into the template slot and clears element and attribute. A global
    // sets the bank to its negative number and clears everything else, even over given levels.
    // bankName lands in the attribute. "none" or an unknown name clears the attribute, and an
    // empty name applies only the levels.
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> unset{-1, -1, -1, -1};
    QTest::newRow("ccNumber") << unset << QList<int>{0, 7, 3} << "ccNumber" << QList<int>{0, 7, 3, 1};
    QTest::newRow("templateName keeps bank and template")
        << unset << QList<int>{0, 7, 3} << "templateName" << QList<int>{0, 7, 13, -1};
    QTest::newRow("vstiName") << unset << QList<int>{4, 1, 0} << "vstiName" << QList<int>{4, 1, 15, -1};
    QTest::newRow("controlType") << unset << QList<int>{1, 2, 9} << "controlType" << QList<int>{1, 2, 14, -1};
    QTest::newRow("currentTemplateNumber")
        << unset << QList<int>{0, 7, 3} << "currentTemplateNumber" << QList<int>{0, 52, -1, -1};
    QTest::newRow("bankAvailableFlag")
        << unset << QList<int>{2, -1, -1} << "bankAvailableFlag" << QList<int>{2, 51, -1, -1};
    QTest::newRow("isOnline ignores levels")
        << unset << QList<int>{0, 7, 3} << "isOnline" << QList<int>{-2, -1, -1, -1};
    QTest::newRow("fileEditFlag over a full address")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, -1, -1} << "fileEditFlag" << QList<int>{-3, -1, -1, -1};
    QTest::newRow("fileName") << unset << QList<int>{0, 0, 0} << "fileName" << QList<int>{-4, -1, -1, -1};
    QTest::newRow("bankEditFlag") << unset << QList<int>{} << "bankEditFlag" << QList<int>{-6, -1, -1, -1};
    QTest::newRow("none unsets the attribute")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, -1, -1} << "none" << QList<int>{0, 3, 2, -1};
    QTest::newRow("knob name goes into the attribute")
        << unset << QList<int>{0, 1, 2} << "knobB2" << QList<int>{0, 1, 2, 5};
    QTest::newRow("bankName into the attribute")
        << unset << QList<int>{0, -1, -1} << "bankName" << QList<int>{0, -1, -1, 50};
    QTest::newRow("unknown name") << unset << QList<int>{0, 1, 2} << "knobZ9" << QList<int>{0, 1, 2, -1};
    QTest::newRow("no name: levels only")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, -1, 5} << "" << QList<int>{0, 3, 5, 1};
}

// Only a four-entry list is applied, and because update skips -1 the all-unset list leaves the
// address as constructed.
static MemAddress fromList(const QList<int> &c, const AddressTransTable *table)
{
    MemAddress a(table);
    if (c.size() == 4)
        a.update(c[0], c[1], c[2], c[3]);
    return a;
}

static QList<int> toList(const MemAddress &a)
{
    // The order matches the lists in the data tables, so a QCOMPARE on whole lists reports every
    // level at once.
    return {a.bank(), a.templateIndex(), a.element(), a.attribute()};
}

void TestMemAddress::setByName()
{
    QFETCH(QList<int>, start);
    QFETCH(QList<int>, levels);
    QFETCH(QString, name);
    QFETCH(QList<int>, expected);
    AddressTransTable table;
    MemAddress a = fromList(start, &table);
    // Pads the levels to three entries with -1 so that levels[2] exists even for the empty list of
    // the bankEditFlag case.
    while (levels.size() < 3)
        levels.append(-1);
    a.setByName(levels[0], levels[1], levels[2], name);
    QCOMPARE(toList(a), expected);
}

void TestMemAddress::setByPath_data()
{
    // The first non-empty part of the path names the element and the last names the attribute.
    // Empty parts are dropped and middle parts are ignored. A single part sets both, so
    // "displayName/" gives element 0 and attribute 0. An unknown part writes -1 rather than
    // keeping the old value, and a path of only slashes or no path leaves element and attribute to
    // the start and the third level.
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<QList<int>>("levels"); // bank, template, attribute
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> unset{-1, -1, -1, -1};
    QTest::newRow("knobA1/ccNumber") << unset << QList<int>{0, 3, -1} << "knobA1/ccNumber"
                                     << QList<int>{0, 3, 0, 1};
    QTest::newRow("knob level of the caller is replaced")
        << QList<int>{0, 3, 9, -1} << QList<int>{-1, -1, -1} << "knobA1/ccNumber" << QList<int>{0, 3, 0, 1};
    QTest::newRow("knobC2/displayFormat") << unset << QList<int>{0, 7, -1} << "knobC2/displayFormat"
                                          << QList<int>{0, 7, 6, 2};
    QTest::newRow("knobD3/remoteNumber") << unset << QList<int>{1, 0, -1} << "knobD3/remoteNumber"
                                         << QList<int>{1, 0, 11, 3};
    QTest::newRow("single part with slash") << unset << QList<int>{0, 0, -1} << "displayName/"
                                            << QList<int>{0, 0, 0, 0};
    QTest::newRow("empty parts dropped") << unset << QList<int>{0, 0, -1} << "//knobB1//ccNumber/"
                                         << QList<int>{0, 0, 1, 1};
    QTest::newRow("middle parts ignored") << unset << QList<int>{0, 0, -1} << "knobB1/x/displayName"
                                          << QList<int>{0, 0, 1, 0};
    QTest::newRow("only slashes keep element and attribute")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, -1, -1} << "//" << QList<int>{0, 3, 2, 1};
    QTest::newRow("no path: levels only")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, 8, 3} << "" << QList<int>{0, 8, 2, 3};
    QTest::newRow("unknown part resolves to -1")
        << QList<int>{0, 3, 2, 1} << QList<int>{-1, -1, -1} << "knobX/ccNumber" << QList<int>{0, 3, -1, 1};
}

void TestMemAddress::setByPath()
{
    QFETCH(QList<int>, start);
    QFETCH(QList<int>, levels);
    QFETCH(QString, path);
    QFETCH(QList<int>, expected);
    AddressTransTable table;
    MemAddress a = fromList(start, &table);
    // The third level is the attribute and is passed after the path, unlike setByName where it is
    // the element; "no path" turns {0,3,2,1} into {0,8,2,3}.
    a.setByPath(levels[0], levels[1], path, levels[2]);
    QCOMPARE(toList(a), expected);
}

void TestMemAddress::updateNeverUnsets()
{
    // update cannot clear a level, since every -1 argument leaves its component as it was;
    // clearing goes through setByName or setByPath as in the cases above.
    MemAddress a(0, 3, 2, 1);
    a.update(-1, 4, -1, -1);
    QCOMPARE(toList(a), (QList<int>{0, 4, 2, 1}));
    a.update(-1, -1, -1, -1);
    QCOMPARE(toList(a), (QList<int>{0, 4, 2, 1}));
}

void TestMemAddress::componentsAndEquality()
{
    const MemAddress a(5, 6, 7, 2);
    QCOMPARE(a.component(0), 5);
    QCOMPARE(a.component(3), 2);
    // Indices outside 0 to 3 return -1 rather than failing, on both sides.
    QCOMPARE(a.component(4), -1);
    QCOMPARE(a.component(-1), -1);

    AddressTransTable t1, t2;
    MemAddress b(&t1), c(&t2);
    b.update(1, 2, 3, 0);
    c.update(1, 2, 3, 0);
    QVERIFY(b == c); // the table is not compared
    c.update(-1, -1, -1, 1);
    QVERIFY(b != c);
}

// Text items are attributes 0 and 3 plus template items 13 and 15. State items are
// bankAvailableFlag and the globals except libraryEditFlag. fileName is a state item that is
// neither text nor integer, while libraryEditFlag and bankName are none of the three.
void TestMemAddress::predicates_data()
{
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<bool>("isStateItem");
    QTest::newRow("ccNumber") << QList<int>{0, 1, 2, 1} << false << true << false;
    QTest::newRow("displayFormat") << QList<int>{0, 1, 2, 2} << false << true << false;
    QTest::newRow("displayName") << QList<int>{0, 1, 2, 0} << true << false << false;
    QTest::newRow("remoteNumber") << QList<int>{0, 1, 2, 3} << true << false << false;
    QTest::newRow("templateName") << QList<int>{0, 1, 13, -1} << true << false << false;
    QTest::newRow("vstiName") << QList<int>{0, 1, 15, -1} << true << false << false;
    QTest::newRow("controlType") << QList<int>{0, 1, 14, -1} << false << true << false;
    QTest::newRow("bankAvailableFlag") << QList<int>{3, 51, -1, -1} << false << true << true;
    QTest::newRow("currentTemplateNumber") << QList<int>{0, 52, -1, -1} << false << true << false;
    QTest::newRow("isOnline") << QList<int>{-2, -1, -1, -1} << false << true << true;
    QTest::newRow("fileEditFlag") << QList<int>{-3, -1, -1, -1} << false << true << true;
    QTest::newRow("fileName") << QList<int>{-4, -1, -1, -1} << false << false << true;
    QTest::newRow("libraryEditFlag") << QList<int>{-5, -1, -1, -1} << false << false << false;
    QTest::newRow("bankEditFlag") << QList<int>{-6, -1, -1, -1} << false << true << true;
    QTest::newRow("bankName") << QList<int>{0, 50, -1, -1} << false << false << false;
}

void TestMemAddress::predicates()
{
    QFETCH(QList<int>, address);
    QFETCH(bool, isText);
    QFETCH(bool, isInteger);
    QFETCH(bool, isStateItem);
    const MemAddress a(address[0], address[1], address[2], address[3]);
    QCOMPARE(a.isText(), isText);
    QCOMPARE(a.isInteger(), isInteger);
    QCOMPARE(a.isStateItem(), isStateItem);
}

// Each match compares one more level than the one before: bank, then bank and template, then the
// element too, and == compares all four. A -1 in the registered address matches only -1, so the
// last case fails from the template level down, while bank items such as (0,52) match at every
// level.
void TestMemAddress::matchingLevels_data()
{
    QTest::addColumn<QList<int>>("registered");
    QTest::addColumn<QList<int>>("change");
    QTest::addColumn<bool>("bank");
    QTest::addColumn<bool>("templ");
    QTest::addColumn<bool>("element");
    QTest::addColumn<bool>("exact");
    QTest::newRow("same value") << QList<int>{0, 5, 0, 1} << QList<int>{0, 5, 0, 1} << true << true << true << true;
    QTest::newRow("other attribute") << QList<int>{0, 5, 0, 1} << QList<int>{0, 5, 0, 2} << true << true << true << false;
    QTest::newRow("other knob") << QList<int>{0, 5, 0, 1} << QList<int>{0, 5, 1, 1} << true << true << false << false;
    QTest::newRow("other template") << QList<int>{0, 5, 0, 1} << QList<int>{0, 6, 0, 1} << true << false << false << false;
    QTest::newRow("other bank") << QList<int>{0, 5, 0, 1} << QList<int>{1, 5, 0, 1} << false << false << false << false;
    QTest::newRow("bank item") << QList<int>{0, 52, -1, -1} << QList<int>{0, 52, -1, -1} << true << true << true << true;
    QTest::newRow("unset is no wildcard") << QList<int>{0, -1, -1, -1} << QList<int>{0, 5, 0, 1} << true << false << false << false;
}

void TestMemAddress::matchingLevels()
{
    QFETCH(QList<int>, registered);
    QFETCH(QList<int>, change);
    QFETCH(bool, bank);
    QFETCH(bool, templ);
    QFETCH(bool, element);
    QFETCH(bool, exact);
    const MemAddress r(registered[0], registered[1], registered[2], registered[3]);
    const MemAddress c(change[0], change[1], change[2], change[3]);
    QCOMPARE(r.matchesBank(c.bank()), bank);
    QCOMPARE(r.matchesTemplate(c.bank(), c.templateIndex()), templ);
    QCOMPARE(r.matchesElement(c.bank(), c.templateIndex(), c.element()), element);
    QCOMPARE(r == c, exact);
}

void TestMemAddress::knobNames()
{
    // The letter comes from index % 4 and the row from index / 4 + 1, so 4 gives A2 and 11 gives
    // D3; 12 and -1 are outside 0 to 11 and give an empty string.
    QCOMPARE(MemAddress::knobName(0), QStringLiteral("knobA1"));
    QCOMPARE(MemAddress::knobName(4), QStringLiteral("knobA2"));
    QCOMPARE(MemAddress::knobName(11), QStringLiteral("knobD3"));
    QVERIFY(MemAddress::knobName(12).isEmpty());
    QVERIFY(MemAddress::knobName(-1).isEmpty());
}

// MemAddress and its table need no application object, so this test runs without a
// QCoreApplication, unlike the factory bank test.
QTEST_APPLESS_MAIN(TestMemAddress)
#include "tst_memaddress.moc"
