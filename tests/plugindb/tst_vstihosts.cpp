// Installed hosts, their plug-in folders and plug-in path lists.

#include "plugindb/plugindbtexts.h"
#include "plugindb/vstiinfo.h"

#include "plugindb/fixturetree.h"
#include "plugindb/vstiinfotestaccess.h"

#include <QStandardPaths>
#include <QTest>

#include <memory>

class TestVSTiHosts : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot: a fresh fixture tree, with the App Paths store and the generic
    // data folder pointed into it through the environment.
    void init();
    // Runs after every test slot; it restores the environment before the tree is dropped, so no
    // variable still names a folder of a released tree.
    void cleanup();
    void installation_data();
    void installation();
    void editionsShareAFolder();
    void hostKeysAreSortedByCodeUnits();
    void hostDataDir();
    void vst2FoldersFromProgramAndPathList();
    void pathListForms_data();
    void pathListForms();
    void brokenPathListsAddNothing();
    void pathListsPastTheLimitsAddNothing_data();
    void pathListsPastTheLimitsAddNothing();
    void folderListsWithoutAHost();
    void vst3Folders();
    void builtInHostTable();
    void hostTableText();

private:
    // One App Paths entry; the Path value is a path in the tree unless it
    // starts with "/" or holds a typed line.
    void addAppPath(const QString &entry, const QByteArray &line) { QVERIFY(m_tree->addFile("store/" + entry, line + "\n")); }
    // The value line for an App Paths entry naming an absolute path inside the tree, as 8-bit text
    // to match the entry file's contents.
    QByteArray pathLine(const QString &relative) { return "Path=" + m_tree->path8(relative); }
    // Puts a host list file where the code looks for a host's data: XDG_DATA_HOME is redirected to
    // appdata, so the file lands in that host's data folder, "<folder>_64" under Morlund. The
    // default "<x/>" is well-formed XML that holds no path entries.
    void addListFile(const QString &folderName, const QString &fileName, const QByteArray &contents = "<x/>")
    {
        QVERIFY(m_tree->addFile("appdata/Morlund/" + folderName + "_64/" + fileName, contents));
    }
    void addProgram(const QString &relative)
    {
        QVERIFY(m_tree->addFile(relative, "#!/bin/sh\n"));
        QVERIFY(m_tree->makeExecutable(relative));
    }
    // Builds a VSTiInfo that knows only the given host rows; all other tables keep their defaults.
    std::unique_ptr<VSTiInfo> makeInfo(const QList<HostRow> &hosts)
    {
        PluginDataTables tables;
        tables.hosts = hosts;
        return std::make_unique<VSTiInfo>(QDir(m_tree->path("bin")), QDir(m_tree->path("bin")),
                                          QDir(m_tree->path("data")), tables);
    }
    // Writes a host path list document; each pair is (path, name), and extraObj is appended after
    // the generated objects inside the same list.
    static QByteArray pathList(const QByteArray &root, const QByteArray &group,
                               const QList<QPair<QByteArray, QByteArray>> &folders, const QByteArray &extraObj = {});

    // Owned per test: created in init and released in cleanup.
    std::unique_ptr<FixtureTree> m_tree;
    // XDG_DATA_HOME as it was before init, written back in cleanup.
    QByteArray m_oldDataHome;
};

// The document has one Entries item whose Group string is group, holding Values/PathList/paths.
// Each folder becomes an FNPath object with Name first and Path second. For example, {{"/v/",
// "A"}} yields one object with Name "A" and Path "/v/", which the reader turns into the folder
// /v/A.
QByteArray TestVSTiHosts::pathList(const QByteArray &root, const QByteArray &group,
                                   const QList<QPair<QByteArray, QByteArray>> &folders, const QByteArray &extraObj)
{
    QByteArray objs;
    // Objects keep the order of folders, because the reader's result order is compared in the
    // tests.
    for (const auto &folder : folders)
        objs += "<obj class=\"FNPath\"><string name=\"Name\" value=\"" + folder.second
                + "\"/><string name=\"Path\" value=\"" + folder.first + "\"/></obj>\n";
    return "<?xml version=\"1.0\"?>\n<" + root + ">\n<list name=\"Entries\" type=\"list\">\n<item>\n"
           "<string name=\"Group\" value=\"" + group + "\"/>\n"
           "<member name=\"Values\"><member name=\"PathList\"><list name=\"paths\" type=\"obj\">\n"
           + objs + extraObj + "</list></member></member>\n</item>\n</list>\n</" + root + ">\n";
}

