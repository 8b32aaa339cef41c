#pragma once
// Which cell of a combined image a self-drawn button shows, and where. A
// combined image is a grid: one column per look ("category"), one row per
// state (normal; checked or pressed; down). Cells are image size / grid,
// in whole pixels; a remainder is never shown.

#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;
class QPixmap;

struct SpriteCell {
    QRect source;  // the cell within the image
    QPoint target; // its top left corner within the widget
};

// The cell at (column, row) of an image of columns x rows cells, placed in
// a widget of the given size by the horizontal and vertical bits of
// alignment (left, right or centred; top, bottom or centred; any other
// value places it at 0).
SpriteCell spriteCell(QSize imageSize, int columns, int rows, int column, int row, QSize widgetSize,
                      Qt::Alignment alignment);
// The row a button shows: down (when its image has a down row), checked or
// pressed, or normal.
inline int buttonSpriteRow(bool hasDownImage, bool down, bool checked)
{
    if (hasDownImage && down)
        return 2;
    return checked || down ? 1 : 0;
}
// Draws that cell; nothing for a null image.
void drawSpriteCell(QPainter *painter, const QPixmap &image, int columns, int rows, int column, int row,
                    QSize widgetSize, Qt::Alignment alignment);
