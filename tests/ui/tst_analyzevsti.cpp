// The plug-in analysis panel on the main window, scanning a host whose
// plug-ins script the stand-in analyser: what the panel shows while it
// scans and when it ends, its message read whole over the running LED
// strip, that each panel scans once, the main window
// destroyed in the middle of a long analyser run, the VSTi Database
// commands that open it, a large database read and written while the window
// goes on answering, and a database that cannot be saved.

#include "common/cputimer.h"
#include "common/filesystemfaults.h"
#include "common/gallery.h"
#include "common/messageoverstrip.h"
#include "plugindb/databasegenerator.h"
#include "plugindb/standin.h"
#include "ui/mainwindowrig.h"
#include "ui/standinexecutabledir.h"

#include "ui/analyzevsti.h"
#include "ui/editortemplate.h"

#include "plugindb/vstiinfo.h"
#include "remotemem/memaddress.h"
#include "widgets/ctext.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include <unistd.h>

namespace {

const QString kVst2Folder = QStringLiteral("programs/Cantor 13/VSTPlugIns/");

// A plug-in the analyser takes this long over and finds these instruments
// in (the analyser's result text), or none (exit code 3: not a synth).
StandInScript plugin(int sleepMs, const QByteArray &result = {})
{
    StandInScript script = result.isEmpty() ? StandInScript::exitingWith(3) : StandInScript::exitingWith(0, result);
    script.sleepMs = sleepMs;
    return script;
}

// One instrument with one parameter, "Cutoff", remote number 000000001.
const QByteArray kAlphaResult("1\nAlpha Synth\n1\n1\nCutoff\n0\n");
const QByteArray kBetaResult("1\nBeta Synth\n0\n");

// The fixture host, the stand-in as its analyser, and its plug-in folder.
struct ScanRig : MainWindowRig {
    ScanRig()
    {
        setSetting(kSettingPortName, kNotAssignedPort);
        addHost(fixtureHost(), QStringLiteral("Cantor"));
        QVERIFY(QDir().mkpath(path(kVst2Folder)));
        QVERIFY(useStandInExecutableDir(path(QStringLiteral("bin"))));
        qputenv("STANDIN_ANALYSER_LOG", QFile::encodeName(path(QStringLiteral("log.txt"))));
        qputenv("COMMONPROGRAMFILES", QFile::encodeName(path(QStringLiteral("common"))));
    }
    ~ScanRig()
    {
        closeWindow();
        qunsetenv("STANDIN_ANALYSER_LOG");
        qunsetenv("COMMONPROGRAMFILES");
    }

