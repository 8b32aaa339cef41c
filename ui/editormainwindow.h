#pragma once
// The editor's one top-level window: a frameless, fixed-size frame drawn
// from a background picture, with its own close, minimize and stay-on-top
// buttons, a small menu bar, the online indicator, the stack holding the
// template page and the library page, and a button that shrinks it to a
// shorter form. Its constructor is the editor's start-up: it binds every
// control to the memory, loads the factory bank, restores the settings,
// picks the host application and opens the keyboard's MIDI ports.
//
// It owns the pages, the overlay panels (through Qt parenthood; a guarded
// pointer per kind, since a panel deletes itself when it closes), the
// plug-in database and the controller factory every bound control reaches
// the memory through. At most the overlays that are asked for while none is
// open are shown; the analysis, AutoSync and the two port messages wait for
// the open ones to close, the others are dropped (editormainwindow_overlays.cpp).
// The MIDI port choice is in editormainwindow_ports.cpp, the menu commands
// in editormainwindow_commands.cpp.
//
// Everything runs on the GUI thread. The memory's portActivated() comes from
// a MIDI thread and the notifiers' update() from any thread that changes the
// memory; both arrive here queued.

#include "ui/editorsettings.h"
#include "ui/portentry.h"

#include "platform/wininstance.h"
#include "plugindb/vstiinfo.h"
#include "widgets/cframe.h"

#include "ui_editormainwindow.h"

#include <QDir>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class About;
class AnalyzeVSTi;
class AutoSync;
class CloseConfirm;
class CSimpleNotifier;
class EditorLibrary;
class EditorOverlap;
class EditorTemplate;
class ExitAnywayConfirm;
class FactorysetConfirm;
class MemControllerFactory;
class PortNotFound;
class PortOpenError;
class QAction;
class QMenu;
class QMenuBar;
class RemoteMemAPI;
class ResetStoredConfirm;
class RestoreHWConfirm;
class Setup;
class StoreConfirm;

// A guarded pointer to an overlay. A panel being destroyed calls back into
// the main window after its own class's part is gone: comparing it with the
// pointer must not cast the object to that class, so the pointer keeps it as
// a QObject and casts only when asked for the panel.
template <typename T>
class OverlayPointer
{
public:
    OverlayPointer &operator=(T *panel)
    {
        m_object = panel;
        return *this;
    }
    T *data() const { return static_cast<T *>(m_object.data()); }
    operator T *() const { return data(); }
    T *operator->() const { return data(); }
    bool refersTo(const QObject *object) const { return object && m_object.data() == object; }
    void clear() { m_object.clear(); }

private:
    QPointer<QObject> m_object;
};

class EditorMainWindow : public CFrame, public Ui::EditorMainWindow
{
    Q_OBJECT

public:
    // noFileArgument: the command line named no bank file, so the idle
    // AutoSync panel is offered once the keyboard's ports are open.
    EditorMainWindow(RemoteMemAPI *api, bool noFileArgument);
    // Writes the window's position, size form and stay-on-top setting.
    ~EditorMainWindow() override;

    RemoteMemAPI *api() const { return m_api; }
    MemControllerFactory *factory() const { return m_factory.get(); }
    VSTiInfo &info() { return m_info; }
    EditorTemplate *templatePage() const;
    EditorLibrary *libraryPage() const;
    QMenuBar *menuBar() const { return m_menuBar; }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    // 0 the template page, 1 the library page.
    int currentPage() const { return m_currentPage; }
    bool isShrink() const { return m_shrink; }
    bool isStaysOnTop() const { return m_staysOnTop; }
    // The handle other processes find the window by (a second start of the
    // editor sends it the hand-over message); null when the single-instance
    // layer could not register it.
    HWND nativeHandle() const { return m_nativeHandle; }

    // ---- the window ------------------------------------------------------
    // The full or the short form, for the page shown and the open overlays.
    void updateLayout();
    // Puts the stay-on-top setting on the native window (after it is shown).
    void applyStaysOnTop();
    // Raises and activates the window (a second start of the editor asks).
    void bringToFront();
    // The folder the file dialogs start in: the saved one while it exists,
    // else the user's documents, else home.
    QString workingFolder() const;
    // Remembers the file's folder, when it exists.
    void setWorkingFolder(const QString &filePath);

    // ---- host application ------------------------------------------------
    // The host chosen: a name of hostNames(), kOtherDaw or empty.
    QString dawName() const { return m_dawName; }
    // The value of "isOnline" as the window's notifier reads it (0 before
    // the window is bound to the memory).
    int onlineValue() const;
    // kOtherDaw first, then the installed hosts.
    QStringList hostNames() const { return m_hostNames; }

