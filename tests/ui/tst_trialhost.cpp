// The README's recipe for trying the plug-in side on Linux: scripts/trial-host.sh
// sets up a host, its plug-ins and the stand-in analyser in a folder, and
// prints the environment to start the editor with. Started that way, the main
// window knows the host, the template page offers Remote, and the scan finds
// the instruments, writes the database and gives the knobs parameter names.

#include "ui/mainwindowrig.h"

#include "ui/analyzevsti.h"
#include "ui/editortemplate.h"
#include "ui/setup.h"

#include "plugindb/vstiinfo.h"
#include "remotemem/memaddress.h"
#include "widgets/ctext.h"
#include "widgets/editorfonts.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMap>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTest>

namespace {

const QString kHost = QStringLiteral("Cantor 13");
const QString kAnalyserName = QStringLiteral("vif_tarv3_tarv5_x64.exe");

struct ScriptRun {
    int exitCode = -1;
    QByteArray output;
};

ScriptRun runScript(const QStringList &arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 QStringList{QStringLiteral(EDITOR_SCRIPTS_DIR "/trial-host.sh")} + arguments);
    ScriptRun run;
    if (script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit)
        run.exitCode = script.exitCode();
    run.output = script.readAll();
    return run;
}

// The values that the script's "export" lines give, as a shell that runs
// those lines sees them.
QStringList exportedValues(const QByteArray &output, const QStringList &names)
{
    QString print = QStringLiteral("printf '%s\\0'");
    for (const QString &name : names)
        print += QStringLiteral(" \"$%1\"").arg(name);
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("eval \"$(grep '^ *export ' <<<\"$1\")\"; ") + print,
                 QStringLiteral("shell"), QString::fromLocal8Bit(output)});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {};
    QStringList values;
    for (const QByteArray &value : shell.readAllStandardOutput().split('\0'))
        values.append(QFile::decodeName(value));
    values.removeLast(); // after the last terminator
    return values;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTrialHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recipe_data();
    void recipe();
    void refusals_data();
    void refusals();
};

void TestTrialHost::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
    // Qt sets up its child-process handling with the first process it
    // starts; done here, on the GUI thread, ThreadSanitizer sees the scan
    // thread's own process handling as ordered after it.
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    QVERIFY(process.waitForFinished(30000));
}

void TestTrialHost::recipe_data()
{
    QTest::addColumn<bool>("otherChosenBefore");
    // A first start: the editor takes the one host it finds.
    QTest::newRow("first start") << false;
    // "Other" was chosen in Setup before: the host is chosen there now.
    QTest::newRow("Other chosen before") << true;
}