    void addPlugin(const QString &name, const StandInScript &script)
    {
        QFile file(path(kVst2Folder + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.text());
    }
    StandInLog log() const { return StandInLog::read(path(QStringLiteral("log.txt"))); }
    QString dataFile(const QString &name) const
    {
        return path(QStringLiteral("data")) + kAppDataSubfolder + QLatin1Char('/') + name;
    }
    QByteArray read(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs the window's analysis panel to its end.
    void waitForTheAnalysis()
    {
        QPointer<AnalyzeVSTi> panel = window()->analyzeVSTiPanel();
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    }
};

} // namespace

class TestAnalyzeVSTi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanToTheEnd();
    void nothingToAnalyse();
    void messageReadsOverTheStrip();
    void secondOpener();
    void showEventsStartNoSecondScan();
    void windowDestroyedMidScan();
    void databaseCommands_data();
    void databaseCommands();
    void largeDatabaseKeepsTheWindowAnswering();
    void databaseThatCannotBeSavedIsNamed();
    void databaseTooLargeToReadIsKeptAside();
};

void TestAnalyzeVSTi::initTestCase()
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

void TestAnalyzeVSTi::scanToTheEnd()
{
    ScanRig rig;
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(300, kAlphaResult));
    rig.addPlugin(QStringLiteral("Beta.dll"), plugin(300, kBetaResult));
    rig.addPlugin(QStringLiteral("Gamma.dll"), plugin(300));
    EditorMainWindow *w = rig.start();
    // Template 1 names Alpha Synth (by its short name) and its first
    // parameter on knob A1; nothing knows them before the scan.
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(MemAddress(0, 0, MemAddress::VstiName), QStringLiteral("AlphaSynth")));
    api->setValue(MemAddress(0, 0, MemAddress::ControlType), 0);
    QVERIFY(api->setString(MemAddress(0, 0, 0, 3), QStringLiteral("000000001")));
    CText *knobA1 = w->templatePage()->knobText(0);
    QCOMPARE(knobA1->text(), QString());

    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);
    QCOMPARE(panel->dawName(), MainWindowRig::fixtureHost());
    QCOMPARE(panel->txtMessage->text(), QStringLiteral("Scanning VSTi"));
    QCOMPARE(panel->txtAnalyzeFile->text(), QString());
    QVERIFY(!w->btnWindowClose->isVisible());
    QSignalSpy finished(panel.data(), &AnalyzeVSTi::finished);
    QString fileLineAtEnd = QStringLiteral("unset");
    bool cursorAtEnd = true;
    connect(panel.data(), &AnalyzeVSTi::finished, this, [&] {
        fileLineAtEnd = panel->txtAnalyzeFile->text();
        cursorAtEnd = QApplication::overrideCursor() != nullptr;
    });

    w->show();
    QStringList fileLines;
    QList<int> animationSteps;
    bool refusedToClose = false;
    QElapsedTimer clock;
    clock.start();
    while (panel && finished.isEmpty() && clock.elapsed() < 20000) {
        const QString line = panel->txtAnalyzeFile->text();
        if (fileLines.isEmpty() || fileLines.last() != line)
            fileLines.append(line);
        if (panel->isStarted()) {
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            QVERIFY(!w->btnWindowClose->isVisible());
            if (!animationSteps.contains(panel->animationStep()))
                animationSteps.append(panel->animationStep());
        }
        if (line == QLatin1String("[File: Beta.dll]") && !refusedToClose) {
            const QImage shot = gallery::shoot(w, QStringLiteral("analysis-mid-scan"));
            // The hidden close button leaves bare panel.
            QCOMPARE(gallery::drawnIn(shot, kCloseButtonArea), QString());
            // Neither the panel nor the window closes while it scans.
            QVERIFY(!panel->close());
            QVERIFY(!w->close());
            QVERIFY(panel->isVisible() && w->isVisible());
            refusedToClose = true;
        }
        QTest::qWait(5);
    }
    QTRY_VERIFY(!panel);
    QVERIFY(refusedToClose);
    QVERIFY(animationSteps.size() > 3); // the LED strip runs

    // The file line named each plug-in in turn, and was empty at the end
    // (while the database was written too).
    if (fileLines.size() > 1 && fileLines.last().isEmpty())
        fileLines.removeLast();
    QCOMPARE(fileLines, (QStringList{QString(), QStringLiteral("[File: Alpha.dll]"), QStringLiteral("[File: Beta.dll]"),
                                     QStringLiteral("[File: Gamma.dll]")}));
    QCOMPARE(fileLineAtEnd, QString());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!cursorAtEnd);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(w->btnWindowClose->isVisible());
    QCOMPARE(w->overlayCount(), 0);
    QCOMPARE(rig.log().pluginNames(), (QStringList{"Alpha.dll", "Beta.dll", "Gamma.dll"}));
    const QByteArray database = rig.read(rig.dataFile(QStringLiteral("VSTiDatabase.xml")));
    QVERIFY(database.contains("Alpha Synth"));
    QVERIFY(database.contains("Beta Synth"));
    QCOMPARE(rig.read(rig.dataFile(QStringLiteral("NotSynthList.txt"))), QByteArray("Gamma.dll\n"));
    // The template page was told: knob A1 now shows the parameter's name.
    QCOMPARE(knobA1->text(), QStringLiteral("Cutoff"));
}

void TestAnalyzeVSTi::nothingToAnalyse()
{
    ScanRig rig;
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);
    QSignalSpy finished(panel.data(), &AnalyzeVSTi::finished);
    w->show();
    QCOMPARE(panel->txtMessage->text(), QStringLiteral("Scanning VSTi"));
    QCOMPARE(panel->txtAnalyzeFile->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 10000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(rig.log().started.isEmpty());
    QVERIFY(QFile::exists(rig.dataFile(QStringLiteral("VSTiDatabase.xml"))));
}

