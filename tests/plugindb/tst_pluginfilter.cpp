// The plug-in filter and the not-a-synth list.

#include "plugindb/pluginfilter.h"

#include "plugindb/fixturetree.h"

#include <QTest>

class TestPluginFilter : public QObject
{
    Q_OBJECT

private slots:
    void listPath_data();
    void listPath();
    void listMatchesExactBytes_data();
    void listMatchesExactBytes();
    void unusablePathsAndMissingLists();
    void appendWritesOneLinePerFile();
    void appendReportsFailure();
    void excludedNames();
    void addUniqueKeepsOneFilePerName();
    void vst2CollectsOneFilePerNameAcrossFolders();
    void effectFoldersAreLeftOutOnlyAtTheRoot();
    void vst3PassAndListedFiles();
    void hiddenPluginFolders();
    void findPluginFilesRefusesMissingInput();
    void knownInstrumentNames_data();
    void knownInstrumentNames();
    void builtInKnownInstrumentTable();

private:
    // Each row is a file name, optionally followed by '|' and the names shown for it; a row with
    // one field shows its own file name.
    static QList<KnownInstrumentRow> knownTable()
    {
        return PluginDataTables::parseKnownInstruments("Plain Synth\n"
                                                       "Engine|Engine Keys|Engine Pads|Engine Bass\n"
                                                       "Engine LE|Engine Keys\n"
                                                       "Engine SE|Engine Keys\n"
                                                       "Looper_x64|Looper\n"
                                                       "Looper\n"
                                                       "Keyboard Remote|Keyboard Remote Display\n");
    }
};

void TestPluginFilter::listPath_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("listPath");
    // The list file name is joined with exactly one slash; an empty folder gives an empty path,
    // which means there is no list.
    QTest::newRow("no slash") << QByteArray("/data") << QByteArray("/data/NotSynthList.txt");
    QTest::newRow("slash") << QByteArray("/data/") << QByteArray("/data/NotSynthList.txt");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPluginFilter::listPath()
{
    QFETCH(QByteArray, folder);
    QTEST(PluginFilter(folder, {}).notSynthListPath(), "listPath");
}

void TestPluginFilter::listMatchesExactBytes_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("passes");
    const QByteArray lf = "Other.dll\nFoo.dll\n";
    const QByteArray crlf = "Other.dll\r\nFoo.dll\r\n";
    // Each whole line, with its line end removed, is compared byte for byte with the file name
    // part of the path.
    QTest::newRow("listed") << lf << QByteArray("Foo.dll") << false;
    QTest::newRow("listed, CRLF list") << crlf << QByteArray("Foo.dll") << false;
    // The last line counts even without a trailing newline.
    QTest::newRow("listed, last line without end") << QByteArray("Other.dll\nFoo.dll") << QByteArray("Foo.dll")
                                                   << false;
    // There is no case folding, so "foo.dll" passes.
    QTest::newRow("other case of name") << lf << QByteArray("foo.dll") << true;
    QTest::newRow("other case of extension") << crlf << QByteArray("Foo.DLL") << true;
    // A prefix of a listed name is not a match.
    QTest::newRow("prefix of a line") << lf << QByteArray("Foo.dl") << true;
    QTest::newRow("not listed") << lf << QByteArray("Bar.dll") << true;
    // Blank lines, including a lone CR, are not entries, so ".dll" matches none of them.
    QTest::newRow("empty lines match nothing") << QByteArray("\n\r\n\n") << QByteArray(".dll") << true;
    // Non-ASCII bytes are compared as they are, with no decoding.
    QTest::newRow("8-bit name") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e.dll\n") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e.dll")
                                << false;
}

void TestPluginFilter::listMatchesExactBytes()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, file);
    FixtureTree tree;
    QVERIFY(tree.addFile("data/NotSynthList.txt", list));
    PluginFilter filter(tree.path8("data"), {});
    // The folder part of the checked path plays no part; only the file name is compared.
    QTEST(filter.passesNotSynthList(tree.path8("plugins/sub/") + file), "passes");
}

