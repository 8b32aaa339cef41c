#pragma once
// Driving real windows on the X server the test runs on (xvfb-run) with
// xdotool: its output, a window's place on the screen, and a click.

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace xdo {

// xdotool's standard output, trimmed; empty when it failed or hung.
inline QString run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first visible window that meets all the search's conditions ("--pid",
// ..., "--name", ...; xdotool's own default is any of them); empty when
// there is none.
inline QString findWindow(const QStringList &search)
{
    return run(QStringList{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")} + search)
        .section(QLatin1Char('\n'), 0, 0);
}

// The window's place on the screen, as the X server has it.
inline QRect windowGeometry(const QString &window)
{
    const QStringList lines =
        run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'));
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString &line : lines) {
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            x = value;
        else if (line.startsWith(QLatin1String("Y=")))
            y = value;
        else if (line.startsWith(QLatin1String("WIDTH=")))
            width = value;
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            height = value;
    }
    return QRect(x, y, width, height);
}

inline void moveMouse(const QPoint &at)
{
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
}

// The left button pressed and released at a point of the screen.
inline void click(const QPoint &at)
{
    moveMouse(at);
    run({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace xdo
