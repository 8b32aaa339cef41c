#pragma once
// The pull-down menus of the Setup and AutoSync panels: a menu as wide as
// the field it drops from, whose entries are padded with blanks so they line
// up under the field, placed at a point of the panel and kept on screen.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QScreen;
class QWidget;

// The entry with blanks appended while entry + " " measures less than
// width; a blank that adds no width ends the padding (a font may draw it
// with none, and the loop would never end).
QString padMenuEntry(const QString &entry, const std::function<int(const QString &)> &measure, int width);

// The position of a menu of that height dropped at point: moved left and up
// as far as needed to keep it on the screen nearest to the point.
QPoint pulldownMenuPosition(const QPoint &point, int menuHeight);

// Shows the entries in a menu (child of panel, in font's family and size)
// at panelPoint of the panel, and waits for the choice: the chosen entry's
// position, or -1 when the menu closed without one.
int execPulldownMenu(QWidget *panel, const QFont &font, const QStringList &entries, const QPoint &panelPoint);
