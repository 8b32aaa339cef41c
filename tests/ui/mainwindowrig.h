#pragma once
// The main window as the editor starts it, on a desk of its own: settings,
// application data and the App Paths store in a temporary folder, the
// in-process MIDI driver, and recorded dialogs. One rig per test function.
//
//   MainWindowRig rig;
//   rig.setSetting(kSettingPortName, kNotAssignedPort);
//   rig.addKeyboard();                  // a keyboard among the MIDI ports
//   EditorMainWindow *w = rig.start();  // the constructor: the start-up

#include "common/recordinguidialogs.h"

#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/editormainwindow.h"

#include "platform/virtualmididriver.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/virtualkeyboard.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline const QString kKeyboardName = VirtualKeyboard::defaultDeviceName();

class MainWindowRig
{
public:
    MainWindowRig()
        : m_oldDataHome(qgetenv("XDG_DATA_HOME"))
        , m_oldAppPaths(qgetenv("EDITOR_APP_PATHS_DIR"))
        , m_driver(std::make_shared<VirtualMidiDriver>())
    {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("settings"));
        root.mkpath(QStringLiteral("data"));
        root.mkpath(QStringLiteral("apppaths"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("settings")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        qputenv("EDITOR_APP_PATHS_DIR", QFile::encodeName(path(QStringLiteral("apppaths"))));
        setMidiDriver(m_driver);
    }

    ~MainWindowRig()
    {
        m_window.reset();
        m_api.reset();
        m_keyboard.reset();
        setMidiDriver(nullptr);
        setExecutableDirForTesting(QString());
        qputenv("XDG_DATA_HOME", m_oldDataHome);
        qputenv("EDITOR_APP_PATHS_DIR", m_oldAppPaths);
    }

    QString path(const QString &relative) const { return QDir(m_root.path()).filePath(relative); }

    static QSettings settings()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganization, kSettingsApplication);
    }
    static void setSetting(const QString &key, const QVariant &value) { settings().setValue(key, value); }
    static QVariant setting(const QString &key) { return settings().value(key); }

    VirtualMidiDriver &driver() { return *m_driver; }
    RemoteMemAPI *api() const { return m_api.get(); }
    EditorMainWindow *window() const { return m_window.get(); }
    RecordingUiDialogs &dialogs() { return m_dialogs; }

    // The keyboard simulator's device (Active Sensing paused until asked).
    VirtualKeyboard &addKeyboard()
    {
        m_keyboard = std::make_unique<VirtualKeyboard>(m_driver);
        m_keyboard->setSensingInterval(0);
        return *m_keyboard;
    }
    VirtualKeyboard *keyboard() const { return m_keyboard.get(); }

    // A device with five ports each way, named as the tests like.
    void addDevice(const QString &name) { QVERIFY(m_driver->createDevice(name, 5, 5)); }

    // A host application as the plug-in database finds it: its App Paths
    // entry, its program and its plug-in list.
    void addHost(const QString &folderName, const QString &listSuffix)
    {
        const QString program = path(QStringLiteral("programs/%1/%1").arg(folderName));
        QDir().mkpath(QFileInfo(program).absolutePath());
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        QFile entry(path(QStringLiteral("apppaths/%1.exe").arg(folderName)));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("Path=" + QFile::encodeName(program) + "\n");
        entry.close();
        const QString list = path(QStringLiteral("data/Morlund/%1_64/Vst2xPlugins %2.xml").arg(folderName, listSuffix));
        QDir().mkpath(QFileInfo(list).absolutePath());
        QFile listFile(list);
        QVERIFY(listFile.open(QIODevice::WriteOnly));
        listFile.write("<x/>");
    }

    // The start-up: the memory, then the window, as the entry function
    // makes them.
    EditorMainWindow *start(bool noFileArgument = true)
    {
        m_api = std::make_unique<RemoteMemAPI>();
        m_window = std::make_unique<EditorMainWindow>(m_api.get(), noFileArgument);
        return m_window.get();
    }
    // The window goes (and writes its settings); the memory stays.
    void closeWindow() { m_window.reset(); }
    void restart(bool noFileArgument = true)
    {
        m_window.reset();
        m_api.reset();
        start(noFileArgument);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;
    QByteArray m_oldAppPaths;
    std::shared_ptr<VirtualMidiDriver> m_driver;
    RecordingUiDialogs m_dialogs;
    std::unique_ptr<VirtualKeyboard> m_keyboard;
    std::unique_ptr<RemoteMemAPI> m_api;
    std::unique_ptr<EditorMainWindow> m_window;
};
