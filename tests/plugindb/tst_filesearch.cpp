// The recursive file search.

#include "plugindb/filesearch.h"

#include "plugindb/fixturetree.h"

#include <QTest>

// Every slot builds its own FixtureTree and CFileSearch, so filters, results and limits start from
// scratch.
class TestFileSearch : public QObject
{
    Q_OBJECT

private slots:
    void filtersNormaliseTheirExtension();
    void extensionsMatchWithoutCase();
    void startFolders_data();
    void startFolders();
    void foldersWithAnExtensionAreNotEntered();
    void trailingSlashOnTheStartFolder();
    void uniqueNames();
    void excludedFolders();
    void depthLimit();
    void pathLengthLimit();
    void fileCountLimit();
    void linkLoopEnds();
    void resultsAccumulateUntilReset();
    void indexesOutOfRange();

private:
    // Lists the paths found for one extension in their stored order. An unknown extension gives
    // filter -1, for which foundCount returns -1, so the loop does not run.
    static QList<QByteArray> found(const CFileSearch &search, const QByteArray &extension)
    {
        QList<QByteArray> paths;
        const int filter = search.findFilter(extension);
        for (int i = 0; i < search.foundCount(filter); ++i) {
            QByteArray path;
            search.getFound(filter, i, &path);
            paths.append(path);
        }
        return paths;
    }
};

void TestFileSearch::filtersNormaliseTheirExtension()
{
    CFileSearch search;
    // Extensions are stored without their leading dot and in ASCII lower case, so ".DLL", "dll"
    // and ".Dll" are the same filter and only the first is added. Filter indexes follow the order
    // of adding.
    QVERIFY(!search.addExtension(QByteArray()));
    QVERIFY(search.addExtension(".DLL"));
    QVERIFY(!search.addExtension("dll"));
    QVERIFY(!search.addExtension(".Dll"));
    QVERIFY(search.addExtension("vst3"));
    QCOMPARE(search.findFilter("dll"), 0);
    QCOMPARE(search.findFilter(".dLL"), 0);
    QCOMPARE(search.findFilter("VST3"), 1);
    QCOMPARE(search.findFilter("exe"), -1);
    // Text with 8-bit bytes is not lower-cased at all.
    QVERIFY(search.addExtension("\xc3\x84X"));
    QCOMPARE(search.findFilter("\xc3\x84X"), 2);
    QCOMPARE(search.findFilter("\xc3\x84x"), -1);

    // An empty excluded folder is refused, whether given as an empty array or as empty text.
    QVERIFY(!search.addExcludedFolder(QByteArray()));
    QVERIFY(!search.addExcludedFolder(""));
}

void TestFileSearch::extensionsMatchWithoutCase()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("A.DLL"));
    QVERIFY(tree.addFile("b.Dll"));
    QVERIFY(tree.addFile("c.dll"));
    QVERIFY(tree.addFile("d.vst3"));
    // Only a real last extension matches: "e.dll.txt" ends in txt, and a file named just "dll" has
    // no extension.
    QVERIFY(tree.addFile("e.dll.txt"));
    QVERIFY(tree.addFile("dll"));
    CFileSearch search;
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8(""), 0, true));
    QCOMPARE(found(search, "dll"), (QList<QByteArray>{tree.path8("A.DLL"), tree.path8("b.Dll"), tree.path8("c.dll")}));
}

void TestFileSearch::startFolders_data()
{
    // start is a folder name inside the tree, and depth is the level the search starts at. A start
    // whose last part has an extension is refused outright, while a missing folder succeeds with
    // nothing found.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("count");
    QTest::newRow("plain") << QByteArray("plugins") << true << 0 << 1;
    QTest::newRow("missing folder") << QByteArray("missing") << true << 0 << 0;
    QTest::newRow("dot in last part") << QByteArray("Vendor.Suite") << false << 0 << 0;
    // A hidden folder such as ~/.vst3, the plug-in folder on Linux.
    QTest::newRow("hidden folder") << QByteArray(".vst3") << true << 0 << 1;
    QTest::newRow("hidden folder with an extension") << QByteArray(".hidden.Suite") << false << 0 << 0;
    // Depth 19 still takes files in the start folder; 20 and a negative depth find nothing,
    // matching the limit shown in depthLimit.
    QTest::newRow("depth too high") << QByteArray("plugins") << true << 20 << 0;
    QTest::newRow("negative depth") << QByteArray("plugins") << true << -1 << 0;
    QTest::newRow("deepest depth") << QByteArray("plugins") << true << 19 << 1;
}

