#pragma once
// The real editor program (tarv-remote-editor, beside the test) as a child
// of the test, with runtime, settings, data, home and App Paths folders of
// its own under a folder the test gives, on Qt's X platform. The child is
// ended when the object goes, and killed by the system when the test process
// dies first, so no editor outlives a failed or killed test.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

class EditorProcess
{
public:
    static QString programPath() { return QStringLiteral(EDITOR_BIN_DIR "/tarv-remote-editor"); }

    // Makes the folders under root; ok() tells whether that worked.
    explicit EditorProcess(const QString &root) : m_root(root)
    {
        m_ok = true;
        for (const char *folder : {"runtime", "config/Zorvik", "data", "home", "apppaths"})
            m_ok = m_root.mkpath(QString::fromLatin1(folder)) && m_ok;
        // Qt refuses a runtime folder that others can read.
        m_ok = QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && m_ok;

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        // No host application is found but those the test puts there.
        m_environment.insert(QStringLiteral("EDITOR_APP_PATHS_DIR"), m_root.filePath(QStringLiteral("apppaths")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("EDITOR_MIDI_DRIVER"), QStringLiteral("virtual"));
        // Qt's own file dialogs, whatever desktop the test was started from.
        for (const char *name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            m_environment.remove(QString::fromLatin1(name));

        m_process.setProcessEnvironment(m_environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        const pid_t parent = getpid();
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) // the test died before the line above
                ::_exit(1);
        });
    }

    // Asked to end first, so that an editor on JACK closes its ports: one
    // killed with them open stalls the server that later tests use.
    ~EditorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }

    EditorProcess(const EditorProcess &) = delete;
    EditorProcess &operator=(const EditorProcess &) = delete;

    bool ok() const { return m_ok; }
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString settingsFile() const { return path(QStringLiteral("config/Zorvik/TARV3_TARV5RemoteEditor.conf")); }
    void setSetting(const QString &key, const QVariant &value)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
    // Takes effect at the next start.
    void setEnvironment(const QString &name, const QString &value)
    {
        m_environment.insert(name, value);
        m_process.setProcessEnvironment(m_environment);
    }

    bool start(const QStringList &arguments = {})
    {
        m_process.start(programPath(), arguments);
        return m_process.waitForStarted(10000);
    }
    QProcess &process() { return m_process; }
    QString pid() const { return QString::number(m_process.processId()); }

private:
    QDir m_root;
    bool m_ok = false;
    QProcessEnvironment m_environment;
    QProcess m_process;
};
