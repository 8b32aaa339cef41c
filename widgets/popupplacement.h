#pragma once
// Where the two popups (cpopuplist.h, cpopuptree.h) go on the screen; both
// place themselves the same way.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace popupplacement {

// The geometry of the screen that holds point, or of the primary screen
// when none does.
QRect screenAt(const QPoint &point);

// The top-left corner for a popup of size opened beside anchor: just right
// of it at its top, pulled left and up so that it ends on the right and
// bottom edges of the anchor's screen rather than crossing them.
QPoint besideAnchor(const QRect &anchor, const QSize &size);

// The top-left corner for a popup of size shown at pos: pos itself, or
// flipped to the left of / above pos where it would cross the right /
// bottom edge of pos's screen.
QPoint flippedAt(const QPoint &pos, const QSize &size);

} // namespace popupplacement
