/*
 * Corner arithmetic for popups against the geometry of the screen that holds a point.
 */
#include "widgets/popupplacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace popupplacement {

QRect screenAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QPoint besideAnchor(const QRect &anchor, const QSize &size)
{
    const QRect screen = screenAt(anchor.topLeft());
    int x = anchor.right() + 1;
    // For example, with the anchor's right edge at 1799, a width of 200 and the screen's right
    // edge at 1919, x = 1800 would end at 1999. So x becomes 1720, ending at 1919.
    if (x + size.width() > screen.right() + 1)
        x = screen.right() - size.width() + 1;
    int y = anchor.top();
    if (y + size.height() > screen.bottom() + 1)
        y = screen.bottom() - size.height() + 1;
    return {x, y};
}

QPoint flippedAt(const QPoint &pos, const QSize &size)
{
    const QRect screen = screenAt(pos);
    QPoint at = pos;
    // The whole width is moved to the left: pos.x() 1800 and width 200 give 1600.
    if (pos.x() + size.width() > screen.right() + 1)
        at.setX(pos.x() - size.width());
    if (pos.y() + size.height() > screen.bottom() + 1)
        at.setY(pos.y() - size.height());
    return at;
}

} // namespace popupplacement
