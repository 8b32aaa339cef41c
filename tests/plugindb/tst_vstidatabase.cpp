// The plug-in database file and the preset file.

#include "plugindb/plugindbtexts.h"
#include "plugindb/vstiinfo.h"

#include "common/filesystemfaults.h"
#include "plugindb/databasegenerator.h"
#include "plugindb/domdatabase.h"
#include "plugindb/fixturetree.h"
#include "plugindb/vstiinfotestaccess.h"
#include "plugindb/xmlcompare.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <algorithm>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names that left a folder (moved away or removed) since the watch
// began, taken from the kernel's queue of events without waiting.
class FolderDepartures
{
public:
    // The watch is only added when the inotify instance opened. A failed init or a failed watch
    // leaves m_watch at -1, and holds() reports that. IN_NONBLOCK lets names() return at once on
    // an empty queue instead of waiting for an event.
    explicit FolderDepartures(const QString &folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_DELETE);
    }
    // Closing the inotify descriptor also ends its watch, so no separate inotify_rm_watch is
    // needed.
    ~FolderDepartures()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted because two copies would close the same descriptor twice.
    FolderDepartures(const FolderDepartures &) = delete;
    FolderDepartures &operator=(const FolderDepartures &) = delete;

    // False when inotify could not be opened or the folder could not be watched; a caller should
    // not trust an empty names() then.
    bool holds() const { return m_watch >= 0; }
    // Drains every queued event. Each read() returns whole records, and the loop stops once read()
    // returns 0 or fails, which on this non-blocking descriptor happens as soon as the queue is
    // empty. Names repeat if a name left more than once.
    QStringList names()
    {
        QStringList names;
        // Aligned to inotify_event so the casts below read each record header at a proper
        // alignment. 16 KiB holds many records per read().
        alignas(inotify_event) char buffer[16 * 1024];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                // A record is the fixed header followed by event->len bytes of NUL-padded name.
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Records with no name concern the watched folder itself rather than an entry in
                // it, so they are skipped.
                if (event->len > 0)
                    names.append(QFile::decodeName(event->name));
                // The cursor steps over the header and the padded name together, landing on the
                // next record's header.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    // -1 until inotify_init1 succeeds; the destructor closes it only when it is not negative.
    int m_fd = -1;
    // Watch descriptor of the folder; only its sign is used, through holds().
    int m_watch = -1;
};

} // namespace

// Each slot runs on a fresh fixture tree and a fresh VSTiInfo made by init() and destroyed by
// cleanup(), so no test sees another's files or tables.
class TestVSTiDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void remoteNumberFromDecimal_data();
    void remoteNumberFromDecimal();
    void remoteNumberToDecimal_data();
    void remoteNumberToDecimal();
    void readTakesOnlyUnchangedEntriesOfTheHost();
    void readParameterTrees();
    void sameNameTwice();
    void unreadableDatabases_data();
    void unreadableDatabases();
    void presets();
    void writeBuildsSharedGroups();
    void writeKeepsOtherHosts();
    void writeReplacesABrokenFile();
    void writtenDatabaseReadsBack();
    void writeLeavesOutTextsXmlCannotCarry();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveReplacesOnlyARegularFile_data();
    void saveReplacesOnlyARegularFile();
    void writeLeavesOutParametersTooDeepToReadBack();
    void readersRefuseFilesPastTheLimits_data();
    void readersRefuseFilesPastTheLimits();
    void readTakesWhatTheDomReaderTook_data();
    void readTakesWhatTheDomReaderTook();
    void writeKeepsEverythingButTheHostsElement_data();
    void writeKeepsEverythingButTheHostsElement();
    void writeOfTheEditorsOwnFileIsTheDomWritersToo();
    void largeDatabaseComesBackByteForByte();
    void unreadableDatabaseIsKeptAside_data();
    void unreadableDatabaseIsKeptAside();
    void unreadableDatabaseStaysWhenTheSaveFails();
    void databaseTooLargeToReadIsKeptAside();
    void databaseThatCouldNotBeOpenedIsNotKeptAside_data();
    void databaseThatCouldNotBeOpenedIsNotKeptAside();
    void corpusFilesKeepOtherHosts_data();
    void corpusFilesKeepOtherHosts();
    void writeKeepsTheFilesEncoding_data();
    void writeKeepsTheFilesEncoding();
    void saveThatWouldNotReadBackKeepsTheOldFile();
    void normalizerEndsOnAnyInput_data();
    void normalizerEndsOnAnyInput();
    void resets();

