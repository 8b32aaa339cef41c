// The plug-in scan: start, run and finish.

#include "vstiinfo.h"

#include "pluginfilter.h"
#include "plugindbtexts.h"

#include "platform/ansistring.h"
#include "platform/winpath.h"

#include <QDomDocument>
#include <QThread>

#include <algorithm>
#include <cstdlib>

using namespace PluginDbText;

namespace {

// A folder as the plug-in filter takes it: absolute, ending with "/".
QByteArray folderText(const QDir &dir) { return toAnsi(QDir::fromNativeSeparators(dir.absolutePath()) + QLatin1Char('/')); }

QByteArray fileNameOf(const QByteArray &path)
{
    QByteArray name;
    QByteArray extension;
    splitPath(path, nullptr, nullptr, &name, &extension);
    return name + extension;
}

// The file name up to its first dot.
QByteArray baseNameOf(const QByteArray &path)
{
    const QByteArray fileName = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = fileName.indexOf('.');
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

bool VSTiInfo::stopRequested() const
{
    return m_destroying.load() || QThread::currentThread()->isInterruptionRequested();
}

QString VSTiInfo::databasePath() const { return m_dataDir.absoluteFilePath(kDatabaseFile); }

void VSTiInfo::startAnalysis(const QString &dawName) { startAnalysis(dawName, loadDatabase(databasePath(), dawName)); }

void VSTiInfo::startAnalysis(const QString &dawName, VSTiDatabaseLoad database)
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    m_dawName = dawName;
    m_hostDir = hostDataDir(m_hosts.value(dawName).first);
    updateVst2Folders();
    updateVst3Folders();
    // The host's unchanged entries, read from the database file in place of
    // what the last analysis left.
    m_parameterLists = std::move(database.tables.parameterLists);
    m_parameterIndex = std::move(database.tables.parameterIndex);
    m_database = std::move(database.tables.database);
    m_databaseFile = std::move(database.file);
}

void VSTiInfo::runAnalysis()
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);

    const QByteArray dataFolder = folderText(m_dataDir);
    m_analysedInstruments.clear();
    m_exchangeStructures.clear();
    m_pluginStructurePaths.clear();
    m_pluginStructureNames.clear();

    PluginFilter filter(dataFolder, m_tables.knownInstruments);

    QList<QByteArray> excluded;
    QList<QByteArray> vst3BaseNames;
    for (const VSTiDatabaseEntry &entry : std::as_const(m_database)) {
        const QString fileName = entry.file.fileName();
        if (fileName.isEmpty())
            continue; // the fixed instruments have no file
        excluded.append(toAnsi(fileName));
        if (entry.version == 3)
            vst3BaseNames.append(toAnsi(entry.file.baseName()));
    }
    filter.setExcludedNames(excluded);

    QList<QByteArray> vst3Files;
    QList<QByteArray> vst2Files;
    if (!m_vst3Dirs.isEmpty()) {
        QList<QByteArray> folders;
        for (const QDir &dir : std::as_const(m_vst3Dirs))
            folders.append(folderText(dir));
        filter.findPluginFiles(folders, &vst3Files, false);
    }
    if (!m_vst2Dirs.isEmpty()) {
        QList<QByteArray> folders;
        for (const QDir &dir : std::as_const(m_vst2Dirs))
            folders.append(folderText(dir));
        filter.findPluginFiles(folders, &vst2Files, true);
    }

    const char *common = std::getenv(kCommonProgramFiles);
    if (common) {
        for (const SharedComponentRow &row : std::as_const(m_tables.sharedComponents)) {
            if (m_database.contains(row.shownName))
                continue;
            const QByteArray path = QByteArray(common) + '/' + toAnsi(kMakerFolder) + '/'
                                    + toAnsi(kSharedComponentsFolder) + '/' + toAnsi(row.shownName) + '/'
                                    + toAnsi(row.shownName) + ".dll";
            if (QFileInfo::exists(fromAnsi(path)))
                vst3Files.append(path);
        }
    }

    for (const QByteArray &path : std::as_const(vst3Files)) {
        if (stopRequested())
            break;
        emit analyzingVSTi(fromAnsi(fileNameOf(path)));
        analysePlugin(fromAnsi(path), false, filter);
        if (!m_analysedInstruments.isEmpty() && m_analysedInstruments.last().pluginPath == path) {
            QByteArray name;
            if (splitPath(path, nullptr, nullptr, &name, nullptr))
                vst3BaseNames.append(name);
        }
    }

    for (const QByteArray &path : std::as_const(vst2Files)) {
        if (stopRequested())
            break;
        if (vst3BaseNames.contains(baseNameOf(path))) {
            // The plug-in's VST3 version stands for it.
            filter.appendNotSynth(path);
            continue;
        }
        emit analyzingVSTi(fromAnsi(fileNameOf(path)));
        analysePlugin(fromAnsi(path), true, filter);
    }

    emit analyzingVSTi(QString());
}

