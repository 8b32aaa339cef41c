// The editor as a first instance that a test can watch and steer: it runs
// the real entry (editorMain) and talks over its standard streams, one line
// at a time.
//
// It says:                 when:
//   ready <handle>         the window is shown (handle in hex, for forgers)
//   open <path>            the window was asked to open a file
//   state minimized=<0|1> x=<x> y=<y>   after a command that asks
//   pong                   ping
//   modal                  a modal message box is open
//   spawned <pid>          a child process that stays alive was started
// Commands: ping, state, minimize, modal, spawn, move <x> <y>, quit. The
// end of its input quits too.
//
// With no port chosen yet, it chooses "Not Assigned", so that no port
// message covers the window.

#include "app/capplication.h"
#include "app/editorapp.h"

#include "ui/appconstants.h"
#include "ui/editormainwindow.h"
#include "ui/editorsettings.h"

#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>

#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void sayState(EditorMainWindow &window)
{
    say(QStringLiteral("state minimized=%1 x=%2 y=%3")
            .arg(window.isMinimized() ? 1 : 0)
            .arg(window.x())
            .arg(window.y()));
}

class CommandReader : public QObject
{
public:
    // A child of the window, so that it goes before the application.
    explicit CommandReader(EditorMainWindow &window)
        : QObject(&window), m_window(window), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &CommandReader::readInput);
    }

private:
    void readInput()
    {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("ping")) {
            say(QStringLiteral("pong"));
        } else if (command == QLatin1String("state")) {
            sayState(m_window);
        } else if (command == QLatin1String("minimize")) {
            m_window.showMinimized();
            sayState(m_window);
        } else if (command == QLatin1String("move")) {
            m_window.move(words.value(1).toInt(), words.value(2).toInt());
            sayState(m_window);
        } else if (command == QLatin1String("modal")) {
            auto *box = new QMessageBox(QMessageBox::Information, kAppTitle, QStringLiteral("Probe"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
            say(QApplication::activeModalWidget() ? QStringLiteral("modal") : QStringLiteral("no modal"));
        } else if (command == QLatin1String("spawn")) {
            char sleepProgram[] = "sleep";
            char seconds[] = "300";
            char *arguments[] = {sleepProgram, seconds, nullptr};
            pid_t child = 0;
            if (::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ) == 0)
                say(QStringLiteral("spawned %1").arg(child));
            else
                say(QStringLiteral("spawn failed"));
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    EditorMainWindow &m_window;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char *argv[])
{
    {
        // The editor's own store: a settings file it would not read is not
        // read here either.
        EditorSettings settings(kSettingsOrganization, kSettingsApplication);
        if (!settings.contains(kSettingPortName))
            settings.setValue(kSettingPortName, kNotAssignedPort);
    }
    EditorHooks hooks;
    hooks.windowShown = [](CApplication &, EditorMainWindow &window) {
        QObject::connect(&window, &EditorMainWindow::fileOpenRequest,
                         [](const QString &fileName) { say(QStringLiteral("open ") + fileName); });
        new CommandReader(window);
        say(QStringLiteral("ready %1").arg(quintptr(window.nativeHandle()), 0, 16));
    };
    return editorMain(argc, argv, hooks);
}
