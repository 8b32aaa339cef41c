// The analysis start's read of a generated 20 MB plug-in database (three
// quarters of it the host read, a quarter another host's), against a bare
// QXmlStreamReader pass over the same file: the file read into memory and
// every token read, nothing kept. The read must take every entry of the
// host. For comparison, the DOM reader the editor had before (one of its
// two parses per analysis) on the same file. Prints the best of several
// runs of each and the ratio of the read to the bare pass.

#include "plugindb/vstiinfo.h"

#include "plugindb/databasegenerator.h"
#include "plugindb/domdatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr qint64 kDatabaseBytes = qint64(20) << 20;
constexpr int kRuns = 7;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_databaseread-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("VSTiDatabase.xml"));
    const GeneratedDatabase database = generateDatabase(dir.filePath(QStringLiteral("plugins")), kDatabaseBytes,
                                                        {{QStringLiteral("Bench"), 0.75}, {QStringLiteral("Other"), 0.25}});
    QFile out(path);
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(database.bytes) != database.bytes.size()) {
        std::fprintf(stderr, "cannot write the database\n");
        return 1;
    }
    out.close();

    double bestBare = 1e300, bestRead = 1e300, bestDom = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        {
            const QByteArray bytes = readFile(path);
            QXmlStreamReader reader(bytes);
            qint64 tokens = 0;
            while (!reader.atEnd()) {
                reader.readNext();
                ++tokens;
            }
            if (reader.hasError() || tokens < database.parameters) {
                std::fprintf(stderr, "the bare pass failed\n");
                return 1;
            }
        }
        bestBare = std::min(bestBare, millisecondsSince(start));

        start = std::chrono::steady_clock::now();
        {
            // Timed up to the end of the read; what it made is looked at and
            // freed after.
            const VSTiDatabaseLoad load = VSTiInfo::loadDatabase(path, QStringLiteral("Bench"));
            bestRead = std::min(bestRead, millisecondsSince(start));
            qint64 parameters = 0;
            for (const QList<ParameterEntry> &list : load.tables.parameterLists)
                parameters += list.size();
            if (load.file.state() != VSTiDatabaseFile::State::Read || load.tables.database.size() != database.instruments
                || parameters != database.parameters) {
                std::fprintf(stderr, "the read did not take every entry\n");
                return 1;
            }
        }

        start = std::chrono::steady_clock::now();
        {
            VSTiTables tables;
            domdatabase::read(readFile(path), QStringLiteral("Bench"), tables);
            bestDom = std::min(bestDom, millisecondsSince(start));
            if (tables.database.size() != database.instruments) {
                std::fprintf(stderr, "the DOM read did not take every entry\n");
                return 1;
            }
        }
    }

    std::printf("database_mb: %.1f\n", double(database.bytes.size()) / (1 << 20));
    std::printf("instruments: %d\n", database.instruments);
    std::printf("parameters: %d\n", database.parameters);
    std::printf("dom_read_ms: %.1f\n", bestDom);
    std::printf("bare_stream_pass_ms: %.1f\n", bestBare);
    std::printf("read_ms: %.1f\n", bestRead);
    std::printf("read_vs_bare_pass_ratio: %.3f\n", bestRead / bestBare);
    return 0;
}