void TestVSTiHosts::init()
{
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->addFolder("store"));
    QVERIFY(m_tree->addFolder("appdata"));
    // The App Paths lookup reads entry files from this folder. Each file is named like a registry
    // key ("Host 9.exe") and holds "Name=value" lines.
    qputenv("EDITOR_APP_PATHS_DIR", m_tree->path8("store"));
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    // QStandardPaths takes the writable GenericDataLocation from XDG_DATA_HOME on Unix, so every
    // host data folder falls inside the tree.
    qputenv("XDG_DATA_HOME", m_tree->path8("appdata"));
}

void TestVSTiHosts::cleanup()
{
    qunsetenv("EDITOR_APP_PATHS_DIR");
    qputenv("XDG_DATA_HOME", m_oldDataHome);
    // Some tests set COMMONPROGRAMFILES; unsetting it here keeps their VST3 and shared component
    // folders out of later tests.
    qunsetenv("COMMONPROGRAMFILES");
    m_tree.reset();
}

void TestVSTiHosts::installation_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("value"); // "@" stands for the tree's root
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("listFiles");
    QTest::addColumn<QString>("expected"); // the list file entered, or empty

    // With both list files present, the SearchPaths file is the one entered, as the "both list
    // files" row expects.
    const QStringList plugins{"Vst2xPlugins Main.xml"};
    const QStringList both{"Vst2xPlugins Main.xml", "Vst2xPlugin SearchPaths Main.xml"};
    QTest::newRow("program and list file") << "Host 9.exe" << QByteArray("Path=@/progs/Host 9/Host 9")
                                           << QStringList{"progs/Host 9/Host 9"} << plugins
                                           << "Vst2xPlugins Main.xml";
    QTest::newRow("both list files") << "Host 9.exe" << QByteArray("Path=@/progs/Host 9/Host 9")
                                     << QStringList{"progs/Host 9/Host 9"} << both
                                     << "Vst2xPlugin SearchPaths Main.xml";
    // The entry may also be named after the folder without its blanks ("Host9.exe" for folder
    // "Host 9").
    QTest::newRow("blank-free key") << "Host9.exe" << QByteArray("Path=@/progs/Host 9/Host 9")
                                    << QStringList{"progs/Host 9/Host 9"} << plugins << "Vst2xPlugins Main.xml";
    // The entry is found whatever the case of its name.
    QTest::newRow("key of another case") << "HOST 9.EXE" << QByteArray("Path=@/progs/Host 9/Host 9")
                                         << QStringList{"progs/Host 9/Host 9"} << plugins << "Vst2xPlugins Main.xml";
    QTest::newRow("no list file") << "Host 9.exe" << QByteArray("Path=@/progs/Host 9/Host 9")
                                  << QStringList{"progs/Host 9/Host 9"} << QStringList() << QString();
    QTest::newRow("no program") << "Host 9.exe" << QByteArray("Path=@/progs/Host 9/Host 9") << QStringList()
                                << plugins << QString();
    // A Path that names an existing folder, not a program, is still accepted; "progs/x" only makes
    // the folder exist.
    QTest::newRow("path names a folder") << "Host 9.exe" << QByteArray("Path=@/progs") << QStringList{"progs/x"}
                                         << plugins << "Vst2xPlugins Main.xml";
    // The program named in Path is missing, but the same name without blanks exists in its folder
    // and is accepted.
    QTest::newRow("program name without blanks") << "Host 9.exe" << QByteArray("Path=@/progs/Prog 9")
                                                 << QStringList{"progs/Prog9"} << plugins
                                                 << "Vst2xPlugins Main.xml";
    // Neither Path nor its blank-free form exists; the host's folder name plus ".exe" in the
    // Path's parent folder is accepted instead.
    QTest::newRow("folder name as program") << "Host 9.exe" << QByteArray("Path=@/progs/Launcher")
                                            << QStringList{"progs/Host 9.exe"} << plugins
                                            << "Vst2xPlugins Main.xml";
    QTest::newRow("blank-free folder name as program") << "Host 9.exe" << QByteArray("Path=@/progs/Launcher")
                                                       << QStringList{"progs/Host9.exe"} << plugins
                                                       << "Vst2xPlugins Main.xml";
    // A Path value with 260 characters in its last part yields no host, although a program exists
    // in progs.
    QTest::newRow("value too long") << "Host 9.exe" << QByteArray("Path=@/progs/" + QByteArray(260, 'x'))
                                    << QStringList{"progs/y"} << plugins << QString();
    // A typed value line ("Path:REG_EXPAND_SZ=") is refused; only a plain "Path=" line counts.
    QTest::newRow("value not a string") << "Host 9.exe" << QByteArray("Path:REG_EXPAND_SZ=@/progs/Host 9/Host 9")
                                        << QStringList{"progs/Host 9/Host 9"} << plugins << QString();
    QTest::newRow("no Path value") << "Host 9.exe" << QByteArray("Other=@/progs/Host 9/Host 9")
                                   << QStringList{"progs/Host 9/Host 9"} << plugins << QString();
    QTest::newRow("no key") << "Other.exe" << QByteArray("Path=@/progs/Host 9/Host 9")
                            << QStringList{"progs/Host 9/Host 9"} << plugins << QString();
}