private:
    // Wraps the object under test to reach its internal tables (database, parameter lists, index,
    // host name), which the tests fill and inspect directly.
    VSTiInfoTestAccess access() { return VSTiInfoTestAccess{*m_info}; }
    // The plug-in's modification time as ISO text, in the form vsti() puts into the time
    // attribute, so a built entry matches the file on disk.
    QByteArray timeOf(const QString &relative) const
    {
        return QFileInfo(m_tree->path(relative)).lastModified().toString(Qt::ISODate).toUtf8();
    }
    // Builds one database entry whose path, time and size match the plug-in file as it is now,
    // which the reader needs in order to accept it. The version defaults to "2". For example,
    // plugins/C.dll holds one byte, so its entry gets size="1", which some tests then replace to
    // make it stale.
    QByteArray vsti(const QByteArray &name, const QString &plugin, const QByteArray &body = {},
                    const QByteArray &version = "2") const
    {
        return "<vsti name=\"" + name + "\" path=\"" + m_tree->path8(plugin) + "\" time=\"" + timeOf(plugin)
               + "\" size=\"" + QByteArray::number(QFileInfo(m_tree->path(plugin)).size()) + "\" version=\""
               + version + "\">" + body + "</vsti>\n";
    }
    // Wraps host elements in the document type and document element the reader requires.
    static QByteArray database(const QByteArray &daws)
    {
        return "<!DOCTYPE VSTiDatabase>\n<dawlist>\n" + daws + "</dawlist>\n";
    }
    // Every read and write in these tests goes through this one path in the data folder.
    void writeDatabaseFile(const QByteArray &contents) { QVERIFY(m_tree->addFile("data/VSTiDatabase.xml", contents)); }
    void readDatabase()
    {
        QFile file(m_tree->path("data/VSTiDatabase.xml"));
        m_info->readDatabase(file);
    }
    bool writeDatabase()
    {
        QFile file(m_tree->path("data/VSTiDatabase.xml"));
        return m_info->writeDatabase(file);
    }
    // Lists hidden and system entries too, so a temporary file, FIFO or kept-aside copy left by a
    // save shows up in the comparisons.
    QStringList dataFolder() const
    {
        return QDir(m_tree->path("data")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Group elements nested depth deep around one parameter.
    static QByteArray nestedGroups(int depth)
    {
        return QByteArray("<group name=\"g\">").repeated(depth) + "<parameter id=\"1\" name=\"deep\"/>"
               + QByteArray("</group>").repeated(depth);
    }

    // Synth A with a tree of parameters and Synth B without, for a write.
    void addEntries()
    {
        // A.dll holds 3 bytes and B.vst3 4, which is why addedElement() expects size="3" and
        // size="4".
        access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
        access().database()["Synth B"] = {QFileInfo(m_tree->path("plugins/B.vst3")), 3};
        // Two paths share the prefix Osc, so the writer nests them under one group. "100000401"
        // comes out in decimal as 10000001025, because 0x401 is 1025. The quote, ampersand and
        // angle bracket in the names check escaping.
        access().parameterLists()["Synth A"] = {{"000000001", {"Osc", "Env", "Attack & \"Hold\""}},
                                                {"100000401", {"Level <dB>"}},
                                                {"000000002", {"Osc", "Pitch"}}};
    }
    // The host's element that a write of addEntries() makes.
    QByteArray addedElement() const
    {
        // The exact bytes, indentation included, that the write produces for Host A. Parameters
        // follow the first appearance of their top group: the Osc group, with Attack and Pitch,
        // comes before Level even though Level was listed second.
        return "<daw name=\"Host A\">\n"
               "        <vsti name=\"Synth A\" path=\"" + m_tree->path8("plugins/A.dll") + "\" time=\""
               + timeOf("plugins/A.dll") + "\" size=\"3\" version=\"2\">\n"
               "            <group name=\"Osc\">\n"
               "                <group name=\"Env\">\n"
               "                    <parameter id=\"00000000001\" name=\"Attack &amp; &quot;Hold&quot;\"/>\n"
               "                </group>\n"
               "                <parameter id=\"00000000002\" name=\"Pitch\"/>\n"
               "            </group>\n"
               "            <parameter id=\"10000001025\" name=\"Level &lt;dB>\"/>\n"
               "        </vsti>\n"
               "        <vsti name=\"Synth B\" path=\"" + m_tree->path8("plugins/B.vst3") + "\" time=\""
               + timeOf("plugins/B.vst3") + "\" size=\"4\" version=\"3\"/>\n"
               "    </daw>";
    }
    // Tables in a form that compares and prints.
    static QString describe(const VSTiTables &tables)
    {
        // The parameter index is summarized by its size only, and every line is sorted at the end,
        // so the iteration order of the hashes cannot make two equal tables compare unequal.
        QStringList lines;
        for (auto it = tables.parameterLists.cbegin(); it != tables.parameterLists.cend(); ++it) {
            QString line = it.key() + ":";
            for (const ParameterEntry &entry : it.value())
                line += " " + entry.remoteNumber + "=" + entry.namePath.join('/');
            lines.append(line);
        }
        for (auto it = tables.parameterIndex.cbegin(); it != tables.parameterIndex.cend(); ++it)
            lines.append("index " + it.key() + " " + QString::number(it.value().size()));
        for (auto it = tables.database.cbegin(); it != tables.database.cend(); ++it)
            lines.append("entry " + it.key() + " " + it.value().file.absoluteFilePath() + " "
                         + QString::number(it.value().version));
        lines.sort();
        return lines.join('\n');
    }

    // Owns the temporary files. It is made before m_info and destroyed after it.
    std::unique_ptr<FixtureTree> m_tree;
    // The object under test. It is given folders inside m_tree.
    std::unique_ptr<VSTiInfo> m_info;
};

void TestVSTiDatabase::init()
{
    m_tree = std::make_unique<FixtureTree>();
    // A fixed time so expected time attributes are stable. C.dll gets a later day and other
    // contents so it can differ from the other two plug-ins.
    const QDateTime time(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    QVERIFY(m_tree->addFile("plugins/A.dll", "aaa", time));
    QVERIFY(m_tree->addFile("plugins/B.vst3", "bbbb", time));
    QVERIFY(m_tree->addFile("plugins/C.dll", "c", time.addDays(1)));
    QVERIFY(m_tree->addFolder("data"));
    QVERIFY(m_tree->addFolder("presets"));
    // The constructor takes the bin, presets and data folders and the data tables. The bin folder
    // is not created here.
    m_info = std::make_unique<VSTiInfo>(QDir(m_tree->path("bin")), QDir(m_tree->path("presets")),
                                        QDir(m_tree->path("data")), PluginDataTables());
    // Cleared after construction so every test starts from empty tables, whatever the constructor
    // filled in.
    access().parameterLists().clear();
    access().database().clear();
    access().vstiNames().clear();
    // The host that every read and write in these tests addresses unless a test changes it.
    access().dawName() = "Host A";
}

void TestVSTiDatabase::cleanup()
{
    // The object is destroyed first, while the tree it holds paths into still exists.
    m_info.reset();
    m_tree.reset();
}

void TestVSTiDatabase::remoteNumberFromDecimal_data()
{
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("internal");
    // The first character is kept as it is and the ten decimal digits after it become eight hex
    // digits: 0000001025 is 1025, which is 0x401, giving "1" + "00000401".
    QTest::newRow("volume") << "10000001025" << "100000401";
    QTest::newRow("no assignment") << "20068435455" << "204143dff";
    // A text shorter than eleven characters is read as one number with a "0" in front: 1025
    // becomes "0" + "00000401".
    QTest::newRow("short, padded") << "1025" << "000000401";
    QTest::newRow("largest id") << "04294967295" << "0ffffffff";
    // 4294967296 is one past the largest 32-bit value, and such a value gives zero rather than
    // wrapping around.
    QTest::newRow("id over 32 bits") << "04294967296" << "000000000";
    // 9999999999 does not fit in 32 bits, so the digits become zero while the first character "1"
    // stays.
    QTest::newRow("ten nines") << "19999999999" << "100000000";
    // Four characters, so the whole text is read as one number. It is not a number, so even the
    // leading "1" is lost.
    QTest::newRow("not a number") << "1abc" << "000000000";
    QTest::newRow("signed") << "1-000000001" << "100000000";
    QTest::newRow("longer text is not cut") << "123456789012" << "1ce0a6a14";
    QTest::newRow("empty") << "" << "000000000";
}

void TestVSTiDatabase::remoteNumberFromDecimal()
{
    QFETCH(QString, decimal);
    // QTEST compares the result with the "internal" column of the current row.
    QTEST(::remoteNumberFromDecimal(decimal), "internal");
}

void TestVSTiDatabase::remoteNumberToDecimal_data()
{
    QTest::addColumn<QString>("internal");
    QTest::addColumn<QString>("decimal");
    // The inverse mapping: 0x401 is 1025, padded to ten decimal digits after the kept first
    // character.
    QTest::newRow("volume") << "100000401" << "10000001025";
    QTest::newRow("no assignment, upper case") << "204143DFF" << "20068435455";
    QTest::newRow("largest") << "0ffffffff" << "04294967295";
    // Text that is not hexadecimal gives a zero value, and the first character is still kept.
    QTest::newRow("not hexadecimal") << "1zzzzzzzz" << "10000000000";
}

void TestVSTiDatabase::remoteNumberToDecimal()
{
    QFETCH(QString, internal);
    QTEST(::remoteNumberToDecimal(internal), "decimal");
}

void TestVSTiDatabase::readTakesOnlyUnchangedEntriesOfTheHost()
{
    // The two entries expected to survive: both match their files on disk and belong to the first
    // Host A element.
    QByteArray entries = vsti("Synth A", "plugins/A.dll", "<parameter id=\"00000004201\" name=\"Cutoff\"/>")
                         + vsti("Synth B", "plugins/B.vst3", "", "3");
    QByteArray changedSize = vsti("Changed Size", "plugins/C.dll");
    // C.dll holds one byte, so its entry carries size="1". Changing it to 2 makes the entry
    // disagree with the file.
    changedSize.replace("size=\"1\"", "size=\"2\"");
    QByteArray changedTime = vsti("Changed Time", "plugins/C.dll");
    changedTime.replace(timeOf("plugins/C.dll"), "2000-01-01T00:00:00");
    QByteArray missingFile = vsti("Missing File", "plugins/C.dll");
    missingFile.replace("C.dll", "Gone.dll");
    QByteArray noVersion = vsti("No Version", "plugins/C.dll");
    noVersion.replace(" version=\"2\"", "");
    QByteArray noSize = vsti("No Size", "plugins/C.dll");
    noSize.replace("size=\"1\"", "");
    // Each of these differs from a valid entry in one point: size, time, a file that does not
    // exist, a missing version, a missing size, version 1, a version that is not a number, or an
    // empty name. All of them are expected to be dropped.
    entries += changedSize + changedTime + missingFile + noVersion + noSize
               + vsti("Version 1", "plugins/C.dll", "", "1") + vsti("Version x", "plugins/C.dll", "", "x")
               + vsti("", "plugins/C.dll");
    // Host B's entry and the second Host A element are both well formed. They are expected to be
    // ignored because only the first element of the current host is read.
    writeDatabaseFile(database("<daw name=\"Host B\">" + vsti("Other Host", "plugins/C.dll") + "</daw>\n"
                               "<daw name=\"Host A\">" + entries + "</daw>\n"
                               "<daw name=\"Host A\">" + vsti("Second Daw", "plugins/C.dll") + "</daw>\n"));
    readDatabase();

    QStringList names = access().database().keys();
    names.sort();
    QCOMPARE(names, (QStringList{"Synth A", "Synth B"}));
    QCOMPARE(access().database()["Synth A"].version, 2);
    QCOMPARE(access().database()["Synth A"].file.absoluteFilePath(), m_tree->path("plugins/A.dll"));
    QCOMPARE(access().database()["Synth B"].version, 3);
    // The stored id 00000004201 is held internally as hex: 4201 is 0x1069.
    QCOMPARE(m_info->parametersOf("Synth A"), (QList<ParameterEntry>{{"000001069", {"Cutoff"}}}));
    QCOMPARE(m_info->parametersOf("Synth B"), QList<ParameterEntry>());
}

void TestVSTiDatabase::readParameterTrees()
{
    writeDatabaseFile(database("<daw name=\"Host A\">"
                               + vsti("Synth A", "plugins/A.dll",
                                      "<parameter id=\"10000001025\" name=\"Volume\"/>"
                                      "<group name=\"Osc\">"
                                      "  <parameter id=\"1025\" name=\"Pitch\"/>"
                                      "  <group name=\"Env\"><parameter id=\"1026\" name=\"Attack\"/></group>"
                                      "  <parameter name=\"No Id\"/>"
                                      "  <parameter id=\"1027\"/>"
                                      "  <parameter id=\"00000001025\" name=\"Pitch Again\"/>"
                                      "  <parameter id=\"1028\" name=\"\"/>"
                                      "</group>"
                                      "<group><parameter id=\"1029\" name=\"In A Nameless Group\"/></group>"
                                      "<other><parameter id=\"1030\" name=\"Under Another Tag\"/></other>")
                               + "</daw>"));
    readDatabase();
    // Of the parameters in the file, only these four are expected. A parameter without an id or
    // without a name attribute is dropped; "Pitch Again" reuses Pitch's id in another spelling and
    // is dropped; a nameless group and an element of another tag are not descended into. An empty
    // name attribute is kept: 1028 is 0x404.
    const QList<ParameterEntry> expected{{"100000401", {"Volume"}},
                                         {"000000401", {"Osc", "Pitch"}},
                                         {"000000402", {"Osc", "Env", "Attack"}},
                                         {"000000404", {"Osc", ""}}};
    QCOMPARE(m_info->parametersOf("Synth A"), expected);
    // The index holds one item per kept parameter, so duplicates and skipped elements do not
    // count.
    QCOMPARE(access().parameterIndex()["Synth A"].size(), 4);
    QCOMPARE(m_info->pluginParameterPath("Synth A", "000000402"), (QStringList{"Osc", "Env", "Attack"}));
}

void TestVSTiDatabase::sameNameTwice()
{
    // An entry without parameters does not block a later one of its name;
    // one with parameters does.
    writeDatabaseFile(database("<daw name=\"Host A\">" + vsti("Dup", "plugins/A.dll")
                               + vsti("Dup", "plugins/B.vst3", "<parameter id=\"1\" name=\"P\"/>", "3")
                               + vsti("Dup", "plugins/C.dll", "<parameter id=\"2\" name=\"Q\"/>") + "</daw>"));
    readDatabase();
    // The second entry wins: the first had no parameters and did not block it, and the third comes
    // after one that had.
    QCOMPARE(access().database()["Dup"].version, 3);
    QCOMPARE(access().database()["Dup"].file.fileName(), QStringLiteral("B.vst3"));
    QCOMPARE(m_info->parametersOf("Dup"), (QList<ParameterEntry>{{"000000001", {"P"}}}));
}

void TestVSTiDatabase::unreadableDatabases_data()
{
    QTest::addColumn<QByteArray>("contents");
    // A placeholder replaced in the test by an entry that would be valid. Each row is therefore
    // refused only for its frame, not for its entries.
    const QByteArray daw = "<daw name=\"Host A\"><vsti name=\"X\"/></daw>";
    QTest::newRow("broken") << QByteArray("<!DOCTYPE VSTiDatabase>\n<dawlist><daw name=\"Host A\">");
    QTest::newRow("no document type") << QByteArray("<dawlist>" + daw + "</dawlist>");
    QTest::newRow("other document type") << QByteArray("<!DOCTYPE VSTiPreset>\n<dawlist>" + daw + "</dawlist>");
    QTest::newRow("other document element") << QByteArray("<!DOCTYPE VSTiDatabase>\n<vstilist>" + daw + "</vstilist>");
    // No placeholder here, so the file stays empty.
    QTest::newRow("empty") << QByteArray();
}

void TestVSTiDatabase::unreadableDatabases()
{
    QFETCH(QByteArray, contents);
    QByteArray valid = vsti("Synth A", "plugins/A.dll", "<parameter id=\"1\" name=\"P\"/>");
    contents.replace("<vsti name=\"X\"/>", valid);
    writeDatabaseFile(contents);
    readDatabase();
    // A refused file must leave all three tables empty, not half filled.
    QVERIFY(access().database().isEmpty());
    QVERIFY(access().parameterLists().isEmpty());
    QVERIFY(access().parameterIndex().isEmpty());
}

void TestVSTiDatabase::presets()
{
    QVERIFY(m_tree->addFile("presets/VSTiPreset.xml",
                            "<!DOCTYPE VSTiPreset>\n<vstilist>\n"
                            "<vsti name=\"Synth A\"><parameter id=\"7\" name=\"From Preset\"/></vsti>\n"
                            "<vsti name=\"Preset Only\" path=\"ignored\"><group name=\"G\">"
                            "<parameter id=\"10000001025\" name=\"Level\"/></group></vsti>\n"
                            "<vsti><parameter id=\"8\" name=\"Nameless\"/></vsti>\n"
                            "</vstilist>\n"));
    writeDatabaseFile(database("<daw name=\"Host A\">"
                               + vsti("Synth A", "plugins/A.dll", "<parameter id=\"6\" name=\"From Database\"/>")
                               + "</daw>"));
    readDatabase();
    QFile presets(m_tree->path("presets/VSTiPreset.xml"));
    // The presets fill lists only for names that have none yet.
    m_info->readPresets(presets);
    // The database was read first, so its list wins.
    QCOMPARE(m_info->parametersOf("Synth A"), (QList<ParameterEntry>{{"000000006", {"From Database"}}}));
    QCOMPARE(m_info->parametersOf("Preset Only"), (QList<ParameterEntry>{{"100000401", {"G", "Level"}}}));
    QVERIFY(!access().database().contains("Preset Only")); // presets make no database entry
    // Synth A from the database and Preset Only. The preset entry without a name adds nothing.
    QCOMPARE(access().parameterLists().size(), 2);

    // A preset file with the database's frame is not read.
    QVERIFY(m_tree->addFile("presets/Wrong.xml", database("<vsti name=\"W\"><parameter id=\"1\" name=\"P\"/></vsti>")));
    QFile wrong(m_tree->path("presets/Wrong.xml"));
    m_info->readPresets(wrong);
    QVERIFY(!access().parameterLists().contains("W"));

    // The preset file shipped with the editor is read.
    VSTiInfo shipped(QDir(EDITOR_BIN_DIR), QDir(EDITOR_BIN_DIR), QDir(m_tree->path("data")), PluginDataTables());
    QVERIFY(!shipped.parametersOf("Sampla SE").isEmpty());
}

void TestVSTiDatabase::writeBuildsSharedGroups()
{
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    access().database()["Synth B"] = {QFileInfo(m_tree->path("plugins/B.vst3")), 3};
    // An entry with no file: the expected output has no element for Generic, so entries like this
    // are not written.
    access().database()["Generic"] = {QFileInfo(), 0};
    // The paths A/B/x and A/B/w are not next to each other, yet they are expected under one nested
    // group, ahead of A/y. The top-level z comes last.
    access().parameterLists()["Synth A"] = {{"000000001", {"A", "B", "x"}},
                                            {"100000401", {"A", "y"}},
                                            {"000000002", {"z"}},
                                            {"000000003", {"A", "B", "w"}}};
    // The file is rebuilt: its size and time are read when the file is written.
    const QDateTime later(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Seven bytes at a new time, so the expected size="7" and time show that both are taken from
    // the file at write time, not when the entry was made.
    QVERIFY(m_tree->addFile("plugins/A.dll", "rebuilt", later));
    writeDatabase();

    const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
    // canonicalXml hides layout, so the document type and the four-space indent of a host element
    // are checked on the raw bytes.
    QVERIFY(written.startsWith("<!DOCTYPE VSTiDatabase>"));
    QVERIFY(written.contains("\n    <daw"));
    const QByteArray expected = database(
        "<daw name=\"Host A\">"
        "<vsti name=\"Synth A\" path=\"" + m_tree->path8("plugins/A.dll") + "\" time=\"2022-01-02T03:04:05\" size=\"7\" version=\"2\">"
        "<group name=\"A\"><group name=\"B\"><parameter id=\"00000000001\" name=\"x\"/><parameter id=\"00000000003\" name=\"w\"/></group>"
        "<parameter id=\"10000001025\" name=\"y\"/></group>"
        "<parameter id=\"00000000002\" name=\"z\"/></vsti>"
        "<vsti name=\"Synth B\" path=\"" + m_tree->path8("plugins/B.vst3") + "\" time=\"2021-03-04T05:06:07\" size=\"4\" version=\"3\"/>"
        "</daw>");
    QCOMPARE(canonicalXml(written), canonicalXml(expected));
}

void TestVSTiDatabase::writeKeepsOtherHosts()
{
    writeDatabaseFile(database("<daw name=\"Host B\"><vsti name=\"B1\"/></daw>"
                               "<daw name=\"Host A\"><vsti name=\"Old\"/></daw>"
                               "<daw name=\"Host C\"/>"));
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    writeDatabase();
    const QByteArray newDaw = "<daw name=\"Host A\">" + vsti("Synth A", "plugins/A.dll") + "</daw>";
    // Host B and Host C keep their places. Only Host A's element is replaced, and its old entry
    // "Old" is gone.
    QCOMPARE(canonicalXml(m_tree->read("data/VSTiDatabase.xml")),
             canonicalXml(database("<daw name=\"Host B\"><vsti name=\"B1\"/></daw>" + newDaw + "<daw name=\"Host C\"/>")));

    // A host not in the file yet is added at the end; no entries make an
    // empty element.
    access().dawName() = "Host D";
    // With no entries, the new host is still written, as an empty element placed after every
    // existing one.
    access().database().clear();
    writeDatabase();
    QCOMPARE(canonicalXml(m_tree->read("data/VSTiDatabase.xml")),
             canonicalXml(database("<daw name=\"Host B\"><vsti name=\"B1\"/></daw>" + newDaw
                                   + "<daw name=\"Host C\"/><daw name=\"Host D\"/>")));
}

void TestVSTiDatabase::writeReplacesABrokenFile()
{
    writeDatabaseFile("<!DOCTYPE VSTiDatabase>\n<dawlist><daw name=\"Host B\">");
    writeDatabase();
    // Nothing of the broken file's Host B survives: a file that cannot be read contributes no
    // elements.
    QCOMPARE(canonicalXml(m_tree->read("data/VSTiDatabase.xml")), canonicalXml(database("<daw name=\"Host A\"/>")));

    // A data folder that does not exist yet is made.
    QVERIFY(QDir(m_tree->path("data")).removeRecursively());
    writeDatabase();
    QCOMPARE(canonicalXml(m_tree->read("data/VSTiDatabase.xml")), canonicalXml(database("<daw name=\"Host A\"/>")));
    // Nothing but the database is left behind.
    QCOMPARE(QDir(m_tree->path("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"VSTiDatabase.xml"});
}

void TestVSTiDatabase::writtenDatabaseReadsBack()
{
    // "0ffffffff" is the largest value the internal form holds, so the round trip covers the top
    // of the range.
    const QList<ParameterEntry> list{{"000001069", {"Filter", "Cutoff"}}, {"0ffffffff", {"Last"}}};
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    access().database()["Synth B"] = {QFileInfo(m_tree->path("plugins/B.vst3")), 3};
    access().parameterLists()["Synth A"] = list;
    writeDatabase();

    access().database().clear();
    access().parameterLists().clear();
    readDatabase();
    QCOMPARE(access().database().size(), 2);
    QCOMPARE(access().database()["Synth B"].version, 3);
    QCOMPARE(m_info->parametersOf("Synth A"), list);
    // The path is looked up by internal id after reading, which shows the index was rebuilt from
    // the file.
    QCOMPARE(m_info->parameterPath("Synth A", "000001069"), (QStringList{"Filter", "Cutoff"}));

    // A plug-in rebuilt since is read no more.
    QVERIFY(m_tree->addFile("plugins/B.vst3", "rebuilt"));
    access().database().clear();
    access().parameterLists().clear();
    // The index is cleared too, so nothing from the first read can count as already loaded.
    access().parameterIndex().clear();
    readDatabase();
    QCOMPARE(access().database().keys(), QStringList{"Synth A"});
}

void TestVSTiDatabase::writeLeavesOutTextsXmlCannotCarry()
{
    // A plug-in file name with a control character: written as it is, the
    // file would no longer parse and every host's entries would be lost.
    QVERIFY(m_tree->addFile("plugins/Odd\x01.dll", "odd"));
    writeDatabaseFile(database("<daw name=\"Host B\"><vsti name=\"B1\"/></daw>"));
    // The control character sits in the plug-in's path, and in the next entry's name. Both entries
    // are expected to be left out.
    access().database()["Odd"] = {QFileInfo(m_tree->path("plugins/Odd\x01.dll")), 2};
    access().database()["Odd\x02Name"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    access().database()["Synth B"] = {QFileInfo(m_tree->path("plugins/B.vst3")), 3};
    writeDatabase();

    QDomDocument document;
    // The second argument turns on namespace processing. The document has to parse at all for the
    // other host's element to be found.
    QVERIFY(document.setContent(m_tree->read("data/VSTiDatabase.xml"), true));
    // The other host's entries are still there.
    QCOMPARE(document.documentElement().firstChildElement("daw").attribute("name"), QStringLiteral("Host B"));
    access().database().clear();
    readDatabase();
    // Only the entry whose texts XML can hold comes back.
    QCOMPARE(access().database().keys(), QStringList{"Synth B"});
}

void TestVSTiDatabase::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("disk full from the first byte") << "full:0";
    QTest::newRow("disk full part way") << "full:half";
    QTest::newRow("read-only folder") << "read-only";
}

// A save that cannot complete leaves the old file byte for byte and says so;
// a database cut short would cost every other host its analysis.
void TestVSTiDatabase::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, fault);
    QByteArray otherHost;
    // A hundred entries make the old file large enough that a limit at half its size stops the
    // save part way through.
    for (int i = 0; i < 100; ++i)
        otherHost += vsti("Other " + QByteArray::number(i), "plugins/C.dll",
                          "<group name=\"Filter\"><parameter id=\"00000004201\" name=\"Cutoff\"/></group>");
    const QByteArray old = database("<daw name=\"Host B\">" + otherHost + "</daw>\n");
    writeDatabaseFile(old);
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    access().parameterLists()["Synth A"] = {{"000001069", {"Cutoff"}}};

    bool written = true;
    bool finished = true;
    {
        // Each fault lasts only until the end of this block, so the retry below runs without it.
        std::unique_ptr<FileSizeLimit> limit;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (fault == "read-only") {
            readOnly = std::make_unique<ReadOnlyFolder>(m_tree->path("data"));
            // A process that can write despite the folder's permissions cannot fake this fault, so
            // the row is skipped rather than passing without testing anything.
            if (!readOnly->holds())
                QSKIP("this process can write into a folder without write permission");
        } else {
            limit = std::make_unique<FileSizeLimit>(fault == "full:0" ? 0 : rlim_t(old.size() / 2));
        }
        written = writeDatabase();
        // The analysis finish also reports the failed save.
        finished = m_info->finishAnalysis();
    }
    QVERIFY(!written);
    QVERIFY(!finished);
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), old);
    // The failed save leaves no temporary or partial file beside the database.
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});

    // With room again the same save goes through and keeps the other host.
    QVERIFY(m_info->finishAnalysis());
    access().database().clear();
    readDatabase();
    QCOMPARE(m_info->parametersOf("Synth A"), (QList<ParameterEntry>{{"000001069", {"Cutoff"}}}));
    // The last of the hundred entries of the other host is still there, so the file was not cut
    // short.
    QVERIFY(m_tree->read("data/VSTiDatabase.xml").contains("name=\"Other 99\""));
}

