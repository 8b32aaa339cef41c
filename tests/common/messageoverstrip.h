#pragma once
// The message of a working panel (AutoSync, the plug-in analysis) over its
// running LED strip. The message lies above the strip; its letters must
// read whole while the strip passes under them: every letter pixel in the
// text colour and the pixels around it as on the bare panel, so no lit LED
// touches a letter.
//
//   QCOMPARE(messageoverstrip::readsWhole(panel, panel->lblAnimation, panel->txtMessage, "state"), QString());
//
// takes the panel without the strip, waits for its timer to bring the strip
// under the letters, shoots that into the gallery and compares the two.

#include "common/gallery.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace messageoverstrip {

// The panel as it looks with the strip taken away (until the panel's next
// tick draws it again): the message alone on the panel.
inline QImage withoutStrip(QWidget *panel, QLabel *strip)
{
    strip->setPixmap(QPixmap());
    return panel->grab().toImage();
}

// The smallest rectangle around the pixels in ink inside area, or a null
// rectangle when there is none.
inline QRect inkBounds(const QImage &image, const QRect &area, const QColor &ink)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == ink)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Grabs the panel as its own timer moves the strip, until the strip lies
// under the letters: lit pixels of the strip (those that differ from bare
// inside stripArea) over at least minimumSpan columns, none of them left or
// right of the letters. A null image when that did not come within the time.
inline QImage waitForStripUnderLetters(QWidget *panel, const QImage &bare, const QRect &stripArea,
                                       const QRect &letters, int minimumSpan, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QImage shot = panel->grab().toImage();
        QRect lit;
        for (int y = stripArea.top(); y <= stripArea.bottom(); ++y)
            for (int x = stripArea.left(); x <= stripArea.right(); ++x)
                if (shot.pixel(x, y) != bare.pixel(x, y))
                    lit |= QRect(x, y, 1, 1);
        if (lit.width() >= minimumSpan && lit.left() >= letters.left() && lit.right() <= letters.right())
            return shot;
        QTest::qWait(5);
    }
    return QImage();
}

// What is wrong with the letters of the message in shot, the same message
// without the strip being bare: a letter pixel not in ink, or a pixel next
// to one that is not as on the bare panel. Empty when the message reads
// whole. Only the pixels inside area are looked at.
inline QString fault(const QImage &bare, const QImage &shot, const QRect &area, const QColor &ink)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (bare.pixelColor(x, y) != ink)
                continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    if (!shot.rect().contains(p) || shot.pixel(p) == bare.pixel(p))
                        continue;
                    return QStringLiteral("at (%1, %2), %3 the letter pixel at (%4, %5): %6 instead of %7")
                        .arg(p.x())
                        .arg(p.y())
                        .arg(p == QPoint(x, y) ? QStringLiteral("on") : QStringLiteral("beside"))
                        .arg(x)
                        .arg(y)
                        .arg(shot.pixelColor(p).name(), bare.pixelColor(p).name());
                }
            }
        }
    }
    return QString();
}

// Whether the message reads whole as the panel's strip passes under its
// letters: what is wrong, or an empty text. The panel's timer must be
// running the strip. The look is shot into the gallery as state.
inline QString readsWhole(QWidget *panel, QLabel *strip, QWidget *message, const QString &state)
{
    const QColor ink = message->palette().color(QPalette::Text);
    const QRect area = message->geometry();
    const QImage bare = withoutStrip(panel, strip);
    const QRect letters = inkBounds(bare, area, ink);
    if (letters.width() < 20)
        return QStringLiteral("the message is not written in its text colour");
    // At least most of the LED picture's width lit.
    if (waitForStripUnderLetters(panel, bare, strip->geometry(), letters, 20).isNull())
        return QStringLiteral("the strip did not come under the message");
    const QImage shot = gallery::shoot(panel, state);
    return fault(bare, shot, area, ink);
}

} // namespace messageoverstrip