void TestVSTiHosts::installation()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, programs);
    QFETCH(QStringList, listFiles);
    QFETCH(QString, expected);

    // '@' becomes the tree's root. The root path ends with a separator, and chopped(1) drops it so
    // that "@/progs" does not get a doubled '/'.
    addAppPath(entry, value.replace('@', m_tree->path8("").chopped(1)));
    for (const QString &program : programs)
        addProgram(program);
    for (const QString &listFile : listFiles)
        addListFile("Host 9", listFile);

    // The fields are folder "Host 9", key "Key", an empty third field, and list suffix "Main", so
    // the list files looked for end in "Main.xml".
    auto info = makeInfo({{"Host 9", "Key", "", "Main"}});
    VSTiInfoTestAccess access{*info};
    // An empty expected means the host must be left out entirely, not listed without a file.
    if (expected.isEmpty()) {
        QCOMPARE(info->dawNames(), QStringList());
    } else {
        QCOMPARE(info->dawNames(), QStringList{"Key"});
        // hosts() maps each key to (folder name, list file name).
        QCOMPARE(access.hosts().value("Key"), qMakePair(QStringLiteral("Host 9"), expected));
    }
}

// Three rows share folder "Host 9". The row with an empty key is listed as "Host 9". "Lite" has no
// list file of its suffix and is dropped. "Artist" has only its SearchPaths file, which is the one
// entered.
void TestVSTiHosts::editionsShareAFolder()
{
    addAppPath("Host 9.exe", pathLine("progs/Host 9/Host 9"));
    addProgram("progs/Host 9/Host 9");
    addListFile("Host 9", "Vst2xPlugins Main.xml");
    addListFile("Host 9", "Vst2xPlugin SearchPaths Artist.xml");
    // Host key and executable name default to the folder name.
    auto info = makeInfo({{"Host 9", "", "", "Main"}, {"Host 9", "Host Artist 9", "", "Artist"},
                          {"Host 9", "Host Lite 9", "", "Lite"}});
    VSTiInfoTestAccess access{*info};
    QCOMPARE(info->dawNames(), (QStringList{"Host 9", "Host Artist 9"}));
    QCOMPARE(access.hosts().value("Host 9"), qMakePair(QStringLiteral("Host 9"), QStringLiteral("Vst2xPlugins Main.xml")));
    QCOMPARE(access.hosts().value("Host Artist 9"),
             qMakePair(QStringLiteral("Host 9"), QStringLiteral("Vst2xPlugin SearchPaths Artist.xml")));
}

// Keys are ordered by UTF-16 code units, not by locale: 'A' (65) and 'Z' (90) come before 'a'
// (97), so the order is Alpha, Zed, alpha, beta.
void TestVSTiHosts::hostKeysAreSortedByCodeUnits()
{
    QList<HostRow> rows;
    for (const QString &key : QStringList{"beta", "Zed", "Alpha", "alpha"}) {
        const QString folder = "F " + key;
        addAppPath(folder + ".exe", "Path=" + m_tree->path8("progs"));
        addListFile(folder, "Vst2xPlugins S.xml");
        rows.append({folder, key, "", "S"});
    }
    // The progs folder is made only after the entries; it needs to exist only when VSTiInfo is
    // built.
    QVERIFY(m_tree->addFolder("progs"));
    QCOMPARE(makeInfo(rows)->dawNames(), (QStringList{"Alpha", "Zed", "alpha", "beta"}));
}

