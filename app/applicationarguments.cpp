#include "app/applicationarguments.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>

#include <algorithm>
#include <initializer_list>

namespace {

using Arguments = QList<QByteArray>; // argv[1] on

// Qt reads an argument that starts with "-" as an option, and one written
// with two dashes as the same option with one.
bool isOption(const QByteArray &argument) { return argument.startsWith('-'); }
QByteArray optionName(const QByteArray &argument)
{
    return argument.startsWith("--") ? argument.mid(1) : argument;
}

// One of Qt's passes over the arguments: for each option (its name and
// the argument after it, if any), how many arguments it takes out; 0 keeps
// it. A pass sees what the earlier ones left.
template <typename Taken>
Arguments pass(const Arguments &arguments, Taken taken)
{
    Arguments left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        const QByteArray *next = i + 1 < arguments.size() ? &arguments.at(i + 1) : nullptr;
        const qsizetype count = isOption(argument) ? taken(optionName(argument), next) : 0;
        if (count == 0)
            left.append(argument);
        else
            i += count - 1;
    }
    return left;
}

// An option and the value after it: both go, or the option alone when it
// comes last.
qsizetype withValue(const QByteArray *next) { return next ? 2 : 1; }
// An option that takes the value after it only when there is one; alone,
// it stays an argument.
qsizetype withValueIfAny(const QByteArray *next) { return next ? 2 : 0; }

bool isOneOf(const QByteArray &option, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&option](const char *name) { return option == name; });
}

// The platform Qt picks before it reads the options: X11 by default and
// when there is an X display, Wayland first in a Wayland session, the
// QT_QPA_PLATFORM variable over both. A list is tried in order.
QByteArray defaultPlatform()
{
    QByteArray name = "xcb";
    QList<QByteArray> preferred;
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        preferred << name;
        name.clear();
    }
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        preferred.prepend("wayland");
    if (!name.isEmpty())
        preferred << name;
    name = preferred.join(';');
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    return chosen.isEmpty() ? name : chosen;
}

bool platformInstalled(const QByteArray &name)
{
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !folder.entryList({QStringLiteral("libq%1*").arg(QString::fromLocal8Bit(name))}, QDir::Files).isEmpty();
}

// Whether a Wayland compositor listens where a client looks for one.
bool waylandReachable()
{
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo socket(QDir::isAbsolutePath(display) || runtime.isEmpty() ? display
                                                                             : runtime + QLatin1Char('/') + display);
    return socket.exists() && !socket.isFile() && !socket.isDir();
}

// Whether the X11 platform reads the arguments: Qt tries the entries of
// the list in order until one starts. X11 takes its options out as it
// starts, whether or not its display can then be reached; Wayland starts
// only where a compositor listens.
bool loadsX11(const QByteArray &platforms)
{
    for (const QByteArray &entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').first().toLower();
        if (name == "xcb")
            return true;
        if (name.isEmpty() || !platformInstalled(name))
            continue;
        if (!name.startsWith("wayland") || waylandReachable())
            return false;
    }
    return false;
}

} // namespace

QStringList applicationArguments(int argc, char **argv)
{
    if (argc <= 0 || !argv || !argv[0])
        return {};
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (argv[i])
            arguments.append(QByteArray(argv[i]));
    }

    // The platform's choice. Whether -geometry, -title and -icon are Qt's
    // depends on the platform named so far; the last -platform counts.
    QByteArray platform = defaultPlatform();
    arguments = pass(arguments, [&platform](const QByteArray &option, const QByteArray *next) -> qsizetype {
        if (option == "-platform") {
            if (next)
                platform = *next;
            return withValue(next);
        }
        if (isOneOf(option, {"-platformpluginpath", "-platformtheme", "-qwindowgeometry", "-qwindowtitle",
                             "-qwindowicon"})
            || (platform.startsWith("xcb") && isOneOf(option, {"-geometry", "-title", "-icon"})))
            return withValue(next);
        return 0;
    });
    // The X11 platform's own options, when it is the one loaded.
    if (loadsX11(platform)) {
        arguments = pass(arguments, [](const QByteArray &option, const QByteArray *next) -> qsizetype {
            if (isOneOf(option, {"-nograb", "-dograb"}))
                return 1;
            if (isOneOf(option, {"-display", "-name", "-visual"}))
                return withValueIfAny(next);
            return 0;
        });
    }
    // The core application's: the QML debugger's settings.
    arguments = pass(arguments, [](const QByteArray &option, const QByteArray *next) -> qsizetype {
        if (option.startsWith("-qmljsdebugger="))
            return 1;
        if (option == "-qmljsdebugger")
            return withValueIfAny(next);
        return 0;
    });
    // The GUI application's.
    arguments = pass(arguments, [](const QByteArray &option, const QByteArray *next) -> qsizetype {
        if (option == "-plugin")
            return withValue(next);
        if (isOneOf(option, {"-reverse", "-testability"}) || option.startsWith("-style="))
            return 1;
        if (isOneOf(option, {"-session", "-style"}))
            return withValueIfAny(next);
        return 0;
    });
    // The widgets application's.
    arguments = pass(arguments, [](const QByteArray &option, const QByteArray *next) -> qsizetype {
        if (isOneOf(option, {"-qdevel", "-qdebug", "-widgetcount"}) || option.startsWith("-stylesheet="))
            return 1;
        if (option == "-stylesheet")
            return withValueIfAny(next);
        return 0;
    });

    QStringList list{QString::fromLocal8Bit(argv[0])};
    for (const QByteArray &argument : std::as_const(arguments))
        list.append(QString::fromLocal8Bit(argument));
    return list;
}