void TestVSTiDatabase::saveReplacesOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link to a FIFO") << "link to fifo" << false;
    QTest::newRow("link to a regular file") << "link to file" << true;
    // The linked file lacks its last five bytes, so it cannot be read. The save is still expected
    // to succeed through the link.
    QTest::newRow("link to an unreadable file") << "link to unreadable file" << true;
}

void TestVSTiDatabase::saveReplacesOnlyARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    const QString target = m_tree->path("data/VSTiDatabase.xml");
    if (kind == "fifo") {
        QVERIFY(m_tree->addFifo("data/VSTiDatabase.xml"));
    } else if (kind == "folder") {
        QVERIFY(m_tree->addFolder("data/VSTiDatabase.xml"));
    } else if (kind == "link to fifo") {
        QVERIFY(m_tree->addFifo("elsewhere/fifo"));
        QVERIFY(m_tree->addLink("data/VSTiDatabase.xml", m_tree->path("elsewhere/fifo")));
    } else if (kind == "link to file") {
        QVERIFY(m_tree->addFile("elsewhere/database.xml", database("<daw name=\"Host B\"/>")));
        QVERIFY(m_tree->addLink("data/VSTiDatabase.xml", m_tree->path("elsewhere/database.xml")));
    } else {
        QVERIFY(m_tree->addFile("elsewhere/database.xml", database("<daw name=\"Host B\"/>").chopped(5)));
        // A relative link target, resolved from the link's own folder.
        QVERIFY(m_tree->addLink("data/VSTiDatabase.xml", "../elsewhere/database.xml"));
    }
    struct stat before;
    // lstat looks at the path itself rather than what it links to, so the file type and inode
    // describe the entry in the data folder.
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &before), 0);
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};

    // Starts opposite to the expected result, so the comparison passes only on the value
    // writeDatabase() returned.
    bool written = !saved;
    bool rescued = false;
    {
        // Neither the read of the old file nor the save may wait on a FIFO.
        const FifoRescue rescue(target);
        written = writeDatabase();
        rescued = rescue.rescued();
    }
    QVERIFY2(!rescued, "the save waited for a writer on a FIFO");
    QCOMPARE(written, saved);
    struct stat after;
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    // The same inode means the save wrote through the link, or left the FIFO or folder alone, and
    // did not replace the directory entry with a new file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});
    if (saved) {
        // Written through the link: the other host's element is kept, or,
        // from a file that could not be read, kept beside the file the link
        // leads to; the link stays the user's.
        const QByteArray contents = m_tree->read("elsewhere/database.xml");
        QVERIFY(contents.contains("name=\"Synth A\""));
        if (kind == "link to file") {
            QVERIFY(contents.contains("name=\"Host B\""));
        } else {
            QVERIFY(!contents.contains("name=\"Host B\""));
            // The unreadable contents are kept aside under the name of the file the link leads to,
            // with .unreadable1 appended, and not beside the link.
            QCOMPARE(m_tree->read("elsewhere/database.xml.unreadable1"), database("<daw name=\"Host B\"/>").chopped(5));
            // The link still leads to the same file, so the user's link was not replaced by a
            // regular file.
            QCOMPARE(QFileInfo(target).canonicalFilePath(),
                     QFileInfo(m_tree->path("elsewhere/database.xml")).canonicalFilePath());
        }
    }
}