void TestAnalyzeVSTi::messageReadsOverTheStrip()
{
    ScanRig rig;
    rig.addPlugin(QStringLiteral("Slow.dll"), plugin(30000, kAlphaResult));
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(panel->animationStep() > 0, 10000);

    // "Scanning VSTi" stays whole while the strip passes under its letters:
    // no lit LED touches one.
    QCOMPARE(messageoverstrip::readsWhole(panel, panel->lblAnimation, panel->txtMessage,
                                          QStringLiteral("analysis, the LED strip under the message")),
             QString());
}

void TestAnalyzeVSTi::secondOpener()
{
    ScanRig rig;
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(300, kAlphaResult));
    rig.addPlugin(QStringLiteral("Beta.dll"), plugin(300));
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    w->show();
    QTRY_VERIFY(panel->isStarted());
    // Asked for again while it scans: the same panel goes on, and the
    // request waits for it.
    w->showAnalyzeVSTi();
    QCOMPARE(w->analyzeVSTiPanel(), panel.data());
    QCOMPARE(w->overlayCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    // The waiting request's panel finds every plug-in analysed or listed.
    rig.waitForTheAnalysis();
    QCOMPARE(rig.log().pluginNames(), (QStringList{"Alpha.dll", "Beta.dll"}));
    QCOMPARE(rig.log().started.size(), 2);
    QCOMPARE(w->overlayCount(), 0);
}

void TestAnalyzeVSTi::showEventsStartNoSecondScan()
{
    ScanRig rig;
    for (const char *name : {"Alpha.dll", "Beta.dll", "Gamma.dll"})
        rig.addPlugin(QString::fromLatin1(name), plugin(200, name == QByteArray("Alpha.dll") ? kAlphaResult : QByteArray()));
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QSignalSpy finished(panel.data(), &AnalyzeVSTi::finished);
    // The scans' last words, heard on their own thread: each scan ends
    // with an empty name.
    std::atomic<int> scansOver{0};
    connect(
        &w->info(), &VSTiInfo::analyzingVSTi, &w->info(),
        [&scansOver](const QString &name) {
            if (name.isEmpty())
                ++scansOver;
        },
        Qt::DirectConnection);
    w->show();
    QTRY_VERIFY(panel->isStarted());

    // Shown again and again while it scans: each show arms a start.
    for (int i = 0; i < 3; ++i) {
        panel->hide();
        panel->show();
        QTest::qWait(150);
    }

    // The scan thread ends; before its end reaches the panel, a start that
    // a show event armed comes due.
    QElapsedTimer clock;
    clock.start();
    while (scansOver == 0 && clock.elapsed() < 20000)
        QThread::msleep(5);
    QCOMPARE(scansOver.load(), 1);
    QThread::msleep(200);
    panel->hide();
    panel->show();
    QVERIFY(QMetaObject::invokeMethod(panel, "start", Qt::DirectConnection));

    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QTest::qWait(300);
    QCOMPARE(scansOver.load(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rig.log().pluginNames(), (QStringList{"Alpha.dll", "Beta.dll", "Gamma.dll"}));
    QCOMPARE(rig.log().started.size(), 3);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w->overlayCount(), 0);
}

void TestAnalyzeVSTi::windowDestroyedMidScan()
{
    ScanRig rig;
    rig.addPluginDatabase();
    rig.addPlugin(QStringLiteral("Slow.dll"), plugin(30000, kAlphaResult));
    const QByteArray database = rig.read(rig.dataFile(QStringLiteral("VSTiDatabase.xml")));
    QVERIFY(!database.isEmpty());
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QSignalSpy finished(panel.data(), &AnalyzeVSTi::finished);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.log().started.isEmpty(), 10000);
    const qint64 analyser = rig.log().started.first();
    QTRY_COMPARE(panel->txtAnalyzeFile->text(), QStringLiteral("[File: Slow.dll]"));
    QVERIFY(QApplication::overrideCursor());

    QElapsedTimer clock;
    clock.start();
    rig.closeWindow();
    // Without waiting for the analyser's 30 s.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!panel);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(processHasEnded(analyser));
    QVERIFY(rig.log().runs.isEmpty());
    // The scan's results are not taken: the database stays as it was, and
    // the plug-in is not booked as a failure.
    QCOMPARE(rig.read(rig.dataFile(QStringLiteral("VSTiDatabase.xml"))), database);
    QVERIFY(!QFile::exists(rig.dataFile(QStringLiteral("NotSynthList.txt"))));
    // Nothing queued for the gone panel turns up later.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
}

