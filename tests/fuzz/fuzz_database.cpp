// libFuzzer target: random bytes as the plug-in database file, read by
// VSTiInfo::readDatabase for the host "Host A" and written again for it (the
// bytes the write would hold), then as the preset file, read by
// VSTiInfo::readPresets into the same lists. Any crash, undefined
// behaviour, leak or hang is a finding, and so is:
//   - a parameter list that disagrees with its remote-number index;
//   - tables other than the DOM reader's the editor had before
//     (tests/plugindb/domdatabase.h);
//   - a write that cannot be made (the host's element has no place in the
//     file), or one within the reader's limits that the DOM reader does not
//     take as a database, or whose host's tables do not read back as they
//     were read (in the order the writer's groups give, asWritten), or that
//     changes any other element of a database it read
//     (domdatabase::otherHosts), or that a second write changes again.
//
// A database entry is only taken for a plug-in file that exists with the
// time and size the entry names, so the target keeps one such file at a
// fixed place for the seeds to name: /tmp/editor-fuzz-plugindb/Synth.dll,
// 5 bytes, modified 2021-03-04T05:06:07 (the targets run in UTC).

#include "plugindb/vstiinfo.h"

#include "plugindb/domdatabase.h"
#include "plugindb/vstiinfotestaccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const char kPluginFolder[] = "/tmp/editor-fuzz-plugindb";
const char kPluginFile[] = "/tmp/editor-fuzz-plugindb/Synth.dll";
const QByteArray kPluginBytes("synth");

QDateTime pluginTime() { return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC); }

// The plug-in file the seeds name. Several fuzzing processes may share it,
// so it is made beside its place and renamed into it whole. It is made
// anew by every process, also where it is there already: what the set-up
// allocates shapes the heap that the inputs' allocations take their
// addresses from, and some paths of Qt's containers follow addresses (which
// of two buffers comes first), so a run on a machine where the file was
// still missing would otherwise take other paths than a run after it.
void makePluginFile()
{
    QDir().mkpath(QString::fromLatin1(kPluginFolder));
    QTemporaryDir scratch(QString::fromLatin1(kPluginFolder) + QStringLiteral("/make-XXXXXX"));
    const QString made = scratch.filePath(QStringLiteral("Synth.dll"));
    QFile file(made);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPluginBytes) != kPluginBytes.size())
        std::abort();
    file.close();
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(pluginTime(), QFileDevice::FileModificationTime))
        std::abort();
    file.close();
    if (std::rename(QFile::encodeName(made).constData(), kPluginFile) != 0)
        std::abort();
}

// Every list has its index and agrees with it: each remote number once, in
// the internal form, with its name path.
void checkLists(VSTiInfo &info)
{
    VSTiInfoTestAccess access{info};
    for (auto list = access.parameterLists().cbegin(); list != access.parameterLists().cend(); ++list) {
        const QHash<QString, QStringList> index = access.parameterIndex().value(list.key());
        if (index.size() != list.value().size())
            std::abort();
        for (const ParameterEntry &entry : list.value()) {
            if (entry.remoteNumber.size() != 9 || entry.namePath.isEmpty()
                || index.value(entry.remoteNumber) != entry.namePath)
                std::abort();
        }
    }
    for (auto index = access.parameterIndex().cbegin(); index != access.parameterIndex().cend(); ++index) {
        if (index.value().isEmpty() || !access.parameterLists().contains(index.key()))
            std::abort();
    }
}

// The tables as the DOM reader left them.
void checkAgainst(VSTiInfo &info, const VSTiTables &expected)
{
    VSTiInfoTestAccess access{info};
    if (access.parameterLists() != expected.parameterLists || access.parameterIndex() != expected.parameterIndex
        || access.database().size() != expected.database.size())
        std::abort();
    for (auto entry = expected.database.cbegin(); entry != expected.database.cend(); ++entry) {
        const VSTiDatabaseEntry found = access.database().value(entry.key());
        if (found.version != entry.value().version
            || found.file.absoluteFilePath() != entry.value().file.absoluteFilePath())
            std::abort();
    }
}

