#include "widgets/ctext.h"

#include <QPainter>

CText::CText(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), DoubleBuffer(this)
{
    setFocusPolicy(Qt::ClickFocus);
}

CText::~CText() = default;

void CText::setText(const QString &text)
{
    m_text = text;
    invalidate();
}

void CText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

bool CText::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void CText::draw(QPainter *painter)
{
    painter->setPen(palette().brush(QPalette::Text).color());
    painter->drawText(rect(), int(m_alignment), m_text);
}
