// The plug-in scan end to end: a fixture host with its folders, the scan on
// its own thread running the stand-in analyser, and the finish.

#include "plugindb/analyzevstithread.h"
#include "plugindb/vstiinfo.h"

#include "plugindb/fixturetree.h"
#include "plugindb/standin.h"
#include "plugindb/vstiinfotestaccess.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <signal.h>

class TestVSTiScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void vst3TwinSuppressesVst2();
    void baseNames();
    void fullScanAgainstUpdate();
    void finishBuildsListsNamesAndDatabase();
    void oddNamesKeepTheDatabaseReadable();
    void finishSkipsStructuresPastTheLimits();
    void sharedComponents();
    void noFoldersStillEndsAndWrites();
    void gettersAnswerWhileASecondStartWaits();
    void destroyingTheThreadStopsTheScan();
    void destroyingTheDatabaseStopsTheScan();
    void stoppedScanTakesTheAnalysersChildrenAlong();
    void scansNeverOverlap();

private:
    // The program folder's plug-in folders, the host's listed VST2 folder
    // and the common VST3 folder.
    static constexpr const char *kProgramVst2 = "progs/Host 9/VSTPlugIns/";
    static constexpr const char *kProgramVst3 = "progs/Host 9/vst3/";
    static constexpr const char *kListedVst2 = "vst2/";
    static constexpr const char *kCommonVst3 = "common/vst3/";

    void addPlugin(const QString &relative, const StandInScript &script)
    {
        QVERIFY(m_tree->addFile(relative, script.text()));
    }
    std::unique_ptr<VSTiInfo> makeInfo()
    {
        PluginDataTables tables;
        tables.hosts = {{"Host 9", "Key", "", "Main"}};
        tables.knownInstruments = PluginDataTables::parseKnownInstruments("Known|Known Synth\n");
        tables.sharedComponents = {{"Shared Synth"}, {"Missing Shared"}};
        auto info = std::make_unique<VSTiInfo>(QDir(EDITOR_STANDIN_ANALYSER_DIR), QDir(m_tree->path("presets")),
                                               QDir(m_tree->path("data")), tables);
        return info;
    }
    // Start, run on the scan thread, finish; the emissions in order.
    QStringList scan(VSTiInfo &info, const QString &host = "Key")
    {
        info.startAnalysis(host);
        QSignalSpy spy(&info, &VSTiInfo::analyzingVSTi);
        {
            AnalyzeVSTiThread thread(&info);
            thread.start(QThread::LowestPriority);
            thread.wait();
        }
        info.finishAnalysis();
        QStringList emitted;
        for (const QList<QVariant> &arguments : spy)
            emitted.append(arguments.at(0).toString());
        return emitted;
    }
    StandInLog log() const { return StandInLog::read(m_tree->path("log.txt")); }
    // The plug-ins analysed since the last call.
    QStringList newRuns()
    {
        const QStringList all = log().pluginNames();
        const QStringList fresh = all.mid(m_runsSeen);
        m_runsSeen = int(all.size());
        return fresh;
    }
    QByteArray notSynthList() const { return m_tree->read("data/NotSynthList.txt"); }

    std::unique_ptr<FixtureTree> m_tree;
    int m_runsSeen = 0;
    QByteArray m_savedDataHome;
};

void TestVSTiScan::initTestCase()
{
    // Qt sets up its child-process handling with the first process it
    // starts. Done first on the scan thread, it leaves ThreadSanitizer (Qt is
    // not instrumented) blind to that thread's locking, and it reports races
    // that are none; one process started here first keeps its reports real.
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    QVERIFY(process.waitForFinished(30000));
}