// The writer never makes a file its reader refuses: a parameter nested
// deeper than the reader takes is left out, the rest reads back.
void TestVSTiDatabase::writeLeavesOutParametersTooDeepToReadBack()
{
    // Four levels of the maximum depth are taken by dawlist, daw, vsti and the parameter itself.
    // What remains is the number of groups one parameter may sit in.
    const int deepest = PluginDbText::kMaxXmlDepth - 4; // dawlist, daw, vsti, parameter
    QStringList fits(deepest, "g");
    fits.append("fits");
    // One group more than fits, so this path goes one level past the limit.
    QStringList tooDeep(deepest + 1, "g");
    tooDeep.append("too deep");
    writeDatabaseFile(database("<daw name=\"Host B\"><vsti name=\"B1\"/></daw>"));
    access().database()["Synth A"] = {QFileInfo(m_tree->path("plugins/A.dll")), 2};
    access().parameterLists()["Synth A"] = {{"000000001", {"Shallow"}}, {"000000002", fits}, {"000000003", tooDeep}};
    QVERIFY(writeDatabase());

    access().database().clear();
    access().parameterLists().clear();
    readDatabase();
    QCOMPARE(m_info->parametersOf("Synth A"),
             (QList<ParameterEntry>{{"000000001", {"Shallow"}}, {"000000002", fits}}));
    // The other host's element is kept through the write.
    QVERIFY(m_tree->read("data/VSTiDatabase.xml").contains("<daw name=\"Host B\">"));
}

void TestVSTiDatabase::readersRefuseFilesPastTheLimits_data()
{
    // Each body is the content of the instrument "Synth A" of Host A in the
    // database and of "Synth A" in a preset file, whose frame is one level
    // shallower.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("databaseRead");
    QTest::addColumn<bool>("presetRead");

    // The same arithmetic as in writeLeavesOutParametersTooDeepToReadBack. A preset file has
    // vstilist and vsti above the groups, one level fewer, so deepest + 1 groups still fit there.
    const int deepest = PluginDbText::kMaxXmlDepth - 4; // dawlist, daw, vsti, parameter
    QTest::newRow("as deep as a database may be") << nestedGroups(deepest) << false << true << true;
    QTest::newRow("one level deeper") << nestedGroups(deepest + 1) << false << false << true;
    QTest::newRow("deeper than a preset file may be") << nestedGroups(deepest + 2) << false << false << false;
    // Tens of seconds and gigabytes in the DOM builder and a recursive reader.
    QTest::newRow("20,000 levels") << nestedGroups(20000) << false << false << false;
    QByteArray attributes = "<parameter id=\"1\" name=\"p\"";
    for (int i = 0; i < 20000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    // Twenty thousand extra attributes on one parameter. The row expects both readers to take
    // nothing from it.
    QTest::newRow("20,000 attributes") << attributes + "/>" << false << false << false;
    // Both files are FIFOs with no writer; each reader must refuse them without blocking.
    QTest::newRow("a FIFO") << QByteArray() << true << false << false;
}

void TestVSTiDatabase::readersRefuseFilesPastTheLimits()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fifo);
    QFETCH(bool, databaseRead);
    QFETCH(bool, presetRead);
    const QString presetPath = m_tree->path("presets/VSTiPreset.xml");
    if (fifo) {
        QVERIFY(m_tree->addFifo("data/VSTiDatabase.xml"));
        QVERIFY(m_tree->addFifo("presets/VSTiPreset.xml"));
    } else {
        writeDatabaseFile(database("<daw name=\"Host A\">" + vsti("Synth A", "plugins/A.dll", body) + "</daw>"));
        QVERIFY(m_tree->addFile("presets/VSTiPreset.xml", "<!DOCTYPE VSTiPreset>\n<vstilist><vsti name=\"Synth A\">"
                                                               + body + "</vsti></vstilist>"));
    }
    // The number of groups in the body gives the path the parameter is expected under. For the
    // attributes and FIFO rows it is 0, and the path is just "deep", but those rows expect
    // nothing.
    const int groups = int(body.count("<group "));
    QStringList path(groups, "g");
    path.append("deep");
    const QList<ParameterEntry> deep{{"000000001", path}};

    QElapsedTimer timer;
    timer.start();
    bool rescued = false;
    {
        const FifoRescue databaseRescue(m_tree->path("data/VSTiDatabase.xml"));
        const FifoRescue presetRescue(presetPath);
        readDatabase();
        QCOMPARE(m_info->parametersOf("Synth A"), databaseRead ? deep : QList<ParameterEntry>());
        QCOMPARE(access().database().contains("Synth A"), databaseRead);
        // Cleared so the database's list cannot block the preset's list for the same name.
        access().parameterLists().clear();
        access().parameterIndex().clear();
        QFile presets(presetPath);
        m_info->readPresets(presets);
        QCOMPARE(m_info->parametersOf("Synth A"), presetRead ? deep : QList<ParameterEntry>());
        rescued = databaseRescue.rescued() || presetRescue.rescued();
    }
    QVERIFY2(!rescued, "a reader waited for a writer on a FIFO");
    // A limit of ten seconds: the rows at 20,000 levels and 20,000 attributes must be refused
    // quickly rather than parsed in full.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString("took %1 ms").arg(timer.elapsed())));
}