void TestVSTiHosts::hostDataDir()
{
    // No host rows are needed: hostDataDir builds the folder from the name alone.
    auto info = makeInfo({});
    QCOMPARE(info->hostDataDir("Host 9"),
             QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Morlund/Host 9_64"));
    QCOMPARE(info->hostDataDir("Host 9").path(), m_tree->path("appdata/Morlund/Host 9_64"));
}

void TestVSTiHosts::vst2FoldersFromProgramAndPathList()
{
    addAppPath("Host 9.exe", pathLine("progs/Host 9/Host 9"));
    addProgram("progs/Host 9/Host 9");
    const QByteArray vst = m_tree->path8("vst");
    const QByteArray program = m_tree->path8("progs/Host 9");
    // Traced, the list gives vst/Synths, then vstSynths (the path is joined to the name as it
    // stands), then the duplicate dropped, then the program folder's VSTPlugIns. The entry without
    // a name, the entry without a path and the object of another class add nothing.
    addListFile("Host 9", "Vst2xPlugins Main.xml",
                pathList("Vst2xPlugins", "Vst2xPlugManager",
                         {{vst + "/", "Synths"},
                          {vst, "Synths"},         // no separator is added
                          {vst + "/", "Synths"},   // listed twice
                          {program + "/", "VSTPlugIns"}, // the program's own folder
                          {vst + "/", ""},         // no name
                          {"", "Lonely"}},         // no path
                         "<obj class=\"Other\"><string name=\"Name\" value=\"X\"/>"
                         "<string name=\"Path\" value=\"/x/\"/></obj>"));
    auto info = makeInfo({{"Host 9", "Key", "", "Main"}});
    VSTiInfoTestAccess access{*info};
    // A host must be selected before updateVst2Folders, or the update clears the list (see
    // folderListsWithoutAHost).
    access.selectHost("Key");
    info->updateVst2Folders();
    // With the App Paths entry, the program folder's VSTPlugIns comes first, and its listed copy
    // is not repeated.
    QCOMPARE(access.vst2Dirs(), (QList<QDir>{QDir(m_tree->path("progs/Host 9/VSTPlugIns")),
                                             QDir(m_tree->path("vst/Synths")), QDir(m_tree->path("vstSynths"))}));

    // Without the App Paths entry only the list's folders remain.
    QFile::remove(m_tree->path("store/Host 9.exe"));
    info->updateVst2Folders();
    QCOMPARE(access.vst2Dirs(), (QList<QDir>{QDir(m_tree->path("vst/Synths")), QDir(m_tree->path("vstSynths")),
                                             QDir(m_tree->path("progs/Host 9/VSTPlugIns"))}));
}

void TestVSTiHosts::pathListForms_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<bool>("read");
    QTest::newRow("plug-in list, plug-in manager") << QByteArray("Vst2xPlugins") << QByteArray("Vst2xPlugManager") << true;
    // Either root name is accepted with either group name; any other root or group yields nothing.
    QTest::newRow("plug-in list, path list") << QByteArray("Vst2xPlugins") << QByteArray("PathList") << true;
    QTest::newRow("path list, plug-in manager") << QByteArray("Vst2xPathlist") << QByteArray("Vst2xPlugManager") << true;
    QTest::newRow("path list, path list") << QByteArray("Vst2xPathlist") << QByteArray("PathList") << true;
    QTest::newRow("another group") << QByteArray("Vst2xPlugins") << QByteArray("Colours") << false;
    QTest::newRow("another document") << QByteArray("Settings") << QByteArray("PathList") << false;
}

void TestVSTiHosts::pathListForms()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, group);
    QFETCH(bool, read);
    QVERIFY(m_tree->addFile("list.xml", pathList(root, group, {{m_tree->path8("vst/"), "A"}})));
    auto info = makeInfo({});
    VSTiInfoTestAccess access{*info};
    info->readHostPathList(m_tree->path("list.xml"));
    // One entry with path vst/ and name A gives exactly vst/A when the form is read.
    QCOMPARE(access.vst2Dirs(), read ? QList<QDir>{QDir(m_tree->path("vst/A"))} : QList<QDir>());
}

