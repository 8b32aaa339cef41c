/*
 * Reads clipboard and drag data defensively. Size and XML limits are checked on the raw bytes
 * before any parse, and every failure returns a null document, which decimalAttribute then answers
 * with -1. dragPixmap sets one fixed alpha on every pixel.
 */
#include "ui/clipboarddocument.h"

#include <QMimeData>

namespace {

// A clipboard document is a few kilobytes; anything far larger is not
// parsed.
constexpr qsizetype kMaxDocumentSize = 64 * 1024;
constexpr int kDragAlpha = 192;

} // namespace

QDomDocument clipboardDocument(const QMimeData *data, const QString &mimeType, const XmlLimits &limits)
{
    QDomDocument document;
    if (!data || !data->hasFormat(mimeType))
        return document;
    const QByteArray bytes = data->data(mimeType);
    // Bytes larger than 64 KiB, or for which checkXmlLimits returns true, are rejected before
    // parsing.
    if (bytes.size() > kMaxDocumentSize || checkXmlLimits(bytes, limits))
        return document;
    // If the parse fails, a fresh null document is returned rather than the one setContent has
    // touched.
    if (!document.setContent(bytes, true))
        return QDomDocument();
    return document;
}

int decimalAttribute(const QDomDocument &document, const QString &name, int maxDigits)
{
    const QDomElement element = document.documentElement();
    if (element.isNull() || !element.hasAttribute(name))
        return -1;
    const QString text = element.attribute(name);
    // The length is checked before the digits: with maxDigits 3, "1000" is rejected without
    // converting it.
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return text.toInt();
}

QPixmap dragPixmap(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Format_ARGB32 is not premultiplied, so alpha can be replaced with the colours left as
        // they are; 192 out of 255 is about three quarters opaque.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), kDragAlpha);
    }
    return QPixmap::fromImage(image);
}
