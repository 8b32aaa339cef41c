#include "widgets/ctext.h"

#include <QPainter>

CText::CText(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), DoubleBuffer(this)
{
    setFocusPolicy(Qt::ClickFocus);
}

CText::~CText() = default;

// The pages set every text they show whenever one value of them changes;
// a text that stays as it was is not drawn again, nor is what lies beneath.
void CText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void CText::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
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