void TestAnalyzeVSTi::databaseCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("otherHost");
    QTest::addColumn<bool>("databaseRemoved");
    QTest::addColumn<QStringList>("analysedAgain");

    const QStringList none;
    QTest::newRow("Full Scan") << "fileVSTiDatabaseFullScan" << false << true
                               << QStringList{"Alpha.dll", "Plain.dll"};
    QTest::newRow("Update") << "fileVSTiDatabaseUpdate" << false << false << QStringList{"Plain.dll"};
    QTest::newRow("Full Scan, Other") << "fileVSTiDatabaseFullScan" << true << false << none;
    QTest::newRow("Update, Other") << "fileVSTiDatabaseUpdate" << true << false << none;
}

void TestAnalyzeVSTi::databaseCommands()
{
    QFETCH(QString, command);
    QFETCH(bool, otherHost);
    QFETCH(bool, databaseRemoved);
    QFETCH(QStringList, analysedAgain);

    ScanRig rig;
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(0, kAlphaResult));
    rig.addPlugin(QStringLiteral("Plain.dll"), plugin(0));
    EditorMainWindow *w = rig.start();
    w->show();
    rig.waitForTheAnalysis();
    QCOMPARE(rig.log().pluginNames(), (QStringList{"Alpha.dll", "Plain.dll"}));
    const QString database = rig.dataFile(QStringLiteral("VSTiDatabase.xml"));
    const QString notSynthList = rig.dataFile(QStringLiteral("NotSynthList.txt"));
    QVERIFY(QFile::exists(database));
    QVERIFY(QFile::exists(notSynthList));
    if (otherHost) {
        w->setDAWName(kOtherDaw);
        QVERIFY(!w->analyzeVSTiPanel());
    }

    QVERIFY(QMetaObject::invokeMethod(w, command.toLatin1().constData()));
    QCOMPARE(bool(w->analyzeVSTiPanel()), !otherHost);
    QCOMPARE(QFile::exists(database), !databaseRemoved);
    QCOMPARE(QFile::exists(notSynthList), otherHost);
    if (!otherHost) {
        QCOMPARE(w->analyzeVSTiPanel()->dawName(), MainWindowRig::fixtureHost());
        rig.waitForTheAnalysis();
    }
    QCOMPARE(rig.log().pluginNames().mid(2), analysedAgain);
    QVERIFY(QFile::exists(database));
}

// A database of 20 MB for the host (and another host) is read before the
// scan and written after it: the GUI thread never works 2 s without
// handling its events, and the database keeps every entry.
void TestAnalyzeVSTi::largeDatabaseKeepsTheWindowAnswering()
{
    ScanRig rig;
    const GeneratedDatabase generated = generateDatabase(
        rig.path(QStringLiteral("installed")), qint64(20) << 20,
        {{MainWindowRig::fixtureHost(), 0.75}, {QStringLiteral("Other Host"), 0.25}});
    const QString file = rig.dataFile(QStringLiteral("VSTiDatabase.xml"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(generated.bytes), generated.bytes.size());
    }
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(0, kAlphaResult));
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);

    // The most work the GUI thread did between two ticks of a 10 ms timer:
    // its processor time, which a busy machine that holds the thread back
    // does not stretch.
    ThreadCpuTimer sinceTick;
    long long longest = 0;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = std::max(longest, sinceTick.elapsed());
        sinceTick.restart();
    });
    sinceTick.start();
    tick.start();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 240000);
    tick.stop();
    longest = std::max(longest, sinceTick.elapsed());
    qInfo("longest stretch of work on the GUI thread: %lld ms", longest);
    QVERIFY2(longest < 2000, qPrintable(QStringLiteral("the window did not answer for %1 ms of work").arg(longest)));

    // The database kept every entry and took the new instrument.
    QCOMPARE(rig.log().pluginNames(), QStringList{QStringLiteral("Alpha.dll")});
    QCOMPARE(w->info().vstiNames().size(), generated.instruments + 1 + 3);
    const QByteArray written = rig.read(file);
    QCOMPARE(written.count("<vsti "), generated.bytes.count("<vsti ") + 1);
    QVERIFY(written.contains("<vsti name=\"Alpha Synth\""));
}

