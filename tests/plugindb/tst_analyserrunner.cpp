// The external analyser runner, against the stand-in analyser.

#include "plugindb/pluginfilter.h"
#include "plugindb/vstiinfo.h"

#include "plugindb/fixturetree.h"
#include "plugindb/standin.h"
#include "plugindb/vstiinfotestaccess.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

#include <cerrno>
#include <signal.h>

// Each slot gets a fresh FixtureTree, VSTiInfo and PluginFilter from init(), and cleanup() drops
// them again, so records, NotSynthList.txt and the run log never carry over between test functions
// or data rows.
class TestAnalyserRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exitCodes_data();
    void exitCodes();
    void resultTexts_data();
    void resultTexts();
    void timeLimit();
    void killedAnalyserTakesItsChildrenAlong();
    void instrumentsOfOneRunShareTheStructureText();
    void crash();
    void missingAnalyser();
    void argumentsAndExchangeFiles();
    void structuresBesideThePlugin();
    void readResultLineStops();

private:
    // Writes the script text as the plug-in file itself under plugins/, so the analyser reads its
    // instructions from the path it is given. Returns the full path, or an empty string when the
    // file could not be written.
    QString addPlugin(const QString &name, const StandInScript &script)
    {
        const QString relative = "plugins/" + name;
        if (!m_tree->addFile(relative, script.text()))
            return {};
        return m_tree->path(relative);
    }
    // Runs the analyser on the plug-in and describes the records it made.
    QStringList analyse(const QString &pluginPath, bool isVst2 = false)
    {
        m_info->analysePlugin(pluginPath, isVst2, *m_filter);
        // Each record becomes its name, a colon, then its parameters as remoteNumber=name@groups
        // joined by commas, with group names joined by '/'. For example: "Synth
        // A:000001069=Cutoff@Osc/Main".
        QStringList records;
        for (const AnalysedInstrument &record : VSTiInfoTestAccess{*m_info}.analysedInstruments()) {
            QStringList parameters;
            for (const AnalysedParameter &parameter : record.parameters)
                parameters.append(parameter.remoteNumber + "=" + QString::fromUtf8(parameter.name) + "@"
                                  + QString::fromUtf8(parameter.groupNames.join('/')));
            records.append(QString::fromUtf8(record.name) + ":" + parameters.join(','));
        }
        return records;
    }
    // Empty when no plug-in was listed, since read() gives an empty array for a missing file.
    QByteArray notSynthList() const { return m_tree->read("data/NotSynthList.txt"); }
    // The log path reaches the analyser through STANDIN_ANALYSER_LOG, set in init(). A missing log
    // reads as no runs and no starts.
    StandInLog log() const { return StandInLog::read(m_tree->path("log.txt")); }

    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<VSTiInfo> m_info;
    std::unique_ptr<PluginFilter> m_filter;
};

void TestAnalyserRunner::init()
{
    // The data folder must exist before VSTiInfo and PluginFilter are given it. The variable is
    // set before any run, so every analyser process inherits the log path. The known table maps
    // the plug-in name Known to the instruments "Known A" and "Known B", which is where the
    // fallback records in the rows below come from.
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->addFolder("data"));
    qputenv("STANDIN_ANALYSER_LOG", m_tree->path8("log.txt"));
    m_info = std::make_unique<VSTiInfo>(QDir(EDITOR_STANDIN_ANALYSER_DIR), QDir(m_tree->path("presets")),
                                        QDir(m_tree->path("data")), PluginDataTables());
    m_filter = std::make_unique<PluginFilter>(m_tree->path8("data"),
                                              PluginDataTables::parseKnownInstruments("Known|Known A|Known B\n"));
}

void TestAnalyserRunner::cleanup()
{
    // Objects holding paths inside the tree are dropped before the tree, whose temporary folder
    // goes with it.
    qunsetenv("STANDIN_ANALYSER_LOG");
    m_filter.reset();
    m_info.reset();
    m_tree.reset();
}