void TestFileSearch::startFolders()
{
    QFETCH(QByteArray, start);
    QFETCH(int, depth);
    FixtureTree tree;
    QVERIFY(tree.addFile("plugins/Synth.dll"));
    QVERIFY(tree.addFile("Vendor.Suite/Synth.dll"));
    QVERIFY(tree.addFile(".vst3/Synth.dll"));
    QVERIFY(tree.addFile(".hidden.Suite/Synth.dll"));
    CFileSearch search;
    search.addExtension("dll");
    QTEST(search.search(tree.path8(start), depth, true), "result");
    QTEST(search.foundCount(0), "count");

    // A relative or empty start is refused.
    QVERIFY(!search.search("plugins", 0, true));
    QVERIFY(!search.search(QByteArray(), 0, true));
}

void TestFileSearch::foldersWithAnExtensionAreNotEntered()
{
    FixtureTree tree;
    // Folders whose name has an extension are skipped, even a .vst3 bundle, while a name that
    // starts with a dot and has no other dot is entered.
    QVERIFY(tree.addFile("root/Vendor.Suite/Inside.dll"));
    QVERIFY(tree.addFile("root/Bundle.vst3/Contents/Bundle.vst3"));
    QVERIFY(tree.addFile("root/Plain.vst3"));
    QVERIFY(tree.addFile("root/.hidden.vst3/Hidden.vst3"));
    // A leading dot alone marks a hidden folder, not an extension.
    QVERIFY(tree.addFile("root/.local/Local.dll"));
    CFileSearch search;
    search.addExtension("dll");
    search.addExtension("vst3");
    QVERIFY(search.search(tree.path8("root"), 0, true));
    QCOMPARE(found(search, "dll"), QList<QByteArray>{tree.path8("root/.local/Local.dll")});
    // The bundle folder is neither entered nor taken as a file.
    QCOMPARE(found(search, "vst3"), QList<QByteArray>{tree.path8("root/Plain.vst3")});
}

void TestFileSearch::trailingSlashOnTheStartFolder()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("root/Sub/Synth.dll"));
    CFileSearch search;
    search.addExtension("dll");
    // The trailing slash on the start does not appear doubled in the found path.
    QVERIFY(search.search(tree.path8("root/"), 0, true));
    QCOMPARE(found(search, "dll"), QList<QByteArray>{tree.path8("root/Sub/Synth.dll")});
}

void TestFileSearch::uniqueNames()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("root/Sub1/Foo.dll"));
    QVERIFY(tree.addFile("root/Sub2/Foo.dll"));
    // Names are compared whole and with case: Foo.x64.dll and foo.dll differ from Foo.dll, so only
    // the second Foo.dll is dropped.
    QVERIFY(tree.addFile("root/Sub2/Foo.x64.dll"));
    QVERIFY(tree.addFile("root/Sub2/foo.dll"));

    CFileSearch unique;
    unique.addExtension("dll");
    QVERIFY(unique.search(tree.path8("root"), 0, true));
    QCOMPARE(found(unique, "dll"), (QList<QByteArray>{tree.path8("root/Sub1/Foo.dll"),
                                                       tree.path8("root/Sub2/Foo.x64.dll"),
                                                       tree.path8("root/Sub2/foo.dll")}));

    CFileSearch all;
    all.addExtension("dll");
    // With false, duplicate names are kept, giving all four files.
    QVERIFY(all.search(tree.path8("root"), 0, false));
    QCOMPARE(all.foundCount(0), 4);
}

void TestFileSearch::excludedFolders()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("P/Reverb/Hall.dll"));
    QVERIFY(tree.addFile("P/reverb/Room.dll"));
    QVERIFY(tree.addFile("P/Synths/Reverb/Plate.dll"));
    QVERIFY(tree.addFile("P/Synth.dll"));
    CFileSearch search;
    // Given with a trailing slash, the exclusion matches only that exact full path.
    QVERIFY(search.addExcludedFolder(tree.path8("P/Reverb/")));
    search.addExtension("dll");
    // The expected list is in byte order of names, capitals first: "Synth.dll" before "Synths",
    // and both before "reverb".
    QVERIFY(search.search(tree.path8("P"), 0, true));
    // Only the exact folder is left out: not one of another case, nor one
    // of the same name deeper down.
    QCOMPARE(found(search, "dll"), (QList<QByteArray>{tree.path8("P/Synth.dll"), tree.path8("P/Synths/Reverb/Plate.dll"),
                                                       tree.path8("P/reverb/Room.dll")}));
}

void TestFileSearch::depthLimit()
{
    FixtureTree tree;
    // "r" plus nineteen "/d" parts puts Deep19.dll nineteen levels below the start, and Deep20.dll
    // one level further, past the limit.
    QString nineteen = QStringLiteral("r");
    for (int i = 1; i <= 19; ++i)
        nineteen += QStringLiteral("/d");
    QVERIFY(tree.addFile(nineteen + "/Deep19.dll"));
    QVERIFY(tree.addFile(nineteen + "/d/Deep20.dll"));
    CFileSearch search;
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8("r"), 0, true));
    QCOMPARE(found(search, "dll"), QList<QByteArray>{tree.path8(nineteen + "/Deep19.dll")});
}

