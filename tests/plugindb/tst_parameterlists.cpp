// The parameter lists offered for the knobs and the instrument names.

#include "plugindb/vstiinfo.h"

#include "plugindb/fixturetree.h"
#include "plugindb/vstiinfotestaccess.h"

#include <QTest>

#include <memory>

class TestParameterLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hostParameters();
    void remoteNumberParts_data();
    void remoteNumberParts();
    void parameterPath_data();
    void parameterPath();
    void shortName_data();
    void shortName();
    void fullName();
    void fixedInstrumentsFollowThePresets();

private:
    std::unique_ptr<VSTiInfo> m_info;
};

void TestParameterLists::init()
{
    // The folders do not exist, so nothing is read from disk and the lists hold only what this
    // function writes; the fixed instruments are still added, which is why fullName finds "Audio
    // Track".
    m_info = std::make_unique<VSTiInfo>(QDir("/nonexistent"), QDir("/nonexistent"), QDir("/nonexistent"),
                                        PluginDataTables());
    VSTiInfoTestAccess access{*m_info};
    // Remote numbers are nine-digit strings. "204143dff" repeats a host remote number and
    // "0000abcde" holds hex letters; parameterPath rows use both.
    access.parameterLists()["Synth A"] = {{"000001069", {"Filter", "Cutoff"}}, {"100000009", {"Nine"}},
                                          {"200000001", {"Two"}}, {"0000abcde", {"Hex"}}, {"204143dff", {"Shadow"}}};
    // The index, keyed by remote number, is filled by hand so that it holds the same five entries
    // as the list.
    for (const ParameterEntry &entry : access.parameterLists()["Synth A"])
        access.parameterIndex()["Synth A"].insert(entry.remoteNumber, entry.namePath);
    // These empty lists exist only for fullName: "Big Synth A" and "BigSynth A" both shorten to
    // "BigSynthA".
    access.parameterLists()["Big Synth A"] = {};
    access.parameterLists()["BigSynth A"] = {};
    access.parameterLists()["Grand Piano Deluxe"] = {};
}

// The host table is the same for every instrument: volume, pan, the no-assign entry and eight
// quick controls under one "QuickCtrl" folder.
void TestParameterLists::hostParameters()
{
    const QList<ParameterEntry> expected{
        {"100000401", {"Volume"}},
        {"100001069", {"Pan Left-Right"}},
        {"204143dff", {"No Assign"}},
        {"100000001", {"QuickCtrl", "QuickCtrl1"}},
        {"100000002", {"QuickCtrl", "QuickCtrl2"}},
        {"100000003", {"QuickCtrl", "QuickCtrl3"}},
        {"100000004", {"QuickCtrl", "QuickCtrl4"}},
        {"100000005", {"QuickCtrl", "QuickCtrl5"}},
        {"100000006", {"QuickCtrl", "QuickCtrl6"}},
        {"100000007", {"QuickCtrl", "QuickCtrl7"}},
        {"100000008", {"QuickCtrl", "QuickCtrl8"}},
    };
    // QList comparison is ordered, so the order of the host entries is checked too.
    QCOMPARE(m_info->hostParameters(), expected);
}

void TestParameterLists::remoteNumberParts_data()
{
    QTest::addColumn<QString>("remoteNumber");
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("id");
    // The first digit is the type and the remaining eight are the id, both read as hexadecimal:
    // "100000401" gives type 1 and id 0x401.
    QTest::newRow("host") << "100000401" << 1u << 0x401u;
    QTest::newRow("upper case") << "F0000ABCD" << 15u << 0xabcdu;
    QTest::newRow("largest") << "0ffffffff" << 0u << 0xffffffffu;
    // Non-hex characters give zero for both parts rather than a partial value.
    QTest::newRow("not hexadecimal") << "x0000zzzz" << 0u << 0u;
    // A short string still gives its first digit as the type, while the id equals the whole string
    // read as hex.
    QTest::newRow("short") << "1ab" << 1u << 0x1abu;
    QTest::newRow("empty") << "" << 0u << 0u;
}

void TestParameterLists::remoteNumberParts()
{
    QFETCH(QString, remoteNumber);
    QTEST(uint(remoteNumberType(remoteNumber)), "type");
    QTEST(uint(remoteNumberId(remoteNumber)), "id");
}

