#include "ui/editormainwindow.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/autosync.h"
#include "ui/closeconfirm.h"
#include "ui/editorlibrary.h"
#include "ui/editoroverlap.h"
#include "ui/editortemplate.h"
#include "ui/exitanywayconfirm.h"
#include "ui/factorysetconfirm.h"
#include "ui/portnotfound.h"
#include "ui/portopenerror.h"
#include "ui/resetstoredconfirm.h"
#include "ui/restorehwconfirm.h"
#include "ui/setup.h"
#include "ui/storeconfirm.h"
#include "ui/uidialogs.h"
#include "ui/widgettree.h"
#include "ui/windowplacement.h"

#include "platform/winshell.h"
#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"
#include "widgets/pointercontrol.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <future>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr QSize kFullWindowSize(470, 465);
constexpr QSize kShortWindowSize(470, 324);
constexpr QSize kFullStackSize(442, 402);
constexpr QSize kShortStackSize(442, 261);
constexpr QRect kFullContractButton(437, 455, 19, 10);
constexpr QRect kShortContractButton(437, 314, 19, 10);
constexpr QRect kMenuBarGeometry(79, 6, 97, 15);

// The setting is 1; anything else, an absent key included, is off.
bool isSetToOne(const EditorSettings &settings, const QString &key)
{
    bool ok = false;
    return settings.value(key).toInt(&ok) == 1 && ok;
}

std::future<RemoteMemAPI::ParsedEditorFile> parseInBackground(const QString &fileName)
{
    try {
        return std::async(std::launch::async, &RemoteMemAPI::parseEditorFile, fileName);
    } catch (const std::system_error &) {
        // No thread to be had: parsed when it is asked for.
        return std::async(std::launch::deferred, &RemoteMemAPI::parseEditorFile, fileName);
    }
}

// Hands the heap's free memory back to the system: what a parse of a large
// file left behind would otherwise stay with the process.
void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

EditorMainWindow::EditorMainWindow(RemoteMemAPI *api, bool noFileArgument)
    : CFrame(nullptr)
    , m_api(api)
    , m_factory(std::make_unique<MemControllerFactory>(api))
    , m_settings(kSettingsOrganization, kSettingsApplication)
    , m_appDataDir(applicationDataDir())
    , m_presetDir(executableDir())
    , m_analyserDir(executableDir())
    , m_info(m_analyserDir, m_presetDir, m_appDataDir)
{
    // No caption and no sizing border; the window has its own close and
    // minimize buttons and keeps the system menu.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint);
    // The factory bank's file, the largest one read at start-up, is parsed
    // on a thread of its own while the window is built.
    std::future<RemoteMemAPI::ParsedEditorFile> factoryBank =
        parseInBackground(m_presetDir.absoluteFilePath(kBankPresetName.arg(1) + kBankFileSuffix));

    // The handle a second start of the editor finds this window by.
    m_nativeHandle = registerWindow(L"QWidget");

    setupUi(this);
    fixFonts(this);
    installKeyFilter(this, this);

    buildMenus();

    m_templatePage = new EditorTemplate(this);
    m_templatePage->setPalette(palette());
    m_libraryPage = new EditorLibrary(this);
    viewMainStack->addWidget(m_templatePage);
    viewMainStack->addWidget(m_libraryPage);

    connect(btnWindowStaysOnTop, &QAbstractButton::toggled, this, &EditorMainWindow::staysOnTop);
    // The memory emits it on a MIDI thread.
    connect(m_api, &RemoteMemAPI::portActivated, this, &EditorMainWindow::activePort, Qt::QueuedConnection);

    m_onlineNotifier = new CSimpleNotifier(QStringLiteral("isOnline"), this);
    connect(m_onlineNotifier, &CSimpleNotifier::update, this, &EditorMainWindow::updateOnline);
    m_bankEditNotifier = new CSimpleNotifier(QStringLiteral("bankEditFlag"), this);
    connect(m_bankEditNotifier, &CSimpleNotifier::update, this, &EditorMainWindow::updatesMenuEnabled);
    m_libraryEditNotifier = new CSimpleNotifier(QStringLiteral("libraryEditFlag"), this);
    m_fileEditNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    connect(m_fileEditNotifier, &CSimpleNotifier::update, this, &EditorMainWindow::updatesMenuEnabled);
    m_fileNameNotifier = new CSimpleNotifier(QStringLiteral("fileName"), this);

    // Each notifier reports its value once as it is bound, so the online
    // indicator and the menus are right from here on.
    attachMemProxies(m_factory.get(), this);

    btnWindowContract->setImageCategories(2);
    btnWindowContract->setImageCategory(1);
    connect(btnWindowContract, &QAbstractButton::clicked, this, &EditorMainWindow::controlWindowSize);

    while (m_api->bankCount() < 9)
        m_api->addBank();

    QString error;
    if (!m_api->readEditorFile(8, factoryBank.get(), false, &error))
        criticalBox(kBankPresetError + error, kAppTitle, QMessageBox::Ok);
    releaseFreeMemory();

    m_api->loadInitialTemplate();
    m_templatePage->clearAllTemplates();
    if (!m_appDataDir.exists())
        m_appDataDir.mkpath(m_appDataDir.absolutePath());
    m_api->setValue(MemAddress(0, MemAddress::BankAvailableFlag), 1);
    m_api->setValue(MemAddress(1, MemAddress::BankAvailableFlag), 1);

    m_libraryPage->initializeView();
    updatesMenuEnabled();

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditorMainWindow::updatesMenuEnabled);
    connect(this, &EditorMainWindow::fileOpenRequest, this,
            qOverload<const QString &>(&EditorMainWindow::fileOpen), Qt::QueuedConnection);

    bool xOk = false;
    bool yOk = false;
    const int savedX = m_settings.value(kSettingWindowX).toInt(&xOk);
    const int savedY = m_settings.value(kSettingWindowY).toInt(&yOk);
    m_shrink = isSetToOne(m_settings, kSettingWindowShrink);
    m_staysOnTop = isSetToOne(m_settings, kSettingWindowOnTop);
    // Its toggled() finds the flag already set: only the focus moves.
    btnWindowStaysOnTop->setChecked(m_staysOnTop);
    updateLayout();

    if (xOk && yOk) {
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            move(placeInsideArea(QPoint(savedX, savedY), size(), primary->availableGeometry()));
    }

    chooseHost();
    choosePortAtStartUp();

    if (noFileArgument && m_portsOpened)
        openAutoSync(false, true);
}

