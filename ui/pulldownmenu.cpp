/*
 * Builds, pads and places the pull-down menus. execPulldownMenu makes a fixed-width menu in the
 * given font and pads each entry using that font's metrics. It asks pulldownMenuPosition where to
 * drop the menu, then runs it modally.
 */
#include "ui/pulldownmenu.h"

#include "ui/windowplacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kMenuWidth = 265;
// Entries are padded with blanks to about this width.
constexpr int kMenuTextWidth = 230;
// The room the menu is kept inside the screen with.
constexpr int kMenuRoom = 270;

} // namespace

QString padMenuEntry(const QString &entry, const std::function<int(const QString &)> &measure, int width)
{
    QString text = entry;
    int measured = measure(text + QLatin1Char(' '));
    while (measured < width) {
        const int wider = measure(text + QLatin1String("  "));
        if (wider <= measured)
            break;
        text += QLatin1Char(' ');
        measured = wider;
    }
    return text;
}

QPoint pulldownMenuPosition(const QPoint &point, int menuHeight)
{
    QPoint position = point;
    if (const QScreen *screen = nearestScreen(point)) {
        const QRect area = screen->geometry();
        // Checks against the screen's full geometry. The menu is kept kMenuRoom wide, more than
        // kMenuWidth; with a last column of 1919, x 1800 becomes 1919 - 269 = 1650.
        if (position.x() + kMenuRoom > area.right() + 1)
            position.setX(area.right() - (kMenuRoom - 1));
        // Moves the menu up until its last row is the screen's last row.
        if (position.y() + menuHeight > area.bottom() + 1)
            position.setY(area.bottom() + 1 - menuHeight);
    }
    return position;
}

int execPulldownMenu(QWidget *panel, const QFont &font, const QStringList &entries, const QPoint &panelPoint)
{
    QMenu menu(panel);
    menu.setFont(font);
    menu.setFixedWidth(kMenuWidth);
    const QFontMetrics metrics(menu.font());
    const auto measure = [&metrics](const QString &text) { return metrics.horizontalAdvance(text); };
    for (const QString &entry : entries)
        menu.addAction(padMenuEntry(entry, measure, kMenuTextWidth));

    const QPoint position = pulldownMenuPosition(panel->mapToGlobal(panelPoint), menu.sizeHint().height());
    QAction *chosen = menu.exec(position);
    // One action is added per entry, in order, so an action's index is the entry's index.
    return chosen ? int(menu.actions().indexOf(chosen)) : -1;
}
