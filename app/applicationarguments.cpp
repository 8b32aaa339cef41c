#include "app/applicationarguments.h"

#include "app/displaycheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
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

// Whether the X11 platform reads the arguments: Qt tries the entries of
// the list in order until one starts. X11 takes its options out as it
// starts, whether or not its display can then be reached; Wayland starts
// only where a compositor listens.
bool loadsX11(const QByteArray &platforms, const QByteArray &pluginPath)
{
    for (const QByteArray &name : platformNames(platforms)) {
        if (name == "xcb")
            return true;
        if (!platformInstalled(name, pluginPath))
            continue;
        if (!name.startsWith("wayland") || waylandCompositorAnswers())
            return false;
    }
    return false;
}

// The arguments left to the program, with what Qt's passes found on the
// way.
struct Reading {
    Arguments left;
    PlatformChoice choice;
};

Reading read(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (argv[i])
            arguments.append(QByteArray(argv[i]));
    }

    // The platform's choice. Whether -geometry, -title and -icon are Qt's
    // depends on the platform named so far; the last -platform counts.
    Reading reading;
    QByteArray &platform = reading.choice.platforms;
    platform = defaultPlatform();
    reading.choice.pluginPath = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    arguments = pass(arguments, [&reading, &platform](const QByteArray &option, const QByteArray *next) -> qsizetype {
        if (option == "-platform") {
            if (next) {
                platform = *next;
                reading.choice.platformOption = *next;
            }
            return withValue(next);
        }
        if (option == "-platformpluginpath" && next)
            reading.choice.pluginPath = *next;
        if (isOneOf(option, {"-platformpluginpath", "-platformtheme", "-qwindowgeometry", "-qwindowtitle",
                             "-qwindowicon"})
            || (platform.startsWith("xcb") && isOneOf(option, {"-geometry", "-title", "-icon"})))
            return withValue(next);
        return 0;
    });
    // The X11 platform's own options: the display it would connect to
    // whenever its turn comes, and the options it takes out when it is the
    // one loaded.
    const Arguments withX11Options = pass(arguments, [&reading](const QByteArray &option,
                                                                 const QByteArray *next) -> qsizetype {
        if (isOneOf(option, {"-nograb", "-dograb"}))
            return 1;
        if (isOneOf(option, {"-display", "-name", "-visual"})) {
            if (option == "-display" && next)
                reading.choice.displayOption = *next;
            return withValueIfAny(next);
        }
        return 0;
    });
    if (loadsX11(platform, reading.choice.pluginPath))
        arguments = withX11Options;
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

    reading.left = arguments;
    return reading;
}

} // namespace

QList<QByteArray> platformNames(const QByteArray &platforms)
{
    QList<QByteArray> names;
    for (const QByteArray &entry : platforms.split(';')) {
        for (const QByteArray &part : entry.split(':')) {
            if (!part.isEmpty()) {
                names.append(part.toLower());
                break;
            }
        }
    }
    return names;
}

bool platformInstalled(const QByteArray &name, const QByteArray &pluginPath)
{
    const QString platforms = QStringLiteral("/platforms");
    QStringList folders;
    if (!pluginPath.isEmpty())
        folders << QFile::decodeName(pluginPath) << QFile::decodeName(pluginPath) + platforms;
    const QStringList pluginFolders =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &folder : pluginFolders)
        folders << folder + platforms;
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + platforms;
    folders << QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path() + platforms;
    const QStringList pattern{QStringLiteral("libq%1*").arg(QString::fromLocal8Bit(name))};
    return std::any_of(folders.cbegin(), folders.cend(), [&pattern](const QString &folder) {
        return !QDir(folder).entryList(pattern, QDir::Files).isEmpty();
    });
}

QStringList applicationArguments(int argc, char **argv)
{
    if (argc <= 0 || !argv || !argv[0])
        return {};
    QStringList list{QString::fromLocal8Bit(argv[0])};
    for (const QByteArray &argument : read(argc, argv).left)
        list.append(QString::fromLocal8Bit(argument));
    return list;
}

PlatformChoice platformChoice(int argc, char **argv) { return read(argv ? argc : 0, argv).choice; }