void TestVSTiDatabase::readTakesWhatTheDomReaderTook_data()
{
    // Files that the DOM reader read in ways a stream reader may not by
    // itself: names matched by their local part, a prefixed attribute
    // standing in for a plain one, elements made by entities, every other
    // kind of node in between.
    QTest::addColumn<QByteArray>("daws");
    // @A@ and @B@ are replaced by valid entries, and @PA@ and @TA@ by Synth A's path and time, in
    // the test itself.
    QTest::newRow("plain") << QByteArray("<daw name=\"Host A\">@A@@B@</daw>");
    QTest::newRow("prefixed elements")
        << QByteArray("<x:daw xmlns:x=\"urn:x\" name=\"Host A\"><x:vsti name=\"Synth A\" path=\"@PA@\" time=\"@TA@\" "
                      "size=\"3\" version=\"2\"><x:group name=\"G\"><x:parameter id=\"7\" name=\"Q\"/></x:group>"
                      "</x:vsti></x:daw>");
    // The name attributes appear in both plain and prefixed form. The reference reader decides
    // which one is used, and the row expects the stream reader to choose the same.
    QTest::newRow("prefixed attributes, the last one counts")
        << QByteArray("<daw xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" name=\"Host B\" p:name=\"Host A\">"
                      "<vsti p:name=\"Synth A\" path=\"@PA@\" time=\"@TA@\" size=\"3\" version=\"2\">"
                      "<parameter id=\"1\" p:id=\"2\" q:id=\"3\" name=\"Three\"/>"
                      "<parameter q:id=\"4\" id=\"5\" name=\"Five\"/></vsti></daw>");
    QTest::newRow("comments, text and instructions between")
        << QByteArray("<!-- c --><daw name=\"Host A\">text<?pi x?><vsti name=\"Synth A\" path=\"@PA@\" time=\"@TA@\" "
                      "size=\"3\" version=\"2\">t<!--c--><![CDATA[<parameter id=\"9\" name=\"no\"/>]]>"
                      "<group name=\"G\">x<parameter id=\"1\" name=\"P\">inside<parameter id=\"2\" name=\"Nested\"/>"
                      "</parameter></group></vsti></daw>");
    QTest::newRow("the first daw of the host only")
        << QByteArray("<daw name=\"Host A\"/><daw name=\"Host A\">@A@</daw>");
    QTest::newRow("an error after the host's element")
        << QByteArray("<daw name=\"Host A\">@A@</daw><daw name=\"Host B\"></dawx>");
    // The undeclared prefix comes after the host's element, so this row compares what both readers
    // make of a file that turns out to be malformed.
    QTest::newRow("undeclared prefix") << QByteArray("<daw name=\"Host A\">@A@</daw><u:x/>");
    QTest::newRow("blanks as references and no-break spaces between")
        << QByteArray("&#32;<daw name=\"Host A\">&#10;@A@\xc2\xa0&#160;@B@&#32;</daw>\xc2\xa0");
}

void TestVSTiDatabase::readTakesWhatTheDomReaderTook()
{
    QFETCH(QByteArray, daws);
    daws.replace("@A@", vsti("Synth A", "plugins/A.dll",
                             "<group name=\"Osc\"><parameter id=\"4201\" name=\"Cut &amp; &lt;Res&gt;\"/></group>"));
    daws.replace("@B@", vsti("Synth B", "plugins/B.vst3", "", "3"));
    daws.replace("@PA@", m_tree->path8("plugins/A.dll"));
    daws.replace("@TA@", timeOf("plugins/A.dll"));
    const QByteArray contents = database(daws);
    writeDatabaseFile(contents);

    VSTiTables expected;
    // The DOM-based reference reads the same bytes for Host A into the expected tables. Whatever
    // it takes, or refuses, is what the reader under test must take.
    domdatabase::read(contents, "Host A", expected);
    readDatabase();
    // The reader's three tables are compared through describe(), so the order of the hashes does
    // not matter.
    QCOMPARE(describe({access().parameterLists(), access().parameterIndex(), access().database()}), describe(expected));
}

