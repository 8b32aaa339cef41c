// The main window's commands: the page switch, the rules that enable the
// menu entries, closing the window (with the save question waited for), the
// file commands (new, open, save, save as, import), the edit commands and
// resets forwarded to the page shown, the host choice and the manual.
//
// A file to open that arrives while an overlay is shown or AutoSync runs
// waits: it is asked for again every kOpenRetryMs until both are over. A
// file that is not there is then told about at once; one that needs the
// save question first is kept as the pending open file until the question
// ends.

#include "ui/editormainwindow.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
#include "ui/appconstants.h"
#include "ui/autosync.h"
#include "ui/closeconfirm.h"
#include "ui/editorlibrary.h"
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

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"

#include "platform/winshell.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// How often a file open that has to wait asks again.
constexpr int kOpenRetryMs = 50;

// Ends an event loop once a widget is hidden or gone.
class HideWatcher : public QObject
{
public:
    HideWatcher(QWidget *widget, QEventLoop *loop) : m_loop(loop)
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

} // namespace

// ---- page switch -----------------------------------------------------------

void EditorMainWindow::viewTemplate()
{
    if (m_currentPage == 1) {
        m_currentPage = 0;
        updateLayout();
        viewMainStack->setCurrentWidget(m_templatePage);
        m_templatePage->focusKnob();
    }
    updatesMenuEnabled();
}

void EditorMainWindow::viewLibrary()
{
    if (m_currentPage == 0) {
        m_currentPage = 1;
        m_api->copyEditBufferToLibraryBank();
        m_libraryPage->showTemplate(m_templatePage->currentTemplateNumber());
        m_libraryPage->updateLists();
        updateLayout();
        viewMainStack->setCurrentWidget(m_libraryPage);
        m_libraryPage->setFocus(Qt::OtherFocusReason);
    }
    updatesMenuEnabled();
}

// ---- menu enabling -----------------------------------------------------------

// A host whose plug-ins can be analysed.
static bool isRealHost(const QString &dawName) { return !dawName.isEmpty() && dawName != kOtherDaw; }

void EditorMainWindow::updatesMenuEnabled()
{
    if (!m_templatePage || !m_libraryPage)
        return;
    const bool onTemplate = m_currentPage == 0;
    m_actionNew->setEnabled(onTemplate);
    m_actionOpen->setEnabled(onTemplate);
    m_actionSetup->setEnabled(onTemplate);
    m_actionSave->setEnabled(onTemplate);
    m_actionSaveAs->setEnabled(onTemplate && m_templatePage->canSaveAs());
    m_actionVSTiDatabase->setEnabled(onTemplate && isRealHost(m_dawName));
    m_actionImportTemplate->setEnabled(!onTemplate);
    m_actionCopy->setEnabled(onTemplate || m_libraryPage->canCopy());
    m_actionPaste->setEnabled(onTemplate ? m_templatePage->canPaste() : m_libraryPage->canPaste());
    m_actionInitializeTemplate->setEnabled(onTemplate || m_libraryPage->canInitialize());
    m_actionResetToStoredData->setEnabled(canResetStored());
    m_actionResetToOriginalData->setEnabled(canRestoreHW());
    m_actionResetToFactorySettings->setEnabled(true);
}

bool EditorMainWindow::canResetStored() const
{
    return m_onlineNotifier && (m_onlineNotifier->getValue() == 0 || m_bankEditNotifier->getValue() != 0);
}

bool EditorMainWindow::canRestoreHW() const
{
    // Both banks came from the keyboard in this run.
    const auto stored = m_api->bankAvailableFlag(2);
    const auto editBuffer = m_api->bankAvailableFlag(3);
    return stored && editBuffer && stored->value() != 0 && editBuffer->value() != 0;
}

// ---- closing -----------------------------------------------------------------

void EditorMainWindow::closeEvent(QCloseEvent *event)
{
    // AutoSync and the analysis refuse to close while they work, and so
    // does the window.
    if (m_analyzeVSTi && !m_analyzeVSTi->close()) {
        event->ignore();
        return;
    }
    if (m_autoSync && !m_autoSync->close()) {
        event->ignore();
        return;
    }
    const QList<QPointer<EditorOverlap>> others{m_setup.data(),
                                                m_about.data(),
                                                m_portOpenError.data(),
                                                m_portNotFound.data(),
                                                m_resetStoredConfirm.data(),
                                                m_restoreHWConfirm.data(),
                                                m_factorysetConfirm.data(),
                                                m_storeConfirm.data()};
    for (const QPointer<EditorOverlap> &overlay : others) {
        if (overlay)
            overlay->close();
    }
    if ((m_closeConfirm && m_closeConfirm->isVisible())
        || (m_exitAnywayConfirm && m_exitAnywayConfirm->isVisible())) {
        // The question is being asked already.
        if (isMinimized())
            showNormal();
        event->ignore();
        return;
    }
    if (m_fileEditNotifier->getValue() == 0 && m_libraryEditNotifier->getValue() == 0) {
        event->accept();
        return;
    }
    // Unsaved changes: the question is asked, and the answer waited for.
    showCloseConfirm(0);
    repaint();
    if (isMinimized())
        showNormal();
    waitForCloseQuestion();
    event->setAccepted(m_fileEditNotifier->getValue() == 0 && m_libraryEditNotifier->getValue() == 0);
}

