#pragma once
// How far a wheel event turned a control that has one direction only (the
// text slider, the spin button).

#include <QWheelEvent>

// The turn in eighths of a degree: the vertical turn, or the horizontal one
// when there is no vertical one (a tilt wheel pushed sideways, a touchpad
// swiped across). Positive is up, or to the left, as Qt counts.
inline int wheelTurn(const QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    return angle.y() != 0 ? angle.y() : angle.x();
}
