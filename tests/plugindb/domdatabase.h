#pragma once
// The plug-in database reader and writer as they were when built on Qt's
// DOM, kept as the reference the stream reader is held to: the same file
// must give the same entries. The writer now keeps every byte of a file but
// the host's element, where the DOM writer wrote the whole document again;
// for a file the editor wrote itself both give the same bytes, but for the
// order of attributes within a tag, which QDom takes from a hash seeded anew
// in every run: normalized() sorts them. otherHosts() is what a write must
// keep of a file.

#include "plugindb/plugindbtexts.h"
#include "plugindb/vstiinfo.h"

#include "platform/xmlguard.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include <algorithm>
#include <cstring>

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
// declarations of an internal subset written one a line (as the DOM writer
// wrote them) too. Every byte is copied once, so whatever the input the
// result is as long as it, and each step moves on.
inline QByteArray normalized(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size());
    const qsizetype n = xml.size();
    // Just past the first end at or after from; the end of the bytes when
    // there is none.
    auto past = [&](qsizetype from, const char *end) {
        const qsizetype found = xml.indexOf(end, from);
        return found < 0 ? n : found + qsizetype(qstrlen(end));
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype next = n;
        if (xml[i] != '<') {
            next = xml.indexOf('<', i);
            if (next < 0)
                next = n;
        } else if (xml.mid(i, 4) == "<!--") {
            next = past(i + 4, "-->");
        } else if (xml.mid(i, 9) == "<![CDATA[") {
            next = past(i + 9, "]]>");
        } else if (xml.mid(i, 2) == "<?") {
            next = past(i + 2, "?>");
        } else if (xml.mid(i, 9) == "<!DOCTYPE") {
            // "<!DOCTYPE ... [" ending its first line, the declarations one a
            // line, then a line "]>".
            const qsizetype lineEnd = past(i, "\n");
            const qsizetype close = xml.indexOf("\n]>", i);
            if (lineEnd >= i + 3 && xml.mid(lineEnd - 3, 3) == " [\n" && close >= lineEnd - 1) {
                out += xml.mid(i, lineEnd - i);
                QList<QByteArray> lines;
                for (qsizetype line = lineEnd; line <= close;) {
                    const qsizetype end = past(line, "\n");
                    lines.append(xml.mid(line, end - line));
                    line = end;
                }
                std::sort(lines.begin(), lines.end());
                for (const QByteArray &line : std::as_const(lines))
                    out += line;
                i = close + 1;
                continue;
            }
            next = past(i, ">");
        } else {
            // "<name", attributes ' name="value"' or " name='value'", then
            // the rest of the tag as it stands.
            qsizetype j = i + 1;
            while (j < n && !strchr(" \t\r\n/>", xml[j]))
                ++j;
            out += xml.mid(i, j - i);
            QList<QByteArray> attributes;
            while (j < n && xml[j] == ' ') {
                const qsizetype equals = xml.indexOf('=', j);
                const char quote = equals >= 0 && equals + 1 < n ? xml[equals + 1] : '\0';
                const qsizetype end = quote == '"' || quote == '\'' ? xml.indexOf(quote, equals + 2) : -1;
                if (end < 0 || xml.mid(j, equals - j).contains('>'))
                    break;
                attributes.append(xml.mid(j, end + 1 - j));
                j = end + 1;
            }
            std::sort(attributes.begin(), attributes.end());
            for (const QByteArray &attribute : std::as_const(attributes))
                out += attribute;
            i = j;
            next = past(j, ">");
        }
        out += xml.mid(i, next - i);
        i = next;
    }
    return out;
}

// A node and everything in it as text that compares: names with their
// namespace, attributes sorted, every kind of child in order.
inline QString canonicalNode(const QDomNode &node)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode: {
        QStringList attributes;
        const QDomNamedNodeMap map = node.attributes();
        for (int i = 0; i < map.count(); ++i) {
            const QDomAttr attribute = map.item(i).toAttr();
            attributes.append(attribute.name() + QLatin1Char('{') + attribute.namespaceURI() + QStringLiteral("}=")
                              + attribute.value());
        }
        attributes.sort();
        QString text = QLatin1Char('<') + node.nodeName() + QLatin1Char('{') + node.namespaceURI() + QLatin1Char('}')
                       + attributes.join(QLatin1Char('\n')) + QLatin1Char('>');
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            text += canonicalNode(child);
        return text + QStringLiteral("</>");
    }
    case QDomNode::TextNode:
        return QStringLiteral("text:") + node.nodeValue() + QLatin1Char('\n');
    case QDomNode::CDATASectionNode:
        return QStringLiteral("cdata:") + node.nodeValue() + QLatin1Char('\n');
    case QDomNode::CommentNode:
        return QStringLiteral("comment:") + node.nodeValue() + QLatin1Char('\n');
    case QDomNode::ProcessingInstructionNode:
        return QStringLiteral("instruction:") + node.nodeName() + QLatin1Char(' ') + node.nodeValue() + QLatin1Char('\n');
    case QDomNode::EntityReferenceNode: {
        QString text = QStringLiteral("&") + node.nodeName() + QLatin1Char(';');
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            text += canonicalNode(child);
        return text;
    }
    default:
        return QStringLiteral("node %1\n").arg(int(node.nodeType()));
    }
}

// What a write for the host dawName keeps of a database: every element in
// the document element but the host's own "daw" elements, in order, as the
// DOM reader reads them. Nothing for a file that is no database.
inline QStringList otherHosts(const QByteArray &bytes, const QString &dawName)
{
    QDomDocument document;
    if (!readable(bytes, &document))
        return {};
    QStringList kept;
    for (QDomNode child = document.documentElement().firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement element = child.toElement();
        if (element.isNull() || (element.tagName() == kTagDaw && element.attribute(kAttrName) == dawName))
            continue;
        kept.append(canonicalNode(element));
    }
    return kept;
}

} // namespace domdatabase