void TestVSTiScan::init()
{
    m_tree = std::make_unique<FixtureTree>();
    m_runsSeen = 0;
    QVERIFY(m_tree->addFile("store/Host 9.exe", "Path=" + m_tree->path8("progs/Host 9/Host 9") + "\n"));
    QVERIFY(m_tree->addFile("progs/Host 9/Host 9", "#!/bin/sh\n"));
    QVERIFY(m_tree->makeExecutable("progs/Host 9/Host 9"));
    QVERIFY(m_tree->addFolder(kProgramVst2));
    QVERIFY(m_tree->addFolder(kProgramVst3));
    QVERIFY(m_tree->addFolder(kListedVst2));
    QVERIFY(m_tree->addFolder(kCommonVst3));
    QVERIFY(m_tree->addFolder("data"));
    QVERIFY(m_tree->addFolder("presets"));
    QVERIFY(m_tree->addFile("appdata/Morlund/Host 9_64/Vst2xPlugins Main.xml",
                            "<Vst2xPlugins><list name=\"Entries\" type=\"list\"><item>"
                            "<string name=\"Group\" value=\"PathList\"/>"
                            "<member name=\"Values\"><member name=\"PathList\"><list name=\"paths\" type=\"obj\">"
                            "<obj class=\"FNPath\"><string name=\"Path\" value=\"" + m_tree->path8("") + "\"/>"
                            "<string name=\"Name\" value=\"vst2\"/></obj>"
                            "</list></member></member></item></list></Vst2xPlugins>"));
    qputenv("EDITOR_APP_PATHS_DIR", m_tree->path8("store"));
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_tree->path8("appdata"));
    qputenv("COMMONPROGRAMFILES", m_tree->path8("common"));
    qputenv("STANDIN_ANALYSER_LOG", m_tree->path8("log.txt"));
}

void TestVSTiScan::cleanup()
{
    qunsetenv("EDITOR_APP_PATHS_DIR");
    qputenv("XDG_DATA_HOME", m_savedDataHome);
    qunsetenv("COMMONPROGRAMFILES");
    qunsetenv("STANDIN_ANALYSER_LOG");
    m_tree.reset();
}

void TestVSTiScan::vst3TwinSuppressesVst2()
{
    addPlugin(QString(kProgramVst3) + "Foo.vst3", StandInScript::exitingWith(0, QByteArray("1\nFoo Synth\n0\n")));
    addPlugin(QString(kListedVst2) + "Foo.dll", StandInScript::exitingWith(0, QByteArray("1\nFoo Old\n0\n")));
    // A VST3 file that yields no instrument does not stand for its twin.
    addPlugin(QString(kCommonVst3) + "Bar.vst3", StandInScript::exitingWith(0, QByteArray("1\nGeneric\n0\n")));
    addPlugin(QString(kListedVst2) + "Bar.dll", StandInScript::exitingWith(0, QByteArray("1\nBar Synth\n0\n")));

    auto info = makeInfo();
    QCOMPARE(scan(*info), (QStringList{"Foo.vst3", "Bar.vst3", "Bar.dll", ""}));
    QCOMPARE(newRuns(), (QStringList{"Foo.vst3", "Bar.vst3", "Bar.dll"}));
    QCOMPARE(notSynthList(), QByteArray("Foo.dll\n"));
    QCOMPARE(info->vstiNames(), (QStringList{"Bar Synth", "Foo Synth", "Audio Track", "MIDI Track", "Generic"}));
    VSTiInfoTestAccess access{*info};
    QCOMPARE(access.database().value("Foo Synth").version, 3);
    QCOMPARE(access.database().value("Bar Synth").version, 2);
    QCOMPARE(access.database().value("Bar Synth").file.absoluteFilePath(), m_tree->path(QString(kListedVst2) + "Bar.dll"));

    // The next scan: known and listed files are neither analysed nor named.
    QCOMPARE(scan(*info), (QStringList{"Bar.vst3", ""}));
    QCOMPARE(newRuns(), QStringList{"Bar.vst3"});
}