void TestPluginFilter::unusablePathsAndMissingLists()
{
    FixtureTree tree;
    PluginFilter filter(tree.path8("data"), {});
    // No list file: everything passes that can be split.
    QVERIFY(filter.passesNotSynthList(tree.path8("x/Foo.dll")));
    // A path without a slash cannot be split, so it fails the list check and counts as excluded.
    QVERIFY(!filter.passesNotSynthList("relative/Foo.dll"));
    QVERIFY(!filter.passesNotSynthList(QByteArray()));
    QVERIFY(filter.isExcluded("relative/Foo.dll"));
    QVERIFY(filter.isExcluded(QByteArray()));
    QVERIFY(!filter.appendNotSynth("relative/Foo.dll"));
    QVERIFY(!filter.appendNotSynth(tree.path8("x/.dll"))); // no name
    // A path that cannot be split gives no known names.
    QCOMPARE(filter.knownInstrumentNames("relative/Foo.dll"), QList<QByteArray>());

    // With no data folder there is no list: everything that can be split passes, and nothing can
    // be appended.
    PluginFilter withoutList(QByteArray(), {});
    QVERIFY(withoutList.passesNotSynthList(tree.path8("x/Foo.dll")));
    QVERIFY(!withoutList.appendNotSynth(tree.path8("x/Foo.dll")));
}

void TestPluginFilter::appendWritesOneLinePerFile()
{
    FixtureTree tree;
    QVERIFY(tree.addFolder("data"));
    PluginFilter filter(tree.path8("data/"), {});
    // Each append writes the file name, extension included, followed by LF.
    QVERIFY(filter.appendNotSynth(tree.path8("a/Foo.dll")));
    QVERIFY(filter.appendNotSynth(tree.path8("b/Bar.x64.dll")));
    QVERIFY(filter.appendNotSynth(tree.path8("b/NoExtension")));
    QCOMPARE(tree.read("data/NotSynthList.txt"), QByteArray("Foo.dll\nBar.x64.dll\nNoExtension\n"));
    // The same filter sees its own appends at once.
    QVERIFY(!filter.passesNotSynthList(tree.path8("elsewhere/Bar.x64.dll")));
    // Another filter on the same folder (a later scan) sees the entries.
    QVERIFY(!PluginFilter(tree.path8("data"), {}).passesNotSynthList(tree.path8("c/Foo.dll")));
}

void TestPluginFilter::appendReportsFailure()
{
    FixtureTree tree;
    // The folder does not exist, so the list cannot be opened for appending.
    PluginFilter filter(tree.path8("missing"), {});
    QVERIFY(!filter.appendNotSynth(tree.path8("a/Foo.dll")));
    // A failed append does not create the file.
    QVERIFY(!QFile::exists(tree.path("missing/NotSynthList.txt")));
}

void TestPluginFilter::excludedNames()
{
    PluginFilter filter("/data", {});
    // Excluded names match the whole file name, extension included, with case kept.
    filter.setExcludedNames({"Foo.dll", "Bar.vst3"});
    QVERIFY(filter.isExcluded("/p/Foo.dll"));
    QVERIFY(filter.isExcluded("/q/r/Bar.vst3"));
    QVERIFY(!filter.isExcluded("/p/foo.dll"));
    QVERIFY(!filter.isExcluded("/p/Foo.vst3"));
    QVERIFY(!filter.isExcluded("/p/Foo"));
}

void TestPluginFilter::addUniqueKeepsOneFilePerName()
{
    PluginFilter filter("/data", {});
    QList<QByteArray> out{"relative/Foo.dll"}; // entries that cannot be split are passed over
    filter.addUnique("/a/Foo.dll", &out);
    // Uniqueness is by the name before the last dot, with case kept: /b/Foo.dll and /b/Foo.vst3
    // repeat "Foo", while "Foo.x64" and "foo" are new names.
    filter.addUnique("/b/Foo.dll", &out);
    filter.addUnique("/b/Foo.vst3", &out);
    filter.addUnique("/b/Foo.x64.dll", &out);
    filter.addUnique("/b/foo.dll", &out);
    // ".dll" has no name, "other/Bar.dll" and the empty path cannot be split, and a null output
    // list is ignored.
    filter.addUnique("/b/.dll", &out);
    filter.addUnique("other/Bar.dll", &out);
    filter.addUnique(QByteArray(), &out);
    filter.addUnique("/c/Baz.dll", nullptr);
    // Entries already in the list do not count as seen, so "/a/Foo.dll" is added beside
    // "relative/Foo.dll".
    QCOMPARE(out, (QList<QByteArray>{"relative/Foo.dll", "/a/Foo.dll", "/b/Foo.x64.dll", "/b/foo.dll"}));
}

