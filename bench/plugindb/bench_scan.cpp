// A plug-in scan of 500 fixture plug-ins whose stand-in analyser runs exit at
// once, against a shell loop that starts the same stand-in 500 times with the
// same arguments. Prints the best of a few runs of each and their ratio.

#include "plugindb/analyzevstithread.h"
#include "plugindb/vstiinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// kPlugins sets the number of Plugin###.dll files written, the line count expected in
// NotSynthList.txt and the count the shell loop must echo, so all three checks agree.
constexpr int kPlugins = 500;
constexpr int kRuns = 3;

// Creates the parent folders first, so the fixture's nested paths need no separate mkpath. It
// returns false if the open fails or fewer bytes are written than asked. ExeOwner adds only the
// owner's execute bit.
bool writeFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Uses the steady clock, so a change of the wall clock during a run cannot skew the figures.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The XXXXXX is replaced with a unique suffix. The folder and the whole fixture are removed
    // when dir goes out of scope.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_scan-XXXXXX"));
    const QString root = dir.path();
    const QString plugins = root + QStringLiteral("/prog/VSTPlugIns");
    // A host whose program folder holds the plug-ins; each plug-in tells the
    // stand-in to report "not an instrument" at once.
    bool ok = dir.isValid() && writeFile(root + QStringLiteral("/store/Bench.exe"),
                                         "Path=" + QFile::encodeName(root) + "/prog/Bench.exe\n")
              && writeFile(root + QStringLiteral("/prog/Bench.exe"), "", true)
              && writeFile(root + QStringLiteral("/appdata/Morlund/Bench_64/Vst2xPlugins Bench.xml"), "<x/>")
              && QDir().mkpath(root + QStringLiteral("/common")) && QDir().mkpath(root + QStringLiteral("/data"));
    // ok is tested on each pass, so the loop stops at the first file that fails. The names are
    // zero-padded to three digits, e.g. Plugin007.dll.
    for (int i = 0; ok && i < kPlugins; ++i)
        ok = writeFile(QStringLiteral("%1/Plugin%2.dll").arg(plugins).arg(i, 3, 10, QLatin1Char('0')), "exit 3\n");
    if (!ok) {
        std::fprintf(stderr, "cannot build the fixture\n");
        return 1;
    }
    // Set before any VSTiInfo is built in the loop below, so every run sees the fixture's folders.
    qputenv("EDITOR_APP_PATHS_DIR", QFile::encodeName(root + QStringLiteral("/store")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/appdata")));
    qputenv("COMMONPROGRAMFILES", QFile::encodeName(root + QStringLiteral("/common")));
    qunsetenv("STANDIN_ANALYSER_LOG");

    PluginDataTables tables;
    tables.hosts = {{QStringLiteral("Bench"), QString(), QString(), QStringLiteral("Bench")}};
    const QDir analyserDir(QStringLiteral(EDITOR_STANDIN_ANALYSER_DIR));
    const QString analyser = analyserDir.absoluteFilePath(QStringLiteral("vif_tarv3_tarv5_x64.exe"));
    const QDir dataDir(root + QStringLiteral("/data"));

    // Starts huge so std::min always takes the first run's time.
    double bestScan = 1e300, bestLoop = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        // Emptied and recreated each run, so the list checked after the scan holds only this run's
        // output.
        QDir(dataDir).removeRecursively();
        QDir().mkpath(dataDir.path());
        // Built before the clock starts, so construction is not in scan_ms.
        VSTiInfo info(analyserDir, QDir(root), dataDir, tables);
        if (info.dawNames() != QStringList{QStringLiteral("Bench")}) {
            std::fprintf(stderr, "the fixture host was not found\n");
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        info.startAnalysis(QStringLiteral("Bench"));
        {
            // The block scope destroys the thread only after wait() has returned, and before
            // finishAnalysis.
            AnalyzeVSTiThread thread(&info);
            thread.start(QThread::LowestPriority);
            thread.wait();
        }
        info.finishAnalysis();
        bestScan = std::min(bestScan, millisecondsSince(start));
        QFile list(dataDir.absoluteFilePath(QStringLiteral("NotSynthList.txt")));
        // Expects one line per plug-in: 500 newlines for 500 files.
        if (!list.open(QIODevice::ReadOnly) || list.readAll().count('\n') != kPlugins) {
            std::fprintf(stderr, "the scan did not analyse every plug-in\n");
            return 1;
        }

        start = std::chrono::steady_clock::now();
        QProcess loop;
        // With bash -c, "loop" becomes $0; the plug-in folder, analyser and the two data files
        // become $1 to $4. So each .dll is passed with the same two output paths, and the final
        // echo reports how many runs were started.
        loop.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("n=0; for f in \"$1\"/*.dll; do \"$2\" \"$f\" \"$3\" \"$4\"; n=$((n+1)); done; "
                                   "echo $n"),
                    QStringLiteral("loop"), plugins, analyser, dataDir.absoluteFilePath(QStringLiteral("VIVuRidoVideda.txt")),
                    dataDir.absoluteFilePath(QStringLiteral("VIVuRidoVideda.vstxml"))});
        // -1 waits with no time-out.
        loop.waitForFinished(-1);
        bestLoop = std::min(bestLoop, millisecondsSince(start));
        // trimmed() drops the echo's newline before comparing with "500".
        if (loop.readAllStandardOutput().trimmed() != QByteArray::number(kPlugins)) {
            std::fprintf(stderr, "the shell loop did not start the stand-in %d times\n", kPlugins);
            return 1;
        }
    }

    std::printf("plugins: %d\n", kPlugins);
    std::printf("scan_ms: %.1f\n", bestScan);
    std::printf("spawn_loop_ms: %.1f\n", bestLoop);
    // Above 1 means the scan is slower than the bare spawns; e.g. 1200 ms against 1000 ms prints
    // 1.200.
    std::printf("scan_vs_spawn_ratio: %.3f\n", bestScan / bestLoop);
    return 0;
}