void TestVSTiScan::baseNames()
{
    // A known VST3 plug-in contributes its name up to the first dot ...
    const QString known = QString(kProgramVst3) + "Foo.x64.vst3";
    addPlugin(known, StandInScript::exitingWith(0, QByteArray("1\nFoo Synth\n0\n")));
    const QFileInfo file(m_tree->path(known));
    QVERIFY(m_tree->addFile("data/VSTiDatabase.xml",
                            "<!DOCTYPE VSTiDatabase>\n<dawlist><daw name=\"Key\"><vsti name=\"Foo Synth\" path=\""
                                + m_tree->path8(known) + "\" time=\""
                                + file.lastModified().toString(Qt::ISODate).toUtf8() + "\" size=\""
                                + QByteArray::number(file.size()) + "\" version=\"3\"/></daw></dawlist>\n"));
    addPlugin(QString(kListedVst2) + "Foo.dll", StandInScript::exitingWith(0, QByteArray("1\nFoo Old\n0\n")));
    addPlugin(QString(kListedVst2) + "Foo.x64.dll", StandInScript::exitingWith(0, QByteArray("1\nFoo Old 64\n0\n")));
    // ... a newly analysed one its name up to the last dot.
    addPlugin(QString(kCommonVst3) + "Baz.x64.vst3", StandInScript::exitingWith(0, QByteArray("1\nBaz Synth\n0\n")));
    addPlugin(QString(kProgramVst2) + "Baz.x64.dll", StandInScript::exitingWith(0, QByteArray("1\nBaz Old\n0\n")));

    auto info = makeInfo();
    QCOMPARE(scan(*info), (QStringList{"Baz.x64.vst3", "Baz.x64.dll", ""}));
    QCOMPARE(notSynthList(), QByteArray("Foo.dll\nFoo.x64.dll\n"));
    QCOMPARE(info->vstiNames(), (QStringList{"Baz Old", "Baz Synth", "Foo Synth", "Audio Track", "MIDI Track", "Generic"}));
}

void TestVSTiScan::fullScanAgainstUpdate()
{
    addPlugin(QString(kListedVst2) + "Plain.dll", StandInScript::exitingWith(3));
    addPlugin(QString(kListedVst2) + "Synth.dll", StandInScript::exitingWith(0, QByteArray("1\nSynth\n1\n1\nP\n0\n")));
    addPlugin(QString(kListedVst2) + "Flaky.dll", StandInScript::exitingWith(9));
    auto info = makeInfo();

    scan(*info);
    QCOMPARE(newRuns(), (QStringList{"Flaky.dll", "Plain.dll", "Synth.dll"}));
    QCOMPARE(notSynthList(), QByteArray("Plain.dll\n"));

    QCOMPARE(scan(*info), (QStringList{"Flaky.dll", ""}));
    QCOMPARE(newRuns(), QStringList{"Flaky.dll"});
    QCOMPARE(info->parametersOf("Synth"), (QList<ParameterEntry>{{"000000001", {"P"}}})); // from the database

    info->resetDatabaseForUpdate();
    scan(*info);
    QCOMPARE(newRuns(), (QStringList{"Flaky.dll", "Plain.dll"}));

    info->resetDatabaseForFullScan();
    scan(*info);
    QCOMPARE(newRuns(), (QStringList{"Flaky.dll", "Plain.dll", "Synth.dll"}));
    QCOMPARE(info->vstiNames(), (QStringList{"Synth", "Audio Track", "MIDI Track", "Generic"}));
}

