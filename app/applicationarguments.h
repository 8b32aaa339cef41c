#pragma once
// The argument list an application object made from a process's argc and
// argv would give (QCoreApplication::arguments()), without making one.
//
// A second start of the editor hands the first entry after the program's
// name to the running editor, the entry a first start would open. A first
// start takes Qt's own options out of its list (-reverse, -style fusion,
// -platform xcb, -display :1 on X11 ...), so a second start must too; but
// it must not need a display to find out, and making the application
// object needs one. So the options are taken out here as Qt 6 takes them,
// in the same passes and in the same order: the platform's choice (which
// -platform and the environment decide, and which decides whether the X11
// options -geometry, -title and -icon are Qt's), the X11 platform's own
// options when that platform would be the one loaded, then the core, GUI
// and widgets options. A test checks the result against real application
// objects on the X11 and offscreen platforms.

#include <QByteArray>
#include <QStringList>

QStringList applicationArguments(int argc, char **argv);

// What the application object made from the same argc and argv would try
// to load, found the same way and again without making it: the platforms
// in the order Qt tries them ("xcb", "wayland;xcb", "offscreen" ...; an
// entry may carry its own ":arguments"), and what the command line said of
// them.
struct PlatformChoice {
    QByteArray platforms;
    // The last -platform's value, which chose the platforms over the
    // environment; null without one.
    QByteArray platformOption;
    // The last -display's value: the X display the X11 platform connects
    // to instead of DISPLAY's when its turn comes; null without one.
    QByteArray displayOption;
    // The folder of platforms named by the last -platformpluginpath, or by
    // QT_QPA_PLATFORM_PLUGIN_PATH without one; empty without either.
    QByteArray pluginPath;
};

PlatformChoice platformChoice(int argc, char **argv);

// The names of the platforms in such a list, in order and in lower case,
// as Qt reads them: the first part of each entry that is not empty.
QList<QByteArray> platformNames(const QByteArray &platforms);

// Whether a plug-in of the platform of that name is where Qt looks for one:
// in pluginPath (see PlatformChoice), and in the "platforms" folder of each
// plug-in folder (QT_PLUGIN_PATH's, Qt's own, the executable's). Qt passes
// over a platform it has no plug-in for and tries the next in the list.
bool platformInstalled(const QByteArray &name, const QByteArray &pluginPath);
