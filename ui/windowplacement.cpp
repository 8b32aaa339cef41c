/*
 * Computes where the frameless window and the panels may stand. It clamps saved positions, tests a
 * dragged window against an area and corrects where it is dropped. It also picks a screen for a
 * global point, either the screen under it with the primary as fallback or the nearest one.
 */
#include "ui/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QPoint placeInsideArea(QPoint saved, QSize size, const QRect &area)
{
    // With area left 0 and width 400, x is at least -380, so columns 0 to 19 stay inside.
    int x = std::max(saved.x(), area.left() - size.width() + 20);
    // With the area's last column at 1919, x is at most 1900, so columns 1900 to 1919 stay inside.
    x = std::min(x, area.right() - 19);
    int y = std::max(saved.y(), area.top() - size.height() + 20);
    y = std::min(y, area.bottom() - 19);
    return {x, y};
}

bool isReachableOnArea(const QRect &g, const QRect &s)
{
    return g.top() >= s.top() && g.top() + 22 < s.bottom() && g.left() + 11 < s.right()
           && g.right() - 11 > s.left();
}

QPoint correctedDropPosition(const QRect &g, const QRect &s, QPoint p)
{
    if (p.y() < s.top())
        p.setY(s.top());
    else if (p.y() + 22 > s.bottom())
        p.setY(s.bottom() - 22);
    // One less than the width: for a 442-pixel window, span is 441.
    const int span = g.right() - g.left();
    if (p.x() + span - 10 < s.left())
        p.setX(s.left() + 10 - span);
    else if (p.x() + 11 > s.right())
        p.setX(s.right() - 11);
    return p;
}

QScreen *screenAtOrPrimary(const QPoint &global)
{
    if (QScreen *screen = QGuiApplication::screenAt(global))
        return screen;
    return QGuiApplication::primaryScreen();
}

namespace {

// How far a point lies from a rectangle along one axis; 0 inside it.
qint64 distanceAlong(int p, int first, int last)
{
    if (p < first)
        return qint64(first) - p;
    if (p > last)
        return qint64(p) - last;
    return 0;
}

} // namespace

QScreen *nearestScreen(const QPoint &global)
{
    QScreen *nearest = nullptr;
    qint64 nearestDistance = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qint64 dx = distanceAlong(global.x(), g.left(), g.right());
        const qint64 dy = distanceAlong(global.y(), g.top(), g.bottom());
        // The squared distance is kept in 64 bits, since squaring large coordinate gaps could
        // overflow an int; it is 0 for a screen that holds the point.
        const qint64 distance = dx * dx + dy * dy;
        // The first of the screens that hold the point, as screenAt finds.
        if (!nearest || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}