void TestAnalyserRunner::exitCodes_data()
{
    // Per the rows, code 0 takes the result text; without one it falls back to the known table, or
    // lists an unknown file. Codes 1 and 4 to 7 ignore the result and use the table for a known
    // file; an unknown one is listed by 4 to 7 but not by 1. Code 2 takes the result only with a
    // structure file beside the plug-in, otherwise the table. Codes 3 and 8 record nothing and
    // list even a known file. Codes 9 and 255 record and list nothing.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("known");      // the file name is in the known-instrument table
    QTest::addColumn<bool>("withResult"); // a result text naming "Synth A"
    QTest::addColumn<bool>("beside");     // "Synth A.vstxml" lies beside the plug-in
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("notSynth");

    const QStringList fromResult{"Synth A:"};
    const QStringList fromTable{"Known A:", "Known B:"};
    QTest::newRow("0 reads the result") << 0 << true << true << false << fromResult << false;
    QTest::newRow("0 without result, known") << 0 << true << false << false << fromTable << false;
    QTest::newRow("0 without result, unknown") << 0 << false << false << false << QStringList() << true;
    QTest::newRow("1, known") << 1 << true << true << false << fromTable << false;
    QTest::newRow("1, unknown") << 1 << false << true << false << QStringList() << false;
    QTest::newRow("2 with a structure beside") << 2 << false << true << true << fromResult << false;
    QTest::newRow("2 without, known") << 2 << true << true << false << fromTable << false;
    QTest::newRow("2 without, unknown") << 2 << false << true << false << QStringList() << false;
    QTest::newRow("2 without result, unknown") << 2 << false << false << false << QStringList() << true;
    QTest::newRow("3, known") << 3 << true << true << false << QStringList() << true;
    for (int code = 4; code <= 7; ++code) {
        QTest::addRow("%d, known", code) << code << true << true << false << fromTable << false;
        QTest::addRow("%d, unknown", code) << code << false << true << false << QStringList() << true;
    }
    QTest::newRow("8, known") << 8 << true << true << false << QStringList() << true;
    QTest::newRow("9, known") << 9 << true << true << false << QStringList() << false;
    QTest::newRow("255, unknown") << 255 << false << false << false << QStringList() << false;
}

void TestAnalyserRunner::exitCodes()
{
    QFETCH(int, exitCode);
    QFETCH(bool, known);
    QFETCH(bool, withResult);
    QFETCH(bool, beside);
    // The result text names one instrument, "Synth A", with no parameters, so a record "Synth A:"
    // can only come from it.
    StandInScript script = StandInScript::exitingWith(exitCode);
    if (withResult)
        script.result = QByteArray("1\nSynth A\n0\n");
    const QString fileName = known ? "Known.dll" : "Unknown.dll";
    const QString plugin = addPlugin(fileName, script);
    // The structure file is named after the instrument in the result text, so it pairs with "Synth
    // A".
    if (beside)
        QVERIFY(m_tree->addFile("plugins/Synth A.vstxml", "<VSTParametersStructure/>"));

    // The plug-in is analysed as VST2 so the loop below can check that the flag reaches every
    // record.
    QTEST(analyse(plugin, true), "records");
    QFETCH(bool, notSynth);
    // An unknown file is listed once, as its bare file name followed by a newline.
    QCOMPARE(notSynthList(), notSynth ? (fileName.toUtf8() + "\n") : QByteArray());
    for (const AnalysedInstrument &record : VSTiInfoTestAccess{*m_info}.analysedInstruments()) {
        QCOMPARE(record.pluginPath, QFile::encodeName(plugin));
        QVERIFY(record.isVst2);
    }
    // Whatever the exit code, the analyser runs exactly once for the plug-in.
    QCOMPARE(log().runs.size(), 1);
}

