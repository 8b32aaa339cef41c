// The plug-in database file "VSTiDatabase.xml" and the preset file
// "VSTiPreset.xml".

#include "vstiinfo.h"

#include "plugindbtexts.h"

#include "platform/safefile.h"
#include "platform/xmlguard.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include <algorithm>

using namespace PluginDbText;

namespace {

// Depth of a "parameter" element with no group around it: dawlist, daw,
// vsti, parameter.
constexpr int kParameterDepth = 4;

// True when a parsed document has the document type and element asked for.
bool hasFrame(const QDomDocument &document, QLatin1String docType, QLatin1String rootTag)
{
    return document.doctype().name() == docType && document.documentElement().tagName() == rootTag;
}

// False for a text holding a character that XML cannot carry (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF):
// written as it is, it would leave a file that no longer parses.
bool xmlCanCarry(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
               || c.unicode() == 0xFFFF;
    });
}

QString timeText(const QFileInfo &file) { return file.lastModified().toString(Qt::ISODate); }

// Database "size" and "version" texts; strictly decimal.
bool readDecimal(const QString &text, qint64 *value)
{
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

} // namespace

void VSTiInfo::readParameterTree(QList<ParameterEntry> &list, const QString &name, const QDomElement &element,
                                 const QStringList &path)
{
    // The groups being read, innermost last: where reading goes on once each
    // is done. The name path grows and shrinks with it, one name a group.
    QList<QDomElement> resume;
    QStringList groupPath = path;
    QHash<QString, QStringList> *index = nullptr;
    QDomElement child = element.firstChildElement();
    for (;;) {
        if (child.isNull()) {
            if (resume.isEmpty())
                break;
            child = resume.takeLast();
            groupPath.removeLast();
            continue;
        }
        if (child.tagName() == kTagParameter) {
            const QString id = child.attribute(kAttrId);
            if (!id.isEmpty() && child.hasAttribute(kAttrName)) {
                const QString remoteNumber = remoteNumberFromDecimal(id);
                if (!index)
                    index = &m_parameterIndex[name];
                if (!index->contains(remoteNumber)) {
                    const QStringList namePath = groupPath + QStringList(child.attribute(kAttrName));
                    list.append({remoteNumber, namePath});
                    index->insert(remoteNumber, namePath);
                }
            }
        } else if (child.tagName() == kTagGroup && child.hasAttribute(kAttrName)) {
            const QDomElement inside = child.firstChildElement();
            if (!inside.isNull()) {
                resume.append(child.nextSiblingElement());
                groupPath.append(child.attribute(kAttrName));
                child = inside;
                continue;
            }
        }
        child = child.nextSiblingElement();
    }
    // An instrument that yielded nothing keeps no (empty) index, so a later
    // entry of the same name is still read.
    if (path.isEmpty() && m_parameterIndex.value(name).isEmpty())
        m_parameterIndex.remove(name);
}

void VSTiInfo::readDatabase(QFile &file)
{
    QDomDocument document;
    if (!readXmlFile(file.fileName(), kDatabaseMaxBytes, kDatabaseXmlLimits, &document)
        || !hasFrame(document, kDatabaseDocType, kTagDawList))
        return;
    QDomElement daw = document.documentElement().firstChildElement(kTagDaw);
    while (!daw.isNull() && daw.attribute(kAttrName) != m_dawName)
        daw = daw.nextSiblingElement(kTagDaw);
    if (daw.isNull())
        return;

    for (QDomElement vsti = daw.firstChildElement(kTagVsti); !vsti.isNull();
         vsti = vsti.nextSiblingElement(kTagVsti)) {
        const QString name = vsti.attribute(kAttrName);
        const QString path = vsti.attribute(kAttrPath);
        const QString time = vsti.attribute(kAttrTime);
        const QString size = vsti.attribute(kAttrSize);
        qint64 version = 0;
        if (!readDecimal(vsti.attribute(kAttrVersion), &version))
            version = 0;
        if (name.isEmpty() || path.isEmpty() || time.isEmpty() || size.isEmpty())
            continue;
        if (m_parameterIndex.contains(name) || (version != 2 && version != 3))
            continue;
        const QFileInfo plugin(QDir::fromNativeSeparators(path));
        qint64 expectedSize = -1;
        if (!plugin.exists() || timeText(plugin) != time || !readDecimal(size, &expectedSize)
            || plugin.size() != expectedSize)
            continue;

        QList<ParameterEntry> list;
        readParameterTree(list, name, vsti, {});
        m_parameterLists.insert(name, list);
        m_database.insert(name, {plugin, int(version)});
    }
}