void TestPluginFilter::vst2CollectsOneFilePerNameAcrossFolders()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("vst1/Foo.dll"));
    QVERIFY(tree.addFile("vst1/Foo.x64.dll"));
    QVERIFY(tree.addFile("vst2/Foo.dll"));
    QVERIFY(tree.addFile("vst2/Sub/Bar.dll"));
    QVERIFY(tree.addFile("vst2/Bar.txt"));
    PluginFilter filter(tree.path8("data"), {});
    QList<QByteArray> out;
    // The empty folder entry is skipped. With VST2 selected only .dll files count, and subfolders
    // are searched too.
    QVERIFY(filter.findPluginFiles({tree.path8("vst1"), QByteArray(), tree.path8("vst2")}, &out, true));
    // vst2/Foo.dll is left out because the name Foo was already taken in vst1.
    QCOMPARE(out, (QList<QByteArray>{tree.path8("vst1/Foo.dll"), tree.path8("vst1/Foo.x64.dll"),
                                     tree.path8("vst2/Sub/Bar.dll")}));
}

void TestPluginFilter::effectFoldersAreLeftOutOnlyAtTheRoot()
{
    FixtureTree tree;
    // One file goes in each named effect folder directly under the root.
    for (const QByteArray &effect : PluginFilter::effectFolders())
        QVERIFY(tree.addFile("vst/" + QString::fromLatin1(effect) + "/Fx" + QString::fromLatin1(effect) + ".dll"));
    QVERIFY(tree.addFile("vst/Synths/Reverb/Deep.dll"));
    QVERIFY(tree.addFile("vst/reverb/OtherCase.dll"));
    QVERIFY(tree.addFile("vst/Synth.dll"));
    // The root is checked both without and with a trailing slash.
    for (const QByteArray &root : {tree.path8("vst"), tree.path8("vst/")}) {
        PluginFilter filter(tree.path8("data"), {});
        QList<QByteArray> out;
        QVERIFY(filter.findPluginFiles({root}, &out, true));
        QList<QByteArray> names;
        for (const QByteArray &path : out)
            names.append(path.mid(path.lastIndexOf('/') + 1));
        // Effect folders are skipped only directly under the root and only when the case matches,
        // so "Synths/Reverb" and "reverb" are searched.
        QCOMPARE(names, (QList<QByteArray>{"Synth.dll", "Deep.dll", "OtherCase.dll"}));
    }
}

void TestPluginFilter::vst3PassAndListedFiles()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("vst3/Alpha.vst3"));
    QVERIFY(tree.addFile("vst3/Beta.vst3"));
    QVERIFY(tree.addFile("vst3/Gamma.vst3"));
    QVERIFY(tree.addFile("vst3/Reverb/Delta.vst3")); // effect folders matter for VST2 only
    QVERIFY(tree.addFile("vst3/Plain.dll"));
    QVERIFY(tree.addFile("data/NotSynthList.txt", "Beta.vst3\r\n"));
    PluginFilter filter(tree.path8("data"), {});
    filter.setExcludedNames({"Gamma.vst3"});
    QList<QByteArray> out;
    // With VST2 off, .vst3 files are collected and .dll files ignored, and both the not-synth list
    // and the excluded names apply.
    QVERIFY(filter.findPluginFiles({tree.path8("vst3")}, &out, false));
    QCOMPARE(out, (QList<QByteArray>{tree.path8("vst3/Alpha.vst3"), tree.path8("vst3/Reverb/Delta.vst3")}));
}

void TestPluginFilter::hiddenPluginFolders()
{
    // ~/.vst and ~/.vst3 are the usual plug-in folders on Linux.
    FixtureTree tree;
    QVERIFY(tree.addFile(".vst3/Alpha.vst3"));
    QVERIFY(tree.addFile(".vst/Beta.dll"));
    PluginFilter filter(tree.path8("data"), {});
    QList<QByteArray> vst3;
    // Folders whose names start with a dot are searched, here given with a trailing slash.
    QVERIFY(filter.findPluginFiles({tree.path8(".vst3/")}, &vst3, false));
    QCOMPARE(vst3, QList<QByteArray>{tree.path8(".vst3/Alpha.vst3")});
    QList<QByteArray> vst2;
    QVERIFY(filter.findPluginFiles({tree.path8(".vst/")}, &vst2, true));
    QCOMPARE(vst2, QList<QByteArray>{tree.path8(".vst/Beta.dll")});
}

