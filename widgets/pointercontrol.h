#pragma once
// Where the mouse pointer is and moving it, for the controls that hold the
// pointer in place while it drags a value. The default goes through
// QCursor; tests install a recording one. Where the platform cannot move
// the pointer (Wayland), moveTo() reports false and the control counts
// from the pointer's last position instead.

#include <QPoint>

class PointerControl
{
public:
    virtual ~PointerControl();
    // The pointer's position in global coordinates.
    virtual QPoint position() const = 0;
    // Moves the pointer; false when it did not get there.
    virtual bool moveTo(const QPoint &global) = 0;

    // The one in use; the QCursor one unless a test installed another.
    static PointerControl *instance();
    // Installs one (not owned); none puts the QCursor one back.
    static void setInstance(PointerControl *control);
};
