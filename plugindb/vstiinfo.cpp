/*
 * Finds the host applications installed on this machine and the folders in which each one looks
 * for VST plug-ins. The constructor registers each table host whose App Paths entry leads to an
 * executable and whose data folder holds a readable plug-in list. Each host is kept in m_hosts,
 * keyed by host key, with its folder name and list file name. updateVst2Folders and
 * updateVst3Folders rebuild the folder lists for m_dawName from that map, reading m_hostDir, which
 * the constructor leaves empty. The XML readers parse only regular files that pass the size and
 * XML limits, so a list they cannot take adds nothing.
 */
#include "vstiinfo.h"

#include "plugindbtexts.h"

#include "platform/ansistring.h"
#include "platform/safefile.h"
#include "platform/winregistry.h"
#include "platform/winshell.h"
#include "platform/xmlguard.h"

#include <QDomDocument>
#include <QDomElement>

#include <cstdlib>

using namespace PluginDbText;

namespace {

// Removes only space characters; tabs stay. It gives the blank-free spelling of a name, so "My
// Host" becomes "MyHost".
QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// Child elements of a tag, in document order.
template <typename Visit>
void forEachChild(const QDomElement &parent, QLatin1String tag, Visit visit)
{
    for (QDomElement child = parent.firstChildElement(tag); !child.isNull();
         child = child.nextSiblingElement(tag))
        visit(child);
}

bool hasAttribute(const QDomElement &element, QLatin1String name, QLatin1String value)
{
    // A missing attribute reads as an empty text, so it matches only an empty value.
    return element.attribute(name) == value;
}

} // namespace

// Hosts are registered in table order, before the preset entries. A later row with the same host
// key replaces the earlier one's pair in m_hosts.
VSTiInfo::VSTiInfo(QDir analyserDir, QDir presetDir, QDir dataDir, const PluginDataTables &tables)
    : m_hostDir(QString())
    , m_analyserDir(std::move(analyserDir))
    , m_presetDir(std::move(presetDir))
    , m_dataDir(std::move(dataDir))
    , m_tables(tables)
{
    for (const HostRow &row : std::as_const(m_tables.hosts))
        addHost(row.folderName, row.hostKey, row.exeName, row.listSuffix);
    addPresetEntries();
}

VSTiInfo::~VSTiInfo()
{
    // A scan still running on its thread ends at its next check; wait for
    // it here rather than pull its data away under it.
    m_destroying = true;
    // This blocks until a scan step holding the lock returns. m_destroying is set first, so that
    // step sees a stop request and ends early.
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
}

QStringList VSTiInfo::dawNames() const { return m_hosts.keys(); }

QStringList VSTiInfo::vstiNames() const { return m_vstiNames; }