void TestVSTiScan::finishBuildsListsNamesAndDatabase()
{
    // Two instruments in one VST3 file, regrouped by the exchange structure
    // (replace: only the parameters it names stay).
    StandInScript alpha = StandInScript::exitingWith(0, QByteArray("2\nzeta\n2\n1\nA\n0\n2\nB\n0\n"
                                                                   "alpha\n2\n3\nC\n1\nGrp\n3\nC again\n0\n"));
    alpha.structure = QByteArray("<VSTParametersStructure><Group name=\"Main\"><Param name=\"Second\" id=\"-4199\"/>"
                                 "<Param name=\"Third\" id=\"-4198\"/></Group></VSTParametersStructure>");
    addPlugin(QString(kProgramVst3) + "Alpha.vst3", alpha);
    // A structure file beside the plug-in is merged.
    addPlugin(QString(kListedVst2) + "Beta.dll", StandInScript::exitingWith(2, QByteArray("1\nBeta\n1\n5\nE\n0\n")));
    QVERIFY(m_tree->addFile(QString(kListedVst2) + "Beta.vstxml",
                            "<VSTParametersStructure><Group name=\"G\"><Param name=\"E2\" id=\"-4196\"/></Group>"
                            "<Param name=\"Extra\" id=\"10\"/></VSTParametersStructure>"));
    // A VST2 plug-in with a structure file named after its instrument: it
    // changes the list in memory, not the database file.
    addPlugin(QString(kListedVst2) + "Gamma.dll", StandInScript::exitingWith(0, QByteArray("1\nGamma\n1\n7\nG7\n0\n")));
    QVERIFY(m_tree->addFile(QString(kListedVst2) + "Gamma.vstxml",
                            "<VSTParametersStructure><Group name=\"Fancy\"><Param name=\"Seven\" id=\"-4194\"/>"
                            "</Group></VSTParametersStructure>"));

    auto info = makeInfo();
    scan(*info);
    QCOMPARE(info->vstiNames(), (QStringList{"alpha", "Beta", "Gamma", "zeta", "Audio Track", "MIDI Track", "Generic"}));
    QCOMPARE(info->parametersOf("zeta"), (QList<ParameterEntry>{{"000000002", {"Main", "Second"}}}));
    QCOMPARE(info->parametersOf("alpha"), (QList<ParameterEntry>{{"000000003", {"Main", "Third"}}}));
    QCOMPARE(info->parametersOf("Beta"), (QList<ParameterEntry>{{"000000005", {"G", "E2"}}, {"000001073", {"Extra"}}}));
    QCOMPARE(info->parametersOf("Gamma"), (QList<ParameterEntry>{{"000000007", {"Fancy", "Seven"}}}));
    QCOMPARE(info->parameterPath("Beta", "000001073"), QStringList{"Extra"});

    // The database file, read as XML: per instrument its version and
    // parameters as they stood before the VST2 structure files.
    QDomDocument document;
    QVERIFY(document.setContent(m_tree->read("data/VSTiDatabase.xml"), true));
    QCOMPARE(document.doctype().name(), QStringLiteral("VSTiDatabase"));
    QMap<QString, QString> written;
    const QDomElement daw = document.documentElement().firstChildElement("daw");
    QCOMPARE(daw.attribute("name"), QStringLiteral("Key"));
    for (QDomElement vsti = daw.firstChildElement("vsti"); !vsti.isNull(); vsti = vsti.nextSiblingElement("vsti")) {
        QStringList parameters;
        std::function<void(const QDomElement &, const QString &)> walk = [&](const QDomElement &node, const QString &path) {
            for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
                if (child.tagName() == "group")
                    walk(child, path + child.attribute("name") + "/");
                else
                    parameters.append(child.attribute("id") + "=" + path + child.attribute("name"));
            }
        };
        walk(vsti, QString());
        QVERIFY(QFileInfo::exists(vsti.attribute("path")));
        written.insert(vsti.attribute("name"), vsti.attribute("version") + " " + parameters.join(", "));
    }
    QCOMPARE(written, (QMap<QString, QString>{{"alpha", "3 00000000003=Main/Third"},
                                              {"Beta", "2 00000000005=G/E2, 00000004211=Extra"},
                                              {"Gamma", "2 00000000007=G7"},
                                              {"zeta", "3 00000000002=Main/Second"}}));
}

void TestVSTiScan::oddNamesKeepTheDatabaseReadable()
{
    // Control characters in the names an analyser reports must not make the
    // database file unreadable: it would be lost for every host.
    addPlugin(QString(kListedVst2) + "Odd.dll",
              StandInScript::exitingWith(0, QByteArray("1\nOdd\x01 Synth\n1\n3\nLe\x1bvel\n1\nA\x0cmp\n")));
    QVERIFY(m_tree->addFile("data/VSTiDatabase.xml",
                            "<!DOCTYPE VSTiDatabase>\n<dawlist><daw name=\"Other Host\"/></dawlist>\n"));
    auto info = makeInfo();
    scan(*info);
    QCOMPARE(info->parametersOf("Odd Synth"), (QList<ParameterEntry>{{"000000003", {"Amp", "Level"}}}));

    QDomDocument document;
    QVERIFY(document.setContent(m_tree->read("data/VSTiDatabase.xml"), true));
    const QDomElement first = document.documentElement().firstChildElement("daw");
    QCOMPARE(first.attribute("name"), QStringLiteral("Other Host"));
    QCOMPARE(first.nextSiblingElement("daw").firstChildElement("vsti").attribute("name"), QStringLiteral("Odd Synth"));
    // Read back by the next scan: the plug-in is known and not analysed again.
    QCOMPARE(scan(*info), QStringList{""});
    QCOMPARE(info->parametersOf("Odd Synth"), (QList<ParameterEntry>{{"000000003", {"Amp", "Level"}}}));
}