void TestAnalyserRunner::resultTexts_data()
{
    // The result text is a count of instruments, then for each its name and parameter count, and
    // for each parameter its id, name, group count and group names, one item per line. Ids appear
    // as a 0 followed by eight hex digits of their 32-bit value. For example, 4201 is 0x1069 and
    // gives "000001069", and -1 gives "0ffffffff".
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("notSynth");

    QTest::newRow("one without parameters") << QByteArray("1\nSynth A\n0\n") << QStringList{"Synth A:"} << false;
    QTest::newRow("parameter with groups") << QByteArray("1\nSynth A\n1\n4201\nCutoff\n2\nOsc\nMain\n")
                                           << QStringList{"Synth A:000001069=Cutoff@Osc/Main"} << false;
    QTest::newRow("negative id") << QByteArray("1\nS\n2\n-1\nP\n0\n0\nQ\n0")
                                 << QStringList{"S:0ffffffff=P@,000000000=Q@"} << false;
    QTest::newRow("CRLF") << QByteArray("1\r\nSynth A\r\n1\r\n7\r\nLevel\r\n1\r\nAmp\r\n")
                          << QStringList{"Synth A:000000007=Level@Amp"} << false;
    QTest::newRow("blanks around") << QByteArray("  1 \n \tSynth A \t\n0\n") << QStringList{"Synth A:"} << false;
    // sizeof withNul - 1 keeps the embedded NUL but drops the array's terminator.
    static const char withNul[] = "1\nSynth\0junk\n0\n";
    QTest::newRow("NUL ends a line") << QByteArray(withNul, sizeof withNul - 1) << QStringList{"Synth:"} << false;
    // Characters the database file could not carry are dropped.
    QTest::newRow("control characters") << QByteArray("1\nSyn\x01th\x1f\n1\n7\n\x0b" "Cut\x7f" "off\n1\nA\x02mp\n")
                                        << QStringList{"Synth:000000007=Cut\x7f" "off@Amp"} << false;
    QTest::newRow("8-bit name") << QByteArray("1\nGr\xc3\xbc\xc3\x9f" "e\n0\n")
                                << QStringList{QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e:")} << false;
    // When the text is cut short or a number line does not parse, the instruments completed before
    // the fault are kept and the plug-in is listed. "ends early" and "count not a number" each
    // keep one record; the other faulty rows break inside the first instrument and keep none.
    QTest::newRow("ends early") << QByteArray("2\nSynth A\n0\n") << QStringList{"Synth A:"} << true;
    QTest::newRow("first line not a number") << QByteArray("abc\n1\nX\n0\n") << QStringList() << true;
    QTest::newRow("count not a number") << QByteArray("2\nA\n0\nB\nx\n") << QStringList{"A:"} << true;
    QTest::newRow("id not a number") << QByteArray("1\nA\n1\nzz\nP\n0\n") << QStringList() << true;
    QTest::newRow("group names cut short") << QByteArray("1\nA\n1\n5\nP\n3\nG1\n") << QStringList() << true;
    // An empty name still counts toward the instrument total but makes no record; "Generic" is
    // dropped the same way.
    QTest::newRow("empty names count") << QByteArray("2\n\nB\n0\n") << QStringList{"B:"} << false;
    QTest::newRow("Generic is dropped") << QByteArray("2\nGeneric\n0\nSynth\n0\n") << QStringList{"Synth:"} << false;
    // A count of zero is a valid empty answer and lists nothing, unlike an empty text.
    QTest::newRow("no instruments") << QByteArray("0\n") << QStringList() << false;
    QTest::newRow("empty text") << QByteArray() << QStringList() << true;
}

void TestAnalyserRunner::resultTexts()
{
    QFETCH(QByteArray, result);
    // Unknown.vst3 is not in the known table, so no fallback records can hide a failed parse.
    const QString plugin = addPlugin("Unknown.vst3", StandInScript::exitingWith(0, result));
    QTEST(analyse(plugin), "records");
    QFETCH(bool, notSynth);
    QCOMPARE(notSynthList(), notSynth ? QByteArray("Unknown.vst3\n") : QByteArray());
}

void TestAnalyserRunner::timeLimit()
{
    // The script sleeps 30 s against a 300 ms limit. The 20 s bound leaves room for a slow machine
    // but still fails if the runner waited for the script to finish.
    StandInScript script = StandInScript::exitingWith(0, QByteArray("1\nLate\n0\n"));
    script.sleepMs = 30000;
    const QString plugin = addPlugin("Slow.dll", script);
    m_info->setAnalyserTimeout(300);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(analyse(plugin), QStringList());
    QVERIFY2(timer.elapsed() < 20000, "the analyser was not stopped at its time limit");
    QCOMPARE(notSynthList(), QByteArray("Slow.dll\n"));
    // It was killed and is gone.
    const StandInLog runs = log();
    // A start line without a run line shows that the process began but never finished its run.
    QCOMPARE(runs.started.size(), 1);
    QCOMPARE(runs.runs.size(), 0);
    // Signal 0 only probes the pid; failing with ESRCH means no such process remains.
    QCOMPARE(::kill(pid_t(runs.started.first()), 0), -1);
    QCOMPARE(errno, ESRCH);
}

// A plug-in's helper process, started by the analyser, ends with it when
// the analyser is killed at its time limit.
void TestAnalyserRunner::killedAnalyserTakesItsChildrenAlong()
{
    // The result would name "Late", yet no record is expected because the analyser is killed
    // before it finishes.
    StandInScript script = StandInScript::exitingWith(0, QByteArray("1\nLate\n0\n"));
    script.spawnPidFile = m_tree->path8("child.pid");
    script.sleepMs = 60000;
    const QString plugin = addPlugin("Spawning.dll", script);
    // Long enough for a loaded machine to start the stand-in and its child.
    m_info->setAnalyserTimeout(3000);
    QCOMPARE(analyse(plugin), QStringList());
    QCOMPARE(notSynthList(), QByteArray("Spawning.dll\n"));

    // Read after analyse returns; zero means the pid file was never written.
    const qint64 child = spawnedChild(m_tree->path("child.pid"));
    QVERIFY2(child > 0, "the stand-in did not get to start its child before it was killed");
    // The guard kills the child at scope exit only if it is still running, so a failed check
    // leaves no process behind after the test.
    auto reap = qScopeGuard([child] {
        if (!processHasEnded(child))
            ::kill(pid_t(child), SIGKILL); // left running by the fault under test
    });
    // Polls for up to 10 s. An orphaned child may stay a zombie until its new parent reaps it, and
    // processHasEnded counts that as ended.
    QTRY_VERIFY2_WITH_TIMEOUT(processHasEnded(child), "the analyser's child outlived it", 10000);
    // The analyser itself, the first pid in the log's start lines, must have ended too.
    QVERIFY(processHasEnded(log().started.value(0)));
}

// One structure text for every instrument the run reports, not a copy each.
void TestAnalyserRunner::instrumentsOfOneRunShareTheStructureText()
{
    QByteArray structure = "<VSTParametersStructure>";
    for (int i = 0; i < 2000; ++i)
        structure += "<Param name=\"P" + QByteArray::number(i) + "\" id=\"" + QByteArray::number(i) + "\"/>";
    structure += "</VSTParametersStructure>";
    // Twenty instruments without parameters, all reported by one run that also writes the
    // structure text.
    QByteArray result = "20\n";
    for (int i = 0; i < 20; ++i)
        result += "Synth " + QByteArray::number(i) + "\n0\n";
    StandInScript script = StandInScript::exitingWith(0, result);
    script.structure = structure;
    QCOMPARE(analyse(addPlugin("Many.vst3", script)).size(), 20);

    const QHash<QString, QByteArray> kept = VSTiInfoTestAccess{*m_info}.exchangeStructures();
    QCOMPARE(kept.size(), 20);
    // Comparing data pointers rather than contents tells a shared QByteArray from an equal copy,
    // because implicitly shared arrays point to one buffer.
    const char *shared = kept.value("Synth 0").constData();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        QCOMPARE(it.value(), structure);
        QVERIFY2(it.value().constData() == shared, qPrintable(it.key() + " holds a copy of its own"));
    }

    // The next run's text is its own.
    script.structure = structure + "\n";
    analyse(addPlugin("Other.vst3", script));
    QVERIFY(VSTiInfoTestAccess{*m_info}.exchangeStructures().value("Synth 0").constData() != shared);
}

