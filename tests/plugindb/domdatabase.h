#pragma once
// The plug-in database reader and writer as they were when built on Qt's
// DOM, kept as the reference the stream reader and writer are held to: the
// same file must give the same entries, and the same write the same bytes.
// The one difference allowed is the order of attributes within a tag, which
// QDom takes from a hash seeded anew in every run; normalized() sorts them.

#include "plugindb/plugindbtexts.h"
#include "plugindb/vstiinfo.h"

#include "platform/xmlguard.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include <algorithm>

namespace domdatabase {

using namespace PluginDbText;

inline bool readable(const QByteArray &bytes, QDomDocument *document)
{
    return bytes.size() <= kDatabaseMaxBytes && !checkXmlLimits(bytes, kDatabaseXmlLimits)
           && document->setContent(bytes, true) && document->doctype().name() == kDatabaseDocType
           && document->documentElement().tagName() == kTagDawList;
}

inline bool decimal(const QString &text, qint64 *value)
{
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

inline void readTree(VSTiTables &tables, QList<ParameterEntry> &list, const QString &name, const QDomElement &element,
                     const QStringList &path)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == kTagParameter) {
            const QString id = child.attribute(kAttrId);
            if (!id.isEmpty() && child.hasAttribute(kAttrName)) {
                const QString remoteNumber = remoteNumberFromDecimal(id);
                QHash<QString, QStringList> &index = tables.parameterIndex[name];
                if (!index.contains(remoteNumber)) {
                    const QStringList namePath = path + QStringList(child.attribute(kAttrName));
                    list.append({remoteNumber, namePath});
                    index.insert(remoteNumber, namePath);
                }
            }
        } else if (child.tagName() == kTagGroup && child.hasAttribute(kAttrName)) {
            readTree(tables, list, name, child, path + QStringList(child.attribute(kAttrName)));
        }
    }
    if (path.isEmpty() && tables.parameterIndex.value(name).isEmpty())
        tables.parameterIndex.remove(name);
}

// VSTiInfo::readDatabase on the bytes of a database file.
inline void read(const QByteArray &bytes, const QString &dawName, VSTiTables &tables)
{
    QDomDocument document;
    if (!readable(bytes, &document))
        return;
    QDomElement daw = document.documentElement().firstChildElement(kTagDaw);
    while (!daw.isNull() && daw.attribute(kAttrName) != dawName)
        daw = daw.nextSiblingElement(kTagDaw);
    for (QDomElement vsti = daw.firstChildElement(kTagVsti); !vsti.isNull(); vsti = vsti.nextSiblingElement(kTagVsti)) {
        const QString name = vsti.attribute(kAttrName);
        const QString path = vsti.attribute(kAttrPath);
        const QString time = vsti.attribute(kAttrTime);
        const QString size = vsti.attribute(kAttrSize);
        qint64 version = 0;
        if (!decimal(vsti.attribute(kAttrVersion), &version))
            version = 0;
        if (name.isEmpty() || path.isEmpty() || time.isEmpty() || size.isEmpty())
            continue;
        if (tables.parameterIndex.contains(name) || (version != 2 && version != 3))
            continue;
        const QFileInfo plugin(QDir::fromNativeSeparators(path));
        qint64 expectedSize = -1;
        if (!plugin.exists() || plugin.lastModified().toString(Qt::ISODate) != time || !decimal(size, &expectedSize)
            || plugin.size() != expectedSize)
            continue;
        QList<ParameterEntry> list;
        readTree(tables, list, name, vsti, {});
        tables.parameterLists.insert(name, list);
        tables.database.insert(name, {plugin, int(version)});
    }
}

// VSTiInfo::readPresets on the bytes of a preset file.
inline void readPresets(const QByteArray &bytes, VSTiTables &tables)
{
    QDomDocument document;
    if (bytes.size() > kDatabaseMaxBytes || checkXmlLimits(bytes, kDatabaseXmlLimits)
        || !document.setContent(bytes, true) || document.doctype().name() != kPresetDocType
        || document.documentElement().tagName() != kTagVstiList)
        return;
    for (QDomElement vsti = document.documentElement().firstChildElement(kTagVsti); !vsti.isNull();
         vsti = vsti.nextSiblingElement(kTagVsti)) {
        const QString name = vsti.attribute(kAttrName);
        if (name.isEmpty() || tables.parameterIndex.contains(name))
            continue;
        QList<ParameterEntry> list;
        readTree(tables, list, name, vsti, {});
        tables.parameterLists.insert(name, list);
    }
}