// A database that cannot be written (here its folder turns read-only when
// the scan is over) is named in a warning before the pages are told; the
// file keeps its bytes, and the scan's results stay in memory.
void TestAnalyzeVSTi::databaseThatCannotBeSavedIsNamed()
{
    ScanRig rig;
    rig.addPluginDatabase();
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(0, kAlphaResult));
    const QString file = rig.dataFile(QStringLiteral("VSTiDatabase.xml"));
    const QByteArray before = rig.read(file);
    QVERIFY(!before.isEmpty());
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QSignalSpy finished(panel.data(), &AnalyzeVSTi::finished);
    // The scan's last word reaches this test before the panel's finish:
    // the folder refuses the write from then on (on the GUI thread, whose
    // rights the write's thread takes).
    std::unique_ptr<ReadOnlyFolder> readOnly;
    connect(&w->info(), &VSTiInfo::analyzingVSTi, this, [&](const QString &name) {
        if (name.isEmpty() && !readOnly)
            readOnly = std::make_unique<ReadOnlyFolder>(QFileInfo(file).absolutePath());
    });
    int finishedAtWarning = -1;
    rig.dialogs().onCall = [&](const RecordingUiDialogs::Call &) { finishedAtWarning = int(finished.count()); };
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QVERIFY(readOnly);
    if (!readOnly->holds())
        QSKIP("this process can write into a folder without write permission");
    readOnly.reset();

    QCOMPARE(rig.dialogs().calls.size(), 1);
    const RecordingUiDialogs::Call warning = rig.dialogs().calls.first();
    QCOMPARE(warning.kind, RecordingUiDialogs::Kind::Warning);
    QCOMPARE(warning.caption, kAppTitle);
    QCOMPARE(warning.text, kDatabaseNotSavedMessage.arg(QDir::toNativeSeparators(file)));
    QVERIFY(warning.text.contains(file));
    QCOMPARE(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(finishedAtWarning, 0);
    QCOMPARE(finished.count(), 1);
    {
        // The box as the real dialogs show it, for the gallery.
        QMessageBox box(QMessageBox::Warning, warning.caption, warning.text, QMessageBox::Ok);
        box.show();
        gallery::shoot(&box, QStringLiteral("database-not-saved"));
    }
    QCOMPARE(rig.read(file), before);
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter(
                 QStringLiteral("VSTiDatabase")),
             QStringList{QStringLiteral("VSTiDatabase.xml")});
    // Going on as before: the pages know the instrument found.
    QVERIFY(w->info().vstiNames().contains(QStringLiteral("Alpha Synth")));
    QVERIFY(w->btnWindowClose->isVisible());
    QCOMPARE(w->overlayCount(), 0);
}

// A database past the size the reader takes (a sparse file of 4 TB) is
// kept aside, and the scan saved, without the write ever trying to hold
// the file in memory.
void TestAnalyzeVSTi::databaseTooLargeToReadIsKeptAside()
{
    ScanRig rig;
    rig.addPlugin(QStringLiteral("Alpha.dll"), plugin(0, kAlphaResult));
    const QString file = rig.dataFile(QStringLiteral("VSTiDatabase.xml"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write("<!DOCTYPE VSTiDatabase>\n<dawlist/>\n") > 0);
    }
    const qint64 huge = qint64(4) << 40;
    if (::truncate(QFile::encodeName(file).constData(), huge) != 0)
        QSKIP("the file system takes no sparse file of 4 TB");
    EditorMainWindow *w = rig.start();
    QPointer<AnalyzeVSTi> panel = w->analyzeVSTiPanel();
    QVERIFY(panel);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
    QVERIFY(rig.dialogs().calls.isEmpty());
    QCOMPARE(QFileInfo(file + QStringLiteral(".unreadable1")).size(), huge);
    QVERIFY(rig.read(file).contains("<vsti name=\"Alpha Synth\""));
}

QTEST_MAIN(TestAnalyzeVSTi)
#include "tst_analyzevsti.moc"
