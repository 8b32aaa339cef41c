#pragma once
// The gallery: screenshots that the window and widget tests take of each
// state they bring a widget into, for a person to look at. A screenshot
// shows what a user would see, and so what no assertion caught.
//
//   gallery::shoot(widget, "pressed")  grabs the widget (QWidget::grab) into
//       build/<preset>/gallery/<program>/pressed.png (or the folder named
//       by the test's GALLERY_FOLDER) and returns the image;
//   gallery::contactSheet()  tiles this run's shots, each captioned with its
//       state, into contact-sheet.png in the same folder;
//   gallery::cellShown(image, rect, name)  says which cell of the editor's
//       image `name` is shown inside rect of a screenshot, told by its
//       pixels, or nothing (gallery::cellText says it as "column,row" or
//       "none" for a comparison); gallery::bareArea(widget) is where a
//       widget's own background shows, to compare a background only there;
//   gallery::drawnIn(image, rect)  says where something is drawn inside
//       rect of a screenshot over the bare panel, or nothing: what a
//       hidden control leaves behind.
//
// The first shot of a run empties the program's folder, so the folder and
// its contact sheet always show one run. A test program that uses the
// gallery is made with `editor_add_test(... GALLERY ...)`.

#include "assettable.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace gallery {

struct Shot {
    QString state;
    QString path;
};

// This run's shots, in the order they were taken.
inline std::vector<Shot> &shots()
{
    static std::vector<Shot> taken;
    return taken;
}

// build/<preset>/gallery/<program>: beside the build's bin/ folder.
inline QDir folder()
{
#ifdef EDITOR_GALLERY_FOLDER
    const QString name = QStringLiteral(EDITOR_GALLERY_FOLDER);
#else
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
#endif
    return QDir(QDir::cleanPath(QStringLiteral(EDITOR_BIN_DIR "/../gallery/") + name));
}

// A state name as a file name: letters, digits, '-', '_' and '.' are kept,
// anything else becomes '_'.
inline QString fileNameFor(const QString &state)
{
    QString name = state;
    for (QChar &c : name) {
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-')
                           || c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!plain)
            c = QLatin1Char('_');
    }
    return name + QLatin1String(".png");
}