    // ---- overlays (editormainwindow_overlays.cpp) ------------------------
    int overlayCount() const { return m_overlayCount; }
    // Called by every overlay as it is built and destroyed.
    void overlayOpened();
    void overlayClosed(EditorOverlap *overlay);
    // The four launchers whose requests wait while an overlay is open.
    void showAnalyzeVSTi();
    void openAutoSync(bool sendAfterReceive, bool editBufferOnly);
    void showPortOpenError(const QString &deviceName);
    void showPortNotFound();
    // The save question (template page) or the exit question (library
    // page); shown even over other overlays. Mode 0 closing the window, 1 a
    // new bank, 2 opening a file.
    void showCloseConfirm(int mode);
    // An AutoSync that the keyboard asked for waits for its panel.
    bool isAutoSyncStartPending() const { return m_autoSyncStartPending; }

    AnalyzeVSTi *analyzeVSTiPanel() const;
    AutoSync *autoSyncPanel() const;
    Setup *setupPanel() const;
    About *aboutPanel() const;
    CloseConfirm *closeConfirmPanel() const;
    PortOpenError *portOpenErrorPanel() const;
    PortNotFound *portNotFoundPanel() const;
    ResetStoredConfirm *resetStoredConfirmPanel() const;
    RestoreHWConfirm *restoreHWConfirmPanel() const;
    FactorysetConfirm *factorysetConfirmPanel() const;
    ExitAnywayConfirm *exitAnywayConfirmPanel() const;
    StoreConfirm *storeConfirmPanel() const;

    // ---- MIDI ports (editormainwindow_ports.cpp) -------------------------
    // Rebuilds the keyboard list from the system's ports. The device in use
    // keeps its place by name; when it is gone the choice becomes "Not
    // Assigned" (its ports stay as they are until the next choice).
    void scanPorts();
    // Chooses the keyboard at a position of portNames() (0 "Not Assigned";
    // anything outside the list counts as 0): opens its ports unless they
    // are the ones open, or closes the ports, and remembers the choice.
    void selectPort(int index);
    const QList<PortEntry> &portEntries() const { return m_portEntries; }
    // kNotAssignedPort, then the keyboards' names.
    const QStringList &portNames() const { return m_portNames; }
    int portIndex() const { return m_portIndex; }
    bool portsOpened() const { return m_portsOpened; }

