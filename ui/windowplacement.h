#pragma once
// Where the frameless main window may stand, in screen coordinates. Areas
// are screens' available areas (without task bars); right() and bottom()
// of a QRect are its last pixel column and row.

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// A saved position brought back so that at least a 20-pixel strip of a
// window of that size lies inside the area.
QPoint placeInsideArea(QPoint saved, QSize size, const QRect &area);

// Whether a window at that geometry can still be reached on the area: its
// top inside it, 22 pixel rows of it above its bottom, 11 pixel columns on
// it from either side.
bool isReachableOnArea(const QRect &geometry, const QRect &area);

// Where a window of that geometry dropped at p goes on the area so it can
// be reached again: its top row inside the area and at least 11 pixel
// columns on it.
QPoint correctedDropPosition(const QRect &geometry, const QRect &area, QPoint p);

// The screen at a global point, or the primary screen when none lies there
// (a window dragged partly off the desktop); null only with no screen.
QScreen *screenAtOrPrimary(const QPoint &global);

// The screen at a global point, or the one nearest to it when none lies
// there (a panel dragged partly off the desktop); null only with no screen.
QScreen *nearestScreen(const QPoint &global);