// The tables as a write gives them back: the writer shares a group among
// all parameters whose paths begin with the same names, in the order the
// groups are first needed, and keeps the list's order within a group. A
// list that comes back to a group after leaving it (A/x, B/y, A/z) thus
// reads back with that group's parameters together (A/x, A/z, B/y).
VSTiTables asWritten(const VSTiTables &read)
{
    VSTiTables tables = read;
    for (QList<ParameterEntry> &list : tables.parameterLists) {
        // A node's items in order: an entry's index, or ~ a group's node.
        QList<QList<qsizetype>> nodes(1);
        QHash<QPair<qsizetype, QString>, qsizetype> groups;
        for (qsizetype entry = 0; entry < list.size(); ++entry) {
            qsizetype node = 0;
            const QStringList &path = list.at(entry).namePath;
            for (qsizetype level = 0; level + 1 < path.size(); ++level) {
                const QPair<qsizetype, QString> key(node, path.at(level));
                qsizetype group = groups.value(key, -1);
                if (group < 0) {
                    group = nodes.size();
                    nodes.append(QList<qsizetype>());
                    nodes[node].append(~group);
                    groups.insert(key, group);
                }
                node = group;
            }
            nodes[node].append(entry);
        }
        QList<ParameterEntry> ordered;
        ordered.reserve(list.size());
        QList<QPair<qsizetype, qsizetype>> walk{{0, 0}}; // node, next item
        while (!walk.isEmpty()) {
            const qsizetype node = walk.last().first;
            const qsizetype next = walk.last().second++;
            if (next == nodes.at(node).size()) {
                walk.removeLast();
                continue;
            }
            const qsizetype item = nodes.at(node).at(next);
            if (item >= 0)
                ordered.append(list.at(item));
            else
                walk.append({~item, 0});
        }
        list = ordered;
    }
    return tables;
}

// Writes the bytes into the file in memory that the readers open.
void putFile(int memory, const QByteArray &bytes)
{
    if (::ftruncate(memory, 0) != 0 || ::pwrite(memory, bytes.constData(), size_t(bytes.size()), 0) != bytes.size())
        std::abort();
}

// A VSTiInfo with nothing in its tables, for the host "Host A".
struct EmptyInfo {
    VSTiInfo info{QDir(QStringLiteral("/nonexistent")), QDir(QStringLiteral("/nonexistent")),
                  QDir(QStringLiteral("/nonexistent")), PluginDataTables()};
    VSTiInfoTestAccess access{info};
    EmptyInfo()
    {
        access.parameterLists().clear();
        access.parameterIndex().clear();
        access.database().clear();
        access.dawName() = QStringLiteral("Host A");
    }
};

// The bytes of each input go into a file in memory, a regular file that the
// readers open by its /proc path: quicker than a disk, and nothing is left
// over. Its descriptor has a number of its own, so the path is the same
// whatever descriptors this process was handed.
int memory = -1;
QString path;

} // namespace

extern "C" void editorFuzzSetUp()
{
    makePluginFile();
    const int made = ::memfd_create("VSTiDatabase.xml", MFD_CLOEXEC);
    memory = made < 0 ? -1 : ::fcntl(made, F_DUPFD_CLOEXEC, 100);
    if (memory < 0)
        std::abort();
    ::close(made);
    path = QStringLiteral("/proc/self/fd/%1").arg(memory);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    putFile(memory, bytes);

    EmptyInfo first;
    QFile database(path);
    first.info.readDatabase(database);
    checkLists(first.info);
    for (auto entry = first.access.database().cbegin(); entry != first.access.database().cend(); ++entry) {
        if ((entry.value().version != 2 && entry.value().version != 3)
            || !first.access.parameterLists().contains(entry.key()))
            std::abort();
    }
    const QString host = first.access.dawName();
    VSTiTables expected;
    domdatabase::read(bytes, host, expected);
    checkAgainst(first.info, expected);

    // The write: the file always opens, so there is one, and it must read
    // back unless it passes the reader's limits (then it is not made).
    const QByteArray written = first.access.composedDatabase(path);
    if (written.isEmpty())
        std::abort();
    if (written.size() <= PluginDbText::kDatabaseMaxBytes && !checkXmlLimits(written, PluginDbText::kDatabaseXmlLimits)) {
        QDomDocument document;
        if (!domdatabase::readable(written, &document) || !VSTiInfo::isReadableDatabase(written, host))
            std::abort();
        if (domdatabase::readable(bytes, &document)
            && domdatabase::otherHosts(bytes, host) != domdatabase::otherHosts(written, host))
            std::abort();
        putFile(memory, written);
        EmptyInfo second;
        QFile again(path);
        second.info.readDatabase(again);
        checkAgainst(second.info, asWritten(expected));
        if (second.access.composedDatabase(path) != written)
            std::abort();
        putFile(memory, bytes);
    }

    QFile presets(path);
    first.info.readPresets(presets);
    checkLists(first.info);
    domdatabase::readPresets(bytes, expected);
    checkAgainst(first.info, expected);
    return 0;
}