void TestPluginFilter::findPluginFilesRefusesMissingInput()
{
    PluginFilter filter("/data", {});
    QList<QByteArray> out;
    // A null output or an empty folder list is refused; a missing folder is not an error and adds
    // nothing.
    QVERIFY(!filter.findPluginFiles({"/x"}, nullptr, true));
    QVERIFY(!filter.findPluginFiles({}, &out, true));
    QVERIFY(filter.findPluginFiles({"/does/not/exist"}, &out, true));
    QVERIFY(out.isEmpty());

    CFileSearch search;
    search.addExtension("vst3");
    // In VST2 mode the search must include the "dll" extension, or collect refuses it.
    QVERIFY(!filter.collect(search, &out, true)); // no "dll" filter
    QVERIFY(filter.collect(search, &out, false));
}

void TestPluginFilter::knownInstrumentNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<QByteArray>>("names");
    // Lookup uses the file name up to the last dot, with case kept, for both .dll and .vst3.
    QTest::newRow("ordinary row") << QByteArray("/p/Plain Synth.dll") << QList<QByteArray>{"Plain Synth"};
    QTest::newRow("engine") << QByteArray("/p/Engine.vst3")
                            << QList<QByteArray>{"Engine Keys", "Engine Pads", "Engine Bass"};
    // Each edition has its own row, so "Engine LE" shows only "Engine Keys".
    QTest::newRow("engine edition") << QByteArray("/p/Engine LE.dll") << QList<QByteArray>{"Engine Keys"};
    // "Looper_x64" shows the name of the "Looper" row.
    QTest::newRow("64-bit loop instrument") << QByteArray("/p/Looper_x64.dll") << QList<QByteArray>{"Looper"};
    QTest::newRow("loop instrument") << QByteArray("/p/Looper.dll") << QList<QByteArray>{"Looper"};
    QTest::newRow("keyboard plug-in") << QByteArray("/p/Keyboard Remote.dll")
                                      << QList<QByteArray>{"Keyboard Remote Display"};
    QTest::newRow("other case") << QByteArray("/p/plain synth.dll") << QList<QByteArray>();
    // "Plain Synth.x64" is not a row, so no names are returned.
    QTest::newRow("name up to the last dot") << QByteArray("/p/Plain Synth.x64.dll") << QList<QByteArray>();
    QTest::newRow("unknown") << QByteArray("/p/Unknown.dll") << QList<QByteArray>();
}

void TestPluginFilter::knownInstrumentNames()
{
    QFETCH(QByteArray, path);
    QTEST(PluginFilter("/data", knownTable()).knownInstrumentNames(path), "names");
}

void TestPluginFilter::builtInKnownInstrumentTable()
{
    const QList<KnownInstrumentRow> rows = PluginDataTables::builtIn().knownInstruments;
    // These counts pin the built-in table: 56 rows with unique file names, 51 of them showing only
    // their own file name and one showing three names.
    QCOMPARE(rows.size(), 56);
    QSet<QByteArray> fileNames;
    int ordinary = 0, three = 0;
    for (const KnownInstrumentRow &row : rows) {
        fileNames.insert(row.fileName);
        if (row.shownNames == QList<QByteArray>{row.fileName})
            ++ordinary;
        if (row.shownNames.size() == 3)
            ++three;
    }
    QCOMPARE(fileNames.size(), rows.size());
    QCOMPARE(ordinary, 51);
    QCOMPARE(three, 1);
    // The 64-bit loop instrument shows the name of another row.
    bool loop = false;
    // chopped(4) removes "_x64". The check passes only if the last such row shows that shorter
    // name and the shorter name is itself a file name in the table.
    for (const KnownInstrumentRow &row : rows)
        if (row.fileName.endsWith("_x64"))
            loop = row.shownNames == QList<QByteArray>{row.fileName.chopped(4)} && fileNames.contains(row.shownNames[0]);
    QVERIFY(loop);
    // The shared components are known instruments.
    for (const SharedComponentRow &shared : PluginDataTables::builtIn().sharedComponents)
        QVERIFY(fileNames.contains(shared.shownName.toUtf8()));
    // There are exactly two shared components.
    QCOMPARE(PluginDataTables::builtIn().sharedComponents.size(), 2);
}

QTEST_GUILESS_MAIN(TestPluginFilter)
#include "tst_pluginfilter.moc"
