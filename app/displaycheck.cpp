/*
 * Decides, before the application object exists, whether any platform it would try can show a
 * window, walking the names from platformChoice in Qt's order. An X11 entry is tested by
 * connecting with libxcb, and an answering connection is kept; a Wayland entry counts when a
 * compositor socket accepts a connection and the plug-in is installed; any other name ends the
 * walk as loadable. Only when the walk runs out is the report built, and an empty report is what
 * found() reads as success.
 */
#include "app/displaycheck.h"

#include "app/applicationarguments.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

// A value of :1 becomes ":1" in the report.
QString quoted(const QByteArray &value) { return QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(value)); }

// What an environment variable holds, and what was found there.
QString variableLine(const char *name, const QString &found)
{
    if (!qEnvironmentVariableIsSet(name))
        return QStringLiteral("  %1 is not set").arg(QLatin1String(name));
    // found follows the quoted value directly, so it brings its own comma: `  DISPLAY is ":0",
    // where no X server answers`.
    return QStringLiteral("  %1 is %2%3").arg(QLatin1String(name), quoted(qgetenv(name)), found);
}

} // namespace

bool waylandCompositorAnswers()
{
    // A set WAYLAND_SOCKET counts without any probe, whatever it holds.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    const QByteArray name =
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? qgetenv("WAYLAND_DISPLAY") : QByteArrayLiteral("wayland-0");
    QByteArray path = name;
    // A relative name such as wayland-0 with XDG_RUNTIME_DIR /run/user/1000 gives
    // /run/user/1000/wayland-0; with no runtime folder there is nowhere to look.
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path that fills it is refused rather than
    // cut short.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // no way to tell here: the platform finds out
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // An interrupted connect counts as an answer, so the check leans towards letting Qt try.
    const bool interrupted = !connected && errno == EINTR;
    ::close(fd);
    return connected || interrupted;
}

DisplayCheck::DisplayCheck(int argc, char **argv)
{
    const PlatformChoice choice = platformChoice(argc, argv);
    // These decide the report's wording: X11 tried and failed, no compositor answered, or a
    // compositor without the plug-in.
    bool x11Tried = false;
    bool waylandTried = false;
    bool waylandMissing = false;
    for (const QByteArray &name : platformNames(choice.platforms)) {
        if (name == "xcb") {
            if (connectX11(choice.displayOption))
                return;
            x11Tried = true;
        } else if (name.startsWith("wayland")) {
            // A compositor is of no use to a Qt without the platform that
            // speaks to it: Qt goes on to the next platform in the list.
            const bool answers = waylandCompositorAnswers();
            if (answers && platformInstalled(name, choice.pluginPath))
                return;
            if (answers)
                waylandMissing = true;
            else
                waylandTried = true;
        } else {
            // Any other platform ends the check with an empty report, so found() is true.
            return;
        }
    }

    const QString noX11 = QStringLiteral(", where no X server answers");
    // The DISPLAY line blames the X server only when X11 used DISPLAY, not a -display value.
    const bool displayTried = x11Tried && choice.displayOption.isNull();
    QStringList lines{
        QStringLiteral("tarv-remote-editor: no display was found, so the editor cannot show its window.")};
    QString waylandFound;
    if (waylandTried)
        waylandFound = QStringLiteral(", where no Wayland compositor answers");
    else if (waylandMissing)
        waylandFound = QStringLiteral(", but Qt's Wayland platform is not installed");
    lines << variableLine("DISPLAY", displayTried ? noX11 : QString())
          << variableLine("WAYLAND_DISPLAY", waylandFound)
          << variableLine("QT_QPA_PLATFORM", QString());
    if (!choice.platformOption.isNull())
        lines << QStringLiteral("  -platform %1 on the command line").arg(quoted(choice.platformOption));
    if (!choice.displayOption.isNull())
        lines << QStringLiteral("  -display %1 on the command line%2")
                     .arg(quoted(choice.displayOption), x11Tried ? noX11 : QString());
    lines << QStringLiteral("Start the editor in a desktop session, or set DISPLAY to a running X server or "
                            "WAYLAND_DISPLAY to a running Wayland compositor.");
    // The trailing newline makes it ready for stderr; being non-empty, it also makes found()
    // false.
    m_report = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

DisplayCheck::~DisplayCheck()
{
    // Only an answering connection is kept; a failed one was disconnected in connectX11.
    if (m_x11)
        xcb_disconnect(m_x11);
}

bool DisplayCheck::connectX11(const QByteArray &display)
{
    // An empty or null name passes null, so libxcb reads DISPLAY.
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    // libxcb reports failure through an error-state connection, not null, and that one still has
    // to be freed.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    m_x11 = connection;
    return true;
}