void VSTiInfo::applyStructureFile(const QString &path, const QString &name, bool merge)
{
    QDomDocument document;
    if (readXmlFile(path, kStructureMaxBytes, kStructureXmlLimits, &document))
        applyParameterStructure(document, name, merge);
}

bool VSTiInfo::finishAnalysis()
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    return finishAnalysisInMemory().run();
}

VSTiDatabaseSave VSTiInfo::finishAnalysisInMemory()
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);

    for (const AnalysedInstrument &record : std::as_const(m_analysedInstruments)) {
        const QString name = fromAnsi(record.name);
        QList<ParameterEntry> list;
        QSet<QString> seen;
        for (const AnalysedParameter &parameter : record.parameters) {
            if (seen.contains(parameter.remoteNumber))
                continue;
            seen.insert(parameter.remoteNumber);
            QStringList path;
            for (const QByteArray &group : parameter.groupNames)
                path.append(fromAnsi(group));
            path.append(fromAnsi(parameter.name));
            list.append({parameter.remoteNumber, path});
        }
        // The list and its index are replaced together, also by a record
        // without parameters, so no stale index entry outlives its list.
        replaceParameterList(name, list);
        m_database.insert(name, {QFileInfo(fromAnsi(record.pluginPath)), record.isVst2 ? 2 : 3});
    }

    // The instruments of one analyser run share one copy of its structure
    // text: it is parsed once for all of them. Each instrument's list is
    // changed by its own structures only, so the order between instruments
    // does not matter; within a group they go in name order.
    QStringList names = m_exchangeStructures.keys();
    names.sort();
    QMap<const char *, QStringList> namesByText;
    for (const QString &name : std::as_const(names))
        namesByText[m_exchangeStructures.value(name).constData()].append(name);
    for (const QStringList &sharing : std::as_const(namesByText)) {
        QDomDocument document;
        if (!parseXml(m_exchangeStructures.value(sharing.first()), kStructureXmlLimits, &document))
            continue;
        for (const QString &name : sharing)
            applyParameterStructure(document, name, m_pluginStructureNames.contains(name));
    }
    names = m_pluginStructurePaths.keys();
    names.sort();
    for (const QString &name : std::as_const(names))
        applyStructureFile(m_pluginStructurePaths.value(name), name, m_pluginStructureNames.contains(name));

    // What the file is to hold is taken now; the structure files beside
    // VST2 plug-ins change the lists in memory only.
    VSTiDatabaseSave save = databaseSave(databasePath());
    names = m_database.keys();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const VSTiDatabaseEntry entry = m_database.value(name);
        if (entry.version != 2)
            continue;
        applyStructureFile(entry.file.absolutePath() + QLatin1Char('/') + name + kStructureSuffix, name, false);
    }

    m_vstiNames = m_database.keys();
    std::sort(m_vstiNames.begin(), m_vstiNames.end()); // a fixed order for names equal but for case
    std::stable_sort(m_vstiNames.begin(), m_vstiNames.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    addPresetEntries();
    return save;
}
