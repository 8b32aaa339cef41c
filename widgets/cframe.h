#pragma once
// A frame that shows a background picture, drawn through its off-screen
// buffer; the base of the main window, the pages and the overlays. Without
// a picture it is fully transparent.

#include "widgets/doublebuffer.h"

#include <QFrame>
#include <QPixmap>

class CFrame : public QFrame, public DoubleBuffer
{
    Q_OBJECT
    Q_PROPERTY(QPixmap backgroundPixmap READ backgroundPixmap WRITE setBackgroundPixmap)

public:
    explicit CFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~CFrame() override;

    QPixmap backgroundPixmap() const { return m_backgroundPixmap; }
    void setBackgroundPixmap(const QPixmap &pixmap);

    QSize sizeHint() const override { return {100, 100}; }

protected:
    bool event(QEvent *event) override;
    void draw(QPainter *painter) override;

private:
    QPixmap m_backgroundPixmap;
};