EditorMainWindow::~EditorMainWindow()
{
    // No hand-over reaches a window being taken apart.
    if (m_nativeHandle)
        unregisterWindow(m_nativeHandle);
    m_settings.setValue(kSettingWindowX, x());
    m_settings.setValue(kSettingWindowY, y());
    m_settings.setValue(kSettingWindowShrink, m_shrink ? 1 : 0);
    m_settings.setValue(kSettingWindowOnTop, m_staysOnTop ? 1 : 0);

    // Overlays call back into this window as they go, so they go while it
    // is whole, and replay nothing. The bound controls and notifiers go
    // before the factory whose address names they use.
    m_destroying = true;
    const QList<QPointer<EditorOverlap>> overlays{
        m_analyzeVSTi.data(),        m_autoSync.data(),          m_setup.data(),
        m_about.data(),              m_closeConfirm.data(),      m_portOpenError.data(),
        m_portNotFound.data(),       m_resetStoredConfirm.data(), m_restoreHWConfirm.data(),
        m_factorysetConfirm.data(),  m_exitAnywayConfirm.data(), m_storeConfirm.data()};
    for (const QPointer<EditorOverlap> &overlay : overlays)
        delete overlay.data();
    delete m_templatePage.data();
    delete m_libraryPage.data();
    for (CSimpleNotifier *notifier :
         {m_onlineNotifier, m_bankEditNotifier, m_libraryEditNotifier, m_fileEditNotifier, m_fileNameNotifier})
        delete notifier;
    m_factory.reset();
}