void TestAnalyserRunner::crash()
{
    // The script writes a valid result but then crashes, and no record is taken from it.
    StandInScript script = StandInScript::exitingWith(0, QByteArray("1\nSynth A\n0\n"));
    script.crash = true;
    QCOMPARE(analyse(addPlugin("Crashing.dll", script)), QStringList());
    QCOMPARE(notSynthList(), QByteArray("Crashing.dll\n"));
    // A crashing run of a known plug-in falls back to the known table.
    QCOMPARE(analyse(addPlugin("Known.dll", script)), (QStringList{"Known A:", "Known B:"}));
}

void TestAnalyserRunner::missingAnalyser()
{
    // The analyser folder does not exist, so no run can start and only the known table can supply
    // records.
    VSTiInfo info(QDir(m_tree->path("no-analyser")), QDir(m_tree->path("presets")), QDir(m_tree->path("data")),
                  PluginDataTables());
    const StandInScript script = StandInScript::exitingWith(0, QByteArray("1\nSynth A\n0\n"));
    // false is passed for VST2, so the check below shows that fallback records take the flag from
    // the call.
    info.analysePlugin(addPlugin("Known.vst3", script), false, *m_filter);
    info.analysePlugin(addPlugin("Unknown.vst3", script), false, *m_filter);
    const QList<AnalysedInstrument> records = VSTiInfoTestAccess{info}.analysedInstruments();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].name, QByteArray("Known A"));
    QVERIFY(!records[0].isVst2);
    QCOMPARE(notSynthList(), QByteArray("Unknown.vst3\n"));
}