void VSTiInfo::readPresets(QFile &file)
{
    // The preset file has the database's shape under another frame.
    QDomDocument document;
    if (!readXmlFile(file.fileName(), kDatabaseMaxBytes, kDatabaseXmlLimits, &document)
        || !hasFrame(document, kPresetDocType, kTagVstiList))
        return;
    for (QDomElement vsti = document.documentElement().firstChildElement(kTagVsti); !vsti.isNull();
         vsti = vsti.nextSiblingElement(kTagVsti)) {
        const QString name = vsti.attribute(kAttrName);
        if (name.isEmpty() || m_parameterIndex.contains(name))
            continue;
        QList<ParameterEntry> list;
        readParameterTree(list, name, vsti, {});
        m_parameterLists.insert(name, list);
    }
}

bool VSTiInfo::writeDatabase(QFile &file)
{
    const QString fileName = file.fileName();
    // A save renames its new file over whatever stands at the path: a device
    // node or a FIFO there would silently become a regular file.
    if (existsAsNonRegularFile(fileName))
        return false;

    QDomDocument document(kDatabaseDocType);
    QDomElement root;
    QDomElement old;
    QDomDocument parsed;
    if (readXmlFile(fileName, kDatabaseMaxBytes, kDatabaseXmlLimits, &parsed)
        && hasFrame(parsed, kDatabaseDocType, kTagDawList)) {
        document = parsed;
        root = document.documentElement();
        old = root.firstChildElement(kTagDaw);
        while (!old.isNull() && old.attribute(kAttrName) != m_dawName)
            old = old.nextSiblingElement(kTagDaw);
    }
    if (root.isNull()) {
        root = document.createElement(kTagDawList);
        document.appendChild(root);
    }

    QDomElement daw = document.createElement(kTagDaw);
    daw.setAttribute(kAttrName, m_dawName);
    // Sorted, so that the file does not change from run to run.
    QStringList names = m_database.keys();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const VSTiDatabaseEntry &entry = m_database[name];
        if (entry.version == 0)
            continue; // the fixed instruments have no file
        QFileInfo plugin(entry.file);
        plugin.refresh();
        // A plug-in file whose name the file cannot carry is left out (and
        // analysed again at the next scan) rather than make the whole file,
        // with every host's entries, unreadable.
        const QString path = QDir::toNativeSeparators(plugin.absoluteFilePath());
        if (!xmlCanCarry(path) || !xmlCanCarry(name))
            continue;
        QDomElement vsti = document.createElement(kTagVsti);
        vsti.setAttribute(kAttrName, name);
        vsti.setAttribute(kAttrPath, path);
        vsti.setAttribute(kAttrTime, timeText(plugin));
        vsti.setAttribute(kAttrSize, QString::number(plugin.size()));
        vsti.setAttribute(kAttrVersion, QString::number(entry.version));
        daw.appendChild(vsti);

        const QList<ParameterEntry> parameters = m_parameterLists.value(name);
        for (const ParameterEntry &parameter : parameters) {
            // A parameter nested deeper than the reader takes is left out,
            // or the next read would refuse the whole file.
            if (parameter.namePath.isEmpty()
                || parameter.namePath.size() - 1 > kDatabaseXmlLimits.maxDepth - kParameterDepth)
                continue;
            QDomElement node = vsti;
            for (qsizetype i = 0; i + 1 < parameter.namePath.size(); ++i) {
                const QString &groupName = parameter.namePath[i];
                QDomElement group = node.firstChildElement(kTagGroup);
                while (!group.isNull() && group.attribute(kAttrName) != groupName)
                    group = group.nextSiblingElement(kTagGroup);
                if (group.isNull()) {
                    group = document.createElement(kTagGroup);
                    group.setAttribute(kAttrName, groupName);
                    node.appendChild(group);
                }
                node = group;
            }
            QDomElement element = document.createElement(kTagParameter);
            element.setAttribute(kAttrId, remoteNumberToDecimal(parameter.remoteNumber));
            element.setAttribute(kAttrName, parameter.namePath.last());
            node.appendChild(element);
        }
    }
    if (!old.isNull())
        root.replaceChild(daw, old);
    else
        root.appendChild(daw);

    // A file the reader would refuse (more elements than it takes) is not
    // written: the next start would find no database, and the save after it
    // would keep this host's entries only.
    const QByteArray bytes = document.toByteArray(4);
    if (bytes.size() > kDatabaseMaxBytes || checkXmlLimits(bytes, kDatabaseXmlLimits))
        return false;
    // Written through a temporary file that replaces the old one only when
    // every byte is on the disk, so a failed save keeps every host's entries.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return replaceFile(fileName, bytes);
}

void VSTiInfo::resetDatabaseForFullScan()
{
    QFile::remove(m_dataDir.absoluteFilePath(kDatabaseFile));
    QFile::remove(m_dataDir.absoluteFilePath(kNotSynthListFile));
}

void VSTiInfo::resetDatabaseForUpdate() { QFile::remove(m_dataDir.absoluteFilePath(kNotSynthListFile)); }