void TestVSTiDatabase::writeKeepsEverythingButTheHostsElement_data()
{
    // Whatever form another program or an older editor gave the file, a
    // write replaces the host's element (@NEW@ in what is expected) and
    // keeps every other byte; a host new to the file gets a line of its own
    // at the end of the document element.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray type = "<!DOCTYPE VSTiDatabase>";
    const QByteArray b = "<daw name=\"Host B\"><vsti name=\"B1\" path=\"C:\\p\" time=\"t\" size=\"1\" version=\"2\">"
                         "<group name=\"G\"><parameter id=\"1\" name=\"P\"/></group></vsti></daw>";
    // The layout the editor writes: four spaces before a host element and eight before an
    // instrument.
    const QByteArray editors = type + "\n<dawlist>\n    <daw name=\"Host B\">\n        <vsti name=\"B1\"/>\n    </daw>\n"
                                      "    @A@\n</dawlist>\n";
    QTest::newRow("as the editor writes it")
        << QByteArray(editors).replace("@A@", "<daw name=\"Host A\"/>") << QByteArray(editors).replace("@A@", "@NEW@");
    QTest::newRow("on one line, host last")
        << QByteArray(type + "<dawlist>" + b + "<daw name=\"Host A\"/></dawlist>")
        << QByteArray(type + "<dawlist>" + b + "@NEW@</dawlist>");
    QTest::newRow("host first") << QByteArray(type + "<dawlist><daw name=\"Host A\"><vsti/></daw>" + b + "</dawlist>")
                                << QByteArray(type + "<dawlist>@NEW@" + b + "</dawlist>");
    // Host A is absent: the new element goes on its own line, indented four spaces, before the
    // closing tag.
    QTest::newRow("host new to the file") << QByteArray(type + "<dawlist>" + b + b + "</dawlist>")
                                          << QByteArray(type + "<dawlist>" + b + b + "\n    @NEW@\n</dawlist>");
    QTest::newRow("host new to a file laid out in lines")
        << QByteArray(type + "\n<dawlist>\n    " + b + "\n</dawlist>\n")
        << QByteArray(type + "\n<dawlist>\n    " + b + "\n    @NEW@\n</dawlist>\n");
    QTest::newRow("no daw at all") << QByteArray(type + "<dawlist/>")
                                   << QByteArray(type + "<dawlist>\n    @NEW@\n</dawlist>");
    // An empty document element is opened up to take the new host, and its prefix and the space
    // before "/>" are kept.
    QTest::newRow("an empty document element with a prefix")
        << QByteArray(type + "<d:dawlist xmlns:d=\"urn:d\" />\n")
        << QByteArray(type + "<d:dawlist xmlns:d=\"urn:d\" >\n    @NEW@\n</d:dawlist>\n");
    // Only the first Host A element is replaced. The second stays as it is.
    QTest::newRow("host twice")
        << QByteArray(type + "<dawlist><daw name=\"Host A\"/>" + b + "<daw name=\"Host A\"><vsti name=\"Second\"/></daw></dawlist>")
        << QByteArray(type + "<dawlist>@NEW@" + b + "<daw name=\"Host A\"><vsti name=\"Second\"/></daw></dawlist>");
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- first -->" + type
                                + "<?top a?><dawlist><!-- before -->" + b + "<?between?>@A@<!--after-->"
                                  "<?last x y?></dawlist><!-- end -->\n<?end?>";
    QTest::newRow("declaration, comments and instructions")
        << QByteArray(declared).replace("@A@", "<daw name=\"Host A\"><!-- old --></daw >")
        << QByteArray(declared).replace("@A@", "@NEW@");
    const QByteArray text = type + "<dawlist>lead<daw name=\"Host B\">t<vsti/>u<![CDATA[ <c> ]]><vsti/>  <![CDATA[]]>"
                                   "</daw>mid@A@tail  \n</dawlist>";
    QTest::newRow("text and CDATA beside elements")
        << QByteArray(text).replace("@A@", "<daw name=\"Host A\"/>") << QByteArray(text).replace("@A@", "@NEW@");
    QTest::newRow("text and no host element") << QByteArray(type + "<dawlist>" + b + "text</dawlist>")
                                              << QByteArray(type + "<dawlist>" + b + "text\n    @NEW@\n</dawlist>");
    // Carriage returns, tabs and spaces inside tags. The host's element uses single quotes and
    // blanks around the equals sign, and the whole element is still replaced.
    const QByteArray blanks = type + "\r\n<dawlist>\r\n\t<daw name=\"Host B\">\n\n  <vsti />\t</daw >  \r\n"
                                     "\t@A@\r\n</dawlist >\n\n";
    QTest::newRow("blanks of every kind")
        << QByteArray(blanks).replace("@A@", "<daw\r\n name = 'Host A' ></daw\t>")
        << QByteArray(blanks).replace("@A@", "@NEW@");
    const QByteArray escapes = type + "<dawlist><daw name=\"Host B\" a=\"&lt;&amp;&gt;&quot;'&#10;&#13;&#9;]]&gt;x\" "
                                      "b='q\"q&#x3c;'><t>&lt;&amp;&gt;\"'&#13;&#10;&#9;]]&gt;&#xe9;\xc3\xa9&#x1F600;</t></daw>"
                                      "@A@</dawlist>";
    // The attribute value "&lt;daw>" inside the host's element is not mistaken for the start of
    // another element.
    QTest::newRow("escapes") << QByteArray(escapes).replace("@A@", "<daw name=\"Host&#32;A\" note=\"&lt;daw>\"/>")
                             << QByteArray(escapes).replace("@A@", "@NEW@");
    const QByteArray wide = type + "<dawlist><daw name=\"H\xc3\xb6st \xe2\x82\xac \xf0\x9f\x98\x80 B\">\xf0\x9f\x8e\xb9</daw>"
                                   "@A@<daw name=\"\xf0\x9f\x98\x80\"/></dawlist>";
    QTest::newRow("characters of two, three and four bytes before and after")
        << QByteArray(wide).replace("@A@", "<daw name=\"Host A\">\xe2\x82\xac</daw>")
        << QByteArray(wide).replace("@A@", "@NEW@");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + type + "<dawlist>\n</dawlist>")
                                     << QByteArray("\xef\xbb\xbf" + type + "<dawlist>\n    @NEW@\n</dawlist>");
    const QByteArray entities = "<!DOCTYPE VSTiDatabase [\n<!ENTITY e \"text &amp; more\">\n"
                                "<!ENTITY m \"<daw name='M'/>\">\n<!ENTITY % p \"<!ENTITY q 'from p'>\">\n%p;\n]>\n"
                                "<dawlist>&m;<daw name=\"Host B\" v=\"&e;\">&e;&q;</daw>@A@</dawlist>";
    QTest::newRow("entities") << QByteArray(entities).replace("@A@", "<daw name=\"Host A\">&e;</daw>")
                              << QByteArray(entities).replace("@A@", "@NEW@");
    // The reader meets the host's new element first; the entity's stays as
    // it is, for whatever else uses it.
    const QByteArray fromEntity = "<!DOCTYPE VSTiDatabase [\n<!ENTITY h \"<daw name='Host A'><vsti name='Old'/></daw>\">\n"
                                  "<!ENTITY both \"&h;<daw name='Host C'/>\">\n]>\n<dawlist>" + b + "@A@</dawlist>";
    // The entity reference stays after the new element. A reader then meets the new Host A first,
    // and the entity's old Host A is only a later duplicate.
    QTest::newRow("the host's element out of an entity")
        << QByteArray(fromEntity).replace("@A@", "&h;") << QByteArray(fromEntity).replace("@A@", "@NEW@&h;");
    QTest::newRow("the host's element out of an entity in an entity")
        << QByteArray(fromEntity).replace("@A@", "&both;") << QByteArray(fromEntity).replace("@A@", "@NEW@&both;");
    const QByteArray ids = "<!DOCTYPE VSTiDatabase PUBLIC \"-//P//EN\" \"sys'.dtd\" [\n<!NOTATION n SYSTEM \"n\">\n"
                           "<!ENTITY ext SYSTEM \"ext.xml\">\n<!ENTITY un PUBLIC \"p\" \"u.bin\" NDATA n>\n"
                           "<!ENTITY int \"i\">\n]><dawlist>" + b + "</dawlist>";
    // Host A is absent, so the new element goes before the closing tag and the document type with
    // its ids and declarations is kept.
    QTest::newRow("document type with ids and declarations")
        << ids << QByteArray(ids).replace("</dawlist>", "\n    @NEW@\n</dawlist>");
    QTest::newRow("system id only") << QByteArray("<!DOCTYPE VSTiDatabase SYSTEM \"s.dtd\"><dawlist/>")
                                    << QByteArray("<!DOCTYPE VSTiDatabase SYSTEM \"s.dtd\"><dawlist>\n    @NEW@\n</dawlist>");
    const QByteArray namespaces = type + "<dawlist xmlns=\"urn:d\"><daw name=\"Host B\" xmlns:p=\"urn:p\" p:a=\"1\">"
                                         "<p:vsti p:name=\"x\" xmlns:q=\"urn:q\" q:b=\"2\"/><vsti xmlns=\"\"/></daw>"
                                         "@A@</dawlist>";
    QTest::newRow("namespaces") << QByteArray(namespaces).replace("@A@", "<x:daw xmlns:x=\"urn:x\" name=\"Host A\"/>")
                                << QByteArray(namespaces).replace("@A@", "@NEW@");
    // A file that is no database is kept aside; the new one holds the host.
    const QByteArray fresh = type + "\n<dawlist>\n    @NEW@\n</dawlist>\n";
    // These two rows cannot be read, so nothing of them is kept in the file and the expected
    // result is the fresh document alone.
    QTest::newRow("a damaged file") << QByteArray(type + "<dawlist>" + b) << fresh;
    QTest::newRow("another frame") << QByteArray("<!DOCTYPE VSTiPreset><dawlist>" + b + "</dawlist>") << fresh;
}

void TestVSTiDatabase::writeKeepsEverythingButTheHostsElement()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, expected);
    writeDatabaseFile(contents);
    addEntries();
    // addEntries() fills the tables, and @NEW@ in the expected bytes becomes addedElement().
    QVERIFY(writeDatabase());
    const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
    QCOMPARE(written, expected.replace("@NEW@", addedElement()));
    // Written again, the file stays as it is.
    QVERIFY(writeDatabase());
    // A second write of the same tables must give the same bytes, so the replacement is stable.
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), written);
}

// The editor's own files come out as the DOM writer it had before wrote them,
// but for the order of attributes, which that writer took from a hash.
void TestVSTiDatabase::writeOfTheEditorsOwnFileIsTheDomWritersToo()
{
    const QByteArray other = database("    <daw name=\"Host B\">\n        "
                                      + vsti("B1", "plugins/C.dll").trimmed().replace("></vsti>", "/>") + "\n    </daw>\n");
    for (const QByteArray &contents : {QByteArray(), other}) {
        // The first pass starts with no database file, and the second with a file in the editor's
        // layout.
        if (contents.isEmpty())
            QFile::remove(m_tree->path("data/VSTiDatabase.xml"));
        else
            writeDatabaseFile(contents);
        addEntries();
        const VSTiTables entries{access().parameterLists(), access().parameterIndex(), access().database()};
        // The reference DOM writer is given no old contents when there is no file.
        const QByteArray expected = domdatabase::write(contents.isEmpty() ? nullptr : &contents, "Host A", entries);
        QVERIFY(writeDatabase());
        const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
        // Compared after normalizing, which sorts attributes. The reference writer's attribute
        // order is not fixed.
        QCOMPARE(QString::fromUtf8(domdatabase::normalized(written)), QString::fromUtf8(domdatabase::normalized(expected)));
        // The editor's own order of attributes: the order of the format.
        QVERIFY(written.contains(addedElement()));
    }
}

// A database of some megabytes and three hosts, read for one of them and
// written again with nothing new: the file is the same to the byte.
void TestVSTiDatabase::largeDatabaseComesBackByteForByte()
{
    const GeneratedDatabase generated = generateDatabase(
        m_tree->path("many"), qint64(6) << 20, {{"Host A", 0.5}, {"Host B", 0.3}, {"Host \u00c7", 0.2}});
    QVERIFY(generated.instruments > 100);
    writeDatabaseFile(generated.bytes);
    // startAnalysis() reads the file for Host A, and finishAnalysis() writes it back.
    m_info->startAnalysis("Host A");
    QCOMPARE(access().database().size(), generated.instruments);
    qint64 parameters = 0;
    for (const QList<ParameterEntry> &list : access().parameterLists())
        parameters += list.size();
    QCOMPARE(parameters, qint64(generated.parameters));
    QVERIFY(m_info->finishAnalysis());
    const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
    QCOMPARE(written.size(), generated.bytes.size());
    // A byte-for-byte comparison after the size check, because a QCOMPARE failure on several
    // megabytes would print them.
    QVERIFY(written == generated.bytes);

    // Read for a host that the file does not hold, the host's empty element
    // is added at the end and nothing else changes.
    m_info->startAnalysis("Host D");
    QVERIFY(m_info->finishAnalysis());
    QByteArray expected = generated.bytes;
    // The new empty element is expected just before the final "</dawlist>\n", with four spaces of
    // indent and its own newline.
    expected.insert(expected.size() - qsizetype(qstrlen("</dawlist>\n")), "    <daw name=\"Host D\"/>\n");
    QVERIFY(m_tree->read("data/VSTiDatabase.xml") == expected);
}

void TestVSTiDatabase::unreadableDatabaseIsKeptAside_data()
{
    // Each a file holding two hosts' entries that cannot be read.
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("cut short") << QByteArray("cut");
    QTest::newRow("a character XML does not take") << QByteArray("control");
    QTest::newRow("another document type") << QByteArray("type");
    QTest::newRow("nested past the limit") << QByteArray("deep");
}