// VSTiInfo::writeDatabase's bytes for the old file's bytes (none: no file)
// and the host's entries.
inline QByteArray write(const QByteArray *old, const QString &dawName, const VSTiTables &tables)
{
    QDomDocument document(kDatabaseDocType);
    QDomElement root;
    QDomElement oldDaw;
    QDomDocument parsed;
    if (old && readable(*old, &parsed)) {
        document = parsed;
        root = document.documentElement();
        oldDaw = root.firstChildElement(kTagDaw);
        while (!oldDaw.isNull() && oldDaw.attribute(kAttrName) != dawName)
            oldDaw = oldDaw.nextSiblingElement(kTagDaw);
    }
    if (root.isNull()) {
        root = document.createElement(kTagDawList);
        document.appendChild(root);
    }
    QDomElement daw = document.createElement(kTagDaw);
    daw.setAttribute(kAttrName, dawName);
    QStringList names = tables.database.keys();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const VSTiDatabaseEntry &entry = tables.database[name];
        if (entry.version == 0)
            continue;
        QFileInfo plugin(entry.file);
        plugin.refresh();
        QDomElement vsti = document.createElement(kTagVsti);
        vsti.setAttribute(kAttrName, name);
        vsti.setAttribute(kAttrPath, QDir::toNativeSeparators(plugin.absoluteFilePath()));
        vsti.setAttribute(kAttrTime, plugin.lastModified().toString(Qt::ISODate));
        vsti.setAttribute(kAttrSize, QString::number(plugin.size()));
        vsti.setAttribute(kAttrVersion, QString::number(entry.version));
        daw.appendChild(vsti);
        for (const ParameterEntry &parameter : tables.parameterLists.value(name)) {
            QDomElement node = vsti;
            for (qsizetype i = 0; i + 1 < parameter.namePath.size(); ++i) {
                QDomElement group = node.firstChildElement(kTagGroup);
                while (!group.isNull() && group.attribute(kAttrName) != parameter.namePath[i])
                    group = group.nextSiblingElement(kTagGroup);
                if (group.isNull()) {
                    group = document.createElement(kTagGroup);
                    group.setAttribute(kAttrName, parameter.namePath[i]);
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
    if (!oldDaw.isNull())
        root.replaceChild(daw, oldDaw);
    else
        root.appendChild(daw);
    return document.toByteArray(4);
}

// The bytes with the attributes of every tag in sorted order, and the
// declarations of the document type's internal subset too.
inline QByteArray normalized(const QByteArray &xml)
{
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = xml.size();
    auto copyThrough = [&](const char *end) {
        const qsizetype found = xml.indexOf(end, i);
        const qsizetype stop = found < 0 ? n : found + qsizetype(qstrlen(end));
        out += xml.mid(i, stop - i);
        i = stop;
    };
    while (i < n) {
        if (xml[i] != '<') {
            out += xml[i++];
            continue;
        }
        if (xml.mid(i, 4) == "<!--") {
            copyThrough("-->");
        } else if (xml.mid(i, 9) == "<![CDATA[") {
            copyThrough("]]>");
        } else if (xml.mid(i, 2) == "<?") {
            copyThrough("?>");
        } else if (xml.mid(i, 9) == "<!DOCTYPE") {
            const qsizetype open = xml.indexOf(" [\n", i);
            const qsizetype lineEnd = xml.indexOf('\n', i);
            if (open >= 0 && open < lineEnd) {
                const qsizetype close = xml.indexOf("]>\n", open);
                QList<QByteArray> lines = xml.mid(open + 3, close - open - 3).split('\n');
                std::sort(lines.begin(), lines.end());
                out += xml.mid(i, open + 3 - i);
                for (const QByteArray &line : lines)
                    out += line.isEmpty() ? QByteArray() : line + '\n';
                i = close;
            }
            copyThrough(">\n");
        } else if (xml.mid(i, 2) == "</") {
            copyThrough(">");
        } else {
            // "<name", attributes name="value" (no quote inside a value),
            // then ">" or "/>".
            qsizetype j = i + 1;
            while (j < n && xml[j] != ' ' && xml[j] != '>' && xml[j] != '/')
                ++j;
            out += xml.mid(i, j - i);
            QList<QByteArray> attributes;
            while (j < n && xml[j] == ' ') {
                const qsizetype quote = xml.indexOf('"', j);
                const qsizetype endQuote = xml.indexOf('"', quote + 1);
                attributes.append(xml.mid(j, endQuote + 1 - j));
                j = endQuote + 1;
            }
            std::sort(attributes.begin(), attributes.end());
            out += attributes.join();
            i = j;
        }
    }
    return out;
}

} // namespace domdatabase