void EditorMainWindow::waitForCloseQuestion()
{
    QWidget *question = nullptr;
    if (m_closeConfirm && m_closeConfirm->isVisible())
        question = m_closeConfirm;
    else if (m_exitAnywayConfirm && m_exitAnywayConfirm->isVisible())
        question = m_exitAnywayConfirm;
    if (!question)
        return;
    // The event loop sleeps until something happens (the user's answer,
    // MIDI, a waiting file open) instead of polling.
    QEventLoop loop;
    HideWatcher watcher(question, &loop);
    loop.exec();
}

// ---- new, open, save ------------------------------------------------------------

void EditorMainWindow::fileNew()
{
    if (m_currentPage != 0)
        return;
    if (m_fileEditNotifier->getValue() == 1) {
        showCloseConfirm(1);
        return;
    }
    executefileNew();
}

void EditorMainWindow::executefileNew()
{
    if (!m_templatePage)
        return;
    const bool wasOnline = m_onlineNotifier->getValue() != 0;
    m_onlineNotifier->setValue(0);
    m_templatePage->clearAllTemplates();
    m_api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 0);
    if (wasOnline) {
        // The keyboard gets the empty bank and stores it.
        openAutoSync(true, true);
        m_api->setStoreAfterTransmit(true);
    }
    m_fileEditNotifier->setValue(0);
}

bool EditorMainWindow::fileOpen()
{
    // The menu entry is the template page's only; on the library page the
    // question would be the exit question.
    if (m_currentPage != 0)
        return false;
    if (m_fileEditNotifier->getValue() == 1) {
        showCloseConfirm(2);
        return false;
    }
    return openFileDialog();
}

bool EditorMainWindow::fileOpen(const QString &fileName)
{
    // Files are opened on the template page only; a request on the library
    // page is dropped.
    if (m_currentPage != 0)
        return false;
    if (m_api->isAutoSyncActive() || m_overlayCount > 0) {
        qDebug("waiting fof autoSyncDone...");
        // AutoSync leaves the banks it receives unmarked for a file that
        // replaces them; one that is not there replaces nothing.
        m_api->setFileOpenPending(m_api->isAutoSyncActive() && QFileInfo::exists(fileName));
        QTimer::singleShot(kOpenRetryMs, this, [this, fileName] { emit fileOpenRequest(fileName); });
        return true;
    }
    if (!QFileInfo::exists(fileName)) {
        // A name typed on a command line, the editor's own or a second
        // start's, can be wrong. Said before any save question, so that
        // unsaved changes are never put at stake for a file that is not
        // there; the memory and its edit flags stay as they are.
        criticalBox(kFileNotFoundMessage.arg(QDir::toNativeSeparators(fileName)), kAppTitle, QMessageBox::Ok);
        viewTemplate();
        return false;
    }
    if (m_fileEditNotifier->getValue() == 1) {
        // Opened once the save question is answered, or forgotten with it.
        m_pendingOpenFile = fileName;
        showCloseConfirm(2);
        return false;
    }
    bool opened = false;
    // Nothing of the read counts as an edit.
    m_api->beginUpdate();
    QFile file(fileName);
    QString error;
    if (m_api->readEditorFile(1, file, true, &error)) {
        m_api->beginUpdate();
        m_fileNameNotifier->setString(fileName);
        m_api->endUpdate();
        setWorkingFolder(fileName);
        opened = true;
    } else {
        // The reader has put both banks back as they were.
        criticalBox(error, kAppTitle, QMessageBox::Ok);
    }
    m_api->endUpdate();
    if (opened && m_api->isOnline()) {
        // The keyboard gets the opened banks, then the end marker.
        qDebug("fileOpenAutoSync_exec!!");
        m_api->setOnline(false);
        openAutoSync(true, false);
        m_api->setEndMarkerAfterTransmit(true);
    }
    viewTemplate();
    return opened;
}

void EditorMainWindow::forgetPendingOpenFile() { m_pendingOpenFile.clear(); }