// Whatever the next analysis would write holds only its own host; a file
// that could not be read keeps the others' entries for a repair, beside it.
void TestVSTiDatabase::unreadableDatabaseIsKeptAside()
{
    QFETCH(QByteArray, damage);
    QByteArray damaged = database("<daw name=\"Host A\">" + vsti("Old A", "plugins/A.dll") + "</daw>\n<daw name=\"Host B\">"
                                  + vsti("B1", "plugins/C.dll", "<parameter id=\"1\" name=\"P\"/>") + "</daw>\n");
    if (damage == "cut")
        damaged.chop(20);
    else if (damage == "control")
        damaged.replace("name=\"B1\"", "name=\"B\x01\"");
    else if (damage == "type")
        damaged.replace("VSTiDatabase", "VSTiPreset");
    else
        damaged.replace("<parameter id=\"1\" name=\"P\"/>", nestedGroups(PluginDbText::kMaxXmlDepth));
    writeDatabaseFile(damaged);

    // An analysis of Host A: the start reads nothing, the finish writes.
    m_info->startAnalysis("Host A");
    // startAnalysis() takes nothing from the damaged file, not even Host A's well-formed entry.
    QVERIFY(access().database().isEmpty());
    addEntries();
    QVERIFY(m_info->finishAnalysis());
    QCOMPARE(dataFolder(), (QStringList{"VSTiDatabase.xml", "VSTiDatabase.xml.unreadable1"}));
    // The damaged file is kept aside with .unreadable1 appended to its name, byte for byte.
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml.unreadable1"), damaged);
    access().database().clear();
    access().parameterLists().clear();
    access().parameterIndex().clear();
    readDatabase();
    // Only the two entries of addEntries() come back. Old A was in the damaged file and is not
    // carried over.
    QCOMPARE(access().database().keys().size(), 2);
    // Synth A's three parameters from addEntries() read back.
    QVERIFY(m_info->parametersOf("Synth A").size() == 3);

    // Damaged again: kept under the next number, the first stays.
    writeDatabaseFile(damaged + "x");
    // .unreadable1 is taken, so the next free number, 2, is used, and the first kept file is left
    // untouched.
    QVERIFY(writeDatabase());
    QCOMPARE(dataFolder(), (QStringList{"VSTiDatabase.xml", "VSTiDatabase.xml.unreadable1",
                                        "VSTiDatabase.xml.unreadable2"}));
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml.unreadable1"), damaged);
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml.unreadable2"), damaged + "x");

    // A readable database is replaced as before: nothing more is kept.
    access().dawName() = "Host B";
    QVERIFY(writeDatabase());
    // A readable file is replaced without making a third kept copy.
    QCOMPARE(dataFolder().size(), 3);
}

// A save that fails keeps the file it could not read at its place, where the
// warning says it is: it never leaves the path, not even for a moment.
void TestVSTiDatabase::unreadableDatabaseStaysWhenTheSaveFails()
{
    // Five bytes are cut from the end of the frame, so the file cannot be read.
    const QByteArray damaged = database("<daw name=\"Host B\">" + vsti("B1", "plugins/C.dll")).chopped(5);
    writeDatabaseFile(damaged);
    addEntries();
    // Watched from before either save, so a rename or removal of the database at any moment is
    // recorded.
    FolderDepartures departures(m_tree->path("data"));
    QVERIFY(departures.holds());
    {
        ReadOnlyFolder readOnly(m_tree->path("data"));
        if (!readOnly.holds())
            QSKIP("this process can write into a folder without write permission");
        QVERIFY(!writeDatabase());
    }
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), damaged);
    {
        // A disk that fills up.
        const FileSizeLimit full(0);
        QVERIFY(!writeDatabase());
    }
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), damaged);
    // A rename away and back would leave the same file in place, but the watch would still have
    // recorded the departure.
    const QStringList gone = departures.names();
    QVERIFY2(!gone.contains("VSTiDatabase.xml"), qPrintable("left the folder: " + gone.join(", ")));
}

// A database past the size the reader takes (a sparse file of 4 TB) is kept
// aside like any other that cannot be read; the save makes room for the
// bytes it read, not for a file of that size.
void TestVSTiDatabase::databaseTooLargeToReadIsKeptAside()
{
    writeDatabaseFile(database("<daw name=\"Host B\"/>"));
    // 4 TiB: 4 shifted left by 40 bits. truncate() extends the file without writing data, so it
    // takes that size only on a file system that supports sparse files.
    const qint64 huge = qint64(4) << 40;
    if (::truncate(m_tree->path8("data/VSTiDatabase.xml").constData(), huge) != 0)
        QSKIP("the file system takes no sparse file of 4 TB");
    m_info->startAnalysis("Host A");
    QVERIFY(access().database().isEmpty());
    addEntries();
    QVERIFY(m_info->finishAnalysis());
    QCOMPARE(dataFolder(), (QStringList{"VSTiDatabase.xml", "VSTiDatabase.xml.unreadable1"}));
    // The kept copy has the full size, so the file was kept as it was rather than copied up to
    // what was read.
    QCOMPARE(QFileInfo(m_tree->path("data/VSTiDatabase.xml.unreadable1")).size(), huge);
    access().database().clear();
    access().parameterLists().clear();
    access().parameterIndex().clear();
    readDatabase();
    // The new database holds the analysis result. Synth A's three parameters read back.
    QCOMPARE(m_info->parametersOf("Synth A").size(), 3);
}

void TestVSTiDatabase::databaseThatCouldNotBeOpenedIsNotKeptAside_data()
{
    QTest::addColumn<bool>("opensAtTheSave");
    QTest::newRow("opens again by the save") << true;
    QTest::newRow("still does not open at the save") << false;
}

// A database that merely could not be opened when the analysis started (the
// process out of file descriptors for a moment) says nothing of what it
// holds: the save reads it again and keeps every host, or, when it still
// does not open, leaves it as it is. It is never kept aside as unreadable.
void TestVSTiDatabase::databaseThatCouldNotBeOpenedIsNotKeptAside()
{
    QFETCH(bool, opensAtTheSave);
    const QByteArray old = database("<daw name=\"Host B\">"
                                    + vsti("B1", "plugins/C.dll", "<parameter id=\"1\" name=\"P\"/>") + "</daw>\n");
    writeDatabaseFile(old);
    {
        // While this object lives, opening a file is expected to fail. The read under it can
        // therefore not even open the database.
        const OpenFileLimit noFiles;
        if (!noFiles.holds())
            QSKIP("the limit of open files does not hold");
        readDatabase();
    }
    addEntries();
    // Starts opposite to the expected result, so the comparison passes only on the value
    // writeDatabase() returned.
    bool written = !opensAtTheSave;
    {
        std::unique_ptr<OpenFileLimit> noFiles;
        if (!opensAtTheSave)
            noFiles = std::make_unique<OpenFileLimit>();
        written = writeDatabase();
    }
    QCOMPARE(written, opensAtTheSave);
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});
    const QByteArray now = m_tree->read("data/VSTiDatabase.xml");
    if (opensAtTheSave) {
        // When the file opens at the save, the entries from the analysis are merged with the other
        // host's entry already in the file, and neither is lost.
        QVERIFY(now.contains("<vsti name=\"B1\""));
        QVERIFY(now.contains("<vsti name=\"Synth A\""));
    } else {
        // When it still does not open, the save fails and the file is left byte for byte.
        QCOMPARE(now, old);
    }
}

void TestVSTiDatabase::corpusFilesKeepOtherHosts_data()
{
    // Every seed of the database fuzz target, among them each file that once
    // made a write lose or corrupt another host's entries, write a file no
    // reader takes, or the reference loop.
    QTest::addColumn<QString>("file");
    const QDir corpus(QStringLiteral(EDITOR_DATABASE_CORPUS_DIR));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    // A file known to be in the corpus, so an empty or wrong corpus folder fails here instead of
    // giving no rows.
    QVERIFY(files.contains("external-parameter-entity.xml"));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

// Written for Host A, a file keeps every other element as the DOM reader
// reads it, and reads back with the host's new entries; a second write
// changes nothing.
void TestVSTiDatabase::corpusFilesKeepOtherHosts()
{
    QFETCH(QString, file);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray contents = in.readAll();
    writeDatabaseFile(contents);
    addEntries();
    QVERIFY(writeDatabase());
    const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
    QDomDocument document;
    // The written file must be readable by the reference even when the original was not.
    QVERIFY(domdatabase::readable(written, &document));
    // Other hosts can only be compared when the original was readable. Otherwise it is enough that
    // the result reads.
    if (domdatabase::readable(contents, &document))
        QCOMPARE(domdatabase::otherHosts(written, "Host A"), domdatabase::otherHosts(contents, "Host A"));

    access().database().clear();
    access().parameterLists().clear();
    access().parameterIndex().clear();
    readDatabase();
    QStringList names = access().database().keys();
    names.sort();
    QCOMPARE(names, (QStringList{"Synth A", "Synth B"}));
    // The order read back follows the written groups: the Osc entries first, then Level, and not
    // the order in addEntries().
    const QList<ParameterEntry> tree{{"000000001", {"Osc", "Env", "Attack & \"Hold\""}},
                                     {"000000002", {"Osc", "Pitch"}},
                                     {"100000401", {"Level <dB>"}}};
    QCOMPARE(m_info->parametersOf("Synth A"), tree);

    QVERIFY(writeDatabase());
    // A second write of the same tables gives the same bytes.
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), written);
}