void EditorMainWindow::buildMenus()
{
    auto add = [this](QMenu *menu, const QString &text, const QString &key, auto slot) {
        QAction *action = menu->addAction(text);
        action->setShortcut(QKeySequence(key));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    m_fileMenu = new QMenu(kMenuFile, this);
    m_fileMenu->setFont(font());
    m_actionNew = add(m_fileMenu, kActionNew, kKeyNew, &EditorMainWindow::fileNew);
    m_actionOpen = add(m_fileMenu, kActionOpen, kKeyOpen, qOverload<>(&EditorMainWindow::fileOpen));
    m_actionSave = add(m_fileMenu, kActionSave, kKeySave, &EditorMainWindow::fileSaveBank);
    m_actionSaveAs = add(m_fileMenu, kActionSaveAs, kKeySaveAs, &EditorMainWindow::fileSaveBankAs);
    m_actionImportTemplate =
        add(m_fileMenu, kActionImportTemplate, kKeyImportTemplate, &EditorMainWindow::fileImportTemplate);
    m_fileMenu->addSeparator();
    m_actionSetup = add(m_fileMenu, kActionSetup, kKeySetup, &EditorMainWindow::fileSetup);
    auto *database = new QMenu(kMenuVSTiDatabase, this);
    database->setFont(font());
    add(database, kActionFullScan, kKeyFullScan, &EditorMainWindow::fileVSTiDatabaseFullScan);
    add(database, kActionUpdate, kKeyUpdate, &EditorMainWindow::fileVSTiDatabaseUpdate);
    m_actionVSTiDatabase = m_fileMenu->addMenu(database);

    m_editMenu = new QMenu(kMenuEdit, this);
    m_editMenu->setFont(font());
    m_actionCopy = add(m_editMenu, kActionCopy, kKeyCopy, &EditorMainWindow::editCopy);
    m_actionPaste = add(m_editMenu, kActionPaste, kKeyPaste, &EditorMainWindow::editPaste);
    m_editMenu->addSeparator();
    m_actionInitializeTemplate =
        add(m_editMenu, kActionInitializeTemplate, kKeyInitializeTemplate, &EditorMainWindow::editInitialize);
    m_actionResetToStoredData =
        add(m_editMenu, kActionResetToStoredData, kKeyResetToStoredData, &EditorMainWindow::editResetStored);
    m_actionResetToOriginalData =
        add(m_editMenu, kActionResetToOriginalData, kKeyResetToOriginalData, &EditorMainWindow::editRestoreHW);
    m_actionResetToFactorySettings = add(m_editMenu, kActionResetToFactorySettings, kKeyResetToFactorySettings,
                                         &EditorMainWindow::editResetFactory);

    m_helpMenu = new QMenu(kMenuHelp, this);
    m_helpMenu->setFont(font());
    add(m_helpMenu, kActionManual, kKeyManual, &EditorMainWindow::helpManual);
    add(m_helpMenu, kActionAbout, kKeyAbout, &EditorMainWindow::helpAbout);

    m_menuBar = new QMenuBar(this);
    // The bar is part of the window's picture, never the desktop's global
    // menu.
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setGeometry(kMenuBarGeometry);
    m_menuBar->setFixedSize(kMenuBarGeometry.size());
    m_menuBar->setFont(font());
    m_menuBar->addMenu(m_fileMenu);
    m_menuBar->addMenu(m_editMenu);
    m_menuBar->addMenu(m_helpMenu);
}

void EditorMainWindow::chooseHost()
{
    m_hostNames = m_info.dawNames();
    m_hostNames.prepend(kOtherDaw);
    m_dawName = m_settings.value(kSettingDawName).toString();
    if (!m_hostNames.contains(m_dawName))
        m_dawName = m_hostNames.size() == 1 ? kOtherDaw : m_hostNames.at(1);
    if (m_dawName.isEmpty() || m_dawName == kOtherDaw)
        m_templatePage->updateDAW();
    else
        showAnalyzeVSTi();
    updatesMenuEnabled();
}

// ---- the window --------------------------------------------------------------

void EditorMainWindow::updateLayout()
{
    if (m_destroying)
        return;
    const bool overlayOrLibrary = m_overlayCount > 0 || m_currentPage == 1;
    const bool shortForm = !overlayOrLibrary && m_shrink;
    // Loaded when first needed (QPixmap keeps it in its cache from then
    // on): a window that is never made short never holds the short one.
    setBackgroundPixmap(QPixmap(shortForm ? kMainBackgroundSmall : kMainBackground));
    viewMainStack->resize(shortForm ? kShortStackSize : kFullStackSize);
    setFixedSize(shortForm ? kShortWindowSize : kFullWindowSize);
    btnWindowContract->setGeometry(shortForm ? kShortContractButton : kFullContractButton);
    btnWindowContract->setImageCategory(shortForm ? 0 : 1);
    btnWindowContract->setVisible(!overlayOrLibrary);
    invalidate();
}

void EditorMainWindow::controlWindowSize()
{
    m_shrink = !m_shrink;
    updateLayout();
}

void EditorMainWindow::staysOnTop(bool on)
{
    if (on != m_staysOnTop) {
        m_staysOnTop = on;
        setNativeStaysOnTop(on);
    }
    setFocus(Qt::OtherFocusReason);
}

void EditorMainWindow::applyStaysOnTop() { setNativeStaysOnTop(m_staysOnTop); }

void EditorMainWindow::setNativeStaysOnTop(bool on)
{
    // The native window's own flag: changing the widget's flags would hide
    // and re-create a window that is shown.
    if (!windowHandle())
        create();
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

void EditorMainWindow::bringToFront()
{
    raise();
    activateWindow();
}

QString EditorMainWindow::workingFolder() const
{
    const QString saved = m_settings.value(kSettingWorkingFolder).toString();
    const QFileInfo folder(saved);
    if (!saved.isEmpty() && folder.exists() && folder.isDir())
        return saved;
    // The documents folder only where there is one: a file dialog started
    // in a folder that is not there offers its name as the file's.
    wchar_t buffer[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, buffer))) {
        const QString documents = QString::fromWCharArray(buffer);
        if (QFileInfo(documents).isDir())
            return documents;
    }
    return QDir::homePath();
}

