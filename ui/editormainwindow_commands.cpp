// The main window's commands: the page switch, the rules that enable the
// menu entries, closing the window, the file commands, the edit commands
// and resets forwarded to the page shown, and the host choice. Opening a
// file by name, Save As and the manual come later; until then their slots
// are wired to the menus and do nothing.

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

#include <QAction>
#include <QCloseEvent>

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
    m_actionResetToStoredData->setEnabled(m_onlineNotifier->getValue() == 0
                                          || m_bankEditNotifier->getValue() != 0);
    const auto stored = m_api->bankAvailableFlag(2);
    const auto editBuffer = m_api->bankAvailableFlag(3);
    m_actionResetToOriginalData->setEnabled(stored && editBuffer && stored->value() != 0
                                            && editBuffer->value() != 0);
    m_actionResetToFactorySettings->setEnabled(true);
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
    // Unsaved changes: the question is asked and the window stays. What
    // its answers do comes with the commands.
    showCloseConfirm(0);
    if (isMinimized())
        showNormal();
    event->ignore();
}

// ---- new, open, save ------------------------------------------------------------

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
    if (!m_onlineNotifier)
        return;
    if (m_onlineNotifier->getValue() == 0 || m_bankEditNotifier->getValue() != 0)
        m_libraryPage->resetStoredData(resetTemplateNumber());
}

void EditorMainWindow::confirmRestoreHW()
{
    const auto stored = m_api->bankAvailableFlag(2);
    const auto editBuffer = m_api->bankAvailableFlag(3);
    if (stored && editBuffer && stored->value() != 0 && editBuffer->value() != 0)
        m_libraryPage->restoreHWBackup(resetTemplateNumber());
}

void EditorMainWindow::confirmResetFactory() { m_libraryPage->resetFactorySet(resetTemplateNumber()); }

// ---- host and plug-in database ----------------------------------------------------

void EditorMainWindow::setDAWName(const QString &name)
{
    const QString old = m_dawName;
    m_dawName = m_hostNames.contains(name) ? name : QString();
    m_settings.setValue(kSettingDawName, m_dawName);
    m_actionVSTiDatabase->setEnabled(isRealHost(m_dawName));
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

// ---- commands to come ----------------------------------------------------------
// Wired to their menu entries; each does nothing and reports that nothing
// was done until the commands come.

void EditorMainWindow::fileNew() {}

bool EditorMainWindow::fileOpen() { return false; }

bool EditorMainWindow::fileOpen(const QString &) { return false; }

bool EditorMainWindow::fileSaveBankAs() { return false; }

void EditorMainWindow::helpManual() {}
