#pragma once
// The plug-in database: the installed host applications and their plug-in
// folders, the database and preset files, parameter structures, the
// parameter lists offered for the knobs, and the scan that keeps them up to
// date. The main window owns exactly one.
//
// Threads: everything runs on the GUI thread except the scan itself, and
// the database file's read and write, which the analysis panel runs on a
// thread of its own (loadDatabase, VSTiDatabaseSave: they touch nothing of
// this object); each scan step holds m_mutex for its whole run. The list
// getters take no lock and are used while no scan runs.

#include "analysedinstrument.h"
#include "parameterentry.h"
#include "plugindatatables.h"
#include "vstidatabasefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>

class PluginFilter;
class QDomDocument;
class QDomElement;
class QFile;
class QXmlStreamReader;
struct XmlLimits;

class VSTiInfo : public QObject
{
    Q_OBJECT

public:
    // analyserDir holds the external analyser, presetDir "VSTiPreset.xml",
    // dataDir the database, the not-a-synth list and the exchange files.
    VSTiInfo(QDir analyserDir, QDir presetDir, QDir dataDir,
             const PluginDataTables &tables = PluginDataTables::builtIn());
    ~VSTiInfo() override;

    // Hosts and folders
    QStringList dawNames() const;
    QStringList vstiNames() const;
    void addHost(QString folderName, QString hostKey, QString exeName, QString listSuffix);
    QDir hostDataDir(const QString &folderName) const;
    void updateVst2Folders();
    void updateVst3Folders();
    void readHostPathList(const QString &path);

    // Database and preset files. The readers take only a regular file within
    // the limits of plugindbtexts.h; anything else contributes nothing. The
    // database reader keeps the rest of the file for the next write, which
    // then need not read it again.
    void readDatabase(QFile &file);
    // True when the file now holds the current host's entries. False, with
    // the file as it was, when something other than a regular file stands
    // at its path, when the result would pass the limits the reader keeps
    // to, or when the file cannot be replaced (a read-only folder, a full
    // disk): a database cut short would lose every host's analysis. A file
    // whose content could not be read is not replaced but kept beside the
    // new one, its name followed by ".unreadable" and a number (where the
    // path is a link, beside the file it leads to, and the link stays); a
    // file that could not even be opened is left as it is, and the save
    // fails.
    bool writeDatabase(QFile &file);
    void readPresets(QFile &file);
    // Reads the parameter tree inside the element the reader stands on, up
    // to that element's end, into list and the instrument's index in
    // indexes; without recursion, so a file's nesting never reaches the
    // stack.
    static void readParameterTree(QXmlStreamReader &reader, QHash<QString, QHash<QString, QStringList>> &indexes,
                                  QList<ParameterEntry> &list, const QString &name, const QStringList &path);
    // The database file in the data folder.
    QString databasePath() const;
    // Reads the database file at path once for the host dawName: its
    // unchanged entries, when tables are given, and the rest of the file for
    // the write. Touches nothing of a VSTiInfo, so it may run on any thread.
    static VSTiDatabaseFile readDatabaseFile(const QString &path, const QString &dawName, VSTiTables *tables);
    // The analysis start's read of the database, for startAnalysis; the same.
    static VSTiDatabaseLoad loadDatabase(const QString &path, const QString &dawName);
    // Whether bytes read as a database, as the file at the next start would:
    // within the reader's limits, well-formed all through, with the
    // database's document type and document element.
    static bool isReadableDatabase(const QByteArray &bytes, const QString &dawName);
    void resetDatabaseForFullScan();
    void resetDatabaseForUpdate();

    // Parameter structures. A document whose expansion passes
    // kStructureMaxSteps changes nothing: the instrument keeps its list.
    void applyParameterStructure(const QDomDocument &document, const QString &name, bool merge);
    // The entries a structure document's element yields, templates expanded,
    // without recursion; false when the work passes kStructureMaxSteps.
    static bool readStructureElements(QList<ParameterEntry> &entries, const QDomElement &root);
    static int evaluateIdExpression(const QString &expression, const QHash<QString, int> &variables);
    // The remote number of a structure id, or an empty text when id + 4201
    // is negative and so makes no remote number.
    static QString structureRemoteNumber(int id);

    // Parameter lists
    QList<ParameterEntry> hostParameters() const;
    QList<ParameterEntry> parametersOf(const QString &name) const;
    QStringList parameterPath(const QString &name, const QString &remoteNumber) const;
    QStringList pluginParameterPath(const QString &name, const QString &remoteNumber) const;
    static QString shortName(const QString &name);
    QString fullName(const QString &shortName) const;