void EditorMainWindow::setWorkingFolder(const QString &filePath)
{
    const QDir folder = QFileInfo(filePath).absoluteDir();
    // Each write of the settings rewrites their file: the same folder again
    // (a run of imports from one folder) is not written.
    if (folder.exists() && m_settings.value(kSettingWorkingFolder).toString() != folder.absolutePath())
        m_settings.setValue(kSettingWorkingFolder, folder.absolutePath());
}

bool EditorMainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // Back from the task bar: shown anew, so it is drawn again.
        if (static_cast<QWindowStateChangeEvent *>(event)->oldState() == Qt::WindowMinimized) {
            setAttribute(Qt::WA_WState_Hidden);
            setVisible(true);
        }
        updateLayout();
    }
    return CFrame::event(event);
}

bool EditorMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    return CFrame::eventFilter(watched, event);
}

void EditorMainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragOffset = event->globalPosition().toPoint() - pos();
    m_dragging = true;
}

void EditorMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    move(PointerControl::instance()->position() - m_dragOffset);
    update();
}

void EditorMainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRect g = frameGeometry();
    bool reachable = false;
    for (const QScreen *screen : QGuiApplication::screens())
        reachable = reachable || isReachableOnArea(g, screen->availableGeometry());
    if (!reachable) {
        // Off every screen: put it back on the one the pointer is on (the
        // primary screen when the pointer is off them all too).
        const QPoint cursor = PointerControl::instance()->position();
        if (const QScreen *screen = screenAtOrPrimary(cursor)) {
            move(correctedDropPosition(g, screen->availableGeometry(), cursor - m_dragOffset));
            update();
        }
    }
    m_dragging = false;
    m_dragOffset = QPoint(0, 0);
}

void EditorMainWindow::showEvent(QShowEvent *event)
{
    CFrame::showEvent(event);
    if (m_staysOnTop) {
        setNativeStaysOnTop(false);
        setNativeStaysOnTop(true);
    }
}

// ---- the online indicator ------------------------------------------------------

int EditorMainWindow::onlineValue() const { return m_onlineNotifier ? m_onlineNotifier->getValue() : 0; }

void EditorMainWindow::updateOnline()
{
    const bool online = m_onlineNotifier->getValue() != 0;
    lblOnline->setVisible(online);
    // The keyboard's Active Sensing may start AutoSync only while offline.
    m_api->setPortActivationEnabled(!online);
    updatesMenuEnabled();
}

// A message box has no parent: while the window stays on top the box would
// open behind it, so the window lets go of its place for as long as the box
// is shown.
template <typename Show>
QMessageBox::StandardButton EditorMainWindow::showBoxBelowNothing(Show show)
{
    const bool wasOnTop = m_staysOnTop;
    if (wasOnTop) {
        m_staysOnTop = false;
        setNativeStaysOnTop(false);
        setFocus(Qt::OtherFocusReason);
    }
    const QMessageBox::StandardButton answer = show();
    if (wasOnTop) {
        if (!m_staysOnTop) {
            m_staysOnTop = true;
            setNativeStaysOnTop(true);
        }
        setFocus(Qt::OtherFocusReason);
    }
    return answer;
}

QMessageBox::StandardButton EditorMainWindow::criticalBox(const QString &text, const QString &title,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    return showBoxBelowNothing(
        [&] { return UiDialogs::instance()->critical(nullptr, title, text, buttons, defaultButton); });
}

QMessageBox::StandardButton EditorMainWindow::warningBox(const QString &text, const QString &title,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
    return showBoxBelowNothing(
        [&] { return UiDialogs::instance()->warning(nullptr, title, text, buttons, defaultButton); });
}
