/*
 * Works out which grid cell of a combined image to show and where its top-left corner sits in the
 * widget, then draws that cell there.
 */
#include "widgets/spritecell.h"

#include <QPainter>
#include <QPixmap>

SpriteCell spriteCell(QSize imageSize, int columns, int rows, int column, int row, QSize widgetSize,
                      Qt::Alignment alignment)
{
    // Integer division drops any remainder, and qMax turns a zero grid count into one: a
    // 100-pixel-wide image in 3 columns gives 33-pixel cells.
    const int cw = imageSize.width() / qMax(columns, 1);
    const int ch = imageSize.height() / qMax(rows, 1);
    int x = 0;
    switch (int(alignment & Qt::AlignHorizontal_Mask)) {
    case Qt::AlignRight:
        x = widgetSize.width() - cw;
        break;
    case Qt::AlignHCenter:
        // A cell wider than the widget gets a negative x: widget 20, cell 30 gives -5.
        x = (widgetSize.width() - cw) / 2;
        break;
    default:
        break;
    }
    int y = 0;
    switch (int(alignment & Qt::AlignVertical_Mask)) {
    case Qt::AlignBottom:
        y = widgetSize.height() - ch;
        break;
    case Qt::AlignVCenter:
        y = (widgetSize.height() - ch) / 2;
        break;
    default:
        break;
    }
    // Column 2 with 33-pixel cells starts at x 66.
    return {QRect(column * cw, row * ch, cw, ch), QPoint(x, y)};
}

void drawSpriteCell(QPainter *painter, const QPixmap &image, int columns, int rows, int column, int row,
                    QSize widgetSize, Qt::Alignment alignment)
{
    if (image.isNull())
        return;
    const SpriteCell cell = spriteCell(image.size(), columns, rows, column, row, widgetSize, alignment);
    // Draws the cell unscaled.
    painter->drawPixmap(cell.target, image, cell.source);
}
