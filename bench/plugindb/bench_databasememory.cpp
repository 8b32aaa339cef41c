// The memory one analysis takes for its plug-in database: a generated 20 MB
// database (three quarters of it the host analysed, a quarter another
// host's) read by the analysis start and written again by the finish, with
// nothing new found, so the file must come back byte for byte. Each run is a
// process of its own, whose growth of the peak resident size from just
// before the start to the end is set against the file's size. For
// comparison, the same for the DOM reader and writer the editor had before.
// Prints the lowest of several runs and, last, the ratio to the file size.

#include "plugindb/vstiinfo.h"

#include "plugindb/databasegenerator.h"
#include "plugindb/domdatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kDatabaseBytes = qint64(20) << 20;
constexpr int kRuns = 3;
const QString kHost = QStringLiteral("Bench");

// A line of /proc/self/status in kB, such as "VmRSS" or "VmHWM".
qint64 statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key) && line.size() > qsizetype(std::strlen(key)) && line[qsizetype(std::strlen(key))] == ':')
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One measured analysis in this process; prints the peak's growth in kB.
int measure(const QString &folder, bool dom)
{
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("VSTiDatabase.xml"));
    const QByteArray before = readFile(path);
    VSTiInfo info(QDir(folder), QDir(folder + QStringLiteral("/presets")), QDir(folder), PluginDataTables());
    const qint64 baseline = statusKilobytes("VmRSS");
    if (dom) {
        VSTiTables tables;
        domdatabase::read(readFile(path), kHost, tables);
        const QByteArray old = readFile(path);
        const QByteArray written = domdatabase::write(&old, kHost, tables);
        if (written.isEmpty())
            return 1;
    } else {
        info.startAnalysis(kHost);
        if (!info.finishAnalysis() || readFile(path) != before) {
            std::fprintf(stderr, "the database did not come back byte for byte\n");
            return 1;
        }
    }
    std::printf("%lld\n", statusKilobytes("VmHWM") - baseline);
    return 0;
}

// The lowest peak growth of several processes, in bytes; -1 on failure.
qint64 lowestPeak(const QString &program, const QString &folder, bool dom)
{
    qint64 lowest = -1;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        child.start(program, {QStringLiteral("--measure"), folder, dom ? QStringLiteral("dom") : QStringLiteral("stream")});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s", child.readAllStandardError().constData());
            return -1;
        }
        const qint64 peak = child.readAllStandardOutput().trimmed().toLongLong() * 1024;
        lowest = lowest < 0 ? peak : std::min(lowest, peak);
    }
    return lowest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--measure"))
        return measure(arguments[2], arguments[3] == QLatin1String("dom"));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_databasememory-XXXXXX"));
    const GeneratedDatabase database =
        generateDatabase(dir.filePath(QStringLiteral("plugins")), kDatabaseBytes, {{kHost, 0.75}, {QStringLiteral("Other"), 0.25}});
    QFile out(dir.filePath(QStringLiteral("VSTiDatabase.xml")));
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(database.bytes) != database.bytes.size()) {
        std::fprintf(stderr, "cannot write the database\n");
        return 1;
    }
    out.close();

    const qint64 dom = lowestPeak(app.applicationFilePath(), dir.path(), true);
    const qint64 stream = lowestPeak(app.applicationFilePath(), dir.path(), false);
    if (dom < 0 || stream < 0)
        return 1;
    const double fileBytes = double(database.bytes.size());
    std::printf("database_mb: %.1f\n", fileBytes / (1 << 20));
    std::printf("parameters: %d\n", database.parameters);
    std::printf("dom_peak_mb: %.1f\n", double(dom) / (1 << 20));
    std::printf("dom_peak_vs_file_ratio: %.2f\n", double(dom) / fileBytes);
    std::printf("round_trip: identical\n");
    std::printf("peak_mb: %.1f\n", double(stream) / (1 << 20));
    std::printf("peak_vs_file_ratio: %.2f\n", double(stream) / fileBytes);
    return 0;
}
