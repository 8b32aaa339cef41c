#pragma once
// Compares XML as parsed documents: element names, attributes in any order,
// child elements in order. Text between elements and formatting do not count.

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

inline QString canonicalXml(const QDomElement &element, int depth = 0)
{
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes.append(attribute.name() + "=\"" + attribute.value() + "\"");
    }
    attributes.sort();
    QString text = QString(depth * 2, QLatin1Char(' ')) + "<" + element.tagName();
    if (!attributes.isEmpty())
        text += " " + attributes.join(QLatin1Char(' '));
    text += ">\n";
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        text += canonicalXml(child, depth + 1);
    return text;
}

// The document type's name, then the canonical element tree; a document that
// does not parse gives its error.
inline QString canonicalXml(const QByteArray &xml)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(xml, true, &error))
        return "parse error: " + error;
    return "doctype " + document.doctype().name() + "\n" + canonicalXml(document.documentElement());
}
