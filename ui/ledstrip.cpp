#include "ui/ledstrip.h"

#include "widgets/ctext.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace {

// The LED moves this many pixels per tick.
constexpr int kStepPixels = 7;
// The unlit ring around each letter's pixels.
constexpr int kClearancePixels = 1;

// Clears every pixel of strip that lies within the clearance of a pixel the
// message draws; offset is the message's place in the strip's coordinates.
void keepOffLetters(QImage &strip, CText *message, const QPoint &offset)
{
    message->DoubleBuffer::render(); // a text set since the last paint
    const QImage letters = message->buffer().toImage().convertToFormat(QImage::Format_ARGB32);
    if (letters.isNull())
        return;
    const QRect inStrip = strip.rect();
    for (int y = 0; y < letters.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(letters.constScanLine(y));
        for (int x = 0; x < letters.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const QRect ring = QRect(offset + QPoint(x, y), QSize(1, 1))
                                   .adjusted(-kClearancePixels, -kClearancePixels, kClearancePixels, kClearancePixels)
                                   .intersected(inStrip);
            for (int sy = ring.top(); sy <= ring.bottom(); ++sy) {
                auto *out = reinterpret_cast<QRgb *>(strip.scanLine(sy));
                for (int sx = ring.left(); sx <= ring.right(); ++sx)
                    out[sx] = 0;
            }
        }
    }
}

} // namespace

QPixmap ledStripImage() { return QPixmap(QStringLiteral(":/images/qev_led_autosync.png")); }

int drawLedStrip(QLabel *label, const QPixmap &led, int step, CText *message)
{
    const int x = kStepPixels * (step + 1) - led.width();
    QImage strip(label->size(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        painter.drawPixmap(x, 0, led);
    }
    if (message && message->isVisibleTo(label->parentWidget()) && message->parentWidget() == label->parentWidget())
        keepOffLetters(strip, message, message->pos() - label->pos());
    label->setPixmap(QPixmap::fromImage(strip));
    return x + kStepPixels < label->width() ? step + 1 : 0;
}