void TestFileSearch::pathLengthLimit()
{
    FixtureTree tree;
    // base counts the bytes of the root path plus "/r/". With a base of 40, fits is 216 a's plus
    // ".dll", 220 characters, for a full path of exactly 260; over has one more character.
    const int base = tree.path8("r/").size();
    // Full paths of exactly 260 and 261 characters.
    const QString fits = QString(260 - base - 4, QLatin1Char('a')) + ".dll";
    const QString over = QString(261 - base - 4, QLatin1Char('b')) + ".dll";
    QVERIFY(tree.addFile("r/" + fits));
    QVERIFY(tree.addFile("r/" + over));
    CFileSearch search;
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8("r"), 0, true));
    // Paths up to 260 characters are kept and longer ones are skipped.
    QCOMPARE(found(search, "dll"), QList<QByteArray>{tree.path8("r/" + fits)});
}

void TestFileSearch::fileCountLimit()
{
    FixtureTree tree;
    // The files are spread by i % 7 over s0 to s6, with names padded to four digits so that text
    // order equals number order. s0 to s4 get 286 files each and s5 and s6 get 285. s0 to s2 give
    // 858 files, and 166 more from s3 reach the cap of 1024.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(tree.addFile(QStringLiteral("r/s%1/f%2.dll").arg(i % 7).arg(i, 4, 10, QLatin1Char('0'))));
    CFileSearch search;
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8("r"), 0, true));
    const QList<QByteArray> paths = found(search, "dll");
    QCOMPARE(paths.size(), 1024);
    // In enumeration order: the folders one after the other, each sorted.
    QList<QByteArray> expected;
    // Builds the same order: folders s0, s1 and so on in turn, each with its files by number,
    // stopping at 1024.
    for (int folder = 0; folder < 7 && expected.size() < 1024; ++folder)
        for (int i = folder; i < 2000 && expected.size() < 1024; i += 7)
            expected.append(tree.path8(QStringLiteral("r/s%1/f%2.dll").arg(folder).arg(i, 4, 10, QLatin1Char('0'))));
    QCOMPARE(paths, expected);
    // The limit holds across searches until a reset.
    QVERIFY(search.search(tree.path8("r"), 0, false));
    QCOMPARE(search.foundCount(0), 1024);
}

void TestFileSearch::linkLoopEnds()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("r/A/Synth.dll"));
    // The link points back at its own folder, so r/A/loop/loop/… never ends on its own.
    QVERIFY(tree.addLink("r/A/loop", tree.path("r/A")));

    CFileSearch unique;
    unique.addExtension("dll");
    QVERIFY(unique.search(tree.path8("r"), 0, true));
    QCOMPARE(found(unique, "dll"), QList<QByteArray>{tree.path8("r/A/Synth.dll")});

    // Without unique names the loop yields the file once per level until
    // the depth limit stops it.
    CFileSearch all;
    all.addExtension("dll");
    QVERIFY(all.search(tree.path8("r"), 0, false));
    // The file is found at r/A, depth 1, and once more through each loop level down to depth 19:
    // 19 copies.
    QCOMPARE(all.foundCount(0), 19);
}

void TestFileSearch::resultsAccumulateUntilReset()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("one/A.dll"));
    QVERIFY(tree.addFile("two/B.dll"));
    QVERIFY(tree.addFile("two/A.dll"));
    CFileSearch search;
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8("one"), 0, true));
    // Unique names span searches: two/A.dll is skipped because one/A.dll was found first.
    QVERIFY(search.search(tree.path8("two"), 0, true));
    QCOMPARE(found(search, "dll"), (QList<QByteArray>{tree.path8("one/A.dll"), tree.path8("two/B.dll")}));
    // reset drops the filters as well as the results, so the extension must be added again.
    search.reset();
    QCOMPARE(search.findFilter("dll"), -1);
    search.addExtension("dll");
    QVERIFY(search.search(tree.path8("two"), 0, true));
    // After the reset, two/A.dll counts again, giving both files.
    QCOMPARE(search.foundCount(0), 2);
}

void TestFileSearch::indexesOutOfRange()
{
    CFileSearch search;
    search.addExtension("dll");
    // A filter index outside the list gives -1, unlike an existing filter with no results, which
    // gives 0.
    QCOMPARE(search.foundCount(-1), -1);
    QCOMPARE(search.foundCount(1), -1);
    QCOMPARE(search.foundCount(0), 0);
    QByteArray out = "stale";
    // A failed getFound clears the output, so "stale" is not left behind.
    QVERIFY(!search.getFound(0, 0, &out));
    QCOMPARE(out, QByteArray());
    QVERIFY(!search.getFound(1, 0, &out));
    QVERIFY(!search.getFound(0, -1, &out));
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
