#pragma once
// The short green outline the pages draw around an area after a copy,
// paste, import or store, to show the user what changed.
//
// flashWidgetArea() puts a FlashFrame over the area: a transparent label,
// a child of the widget, showing only a one-pixel ring in the frame colour.
// It removes itself after 500 ms. A click into it (it takes click focus)
// keeps it over the area, without its outline, while the mouse button is
// held: the press went to the frame, so the frame stays to receive the
// release. It goes within 100 ms after the release. The caller keeps no
// reference.
//
// GUI thread only.

#include <QLabel>
#include <QRect>
#include <QRgb>

class QTimerEvent;

class FlashFrame : public QLabel
{
    Q_OBJECT

public:
    explicit FlashFrame(QWidget *parent);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // The outline has been taken away while a button is held.
    bool cleared = false;
};

// The outline colour.
inline constexpr QRgb flashFrameColour = 0xff00ff00;

// Flashes rect (widget coordinates) of widget, or the whole widget when rect
// is not valid. Nothing without a widget.
void flashWidgetArea(QWidget *widget, const QRect &rect);
// Flashes the w x h area at (x, y) of widget. Nothing without a widget or
// for an empty area.
void flashRect(QWidget *widget, int x, int y, int w, int h);