void TestParameterLists::parameterPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remoteNumber");
    QTest::addColumn<QStringList>("path");
    // Host parameters resolve for any instrument name, even an unknown or empty one.
    QTest::newRow("volume, any instrument") << "Nothing Known" << "100000401" << QStringList{"Volume"};
    QTest::newRow("pan") << "" << "100001069" << QStringList{"Pan Left-Right"};
    // The host table is consulted first, so Synth A's own "Shadow" entry for this number is hidden
    // when it is written in lower case.
    QTest::newRow("no assignment wins over the list") << "Synth A" << "204143dff" << QStringList{"No Assign"};
    // The host match is exact, so the upper-case spelling misses it and falls through to the
    // instrument list, which matches regardless of letter case.
    QTest::newRow("no assignment in upper case is looked up") << "Synth A" << "204143DFF" << QStringList{"Shadow"};
    QTest::newRow("first quick control") << "" << "100000001" << QStringList{"QuickCtrl", "QuickCtrl1"};
    QTest::newRow("last quick control") << "" << "100000008" << QStringList{"QuickCtrl", "QuickCtrl8"};
    // Only 100000001 to 100000008 are quick controls; the next number of the same type is looked
    // up in the list.
    QTest::newRow("after the quick controls") << "Synth A" << "100000009" << QStringList{"Nine"};
    QTest::newRow("other type") << "Synth A" << "200000001" << QStringList{"Two"};
    QTest::newRow("instrument parameter") << "Synth A" << "000001069" << QStringList{"Filter", "Cutoff"};
    QTest::newRow("upper-case letters") << "Synth A" << "0000ABCDE" << QStringList{"Hex"};
    // An unknown number or an unknown instrument gives an empty path, not an error.
    QTest::newRow("unknown remote number") << "Synth A" << "000001070" << QStringList();
    QTest::newRow("unknown instrument") << "Synth B" << "000001069" << QStringList();
}

void TestParameterLists::parameterPath()
{
    QFETCH(QString, name);
    QFETCH(QString, remoteNumber);
    QTEST(m_info->parameterPath(name, remoteNumber), "path");
}

void TestParameterLists::shortName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // Blanks are removed and the result is cut to twelve characters: "GrandPianoDeluxe" has
    // sixteen, which leaves "GrandPianoDe".
    QTest::newRow("long") << "Grand Piano Deluxe" << "GrandPianoDe";
    QTest::newRow("blank") << "Pad 1" << "Pad1";
    // The three fixed instrument names keep their blanks.
    QTest::newRow("fixed audio track") << "Audio Track" << "Audio Track";
    QTest::newRow("fixed MIDI track") << "MIDI Track" << "MIDI Track";
    QTest::newRow("fixed generic") << "Generic" << "Generic";
    QTest::newRow("empty") << "" << "";
}

void TestParameterLists::shortName()
{
    QFETCH(QString, name);
    QTEST(VSTiInfo::shortName(name), "stored");
}

void TestParameterLists::fullName()
{
    // Short names map back to the known instrument they came from, including names with blanks and
    // the fixed names.
    QCOMPARE(m_info->fullName("GrandPianoDe"), QStringLiteral("Grand Piano Deluxe"));
    QCOMPARE(m_info->fullName("SynthA"), QStringLiteral("Synth A"));
    QCOMPARE(m_info->fullName("Audio Track"), QStringLiteral("Audio Track"));
    QCOMPARE(m_info->fullName("Unknown"), QString());
    QCOMPARE(m_info->fullName(""), QString());
    // Two names with one short name: one of them, the same every time.
    const QString either = m_info->fullName("BigSynthA");
    // The test does not fix which of the two names is returned, only that repeated calls agree.
    QVERIFY(either == "Big Synth A" || either == "BigSynth A");
    QCOMPARE(m_info->fullName("BigSynthA"), either);
    // parametersOf returns an empty list, not a failure, for an empty or unknown name.
    QCOMPARE(m_info->parametersOf(""), QList<ParameterEntry>());
    QCOMPARE(m_info->parametersOf("Unknown"), QList<ParameterEntry>());
}

void TestParameterLists::fixedInstrumentsFollowThePresets()
{
    FixtureTree tree;
    // The preset file lists "MIDI Track" with one parameter and "Generic" with none.
    QVERIFY(tree.addFile("VSTiPreset.xml", "<!DOCTYPE VSTiPreset>\n<vstilist>"
                                            "<vsti name=\"MIDI Track\"><parameter id=\"1\" name=\"Mod\"/></vsti>"
                                            "<vsti name=\"Generic\"/>"
                                            "</vstilist>"));
    // All three folders point at the fixture tree, so the preset file above is the one that is
    // read.
    VSTiInfo info(QDir(tree.root()), QDir(tree.root()), QDir(tree.root()), PluginDataTables());
    VSTiInfoTestAccess access{info};
    // A name the preset file lists (even with an empty tree) is no longer
    // added as a fixed instrument.
    QCOMPARE(info.vstiNames(), QStringList{"Audio Track"});
    // The fixed instrument added by the constructor has version 0 in the database.
    QCOMPARE(access.database().value("Audio Track").version, 0);
    QVERIFY(!access.database().contains("MIDI Track"));
    // Parameter id 1 from the preset becomes remote number "000000001", with the parameter name as
    // a one-element path.
    QCOMPARE(info.parametersOf("MIDI Track"), (QList<ParameterEntry>{{"000000001", {"Mod"}}}));
    QCOMPARE(info.parametersOf("Audio Track"), QList<ParameterEntry>());

    VSTiInfo withoutPresets(QDir("/nonexistent"), QDir("/nonexistent"), QDir("/nonexistent"), PluginDataTables());
    // With no preset file, all three fixed instruments are added, in this order.
    QCOMPARE(withoutPresets.vstiNames(), (QStringList{"Audio Track", "MIDI Track", "Generic"}));
}

QTEST_GUILESS_MAIN(TestParameterLists)
#include "tst_parameterlists.moc"