    // The scan: start and finish on the GUI thread, the run in between on
    // AnalyzeVSTiThread. Each holds m_mutex for its whole run, so a start,
    // a finish or a second run asked for while a run is under way waits for
    // it; two runs never overlap.
    void startAnalysis(const QString &dawName);
    // The same with the database already read by loadDatabase (on another
    // thread) for this host.
    void startAnalysis(const QString &dawName, VSTiDatabaseLoad database);
    void runAnalysis();
    // True when the database file was saved; false when it could not be and
    // kept its former content (see writeDatabase), so the analysis panel can
    // tell the user that this scan's results are not kept for the next start.
    bool finishAnalysis();
    // The finish without its write, which it returns to be run on another
    // thread: the lists in memory are final when it returns.
    VSTiDatabaseSave finishAnalysisInMemory();
    // The preset file's lists and the three fixed instruments.
    void addPresetEntries();

    // The external analyser
    void analysePlugin(const QString &pluginPath, bool isVst2, PluginFilter &filter);
    void runAnalyser(const QString &analyserPath, const QString &pluginPath, const QString &resultTextPath,
                     const QString &structurePath, bool isVst2, PluginFilter &filter);
    bool recordByFileName(const QString &pluginPath, bool isVst2, PluginFilter &filter);
    // How long one analyser run may take before it is killed.
    int analyserTimeout() const { return m_analyserTimeout; }
    void setAnalyserTimeout(int milliseconds) { m_analyserTimeout = milliseconds; }

    static constexpr int kDefaultAnalyserTimeout = 60000;

signals:
    void analyzingVSTi(QString fileName);

private:
    friend struct VSTiInfoTestAccess;

    // The "Path" value of an App Paths entry, looked up under name and then
    // under name without blanks. False when neither key opens, or the value
    // is missing, too long or not a string.
    static bool readAppPath(const QString &name, QString *path);
    static std::optional<QDir> hostProgramDir(const QString &appPathName);
    // The write of the database file at path with the current host's
    // entries, and the file as the analysis start read it.
    VSTiDatabaseSave databaseSave(const QString &path);
    // Sets an instrument's list and rebuilds its remote-number index from it,
    // so the two never disagree.
    void replaceParameterList(const QString &name, const QList<ParameterEntry> &list);
    // Parses bytes as XML with namespace processing, after a quick look that
    // refuses what passes the limits; false when refused or not parsed.
    static bool parseXml(const QByteArray &bytes, const XmlLimits &limits, QDomDocument *document);
    // The same for the file at path, read only when it is a regular file of
    // at most maxBytes, so a FIFO or a device never blocks the GUI thread.
    static bool readXmlFile(const QString &path, qint64 maxBytes, const XmlLimits &limits, QDomDocument *document);
    // Reads a structure file and applies it; a file that is not there, not
    // regular, past the limits or not XML is skipped.
    void applyStructureFile(const QString &path, const QString &name, bool merge);
    // True when the scan is to end early: its thread was asked to stop or
    // this object is being destroyed.
    bool stopRequested() const;
    // Records the plug-in from the known-instrument table or, when the table
    // does not know it, puts it on the not-a-synth list.
    void bookFailure(const QString &pluginPath, bool isVst2, PluginFilter &filter);

    QMap<QString, QPair<QString, QString>> m_hosts;
    QString m_dawName;
    QDir m_hostDir;
    QList<QDir> m_vst2Dirs;
    QList<QDir> m_vst3Dirs;
    QDir m_analyserDir;
    QDir m_presetDir;
    QDir m_dataDir;
    QHash<QString, QList<ParameterEntry>> m_parameterLists;
    QHash<QString, QHash<QString, QStringList>> m_parameterIndex;
    QHash<QString, VSTiDatabaseEntry> m_database;
    // The database file as the analysis start read it, for the finish.
    VSTiDatabaseFile m_databaseFile;
    QStringList m_vstiNames;
    // Recursive because the scan steps call further locked operations. A
    // standard mutex rather than Qt's: Qt is not built with ThreadSanitizer,
    // which then cannot see the ordering a QRecursiveMutex gives.
    std::recursive_mutex m_mutex;
    QList<AnalysedInstrument> m_analysedInstruments;
    QHash<QString, QByteArray> m_exchangeStructures;
    QHash<QString, QString> m_pluginStructurePaths;
    QStringList m_pluginStructureNames;

    PluginDataTables m_tables;
    std::atomic<int> m_analyserTimeout{kDefaultAnalyserTimeout};
    std::atomic<bool> m_destroying{false};
};

// One line of the analyser's result text, converted from 8 bits, cut at a
// NUL, without the characters XML cannot carry, and trimmed. At the end of the file, or once stop is set, stop is set
// and the line is empty.
QString readResultLine(QFile &file, bool &stop);
