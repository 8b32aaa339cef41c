#include "widgets/flashframe.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>

FlashFrame::FlashFrame(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void FlashFrame::timerEvent(QTimerEvent *event)
{
    killTimer(event->timerId());
    if (hasFocus() && QApplication::mouseButtons() != Qt::NoButton) {
        if (!cleared) {
            setPixmap(QPixmap());
            repaint();
            cleared = true;
        }
        startTimer(100);
        return;
    }
    hide();
    // Only the area the frame covered needs drawing again; over a whole
    // page the rest would be redrawn for nothing.
    if (QWidget *parent = parentWidget())
        parent->repaint(geometry());
    deleteLater();
}

void flashWidgetArea(QWidget *widget, const QRect &rect)
{
    if (!widget)
        return;
    if (rect.isValid())
        flashRect(widget, rect.x(), rect.y(), rect.width(), rect.height());
    else
        flashRect(widget, 0, 0, widget->width(), widget->height());
}

void flashRect(QWidget *widget, int x, int y, int w, int h)
{
    if (!widget || w <= 0 || h <= 0)
        return;
    // The outermost ring of pixels. An area one pixel thin is all ring,
    // and QPainter draws no outline at all for a single pixel.
    QPixmap outline(w, h);
    if (w == 1 || h == 1) {
        outline.fill(QColor::fromRgb(flashFrameColour));
    } else {
        outline.fill(Qt::transparent);
        QPainter painter(&outline);
        painter.setPen(QColor::fromRgb(flashFrameColour));
        painter.drawRect(0, 0, w - 1, h - 1);
    }

    auto *frame = new FlashFrame(widget);
    frame->setGeometry(x, y, w, h);
    frame->setPixmap(outline);
    frame->show();
    frame->repaint();
    frame->startTimer(500);
}