    // ---- commands (editormainwindow_commands.cpp) ------------------------
    // The file waiting for the save question (opened by openFileDialog()),
    // or the Open dialog's choice. False unless the template page is shown.
    bool openFileDialog();
    // The save question ended without opening the file it was asked for.
    void forgetPendingOpenFile();
    QString pendingOpenFile() const { return m_pendingOpenFile; }
    void setDAWName(const QString &name);
    void confirmResetStored();
    void confirmRestoreHW();
    void confirmResetFactory();
    void storeEditBuffer(bool sendStoreCommand);
    // Message boxes of every window: never hidden behind the window while
    // it stays on top, which it does again once the box is answered.
    QMessageBox::StandardButton criticalBox(const QString &text, const QString &title,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton warningBox(const QString &text, const QString &title,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

signals:
    // A bank file to open once no overlay is open and AutoSync is over;
    // connected queued to fileOpen(QString).
    void fileOpenRequest(const QString &fileName);

public slots:
    void updatesMenuEnabled();
    void staysOnTop(bool on);
    void viewTemplate();
    void viewLibrary();
    void viewStore();
    void controlWindowSize();
    void fileNew();
    bool fileSaveBank();
    bool fileSaveBankAs();
    bool fileOpen();
    void executefileNew();
    void modalDialogClosed();

private slots:
    bool fileOpen(const QString &fileName);
    void activePort();
    void fileImportTemplate();
    void fileImport();
    void fileSetup();
    void fileVSTiDatabaseFullScan();
    void fileVSTiDatabaseUpdate();
    void editCopy();
    void editPaste();
    void editResetStored();
    void editRestoreHW();
    void editResetFactory();
    void editInitialize();
    void helpManual();
    void helpAbout();
    void updateOnline();

protected:
    bool event(QEvent *event) override;
    // Swallows Tab and Shift+Tab for every widget it is installed on.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    void chooseHost();
    // The start-up choice from the saved port name.
    void choosePortAtStartUp();
    // Opens the ports of the keyboard at that position (> 0) of the list;
    // on failure the port-open error is shown.
    void openKeyboardPorts(int index);
    void closeKeyboardPorts();
    // The ports open now belong to the keyboard at that position.
    bool isPortEntryInUse(int index) const;
    // Forgets an AutoSync request that cannot be shown for want of open
    // ports, and with it the AutoSync that Active Sensing started.
    void dropAutoSyncStart();
    // The template a reset applies to: the template page's, or -1 (the
    // library page's own) on the library page.
    int resetTemplateNumber() const;
    // When "Reset to Stored Data" and "Reset to Original Data at Startup"
    // may be asked for.
    bool canResetStored() const;
    bool canRestoreHW() const;
    void setNativeStaysOnTop(bool on);
    // Runs the event loop while the close or exit question is shown.
    void waitForCloseQuestion();
    template <typename Show>
    QMessageBox::StandardButton showBoxBelowNothing(Show show);
    template <typename T, typename Make>
    T *showOverlay(OverlayPointer<T> &pointer, Make make);
    // The reset confirmations, About and the exit question: the library
    // page's Enter, Return and Escape keys rest while they are shown and
    // come back when the panel is gone. Returns the panel.
    template <typename T>
    T *modal(T *panel);

    RemoteMemAPI *m_api;
    std::unique_ptr<MemControllerFactory> m_factory;
    HWND m_nativeHandle = nullptr;
    QMenuBar *m_menuBar = nullptr;
    int m_overlayCount = 0;
    bool m_staysOnTop = false;
    bool m_shrink = false;
    int m_currentPage = 0;
    // Set while the destructor takes the window apart: overlays that go
    // then replay nothing.
    bool m_destroying = false;

    EditorSettings m_settings;
    QDir m_appDataDir;
    QDir m_presetDir;
    QDir m_analyserDir;

    QList<PortEntry> m_portEntries;
    QStringList m_portNames;
    int m_portIndex = 0;
    // The keyboard whose ports were opened last (its port numbers are the
    // ones in use) and whether they are open.
    PortEntry m_portInUse;
    bool m_portsOpened = false;
    QString m_portOpenErrorName;

    QStringList m_hostNames;
    QString m_dawName;
    QString m_pendingOpenFile;
    VSTiInfo m_info;

    bool m_deferAnalyzeVSTi = false;
    bool m_deferAutoSync = false;
    bool m_deferredSendAfterReceive = false;
    bool m_deferredEditBufferOnly = false;
    bool m_deferPortOpenError = false;
    bool m_deferPortNotFound = false;
    bool m_autoSyncStartPending = false;

    QPointer<EditorTemplate> m_templatePage;
    QPointer<EditorLibrary> m_libraryPage;

    OverlayPointer<AnalyzeVSTi> m_analyzeVSTi;
    OverlayPointer<AutoSync> m_autoSync;
    OverlayPointer<Setup> m_setup;
    OverlayPointer<About> m_about;
    OverlayPointer<CloseConfirm> m_closeConfirm;
    OverlayPointer<PortOpenError> m_portOpenError;
    OverlayPointer<PortNotFound> m_portNotFound;
    OverlayPointer<ResetStoredConfirm> m_resetStoredConfirm;
    OverlayPointer<RestoreHWConfirm> m_restoreHWConfirm;
    OverlayPointer<FactorysetConfirm> m_factorysetConfirm;
    OverlayPointer<ExitAnywayConfirm> m_exitAnywayConfirm;
    OverlayPointer<StoreConfirm> m_storeConfirm;

    QAction *m_actionNew = nullptr;
    QAction *m_actionOpen = nullptr;
    QAction *m_actionSave = nullptr;
    QAction *m_actionSaveAs = nullptr;
    QAction *m_actionImportTemplate = nullptr;
    QAction *m_actionSetup = nullptr;
    QAction *m_actionVSTiDatabase = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionPaste = nullptr;
    QAction *m_actionInitializeTemplate = nullptr;
    QAction *m_actionResetToStoredData = nullptr;
    QAction *m_actionResetToOriginalData = nullptr;
    QAction *m_actionResetToFactorySettings = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_helpMenu = nullptr;

    CSimpleNotifier *m_onlineNotifier = nullptr;
    CSimpleNotifier *m_bankEditNotifier = nullptr;
    CSimpleNotifier *m_libraryEditNotifier = nullptr;
    CSimpleNotifier *m_fileEditNotifier = nullptr;
    CSimpleNotifier *m_fileNameNotifier = nullptr;

    bool m_dragging = false;
    QPoint m_dragOffset;
};