void TestTrialHost::recipe()
{
    QFETCH(bool, otherChosenBefore);
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    if (otherChosenBefore)
        rig.setSetting(kSettingDawName, kOtherDaw);

    // The editor's executable folder, with what the build puts beside it.
    const QString bin = rig.path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString &file : {QStringLiteral("BankPreset1.Q7E"), QStringLiteral("VSTiPreset.xml")})
        QVERIFY(QFile::link(QStringLiteral(EDITOR_BIN_DIR "/") + file, QDir(bin).filePath(file)));
    setExecutableDirForTesting(bin);

    // Quotes, an ampersand and blanks in the folder's name reach the shell
    // lines and the host's XML list intact. A second run over the folder
    // does the same again.
    const QString folder = rig.path(QStringLiteral("trial & error's host"));
    const QStringList arguments{QStringLiteral("--bin"), bin, QStringLiteral("--analyser"),
                                QStringLiteral(EDITOR_STANDIN_ANALYSER_DIR "/") + kAnalyserName, folder};
    ScriptRun run = runScript(arguments);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    run = runScript(arguments);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    const QString trial = QFileInfo(folder).canonicalFilePath();
    QVERIFY(!trial.isEmpty());
    QCOMPARE(QFileInfo(QDir(bin).filePath(kAnalyserName)).canonicalFilePath(),
             QFileInfo(QStringLiteral(EDITOR_STANDIN_ANALYSER_DIR "/") + kAnalyserName).canonicalFilePath());
    const QStringList values = exportedValues(run.output, {QStringLiteral("EDITOR_APP_PATHS_DIR"),
                                                           QStringLiteral("XDG_DATA_HOME")});
    QCOMPARE(values, (QStringList{trial + QStringLiteral("/App Paths"), trial + QStringLiteral("/data")}));
    qputenv("EDITOR_APP_PATHS_DIR", QFile::encodeName(values.at(0)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(values.at(1)));

    EditorMainWindow *w = rig.start();
    QCOMPARE(w->hostNames(), (QStringList{kOtherDaw, kHost}));
    w->show();
    EditorTemplate *page = w->templatePage();
    if (otherChosenBefore) {
        QCOMPARE(w->dawName(), kOtherDaw);
        QVERIFY(!page->btnRemote->isVisible());
        QVERIFY(!w->analyzeVSTiPanel());
        QMetaObject::invokeMethod(w, "fileSetup");
        QPointer<Setup> setup = w->setupPanel();
        QVERIFY(setup);
        QCOMPARE(setup->hostList(), (QStringList{kOtherDaw, kHost}));
        setup->close();
        QTRY_VERIFY(!setup);
        // What Setup's OK does with the host chosen in its menu.
        w->setDAWName(kHost);
    }
    QCOMPARE(w->dawName(), kHost);
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);
    QCOMPARE(panel->dawName(), kHost);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 60000);

    // The scan found the three instruments, and the effect is not one.
    QCOMPARE(w->info().vstiNames(), (QStringList{"Alpha Synth", "Beta Keys", "Gamma Pad", "Audio Track",
                                                 "MIDI Track", "Generic"}));
    const QString dataFolder = values.at(1) + kAppDataSubfolder;
    QDomDocument database;
    QVERIFY(database.setContent(readAll(dataFolder + QStringLiteral("/VSTiDatabase.xml"))));
    QMap<QString, QString> files; // instrument name to plug-in file
    const QDomNodeList entries = database.elementsByTagName(QStringLiteral("vsti"));
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement entry = entries.at(i).toElement();
        QCOMPARE(entry.parentNode().toElement().attribute(QStringLiteral("name")), kHost);
        files.insert(entry.attribute(QStringLiteral("name")), entry.attribute(QStringLiteral("path")));
    }
    QCOMPARE(files, (QMap<QString, QString>{{"Alpha Synth", trial + "/VST Plug-ins/Alpha Synth.dll"},
                                            {"Beta Keys", trial + "/VST Plug-ins/Beta Keys.dll"},
                                            {"Gamma Pad", trial + "/Cantor 13/vst3/Gamma Pad.vst3"}}));
    QCOMPARE(readAll(dataFolder + QStringLiteral("/NotSynthList.txt")), QByteArray("Echo Delay.dll\n"));

    // The template page offers Remote, and a remote template's knob shows
    // the name of the parameter the analyser reported.
    QVERIFY(page->btnRemote->isVisible());
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(MemAddress(0, 0, MemAddress::VstiName), QStringLiteral("AlphaSynth")));
    api->setValue(MemAddress(0, 0, MemAddress::ControlType), 0);
    QVERIFY(api->setString(MemAddress(0, 0, 0, 3), QStringLiteral("00000000a")));
    QTRY_COMPARE(page->knobText(0)->text(), QStringLiteral("Cutoff"));
}

void TestTrialHost::refusals_data()
{
    QTest::addColumn<QString>("folder"); // "" none; under the rig's root
    QTest::addColumn<QString>("said");

    QTest::newRow("no folder") << QString() << "usage:";
    QTest::newRow("a line break") << QStringLiteral("two\nlines") << "line break";
    QTest::newRow("too long") << QString(240, QLatin1Char('x')) << "too long";
}

void TestTrialHost::refusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, said);
    MainWindowRig rig;
    const QString bin = rig.path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QStringList arguments{QStringLiteral("--bin"), bin, QStringLiteral("--analyser"),
                          QStringLiteral(EDITOR_STANDIN_ANALYSER_DIR "/") + kAnalyserName};
    if (!folder.isEmpty())
        arguments.append(rig.path(folder));
    const ScriptRun run = runScript(arguments);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.output.contains(said.toUtf8()), run.output.constData());
    // Nothing was set up: no analyser beside the executable.
    QVERIFY(!QFileInfo::exists(QDir(bin).filePath(kAnalyserName)));
}

QTEST_MAIN(TestTrialHost)
#include "tst_trialhost.moc"
