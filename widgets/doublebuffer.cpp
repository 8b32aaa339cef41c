#include "widgets/doublebuffer.h"

#include "widgets/editorfonts.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

DoubleBuffer::DoubleBuffer(QWidget *owner) : m_owner(owner) {}

DoubleBuffer::~DoubleBuffer() = default;

void DoubleBuffer::invalidate()
{
    if (!m_ready)
        return;
    m_dirty = true;
    m_owner->update();
}

void DoubleBuffer::render()
{
    if (!m_dirty)
        return;
    const int w = m_owner->width();
    const int h = m_owner->height();
    if (w < 1 || h < 1)
        return; // stays dirty until the widget has a size
    m_buffer = QPixmap(w, h);
    m_buffer.fill(Qt::transparent);
    QPainter painter(&m_buffer);
    // What QPainter::initFrom gave in Qt 4: the owner's pen, brush and font.
    const QPalette &palette = m_owner->palette();
    m_drawnGroup = palette.currentColorGroup();
    painter.setPen(QPen(palette.brush(m_owner->foregroundRole()), 1));
    painter.setBrush(palette.brush(m_owner->backgroundRole()));
    // Text is never smoothed, whatever font the widget is given: Qt 6
    // ignores the painter's TextAntialiasing switch, so the font says it.
    painter.setFont(textFont());
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    draw(&painter);
    painter.end();
    m_dirty = false;
    ++m_drawCount;
}

const QFont &DoubleBuffer::textFont() const
{
    if (m_textFontStale) {
        m_textFont = withoutAntialiasing(m_owner->font());
        m_textFontStale = false;
    }
    return m_textFont;
}

bool DoubleBuffer::handleEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        render();
        QPainter painter(m_owner);
        painter.drawPixmap(0, 0, m_buffer);
        return true;
    }
    case QEvent::Show: {
        // Qt tells only visible widgets that their window became active or
        // inactive: one hidden meanwhile finds out here.
        const QPalette &palette = m_owner->palette();
        if (m_ready && !palette.isEqual(m_drawnGroup, palette.currentColorGroup()))
            m_dirty = true;
        render();
        return false;
    }
    case QEvent::Polish:
        m_ready = true;
        // A widget polished while hidden (a page of a stack not on top) is
        // drawn when it is first shown: until then its picture would only
        // take memory.
        if (m_owner->isVisible())
            render();
        return true;
    case QEvent::FontChange:
        m_textFontStale = true;
        Q_FALLTHROUGH();
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        // The picture shows the colours of the palette's group for the
        // enabled state, and the font: Qt only schedules a paint, which
        // would copy the old picture.
        invalidate();
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // The window's activation switches between the palette's active
        // and inactive groups; only when they differ does the look change.
        if (!m_owner->palette().isEqual(QPalette::Active, QPalette::Inactive))
            invalidate();
        return false;
    default:
        return false;
    }
}