inline QImage shoot(QWidget *widget, const QString &state)
{
    const QDir dir = folder();
    if (shots().empty()) {
        QDir().mkpath(dir.path());
        for (const QString &old : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
            QFile::remove(dir.filePath(old));
    }
    const QImage image = widget->grab().toImage();
    const QString path = dir.filePath(fileNameFor(state));
    image.save(path, "PNG");
    auto &taken = shots();
    taken.erase(std::remove_if(taken.begin(), taken.end(), [&](const Shot &s) { return s.path == path; }),
                taken.end());
    taken.push_back({state, path});
    return image;
}

// Tiles the shots in rows up to 1400 pixels wide, each over a checkerboard
// (so transparent parts show) with its state underneath. Returns the sheet's
// path, or an empty text when there is no shot.
inline QString contactSheet()
{
    const auto &taken = shots();
    if (taken.empty())
        return QString();
    const int margin = 8, maxWidth = 1400;
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int captionHeight = metrics.height() + 4;

    struct Tile {
        QImage image;
        QString caption;
        QRect place;   // whole tile: image and caption
    };
    std::vector<Tile> tiles;
    int x = margin, y = margin, rowHeight = 0, width = 0;
    for (const Shot &shot : taken) {
        Tile tile{QImage(shot.path), shot.state, QRect()};
        const int w = std::max(tile.image.width(), metrics.horizontalAdvance(shot.state));
        const int h = tile.image.height() + captionHeight;
        if (x > margin && x + w > maxWidth) {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        tile.place = QRect(x, y, w, h);
        x += w + margin;
        rowHeight = std::max(rowHeight, h);
        width = std::max(width, x);
        tiles.push_back(tile);
    }
    QImage sheet(width, y + rowHeight + margin, QImage::Format_RGB32);
    sheet.fill(QColor(208, 208, 208));
    QPainter p(&sheet);
    p.setFont(font);
    for (const Tile &tile : tiles) {
        const QRect picture(tile.place.topLeft(), tile.image.size());
        for (int cy = 0; cy < picture.height(); cy += 8) {
            for (int cx = 0; cx < picture.width(); cx += 8) {
                const bool dark = ((cx + cy) / 8) % 2;
                p.fillRect(QRect(picture.x() + cx, picture.y() + cy, std::min(8, picture.width() - cx),
                                 std::min(8, picture.height() - cy)),
                           dark ? QColor(150, 150, 150) : QColor(235, 235, 235));
            }
        }
        p.drawImage(picture.topLeft(), tile.image);
        p.setPen(Qt::black);
        p.drawText(QRect(tile.place.left(), picture.bottom() + 1, tile.place.width(), captionHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, tile.caption);
    }
    p.end();
    const QString path = folder().filePath(QStringLiteral("contact-sheet.png"));
    sheet.save(path, "PNG");
    return path;
}

// The cell of the editor's image `name` that rect of a shot shows, as
// {column, row}: the first cell whose opaque pixels inside `part` (in the
// cell's own coordinates; an empty part is the whole cell) all appear,
// unchanged, at one place where the cell lies wholly inside rect. Pixels
// that are not opaque blend with what lies under them and are not
// compared. No two cells of an image look alike (the assets test holds
// that), so the cell that matches is the one shown.
inline std::optional<QPoint> cellShown(const QImage &shot, const QRect &rect, const QString &name,
                                       const QRegion &part = QRegion())
{
    const assets::AssetSpec *spec = assets::findAsset(name);
    if (!spec)
        return std::nullopt;
    static QHash<QString, QImage> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end())
        found = loaded.insert(name, QImage(QStringLiteral(":/images/%1.png").arg(name))
                                        .convertToFormat(QImage::Format_ARGB32));
    const QImage &image = *found;
    const QSize cell = spec->cell;
    const QRect area = rect.intersected(shot.rect());
    const QRegion compared = part.isEmpty() ? QRegion(QRect(QPoint(0, 0), cell)) : part & QRect(QPoint(0, 0), cell);
    if (image.size() != spec->size() || area.width() < cell.width() || area.height() < cell.height())
        return std::nullopt;

    const auto shownAt = [&](const QPoint &origin, const QPoint &at) {
        for (const QRect &r : compared) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb pixel = image.pixel(origin.x() + x, origin.y() + y);
                    if (qAlpha(pixel) == 255 && shot.pixel(at.x() + x, at.y() + y) != pixel)
                        return false;
                }
            }
        }
        return true;
    };
    for (int row = 0; row < spec->rows; ++row) {
        for (int column = 0; column < spec->columns; ++column) {
            const QPoint origin(column * cell.width(), row * cell.height());
            for (int y = area.top(); y + cell.height() <= area.bottom() + 1; ++y) {
                for (int x = area.left(); x + cell.width() <= area.right() + 1; ++x) {
                    if (shownAt(origin, QPoint(x, y)))
                        return QPoint(column, row);
                }
            }
        }
    }
    return std::nullopt;
}

// cellShown as "column,row", or "none", for a test to compare.
inline QString cellText(const QImage &shot, const QRect &rect, const QString &name, const QRegion &part = QRegion())
{
    const std::optional<QPoint> cell = cellShown(shot, rect, name, part);
    return cell ? QStringLiteral("%1,%2").arg(cell->x()).arg(cell->y()) : QStringLiteral("none");
}

// Where a widget shows its own background: its rectangle less those of its
// visible children, in its own coordinates.
inline QRegion bareArea(const QWidget *widget)
{
    QRegion bare(widget->rect());
    for (const QObject *child : widget->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (w && !w->isWindow() && w->isVisible())
            bare -= w->geometry();
    }
    return bare;
}

// The panels of the editor's backgrounds shade from top to bottom only, so
// where nothing is drawn each row of pixels is one colour. Returns the
// first pixel inside rect that differs from the first of its row, as
// "x,y #rrggbb", or an empty text when every row is plain.
inline QString drawnIn(const QImage &image, const QRect &rect)
{
    const QRect area = rect.intersected(image.rect());
    if (area != rect || area.isEmpty())
        return QStringLiteral("the area is not all inside the shot");
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb first = image.pixel(area.left(), y);
        for (int x = area.left() + 1; x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel != first)
                return QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(QColor::fromRgba(pixel).name());
        }
    }
    return QString();
}

} // namespace gallery