void TestVSTiHosts::brokenPathListsAddNothing()
{
    auto info = makeInfo({});
    VSTiInfoTestAccess access{*info};
    // A truncated document, a missing file and a wrong list type are all read into the same
    // object, and together they must add nothing.
    QVERIFY(m_tree->addFile("broken.xml", "<Vst2xPlugins><list name=\"Entries\""));
    info->readHostPathList(m_tree->path("broken.xml"));
    info->readHostPathList(m_tree->path("missing.xml"));
    // Attributes that do not match the path stop the walk there.
    QByteArray wrongList = pathList("Vst2xPlugins", "PathList", {{"/vst/", "A"}});
    // Only the paths list carries type="obj", so just that list's type changes.
    wrongList.replace("type=\"obj\"", "type=\"list\"");
    QVERIFY(m_tree->addFile("wrong.xml", wrongList));
    info->readHostPathList(m_tree->path("wrong.xml"));
    QCOMPARE(access.vst2Dirs(), QList<QDir>());

    // Of two strings of one name the later one counts.
    QByteArray twice = pathList("Vst2xPlugins", "PathList", {{"/first/", "A"}});
    // A second Path string is added after the first inside the same object; the result /second/A
    // shows that the later one replaces the earlier.
    twice.replace("</obj>", "<string name=\"Path\" value=\"/second/\"/></obj>");
    QVERIFY(m_tree->addFile("twice.xml", twice));
    info->readHostPathList(m_tree->path("twice.xml"));
    QCOMPARE(access.vst2Dirs(), QList<QDir>{QDir("/second/A")});
}

void TestVSTiHosts::pathListsPastTheLimitsAddNothing_data()
{
    // Beside a well-formed list of one folder, a branch the walk never
    // looks at; a list that passes a limit is refused whole.
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("read");
    // nested(3) gives "<x><x><x></x></x></x>": depth opening tags followed by as many closing
    // tags.
    auto nested = [](int depth) { return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth); };
    // The list's own elements take the first two levels.
    QTest::newRow("as deep as a list may be") << nested(PluginDbText::kMaxXmlDepth - 2) << false << true;
    QTest::newRow("one level deeper") << nested(PluginDbText::kMaxXmlDepth - 1) << false << false;
    QTest::newRow("20,000 levels") << nested(20000) << false << false;
    // One element with 20,000 empty attributes named a0 to a19999.
    QByteArray attributes = "<x";
    for (int i = 0; i < 20000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("20,000 attributes") << attributes + "/>" << false << false;
    // The branch is empty here; the FIFO itself is the list file.
    QTest::newRow("a FIFO") << QByteArray() << true << false;
}

void TestVSTiHosts::pathListsPastTheLimitsAddNothing()
{
    QFETCH(QByteArray, branch);
    QFETCH(bool, fifo);
    QFETCH(bool, read);
    if (fifo) {
        QVERIFY(m_tree->addFifo("list.xml"));
    } else {
        QByteArray list = pathList("Vst2xPlugins", "PathList", {{m_tree->path8("vst/"), "A"}});
        // The branch goes in a second item placed after the Entries list, so only the reader's
        // limits, not its walk, can reject the list.
        list.replace("</Vst2xPlugins>", "<item>" + branch + "</item></Vst2xPlugins>");
        QVERIFY(m_tree->addFile("list.xml", list));
    }
    auto info = makeInfo({});
    VSTiInfoTestAccess access{*info};
    // The rescue object lives only around the read. Its reading is taken before it is destroyed,
    // and a true result fails with the message below.
    bool rescued = false;
    {
        const FifoRescue rescue(m_tree->path("list.xml"));
        info->readHostPathList(m_tree->path("list.xml"));
        rescued = rescue.rescued();
    }
    QVERIFY2(!rescued, "the list reader waited for a writer on a FIFO");
    QCOMPARE(access.vst2Dirs(), read ? QList<QDir>{QDir(m_tree->path("vst/A"))} : QList<QDir>());
}