// Structure texts and files the finish cannot take are skipped, each
// instrument keeping its analyser result, and the others apply as before;
// none of them holds the finish up.
void TestVSTiScan::finishSkipsStructuresPastTheLimits()
{
    // Nested 20,000 deep: a minute and gigabytes for the DOM builder alone.
    StandInScript alpha = StandInScript::exitingWith(0, QByteArray("1\nAlpha\n1\n1\nA1\n0\n"));
    alpha.structure = "<VSTParametersStructure>" + QByteArray("<Group name=\"g\">").repeated(20000)
                      + "<Param name=\"Renamed\" id=\"-4200\"/>" + QByteArray("</Group>").repeated(20000)
                      + "</VSTParametersStructure>";
    addPlugin(QString(kProgramVst3) + "Alpha.vst3", alpha);
    // A FIFO beside the plug-in in place of its structure file.
    addPlugin(QString(kListedVst2) + "Beta.dll", StandInScript::exitingWith(2, QByteArray("1\nBeta\n1\n2\nB2\n0\n")));
    QVERIFY(m_tree->addFifo(QString(kListedVst2) + "Beta.vstxml"));
    // Twenty-four templates each using the next twice: 2 KB that would
    // expand to sixteen million groups.
    addPlugin(QString(kListedVst2) + "Gamma.dll", StandInScript::exitingWith(0, QByteArray("1\nGamma\n1\n3\nG3\n0\n")));
    QByteArray templates = "<VSTParametersStructure><Group name=\"top\" template=\"T0\"/>";
    for (int i = 0; i < 24; ++i)
        templates += "<Template name=\"T" + QByteArray::number(i) + "\"><Group name=\"a\" template=\"T"
                     + QByteArray::number(i + 1) + "\"/><Group name=\"b\" template=\"T" + QByteArray::number(i + 1)
                     + "\"/></Template>";
    templates += "<Template name=\"T24\"><Param name=\"Renamed\" id=\"-4198\"/></Template></VSTParametersStructure>";
    QVERIFY(m_tree->addFile(QString(kListedVst2) + "Gamma.vstxml", templates));
    // An ordinary structure file, applied as before.
    addPlugin(QString(kListedVst2) + "Delta.dll", StandInScript::exitingWith(0, QByteArray("1\nDelta\n1\n4\nD4\n0\n")));
    QVERIFY(m_tree->addFile(QString(kListedVst2) + "Delta.vstxml",
                            "<VSTParametersStructure><Group name=\"Amp\"><Param name=\"Level\" id=\"-4197\"/>"
                            "</Group></VSTParametersStructure>"));

    auto info = makeInfo();
    QElapsedTimer timer;
    timer.start();
    bool rescued = false;
    {
        const FifoRescue rescue(m_tree->path(QString(kListedVst2) + "Beta.vstxml"));
        scan(*info);
        rescued = rescue.rescued();
    }
    QVERIFY2(!rescued, "the finish waited for a writer on a FIFO");
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString("took %1 ms").arg(timer.elapsed())));
    QCOMPARE(info->parametersOf("Alpha"), (QList<ParameterEntry>{{"000000001", {"A1"}}}));
    QCOMPARE(info->parametersOf("Beta"), (QList<ParameterEntry>{{"000000002", {"B2"}}}));
    QCOMPARE(info->parametersOf("Gamma"), (QList<ParameterEntry>{{"000000003", {"G3"}}}));
    QCOMPARE(info->parametersOf("Delta"), (QList<ParameterEntry>{{"000000004", {"Amp", "Level"}}}));
}

void TestVSTiScan::sharedComponents()
{
    addPlugin("common/Morlund/Shared Components/Shared Synth/Shared Synth.dll",
              StandInScript::exitingWith(0, QByteArray("1\nShared Synth\n0\n")));
    auto info = makeInfo();
    QCOMPARE(scan(*info), (QStringList{"Shared Synth.dll", ""}));
    QCOMPARE(VSTiInfoTestAccess{*info}.database().value("Shared Synth").version, 3);
    // Known now, it is not analysed again.
    QCOMPARE(scan(*info), QStringList{""});

    // Without the variable the shared components are not looked for.
    info->resetDatabaseForFullScan();
    qunsetenv("COMMONPROGRAMFILES");
    QCOMPARE(scan(*info), QStringList{""});
}