void TestAnalyserRunner::argumentsAndExchangeFiles()
{
    // Leftovers of an earlier run are deleted before the analyser starts.
    QVERIFY(m_tree->addFile("data/VIVuRidoVideda.txt", "1\nStale\n0\n"));
    QVERIFY(m_tree->addFile("data/VIVuRidoVideda.vstxml", "stale"));
    // The structure text carries a CRLF and an embedded NUL to show it is kept byte for byte.
    // sizeof raw - 1 keeps the NUL and drops only the terminator.
    static const char raw[] = "<VSTParametersStructure>\r\n<Param name=\"a\" id=\"1\"/>\0</VSTParametersStructure>";
    const QByteArray structure(raw, sizeof raw - 1);
    StandInScript script = StandInScript::exitingWith(0, QByteArray("2\nSynth A\n0\nSynth B\n0\n"));
    script.structure = structure;
    const QString plugin = addPlugin("Two.vst3", script);
    QCOMPARE(analyse(plugin), (QStringList{"Synth A:", "Synth B:"}));

    const StandInLog runs = log();
    QCOMPARE(runs.runs.size(), 1);
    // The analyser gets three arguments: the plug-in path, then the result file and the structure
    // file inside the data folder.
    QCOMPARE(runs.runs[0].arguments, (QStringList{plugin, m_tree->path("data/VIVuRidoVideda.txt"),
                                                  m_tree->path("data/VIVuRidoVideda.vstxml")}));
    // False here means the stale files written above were already gone when the script started.
    QVERIFY(!runs.runs[0].resultExisted);
    QVERIFY(!runs.runs[0].structureExisted);
    // ... and after it has ended.
    QVERIFY(!QFile::exists(m_tree->path("data/VIVuRidoVideda.txt")));
    QVERIFY(!QFile::exists(m_tree->path("data/VIVuRidoVideda.vstxml")));
    // The structure text is kept byte for byte for every instrument.
    const QHash<QString, QByteArray> kept = VSTiInfoTestAccess{*m_info}.exchangeStructures();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.value("Synth A"), structure);
    QCOMPARE(kept.value("Synth B"), structure);
    // Structures that came through the exchange file leave the list of structures found beside the
    // plug-in empty.
    QVERIFY(VSTiInfoTestAccess{*m_info}.pluginStructureNames().isEmpty());
}

void TestAnalyserRunner::structuresBesideThePlugin()
{
    QVERIFY(m_tree->addFile("plugins/Synth A.vstxml", "<VSTParametersStructure/>"));
    // Exit code 2 with a structure file only for "Synth A". The result's order is kept, and the
    // instrument without a file gets the known table's records in its place.
    const QString plugin = addPlugin("Known.vst3", StandInScript::exitingWith(2, QByteArray("3\nSynth A\n0\nSynth B\n0\nSynth A\n0\n")));
    // "Synth B" has no structure file: the plug-in is recorded by its file
    // name in its place.
    QCOMPARE(analyse(plugin), (QStringList{"Synth A:", "Known A:", "Known B:", "Synth A:"}));
    VSTiInfoTestAccess access{*m_info};
    // The path map holds one entry per name, while the name list keeps one entry per record, so
    // the repeated "Synth A" appears twice.
    QCOMPARE(access.pluginStructurePaths(), (QHash<QString, QString>{{"Synth A", m_tree->path("plugins/Synth A.vstxml")}}));
    QCOMPARE(access.pluginStructureNames(), (QStringList{"Synth A", "Synth A"}));
    // No structure text came through the exchange file in this run.
    QVERIFY(access.exchangeStructures().isEmpty());
}

void TestAnalyserRunner::readResultLineStops()
{
    // A tree of its own, since readResultLine takes a file directly and needs no VSTiInfo.
    FixtureTree tree;
    QVERIFY(tree.addFile("r.txt", "a\r\nb"));
    QFile file(tree.path("r.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool stop = false;
    // The carriage return of the CRLF is stripped, and the last line is returned even without a
    // line end.
    QCOMPARE(readResultLine(file, stop), QStringLiteral("a"));
    QCOMPARE(readResultLine(file, stop), QStringLiteral("b"));
    QVERIFY(!stop);
    // Reading past the end returns an empty string and sets stop.
    QCOMPARE(readResultLine(file, stop), QString());
    QVERIFY(stop);
    file.seek(0);
    QCOMPARE(readResultLine(file, stop), QString()); // a set flag stops every read
}

QTEST_GUILESS_MAIN(TestAnalyserRunner)
#include "tst_analyserrunner.moc"