void TestVSTiHosts::folderListsWithoutAHost()
{
    qputenv("COMMONPROGRAMFILES", m_tree->path8("common"));
    auto info = makeInfo({});
    VSTiInfoTestAccess access{*info};
    // Stale entries show that an update with no host replaces the lists rather than leaving them
    // as they were.
    access.vst2Dirs() = {QDir("/stale")};
    access.vst3Dirs() = {QDir("/stale")};
    info->updateVst2Folders();
    info->updateVst3Folders();
    QCOMPARE(access.vst2Dirs(), QList<QDir>());
    QCOMPARE(access.vst3Dirs(), QList<QDir>());

    // A host chosen earlier and uninstalled since.
    access.dawName() = "Gone";
    info->updateVst2Folders();
    info->updateVst3Folders();
    QCOMPARE(access.vst2Dirs(), QList<QDir>());
    QCOMPARE(access.vst3Dirs(), QList<QDir>{QDir(m_tree->path("common/vst3"))});

    qunsetenv("COMMONPROGRAMFILES");
    info->updateVst3Folders();
    // Without COMMONPROGRAMFILES, the common VST3 folder comes out as "/vst3".
    QCOMPARE(access.vst3Dirs(), QList<QDir>{QDir("/vst3")});
}

void TestVSTiHosts::vst3Folders()
{
    qputenv("COMMONPROGRAMFILES", m_tree->path8("common"));
    // The blank-free entry name is used here; the host is still found.
    addAppPath("Host9.exe", pathLine("progs/Host 9/Host 9"));
    addProgram("progs/Host 9/Host 9");
    addListFile("Host 9", "Vst2xPlugins Main.xml");
    auto info = makeInfo({{"Host 9", "Key", "", "Main"}});
    VSTiInfoTestAccess access{*info};
    access.selectHost("Key");
    info->updateVst3Folders();
    // The program folder's vst3 comes before the common one.
    QCOMPARE(access.vst3Dirs(), (QList<QDir>{QDir(m_tree->path("progs/Host 9/vst3")), QDir(m_tree->path("common/vst3"))}));
}

void TestVSTiHosts::builtInHostTable()
{
    const QList<HostRow> rows = PluginDataTables::builtIn().hosts;
    // Every built-in key must be unique. The key is hostKey or, when that is empty, the folder
    // name, matching how editionsShareAFolder lists an empty key.
    QCOMPARE(rows.size(), 28);
    QSet<QString> keys;
    QHash<QString, int> rowsPerFolder;
    bool blanks = false;
    for (const HostRow &row : rows) {
        keys.insert(row.hostKey.isEmpty() ? row.folderName : row.hostKey);
        QVERIFY(!row.listSuffix.isEmpty());
        QVERIFY(row.exeName.isEmpty() || row.exeName == row.folderName);
        blanks = blanks || row.folderName.contains(QLatin1Char(' '));
        ++rowsPerFolder[row.folderName];
    }
    // Equal sizes of the key set and the row list prove that no two rows share a key.
    QCOMPARE(keys.size(), rows.size());
    QVERIFY(blanks);
    // At least one folder is shared by more than one row, as with editions of one host.
    QVERIFY(std::any_of(rowsPerFolder.cbegin(), rowsPerFolder.cend(), [](int n) { return n > 1; }));
}

void TestVSTiHosts::hostTableText()
{
    // Fields are separated by '|' and read as folder|key|third|suffix. Lines starting with '#',
    // empty lines and CRLF endings are skipped or tolerated. A row with no suffix, only three
    // fields, or no folder is dropped, which leaves Host A and Host B.
    const QList<HostRow> rows = PluginDataTables::parseHostTable("# comment\r\n"
                                                                 "Host A|Key A||Main\r\n"
                                                                 "\n"
                                                                 "Host B|||Lite\n"
                                                                 "Host C|Key C||\n"     // no suffix
                                                                 "Host D|Key D|Main\n"  // a field short
                                                                 "|Key E||Main\n");     // no folder
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].folderName, QStringLiteral("Host A"));
    QCOMPARE(rows[0].hostKey, QStringLiteral("Key A"));
    QCOMPARE(rows[0].listSuffix, QStringLiteral("Main"));
    // An empty key stays empty after parsing; the fall back to the folder name happens later.
    QCOMPARE(rows[1].hostKey, QString());
    QCOMPARE(rows[1].listSuffix, QStringLiteral("Lite"));
}

// Builds main with a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestVSTiHosts)
#include "tst_vstihosts.moc"
