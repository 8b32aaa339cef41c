#include "ui/ledstrip.h"

#include <QLabel>
#include <QPainter>

namespace {

// The LED moves this many pixels per tick.
constexpr int kStepPixels = 7;

} // namespace

QPixmap ledStripImage() { return QPixmap(QStringLiteral(":/images/qev_led_autosync.png")); }

int drawLedStrip(QLabel *label, const QPixmap &led, int step)
{
    const int x = kStepPixels * (step + 1) - led.width();
    QPixmap strip(label->size());
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        painter.drawPixmap(x, 0, led);
    }
    label->setPixmap(strip);
    return x + kStepPixels < label->width() ? step + 1 : 0;
}
