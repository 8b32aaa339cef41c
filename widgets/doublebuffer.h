#pragma once
// The off-screen picture of a self-drawn widget. A change of what the widget
// shows marks the picture dirty and schedules an update; the picture is
// drawn again only when it is dirty, and a paint event copies it to the
// screen. Used by the kit's controls, the windows and the overlays.
//
// A user derives from its Qt widget class first and from DoubleBuffer
// second, builds DoubleBuffer with itself as owner and routes its event()
// through handleEvent():
//
//     bool event(QEvent *e) override
//     {
//         return handleEvent(e) ? false : QWidget::event(e);
//     }
//
// so paint events never reach a paintEvent() and the Polish event is taken
// here (the style does not polish these widgets). The plain QWidget handler
// still dispatches mouse and key events to the virtual handlers.
//
// Whatever the widget, a change of its enabled state, palette or font (and
// a window activation when the palette's active and inactive colours
// differ, also one that happened while the widget was hidden) marks the
// picture dirty: the picture holds the colours and the font in use when it
// was drawn.

#include <QFont>
#include <QPalette>
#include <QPixmap>

class QEvent;
class QPainter;
class QWidget;

class DoubleBuffer
{
public:
    explicit DoubleBuffer(QWidget *owner);
    virtual ~DoubleBuffer();
    DoubleBuffer(const DoubleBuffer &) = delete;
    DoubleBuffer &operator=(const DoubleBuffer &) = delete;

    // Marks the picture dirty and schedules an update of the owner; does
    // nothing before the owner has been polished.
    void invalidate();
    // Draws the picture when it is dirty and the owner has a size.
    void render();
    // True when the event is consumed.
    bool handleEvent(QEvent *event);

    bool isDirty() const { return m_dirty; }
    bool isReady() const { return m_ready; }
    const QPixmap &buffer() const { return m_buffer; }
    // How often the picture was drawn; tests count redraws with it.
    int drawCount() const { return m_drawCount; }
    // The font the picture's text is drawn in: the owner's, without
    // antialiasing. Whatever fits text to a width measures it in this
    // font, which may give other widths than the owner's own.
    const QFont &textFont() const;

protected:
    // Paints the owner's whole look into the picture. The painter has the
    // owner's pen, brush and font, the font without antialiasing.
    virtual void draw(QPainter *painter) = 0;

private:
    QWidget *m_owner;
    bool m_dirty = true;
    bool m_ready = false;
    QPixmap m_buffer;
    int m_drawCount = 0;
    // The palette's colour group the picture was drawn in.
    QPalette::ColorGroup m_drawnGroup = QPalette::Active;
    // The owner's font without antialiasing, made again after a font
    // change, so that the font engine found for it serves every drawing
    // and every measure.
    mutable QFont m_textFont;
    mutable bool m_textFontStale = true;
};