void TestVSTiScan::noFoldersStillEndsAndWrites()
{
    qunsetenv("COMMONPROGRAMFILES");
    auto info = makeInfo();
    QCOMPARE(scan(*info, QString()), QStringList{""});
    QVERIFY(QFile::exists(m_tree->path("data/VSTiDatabase.xml")));
    QCOMPARE(newRuns(), QStringList());
}

void TestVSTiScan::gettersAnswerWhileASecondStartWaits()
{
    // What the start leaves for the getters: the database's lists and the
    // name list of before.
    const QString known = QString(kListedVst2) + "Known.dll";
    addPlugin(known, StandInScript::exitingWith(9));
    const QFileInfo file(m_tree->path(known));
    QVERIFY(m_tree->addFile("data/VSTiDatabase.xml",
                            "<!DOCTYPE VSTiDatabase>\n<dawlist><daw name=\"Key\"><vsti name=\"Db Synth\" path=\""
                                + m_tree->path8(known) + "\" time=\""
                                + file.lastModified().toString(Qt::ISODate).toUtf8() + "\" size=\""
                                + QByteArray::number(file.size()) + "\" version=\"2\">"
                                "<parameter id=\"5\" name=\"Level\"/></vsti></daw></dawlist>\n"));
    StandInScript slow = StandInScript::exitingWith(9);
    slow.sleepMs = 300;
    addPlugin(QString(kListedVst2) + "Slow.dll", slow);
    auto info = makeInfo();

    // The scan is held at its very end (with its lock) until the getters
    // have been read, so the second start certainly meets a running scan.
    std::atomic<bool> slowSeen{false};
    std::atomic<bool> gateOpen{false};
    connect(info.get(), &VSTiInfo::analyzingVSTi, info.get(),
            [&](const QString &name) {
                if (name == "Slow.dll")
                    slowSeen = true;
                while (name.isEmpty() && !gateOpen.load())
                    QThread::msleep(5);
            },
            Qt::DirectConnection);
    info->startAnalysis("Key");
    AnalyzeVSTiThread thread(info.get());
    thread.start(QThread::LowestPriority);
    std::atomic<bool> secondStartReturned{false};
    std::unique_ptr<std::thread> second;
    auto release = qScopeGuard([&] {
        gateOpen = true;
        thread.wait();
        if (second)
            second->join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(slowSeen.load(), 20000);

    second = std::make_unique<std::thread>([&] {
        info->startAnalysis("Key");
        secondStartReturned = true;
    });
    QTest::qSleep(200);
    QVERIFY(!secondStartReturned.load());
    QCOMPARE(info->vstiNames(), (QStringList{"Audio Track", "MIDI Track", "Generic"}));
    QCOMPARE(info->parametersOf("Db Synth"), (QList<ParameterEntry>{{"000000005", {"Level"}}}));
    QCOMPARE(info->parameterPath("Db Synth", "000000005"), QStringList{"Level"});
    QCOMPARE(info->fullName("DbSynth"), QStringLiteral("Db Synth"));
    QCOMPARE(info->hostParameters().size(), 11);

    release.dismiss();
    gateOpen = true;
    QVERIFY(thread.wait(30000));
    second->join();
    QVERIFY(secondStartReturned.load());
    QCOMPARE(log().pluginNames(), QStringList{"Slow.dll"});
}

void TestVSTiScan::destroyingTheThreadStopsTheScan()
{
    StandInScript slow = StandInScript::exitingWith(0, QByteArray("1\nSlow Synth\n0\n"));
    slow.sleepMs = 30000;
    addPlugin(QString(kListedVst2) + "A Slow.dll", slow);
    addPlugin(QString(kListedVst2) + "B After.dll", StandInScript::exitingWith(0, QByteArray("1\nAfter\n0\n")));
    auto info = makeInfo();
    info->startAnalysis("Key");
    QSignalSpy spy(info.get(), &VSTiInfo::analyzingVSTi);
    auto thread = std::make_unique<AnalyzeVSTiThread>(info.get());
    thread->start(QThread::LowestPriority);
    QTRY_COMPARE_WITH_TIMEOUT(log().started.size(), qsizetype(1), 20000);

    QElapsedTimer timer;
    timer.start();
    thread.reset();
    QVERIFY2(timer.elapsed() < 20000, "the scan did not stop when its thread was destroyed");

    // The analyser was killed, the next plug-in never started, nothing was
    // booked against the plug-in, and the scan still told it was over.
    const StandInLog runs = log();
    QCOMPARE(runs.started.size(), 1);
    QCOMPARE(runs.runs.size(), 0);
    QCOMPARE(::kill(pid_t(runs.started.first()), 0), -1);
    QCOMPARE(errno, ESRCH);
    QCOMPARE(notSynthList(), QByteArray());
    info->finishAnalysis();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QString());
    QCOMPARE(info->vstiNames(), (QStringList{"Audio Track", "MIDI Track", "Generic"}));
}

void TestVSTiScan::destroyingTheDatabaseStopsTheScan()
{
    StandInScript slow = StandInScript::exitingWith(0);
    slow.sleepMs = 30000;
    addPlugin(QString(kListedVst2) + "Slow.dll", slow);
    auto info = makeInfo();
    info->startAnalysis("Key");
    AnalyzeVSTiThread thread(info.get());
    thread.start(QThread::LowestPriority);
    QTRY_COMPARE_WITH_TIMEOUT(log().started.size(), qsizetype(1), 20000);

    QElapsedTimer timer;
    timer.start();
    info.reset(); // waits for the scan to stop
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(thread.wait(20000));
    QCOMPARE(::kill(pid_t(log().started.first()), 0), -1);
}

// A scan stopped while the analyser runs ends the analyser's own children
// too: a plug-in's helper process left running would hold the plug-in.
void TestVSTiScan::stoppedScanTakesTheAnalysersChildrenAlong()
{
    StandInScript slow = StandInScript::exitingWith(0, QByteArray("1\nSlow Synth\n0\n"));
    slow.spawnPidFile = m_tree->path8("child.pid");
    slow.sleepMs = 30000;
    addPlugin(QString(kListedVst2) + "Spawning.dll", slow);
    auto info = makeInfo();
    info->startAnalysis("Key");
    auto thread = std::make_unique<AnalyzeVSTiThread>(info.get());
    thread->start(QThread::LowestPriority);
    QTRY_VERIFY_WITH_TIMEOUT(spawnedChild(m_tree->path("child.pid")) > 0, 20000);
    const qint64 child = spawnedChild(m_tree->path("child.pid"));
    auto reap = qScopeGuard([child] {
        if (!processHasEnded(child))
            ::kill(pid_t(child), SIGKILL); // left running by the fault under test
    });

    thread.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(processHasEnded(child), "the analyser's child outlived the stopped scan", 10000);
    QCOMPARE(notSynthList(), QByteArray());
}

void TestVSTiScan::scansNeverOverlap()
{
    StandInScript quick = StandInScript::exitingWith(9);
    quick.sleepMs = 100;
    addPlugin(QString(kListedVst2) + "A.dll", quick);
    addPlugin(QString(kListedVst2) + "B.dll", quick);
    auto info = makeInfo();
    info->startAnalysis("Key");
    {
        AnalyzeVSTiThread first(info.get());
        AnalyzeVSTiThread second(info.get());
        first.start(QThread::LowestPriority);
        second.start(QThread::LowestPriority);
        QVERIFY(first.wait(30000));
        QVERIFY(second.wait(30000));
    }
    QList<StandInRun> runs = log().runs;
    QCOMPARE(runs.size(), 4);
    std::sort(runs.begin(), runs.end(), [](const StandInRun &a, const StandInRun &b) { return a.start < b.start; });
    for (qsizetype i = 1; i < runs.size(); ++i)
        QVERIFY2(runs[i].start >= runs[i - 1].end, "two analyser runs overlapped");
    // Each scan analysed both files, one after the other.
    QCOMPARE(log().pluginNames(), (QStringList{"A.dll", "B.dll", "A.dll", "B.dll"}));
}

QTEST_GUILESS_MAIN(TestVSTiScan)
#include "tst_vstiscan.moc"
