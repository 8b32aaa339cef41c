#pragma once
// What the knob clipboard and the template clipboard share: reading the
// small XML document of their own MIME type from clipboard or drag data,
// reading its index attributes, and the see-through picture a drag shows.
//
// The data may come from any other program, so the reader takes missing
// data, a document that does not parse, one shaped unlike any the editor
// writes and attributes that are no plain numbers in its stride.

#include "platform/xmlguard.h"

#include <QDomDocument>
#include <QImage>
#include <QPixmap>
#include <QString>

class QMimeData;

// The document of that MIME type in data, parsed; a null document when
// there is none, it is far larger than the editor's own, passes the limits
// or does not parse.
QDomDocument clipboardDocument(const QMimeData *data, const QString &mimeType, const XmlLimits &limits);

// The attribute of the document element as a number written in decimal
// digits only (as the editor writes it), or -1: "", "abc", "3x", "+3",
// " 3" and numbers of more than maxDigits digits are no numbers.
int decimalAttribute(const QDomDocument &document, const QString &name, int maxDigits);

// The image with every pixel about three quarters opaque, as a drag shows
// what it carries.
QPixmap dragPixmap(QImage image);
