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

#include "ui/analyzevsti.h"
#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/closeconfirm.h"
#include "ui/editormainwindow.h"
#include "ui/exitanywayconfirm.h"

#include "platform/virtualmididriver.h"
#include "remotemem/remotememapi.h"
#include "tools/simulator/virtualkeyboard.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

inline const QString kKeyboardName = VirtualKeyboard::defaultDeviceName();

// Places of the window, in its coordinates, where something is drawn only
// while its widget is shown: around the close button, and the online strip
// with the room beside it.
inline const QRect kCloseButtonArea(16, 3, 20, 20);
inline const QRect kOnlineStripArea(12, 28, 170, 18);

// Asks the window to close, which waits for the answer to its save (or
// exit) question: answer runs inside that wait, once the question is up. A
// question still open after 10 s is cancelled, so a test that does not
// answer fails instead of hanging. Returns whether the window closed.
inline bool closeAnswering(EditorMainWindow *w, const std::function<void()> &answer)
{
    QTimer ask;
    ask.setSingleShot(true);
    QObject::connect(&ask, &QTimer::timeout, w, [&] { answer(); });
    ask.start(0);
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, w, [w, &timedOut] {
        timedOut = true;
        if (CloseConfirm *question = w->closeConfirmPanel()) {
            question->showMainCloseButton();
            question->close();
        }
        if (ExitAnywayConfirm *question = w->exitAnywayConfirmPanel())
            question->close();
    });
    guard.start(10000);
    const bool closed = w->close();
    if (timedOut)
        QTest::qFail("the close question was left unanswered", __FILE__, __LINE__);
    return closed;
}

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
    // The keyboard switched off: its device and ports go.
    void removeKeyboard() { m_keyboard.reset(); }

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

    // The host of the fixture plug-in database (tests/fixtures/ui/VSTiDatabase.xml).
    static QString fixtureHost() { return QStringLiteral("Cantor 13"); }

    // The fixture plug-in database in the editor's data folder, and the
    // plug-in files it names, each with the size and time the database
    // gives it, so that the database counts them as analysed. The fixture
    // writes the plug-in folder as "@PLUGINS@".
    void addPluginDatabase()
    {
        QFile fixture(QStringLiteral(EDITOR_FIXTURES_DIR "/ui/VSTiDatabase.xml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray bytes = fixture.readAll();
        bytes.replace("@PLUGINS@", QFile::encodeName(path(QStringLiteral("plugins"))));
        QDomDocument document;
        QVERIFY(document.setContent(bytes));
        const QDomNodeList plugins = document.elementsByTagName(QStringLiteral("vsti"));
        for (int i = 0; i < plugins.size(); ++i) {
            const QDomElement plugin = plugins.at(i).toElement();
            const QString file = plugin.attribute(QStringLiteral("path"));
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(plugin.attribute(QStringLiteral("size")).toInt(), 'x'));
            // Written out first: a later flush would move the time again.
            QVERIFY(out.flush());
            QVERIFY(out.setFileTime(QDateTime::fromString(plugin.attribute(QStringLiteral("time")), Qt::ISODate),
                                    QFileDevice::FileModificationTime));
        }
        const QString database = path(QStringLiteral("data")) + kAppDataSubfolder + QStringLiteral("/VSTiDatabase.xml");
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
        QFile out(database);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The plug-in analysis the window starts for its host, run to its end
    // without waiting for the window to be shown: the scan's start reads the
    // database, its finish makes the instrument list, and the panel's end
    // tells the pages. The host's plug-ins need no analyser.
    void finishHostAnalysis()
    {
        QVERIFY(m_window && m_window->analyzeVSTiPanel());
        QPointer<AnalyzeVSTi> panel = m_window->analyzeVSTiPanel();
        QVERIFY(QMetaObject::invokeMethod(panel, "start"));
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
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
