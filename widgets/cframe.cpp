/*
 * Stores the background picture and draws it at the origin, and setting one invalidates the
 * buffer. Events go first to handleEvent and reach QWidget::event only when it declines them.
 */
#include "widgets/cframe.h"

#include <QPainter>

CFrame::CFrame(QWidget *parent, Qt::WindowFlags flags) : QFrame(parent, flags), DoubleBuffer(this)
{
    setFocusPolicy(Qt::ClickFocus);
}

CFrame::~CFrame() = default;

void CFrame::setBackgroundPixmap(const QPixmap &pixmap)
{
    m_backgroundPixmap = pixmap;
    invalidate();
}

bool CFrame::event(QEvent *event)
{
    // An event that handleEvent takes is returned as false here and skips QWidget::event.
    return handleEvent(event) ? false : QWidget::event(event);
}

void CFrame::draw(QPainter *painter)
{
    if (!m_backgroundPixmap.isNull())
        painter->drawPixmap(0, 0, m_backgroundPixmap);
}