bool EditorMainWindow::openFileDialog()
{
    if (m_currentPage != 0)
        return false;
    if (!m_pendingOpenFile.isEmpty()) {
        // A file handed over while the save question was asked.
        const QString name = m_pendingOpenFile;
        const bool opened = fileOpen(name);
        m_pendingOpenFile.clear();
        return opened;
    }
    const QString name =
        UiDialogs::instance()->getOpenFileName(this, QStringLiteral("Open"), workingFolder(), kOpenFileFilter);
    if (name.isEmpty())
        return false;
    return fileOpen(name);
}

bool EditorMainWindow::fileSaveBank()
{
    if (m_currentPage != 0 || !m_templatePage)
        return false;
    return m_templatePage->fileSaveBank();
}

bool EditorMainWindow::fileSaveBankAs()
{
    if (m_currentPage != 0 || !m_templatePage || !m_templatePage->canSaveAs())
        return false;
    return m_templatePage->fileSaveBankAs();
}

void EditorMainWindow::storeEditBuffer(bool sendStoreCommand) { m_api->storeEditBuffer(sendStoreCommand); }

// ---- import ------------------------------------------------------------------

void EditorMainWindow::fileImportTemplate()
{
    if (m_currentPage == 1)
        m_libraryPage->importBank();
}

void EditorMainWindow::fileImport()
{
    if (m_currentPage == 1 && m_libraryPage->canImport())
        m_libraryPage->importBank();
}

// ---- edit commands, forwarded to the page shown ----------------------------------

void EditorMainWindow::editCopy()
{
    if (m_currentPage == 0)
        m_templatePage->copyKnob();
    else if (m_libraryPage->canCopy())
        m_libraryPage->copyToClipboard();
}

void EditorMainWindow::editPaste()
{
    if (m_currentPage == 0) {
        if (m_templatePage->canPaste())
            m_templatePage->pasteKnob();
    } else if (m_libraryPage->canPaste()) {
        m_libraryPage->pasteFromClipboard();
    }
}

void EditorMainWindow::editInitialize()
{
    if (m_currentPage == 0)
        m_templatePage->initializeTemplate();
    else if (m_libraryPage->canInitialize())
        m_libraryPage->initializeTemplate();
}

// ---- the resets, once confirmed ----------------------------------------------------
// The library page does the work on either page; -1 names its own current
// template, the template page passes the one it shows.

int EditorMainWindow::resetTemplateNumber() const
{
    return m_currentPage == 1 ? -1 : m_templatePage->currentTemplateNumber();
}

void EditorMainWindow::confirmResetStored()
{
    if (canResetStored())
        m_libraryPage->resetStoredData(resetTemplateNumber());
}

void EditorMainWindow::confirmRestoreHW()
{
    if (canRestoreHW())
        m_libraryPage->restoreHWBackup(resetTemplateNumber());
}

void EditorMainWindow::confirmResetFactory() { m_libraryPage->resetFactorySet(resetTemplateNumber()); }

// ---- host and plug-in database ----------------------------------------------------

void EditorMainWindow::setDAWName(const QString &name)
{
    const QString old = m_dawName;
    m_dawName = m_hostNames.contains(name) ? name : QString();
    m_settings.setValue(kSettingDawName, m_dawName);
    updatesMenuEnabled();
    if (m_dawName == kOtherDaw) {
        m_templatePage->updateDAW();
        m_libraryPage->updateDAW();
    } else if (m_dawName != old) {
        // The analysis for the new host refreshes both pages as it ends.
        showAnalyzeVSTi();
    }
}

void EditorMainWindow::fileVSTiDatabaseFullScan()
{
    if (!isRealHost(m_dawName))
        return;
    m_info.resetDatabaseForFullScan();
    showAnalyzeVSTi();
}

void EditorMainWindow::fileVSTiDatabaseUpdate()
{
    if (!isRealHost(m_dawName))
        return;
    m_info.resetDatabaseForUpdate();
    showAnalyzeVSTi();
}

// ---- help ------------------------------------------------------------------------

void EditorMainWindow::helpManual()
{
    // The path as this system writes it: it is shown in the failure text.
    const QString path = QDir::toNativeSeparators(m_analyserDir.absoluteFilePath(kManualFileName));
    const std::wstring file = path.toStdWString();
    const HINSTANCE result = ShellExecuteW(m_nativeHandle, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<std::intptr_t>(result) > 32)
        return;
    const QString text = path.isEmpty()
                             ? QStringLiteral("Failed to load help document.\r\nPlease try re-installing the package.")
                             : QStringLiteral("Failed to load \"%1\" help document.\r\nPlease try re-installing the "
                                              "package.")
                                   .arg(path);
    warningBox(text, kAppTitle, QMessageBox::Ok);
}
