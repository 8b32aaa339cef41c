#pragma once
// A quick look at an XML file before Qt's DOM builder sees it. The builder
// takes minutes and gigabytes on a few shapes that no real file of ours has:
// elements nested thousands deep, millions of elements, thousands of
// attributes on one element. Both of Qt's XML readers slow down with the
// square of one element's attributes, so those are counted by a byte scan
// before any reader runs; depth and element count by one pass of
// QXmlStreamReader, which is fast on every shape. Not a Windows interface:
// the guard that the bank file and the plug-in database readers share.

#include <QByteArray>
#include <QString>

#include <optional>

struct XmlLimits {
    int maxDepth = 0;         // elements inside elements, the document element at depth 1
    qint64 maxElements = 0;   // elements in the whole document
    int maxAttributes = 0;    // attributes (and namespace declarations) of one tag
};

struct XmlRefusal {
    qint64 line = 0;  // 1-based line where the limit was passed
    QString message;  // one sentence, for "Parse error at line n. (message)"
};

// Nothing when the document stays inside the limits, or is not well-formed
// (the parser that follows reports that in its own words); otherwise the
// first limit it passes.
std::optional<XmlRefusal> checkXmlLimits(const QByteArray &bytes, const XmlLimits &limits);