void TestVSTiDatabase::writeKeepsTheFilesEncoding_data()
{
    // A database in an encoding of its own: the write keeps the encoding
    // and every byte outside the host's element, from where the host's
    // element goes (keptFrom) on too; the host's element is written in the
    // encoding, each character it cannot carry as a character reference.
    // Where the bytes cannot be cut where the characters are, the text is
    // kept, in UTF-8.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("encoding"); // of the written file
    QTest::addColumn<QByteArray>("head");  // what the written file begins with
    // The byte offset up to which the written file must match the original, and from which the
    // original's remaining bytes must end it. -1 means the file is written again as UTF-8 and no
    // bytes are compared.
    QTest::addColumn<qsizetype>("keptFrom"); // -1: no bytes kept
    const QDir corpus(QStringLiteral(EDITOR_DATABASE_CORPUS_DIR));
    // An empty array when the corpus file cannot be opened, which the test then rejects with the
    // isEmpty() check.
    auto finding = [&](const char *name) {
        QFile file(corpus.filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto encoded = [](const char *encoding, const QString &text) {
        QStringEncoder encoder(encoding);
        return QByteArray(encoder(text));
    };
    const QByteArray latin1 = finding("declared-latin1.xml");
    QTest::newRow("ISO-8859-1") << latin1 << "ISO-8859-1" << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
                                << latin1.lastIndexOf("</dawlist>");
    const QByteArray utf16 = finding("declared-utf16.xml");
    QTest::newRow("UTF-16 with a byte order mark")
        << utf16 << "UTF-16LE" << QByteArray("\xff\xfe<\0?\0x\0m\0l\0", 12)
        << utf16.lastIndexOf(encoded("UTF-16LE", "</dawlist>"));
    const QString other = QStringLiteral("<!DOCTYPE VSTiDatabase>\n<dawlist>\n    <daw name=\"Host B Caf\u00e9 \U0001F3B9\"/>\n"
                                         "</dawlist>\n");
    const QByteArray utf16be = "\xfe\xff" + encoded("UTF-16BE", other);
    QTest::newRow("UTF-16BE without a declaration")
        << utf16be << "UTF-16BE" << QByteArray("\xfe\xff\0<\0!", 6)
        << utf16be.lastIndexOf(encoded("UTF-16BE", "</dawlist>"));
    const QByteArray utf32 = QByteArray("\xff\xfe\0\0", 4) + encoded("UTF-32LE", other);
    // A UTF-32LE byte order mark and "<" as four bytes each.
    QTest::newRow("UTF-32 with a byte order mark")
        << utf32 << "UTF-32LE" << QByteArray("\xff\xfe\0\0<\0\0\0", 8)
        << utf32.lastIndexOf(encoded("UTF-32LE", "</dawlist>"));
    // 0x5C, a backslash in ASCII, is the second byte of this character.
    const QByteArray shiftJis = encoded("Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" + QString(other)
                                                         .replace("Caf\u00e9 \U0001F3B9", "\u30bd\\\u8868"));
    QTest::newRow("Shift_JIS") << shiftJis << "Shift_JIS" << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>")
                               << shiftJis.lastIndexOf("</dawlist>");
    // The bytes of this character hold a "<".
    const QByteArray jis = encoded("ISO-2022-JP", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n" + QString(other)
                                                      .replace("Caf\u00e9 \U0001F3B9", "\u4e03"));
    QTest::newRow("ISO-2022-JP, whose bytes hold a \"<\" that is no markup")
        << jis << "UTF-8" << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << qsizetype(-1);
    // Encodings whose bytes cannot stay around a new element: the file is
    // kept as text, in UTF-8.
    const QByteArray utf8Head("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Bytes before the host's element that leave the reader in JIS-Roman,
    // where the byte of "\\" reads as a yen sign.
    QTest::newRow("ISO-2022-JP left in JIS-Roman before the host's element")
        << finding("iso-2022-jp-left-in-jis-roman.xml") << "UTF-8" << utf8Head << qsizetype(-1);
    // Its writer begins every text with a designation (and crashed on an
    // empty one).
    QTest::newRow("ISO-2022-KR") << finding("declared-iso-2022-kr.xml") << "UTF-8" << utf8Head << qsizetype(-1);
    // Its writer begins every text with "~}": each save added two bytes.
    QTest::newRow("HZ-GB-2312") << finding("declared-hz-gb-2312.xml") << "UTF-8" << utf8Head << qsizetype(-1);
    // A name that only ICU knows, for UTF-16 after a byte order mark.
    QTest::newRow("UCS-2 with a little-endian byte order mark")
        << finding("declared-ucs-2-after-a-byte-order-mark.xml") << "UTF-8" << utf8Head << qsizetype(-1);
}

void TestVSTiDatabase::writeKeepsTheFilesEncoding()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, head);
    QFETCH(qsizetype, keptFrom);
    QVERIFY(!contents.isEmpty());
    writeDatabaseFile(contents);
    addEntries();
    // A name with a two-byte Latin character, a backslash, a tilde, CJK characters and a character
    // outside the Basic Multilingual Plane. Each is checked to survive the file's encoding.
    const QString name = QStringLiteral("Caf\u00e9 \\~ \u65e5\u672c \U0001F600");
    access().database()[name] = {QFileInfo(m_tree->path("plugins/C.dll")), 2};
    QVERIFY(writeDatabase());
    const QByteArray written = m_tree->read("data/VSTiDatabase.xml");
    QVERIFY2(written.startsWith(head), written.left(80).toHex(' ').constData());
    if (keptFrom >= 0) {
        // Everything before the offset must be unchanged, and the original's tail from the offset
        // on must end the file; the new element goes between.
        QCOMPARE(written.left(keptFrom), contents.left(keptFrom));
        QVERIFY(written.endsWith(contents.mid(keptFrom)));
    }
    QStringDecoder decoder(encoding.toLatin1().constData());
    const QString text = decoder(written);
    // The written file decodes cleanly in the encoding the row names.
    QVERIFY(!decoder.hasError());
    QVERIFY(text.contains(QStringLiteral("<daw name=\"Host A\">")));
    if (encoding == "ISO-8859-1")
        QVERIFY(written.contains("name=\"Caf\xe9 \\~ &#x65e5;&#x672c; &#x1f600;\""));
    QDomDocument document;
    QVERIFY(domdatabase::readable(written, &document));
    QCOMPARE(domdatabase::otherHosts(written, "Host A"), domdatabase::otherHosts(contents, "Host A"));

    access().database().clear();
    access().parameterLists().clear();
    access().parameterIndex().clear();
    readDatabase();
    QVERIFY(access().database().contains(name));
    // Synth A, Synth B and the added name.
    QCOMPARE(access().database().size(), 3);

    // No new mangling with every save.
    QVERIFY(writeDatabase());
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), written);
}

// A host whose name XML cannot carry makes an element that no reader takes:
// the save reads its bytes back, finds them broken, keeps the old file and
// says that the database was not saved.
void TestVSTiDatabase::saveThatWouldNotReadBackKeepsTheOldFile()
{
    const QByteArray old = database("<daw name=\"Host B\">" + vsti("B1", "plugins/C.dll") + "</daw>\n");
    writeDatabaseFile(old);
    // A host name with a control character cannot be carried by XML, so the element that would be
    // written breaks the file.
    access().dawName() = "Host\x01";
    addEntries();
    QVERIFY(!writeDatabase());
    QVERIFY(!m_info->finishAnalysis());
    QCOMPARE(m_tree->read("data/VSTiDatabase.xml"), old);
    // No temporary file is left.
    QCOMPARE(dataFolder(), QStringList{"VSTiDatabase.xml"});
}

void TestVSTiDatabase::normalizerEndsOnAnyInput_data()
{
    // The test reference's normalizer once looped for ever, or asked for
    // gigabytes, on files that lose its place: it must end on every input,
    // with the bytes it was given in another order.
    QTest::addColumn<QByteArray>("xml");
    // An empty expected value means only the multiset of bytes is checked.
    QTest::addColumn<QByteArray>("expected"); // empty: any order
    QTest::newRow("attributes sorted") << QByteArray("<a z=\"1\" b='2'>t</a>") << QByteArray("<a b='2' z=\"1\">t</a>");
    QTest::newRow("declarations sorted")
        << QByteArray("<!DOCTYPE d [\n<!ENTITY z \"1\">\n<!ENTITY a \"2\">\n]>\n<d/>")
        << QByteArray("<!DOCTYPE d [\n<!ENTITY a \"2\">\n<!ENTITY z \"1\">\n]>\n<d/>");
    QTest::newRow("a document type without its end") << QByteArray("<!DOCTYPE d [\n<!ENTITY z \"1\">\n") << QByteArray();
    QTest::newRow("an unquoted value") << QByteArray("<a b=c d=\"e\"/>") << QByteArray();
    QTest::newRow("a value without its end") << QByteArray("<a b=\"c") << QByteArray();
    QTest::newRow("an equals sign after the tag") << QByteArray("<a b><c d=\"e\"/>") << QByteArray();
    // Each opener alone, with nothing to end it.
    for (const char *open : {"<", "<!--", "<![CDATA[", "<?", "<!DOCTYPE"})
        QTest::newRow(open) << QByteArray(open) << QByteArray();
    const QDir corpus(QStringLiteral(EDITOR_DATABASE_CORPUS_DIR));
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll() << QByteArray();
    }
}

void TestVSTiDatabase::normalizerEndsOnAnyInput()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, expected);
    const QByteArray normalized = domdatabase::normalized(xml);
    if (!expected.isEmpty())
        QCOMPARE(normalized, expected);
    QByteArray given = xml;
    QByteArray got = normalized;
    std::sort(given.begin(), given.end());
    std::sort(got.begin(), got.end());
    // Sorted bytes are equal only if the output is a permutation of the input: nothing is lost,
    // added or repeated.
    QCOMPARE(got, given);
}

void TestVSTiDatabase::resets()
{
    QVERIFY(m_tree->addFile("data/VSTiDatabase.xml", "x"));
    QVERIFY(m_tree->addFile("data/NotSynthList.txt", "x"));
    // A reset for update removes the other data file but keeps the database.
    m_info->resetDatabaseForUpdate();
    QVERIFY(QFile::exists(m_tree->path("data/VSTiDatabase.xml")));
    QVERIFY(!QFile::exists(m_tree->path("data/NotSynthList.txt")));
    m_info->resetDatabaseForFullScan();
    // A reset for a full scan removes the database itself.
    QVERIFY(!QFile::exists(m_tree->path("data/VSTiDatabase.xml")));
    m_info->resetDatabaseForFullScan(); // missing files are no error
    m_info->resetDatabaseForUpdate();
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestVSTiDatabase)
#include "tst_vstidatabase.moc"
