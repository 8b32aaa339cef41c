// libFuzzer target: random bytes as the plug-in database file, read by
// VSTiInfo::readDatabase for the host "Host A" and written again for it (the
// bytes the write would hold), then as the preset file, read by
// VSTiInfo::readPresets into the same lists. Any crash, undefined
// behaviour, leak, a parameter list that disagrees with its remote-number
// index, or a result other than the DOM reader's and writer's the editor had
// before (tests/plugindb/domdatabase.h; attributes may come in another
// order) is a finding.
//
// A database entry is only taken for a plug-in file that exists with the
// time and size the entry names, so the target keeps one such file at a
// fixed place for the seeds to name: /tmp/editor-fuzz-plugindb/Synth.dll,
// 5 bytes, modified 2021-03-04T05:06:07 (the target runs in UTC).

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
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const char kPluginFolder[] = "/tmp/editor-fuzz-plugindb";
const char kPluginFile[] = "/tmp/editor-fuzz-plugindb/Synth.dll";
const QByteArray kPluginBytes("synth");

QDateTime pluginTime() { return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC); }

// The plug-in file the seeds name. Several fuzzing processes may share it,
// so it is made beside its place and renamed into it whole.
void makePluginFile()
{
    const QFileInfo existing(QString::fromLatin1(kPluginFile));
    if (existing.size() == kPluginBytes.size() && existing.lastModified() == pluginTime())
        return;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        makePluginFile();
        return true;
    }();
    (void)once;
    // The bytes go into a file in memory, a regular file that the readers
    // open by its /proc path: quicker than a disk, and nothing is left over.
    static const int memory = ::memfd_create("VSTiDatabase.xml", MFD_CLOEXEC);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(memory);
    if (memory < 0 || ::ftruncate(memory, 0) != 0 || ::pwrite(memory, data, size, 0) != ssize_t(size))
        std::abort();

    VSTiInfo info(QDir(QStringLiteral("/nonexistent")), QDir(QStringLiteral("/nonexistent")),
                  QDir(QStringLiteral("/nonexistent")), PluginDataTables());
    VSTiInfoTestAccess access{info};
    access.parameterLists().clear();
    access.parameterIndex().clear();
    access.database().clear();
    access.dawName() = QStringLiteral("Host A");

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile database(path);
    info.readDatabase(database);
    checkLists(info);
    for (auto entry = access.database().cbegin(); entry != access.database().cend(); ++entry) {
        if ((entry.value().version != 2 && entry.value().version != 3)
            || !access.parameterLists().contains(entry.key()))
            std::abort();
    }
    VSTiTables expected;
    domdatabase::read(bytes, access.dawName(), expected);
    checkAgainst(info, expected);
    if (domdatabase::normalized(access.composedDatabase(path))
        != domdatabase::normalized(domdatabase::write(&bytes, access.dawName(), expected)))
        std::abort();

    QFile presets(path);
    info.readPresets(presets);
    checkLists(info);
    domdatabase::readPresets(bytes, expected);
    checkAgainst(info, expected);
    return 0;
}
