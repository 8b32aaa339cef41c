/*
 * The default pointer works through QCursor. An installed pointer, held in a plain global that is
 * not owned, takes its place.
 */
#include "widgets/pointercontrol.h"

#include <QCursor>

namespace {

class CursorPointerControl : public PointerControl
{
public:
    QPoint position() const override { return QCursor::pos(); }
    bool moveTo(const QPoint &global) override
    {
        QCursor::setPos(global);
        // Reading the position back shows whether the move took effect. Where setPos has no
        // effect, the two positions differ.
        return QCursor::pos() == global;
    }
};

CursorPointerControl g_cursor;
PointerControl *g_installed = nullptr;

} // namespace

PointerControl::~PointerControl() = default;

PointerControl *PointerControl::instance()
{
    return g_installed ? g_installed : &g_cursor;
}

void PointerControl::setInstance(PointerControl *control)
{
    g_installed = control;
}