bool VSTiInfo::readAppPath(const QString &name, QString *path)
{
    HKEY key = nullptr;
    // The key is kAppPathsKey, then the name and kExeSuffix in the 8-bit code page. When it does
    // not open, the blank-free name is tried.
    const QByteArray keyText = QByteArray(kAppPathsKey) + toAnsi(name + kExeSuffix);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyText.constData(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        const QByteArray blankFree = QByteArray(kAppPathsKey) + toAnsi(withoutBlanks(name) + kExeSuffix);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, blankFree.constData(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return false;
    }
    // The value must fit in MAX_PATH bytes; a longer one makes the query fail, and the function
    // returns false.
    BYTE buffer[MAX_PATH];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LONG result = RegQueryValueExA(key, kPathValue, nullptr, &type, buffer, &size);
    // The key is closed before the result is checked, so no return path leaves it open.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return false;
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    // A REG_SZ value need not end in NUL and may hold bytes after one, so the text is cut at the
    // first NUL or taken whole.
    const qsizetype nul = bytes.indexOf('\0');
    *path = fromAnsi(nul < 0 ? bytes : bytes.left(nul));
    return true;
}

void VSTiInfo::addHost(QString folderName, QString hostKey, QString exeName, QString listSuffix)
{
    // An empty host key or executable name falls back to the folder name.
    if (hostKey.isEmpty())
        hostKey = folderName;
    if (exeName.isEmpty())
        exeName = folderName;

    QString path;
    if (!readAppPath(exeName, &path))
        return;

    const QFileInfo program(path);
    const QString folder = program.absoluteDir().absolutePath();
    // Each spelling is looked for in the registered program's folder: the registered file name,
    // that name without spaces, and the folder name with and without spaces plus kExeSuffix.
    const QStringList candidates{
        path,
        folder + QLatin1Char('/') + withoutBlanks(program.fileName()),
        folder + QLatin1Char('/') + folderName + kExeSuffix,
        folder + QLatin1Char('/') + withoutBlanks(folderName) + kExeSuffix,
    };
    bool installed = false;
    for (const QString &candidate : candidates)
        installed = installed || QFileInfo(candidate).isExecutable();
    if (!installed)
        return;

    const QDir hostDir = hostDataDir(folderName);
    // The search-path list is preferred over the plug-in list, and the first readable one is
    // recorded. A host with neither list is not registered.
    for (const QLatin1String base : {kSearchPathsBase, kPluginsBase}) {
        const QString listFile = QString(base) + QLatin1Char(' ') + listSuffix + QLatin1String(".xml");
        if (QFileInfo(hostDir.absoluteFilePath(listFile)).isReadable()) {
            m_hosts.insert(hostKey, qMakePair(folderName, listFile));
            return;
        }
    }
}

QDir VSTiInfo::hostDataDir(const QString &folderName) const
{
    wchar_t buffer[MAX_PATH];
    QString root;
    // This is the user's roaming application data. When the shell call fails, a folder under the
    // home path stands in. The folder returned need not exist.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer)))
        root = QString::fromWCharArray(buffer);
    else
        root = QDir::homePath() + QLatin1Char('/') + kFallbackAppData;
    return QDir(root + QLatin1Char('/') + kMakerFolder + QLatin1Char('/') + folderName + kHostFolderEnding);
}

// The folder of the host's executable, from its App Paths entry.
std::optional<QDir> VSTiInfo::hostProgramDir(const QString &appPathName)
{
    QString path;
    if (!readAppPath(appPathName, &path))
        return std::nullopt;
    return QDir(QFileInfo(path).dir().absolutePath());
}

void VSTiInfo::updateVst2Folders()
{
    m_vst2Dirs.clear();
    if (m_dawName.isEmpty())
        return;
    // An unknown or unregistered m_dawName yields an empty pair. The program folder is looked up
    // by the host's folder name, not by its executable name.
    const QPair<QString, QString> host = m_hosts.value(m_dawName);
    if (const std::optional<QDir> programDir = hostProgramDir(host.first))
        m_vst2Dirs.append(QDir(programDir->absoluteFilePath(kVst2PluginFolder)));
    // The list file name is resolved in m_hostDir. Its folders come after the program's own
    // plug-in folder.
    const QFileInfo listFile(m_hostDir.absoluteFilePath(host.second));
    if (listFile.isReadable())
        readHostPathList(listFile.absoluteFilePath());
}

void VSTiInfo::updateVst3Folders()
{
    m_vst3Dirs.clear();
    if (m_dawName.isEmpty())
        return;
    if (const std::optional<QDir> programDir = hostProgramDir(m_hosts.value(m_dawName).first))
        m_vst3Dirs.append(QDir(programDir->absoluteFilePath(kVst3PluginFolder)));
    // When the variable is unset, the text is empty and the folder becomes "/" followed by
    // kVst3PluginFolder, under the root.
    const char *common = std::getenv(kCommonProgramFiles);
    m_vst3Dirs.append(QDir(fromAnsi(QByteArray(common ? common : "")) + QLatin1Char('/') + kVst3PluginFolder));
}

bool VSTiInfo::parseXml(const QByteArray &bytes, const XmlLimits &limits, QDomDocument *document)
{
    // checkXmlLimits is true for bytes past the limits, so those are refused before any DOM is
    // built. The true passed to setContent turns on namespace processing.
    return !checkXmlLimits(bytes, limits) && document->setContent(bytes, true);
}

bool VSTiInfo::readXmlFile(const QString &path, qint64 maxBytes, const XmlLimits &limits, QDomDocument *document)
{
    QByteArray bytes;
    // The text is parsed only when the read reports Read. A file that is missing, too large or not
    // opened gives false.
    return readRegularFile(path, maxBytes, &bytes) == FileReadResult::Read && parseXml(bytes, limits, document);
}

void VSTiInfo::readHostPathList(const QString &path)
{
    QDomDocument document;
    if (!readXmlFile(path, kHostListMaxBytes, kHostListXmlLimits, &document))
        return;
    const QDomElement root = document.documentElement();
    // Either document element is accepted. Any other leaves m_vst2Dirs as updateVst2Folders left
    // it.
    if (root.tagName() != kPluginsBase && root.tagName() != kPathListDocument)
        return;

    forEachChild(root, kTagList, [&](const QDomElement &list) {
        if (!hasAttribute(list, kAttrName, kListEntries) || !hasAttribute(list, kAttrType, kListTypeList))
            return;
        forEachChild(list, kTagItem, [&](const QDomElement &item) {
            forEachChild(item, kTagString, [&](const QDomElement &group) {
                if (!hasAttribute(group, kAttrName, kGroup)
                    || (!hasAttribute(group, kAttrValue, kGroupPlugManager)
                        && !hasAttribute(group, kAttrValue, kGroupPathList)))
                    return;
                // Members are taken from the item, not from the group string. An item with two
                // matching group strings is walked twice, and the contains check below keeps each
                // folder once.
                forEachChild(item, kTagMember, [&](const QDomElement &values) {
                    if (!hasAttribute(values, kAttrName, kMemberValues))
                        return;
                    forEachChild(values, kTagMember, [&](const QDomElement &pathList) {
                        if (!hasAttribute(pathList, kAttrName, kMemberPathList))
                            return;
                        forEachChild(pathList, kTagList, [&](const QDomElement &paths) {
                            if (!hasAttribute(paths, kAttrName, kListPaths)
                                || !hasAttribute(paths, kAttrType, kListTypeObj))
                                return;
                            forEachChild(paths, kTagObj, [&](const QDomElement &obj) {
                                if (!hasAttribute(obj, kAttrClass, kClassFNPath))
                                    return;
                                QString name;
                                QString folder;
                                // A later string of the same name overrides an earlier one.
                                forEachChild(obj, kTagString, [&](const QDomElement &string) {
                                    if (hasAttribute(string, kAttrName, kStringName))
                                        name = string.attribute(kAttrValue);
                                    else if (hasAttribute(string, kAttrName, kStringPath))
                                        folder = string.attribute(kAttrValue);
                                });
                                if (name.isEmpty() || folder.isEmpty())
                                    return;
                                // Folder and name are joined with no separator, so the folder text
                                // must end in one. For example, "C:/VST/" and "Synths" give
                                // "C:/VST/Synths".
                                const QDir dir(folder + name);
                                // QDir equality skips a folder already listed, including the host
                                // program's folder added first.
                                if (!m_vst2Dirs.contains(dir))
                                    m_vst2Dirs.append(dir);
                            });
                        });
                    });
                });
            });
        });
    });
}
