// The main window's side of the overlay panels: counting them, launching
// each kind, the requests that wait for the open ones to close and their
// replay, and the keyboard's Active Sensing starting AutoSync.

#include "ui/editormainwindow.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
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

#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"

#include <QApplication>
#include <QMenuBar>

namespace {

// Every overlay lies over the page area.
constexpr QPoint kOverlayPosition(14, 31);

// Forgets the panel being destroyed: its guarded pointer would be cleared
// only once QObject's destructor runs, after the replay has looked at it.
template <typename T>
void forget(OverlayPointer<T> &pointer, const EditorOverlap *overlay)
{
    if (pointer.refersTo(overlay))
        pointer.clear();
}

} // namespace

EditorTemplate *EditorMainWindow::templatePage() const { return m_templatePage; }
EditorLibrary *EditorMainWindow::libraryPage() const { return m_libraryPage; }
AnalyzeVSTi *EditorMainWindow::analyzeVSTiPanel() const { return m_analyzeVSTi; }
AutoSync *EditorMainWindow::autoSyncPanel() const { return m_autoSync; }
Setup *EditorMainWindow::setupPanel() const { return m_setup; }
About *EditorMainWindow::aboutPanel() const { return m_about; }
CloseConfirm *EditorMainWindow::closeConfirmPanel() const { return m_closeConfirm; }
PortOpenError *EditorMainWindow::portOpenErrorPanel() const { return m_portOpenError; }
PortNotFound *EditorMainWindow::portNotFoundPanel() const { return m_portNotFound; }
ResetStoredConfirm *EditorMainWindow::resetStoredConfirmPanel() const { return m_resetStoredConfirm; }
RestoreHWConfirm *EditorMainWindow::restoreHWConfirmPanel() const { return m_restoreHWConfirm; }
FactorysetConfirm *EditorMainWindow::factorysetConfirmPanel() const { return m_factorysetConfirm; }
ExitAnywayConfirm *EditorMainWindow::exitAnywayConfirmPanel() const { return m_exitAnywayConfirm; }
StoreConfirm *EditorMainWindow::storeConfirmPanel() const { return m_storeConfirm; }

template <typename T, typename Make>
T *EditorMainWindow::showOverlay(OverlayPointer<T> &pointer, Make make)
{
    if (!pointer)
        pointer = make();
    pointer->setAttribute(Qt::WA_DeleteOnClose);
    pointer->move(kOverlayPosition);
    pointer->raise();
    pointer->setVisible(true);
    return pointer;
}

template <typename T>
T *EditorMainWindow::modal(T *panel)
{
    connect(panel, &QObject::destroyed, this, &EditorMainWindow::modalDialogClosed);
    return panel;
}

void EditorMainWindow::overlayOpened()
{
    if (m_overlayCount <= 0) {
        m_menuBar->setEnabled(false);
        m_overlayCount = 0;
    }
    ++m_overlayCount;
    // The page's Return, Enter and Escape would clash with the overlay's.
    if (m_libraryPage)
        m_libraryPage->updateShortcuts();
}

void EditorMainWindow::overlayClosed(EditorOverlap *overlay)
{
    forget(m_analyzeVSTi, overlay);
    forget(m_autoSync, overlay);
    forget(m_setup, overlay);
    forget(m_about, overlay);
    forget(m_closeConfirm, overlay);
    forget(m_portOpenError, overlay);
    forget(m_portNotFound, overlay);
    forget(m_resetStoredConfirm, overlay);
    forget(m_restoreHWConfirm, overlay);
    forget(m_factorysetConfirm, overlay);
    forget(m_exitAnywayConfirm, overlay);
    forget(m_storeConfirm, overlay);

    --m_overlayCount;
    if (m_libraryPage)
        m_libraryPage->updateShortcuts();
    if (m_overlayCount > 0)
        return;
    m_overlayCount = 0;
    if (m_destroying)
        return;
    m_menuBar->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Each launcher that shows its panel counts it open at once, so only
    // the first of these is shown; the others wait for it in turn.
    if (m_deferAnalyzeVSTi)
        showAnalyzeVSTi();
    if (m_deferAutoSync)
        openAutoSync(m_deferredSendAfterReceive, m_deferredEditBufferOnly);
    if (m_deferPortOpenError)
        showPortOpenError(QString(m_portOpenErrorName));
    if (m_deferPortNotFound)
        showPortNotFound();
}

void EditorMainWindow::showAnalyzeVSTi()
{
    if (m_overlayCount > 0) {
        m_deferAnalyzeVSTi = true;
        return;
    }
    showOverlay(m_analyzeVSTi, [this] {
        auto *panel = new AnalyzeVSTi(this, m_dawName);
        connect(panel, &AnalyzeVSTi::finished, m_templatePage, &EditorTemplate::updateDAW);
        connect(panel, &AnalyzeVSTi::finished, m_libraryPage, &EditorLibrary::updateDAW);
        return panel;
    });
    m_deferAnalyzeVSTi = false;
}

void EditorMainWindow::openAutoSync(bool sendAfterReceive, bool editBufferOnly)
{
    if (!m_portsOpened) {
        dropAutoSyncStart();
        return;
    }
    if (m_overlayCount > 0) {
        m_deferAutoSync = true;
        m_deferredSendAfterReceive = sendAfterReceive;
        m_deferredEditBufferOnly = editBufferOnly;
        return;
    }
    showOverlay(m_autoSync, [&] { return new AutoSync(this, sendAfterReceive, editBufferOnly); });
    if (m_autoSyncStartPending) {
        m_autoSyncStartPending = false;
        m_autoSync->startUnlessFailed();
    }
    m_deferAutoSync = false;
}

void EditorMainWindow::dropAutoSyncStart()
{
    if (!m_autoSyncStartPending)
        return;
    // The keyboard's Active Sensing marked AutoSync as running; with no
    // panel to run it, file opens would wait for it for ever.
    m_autoSyncStartPending = false;
    m_api->setAutoSyncActive(false);
    m_api->setPortActivationEnabled(!m_api->isOnline());
}

void EditorMainWindow::showPortOpenError(const QString &deviceName)
{
    if (m_overlayCount > 0) {
        // The name comes back with the replay.
        m_portOpenErrorName = deviceName;
        m_deferPortOpenError = true;
        return;
    }
    showOverlay(m_portOpenError, [&] { return new PortOpenError(this, deviceName); });
    m_deferPortOpenError = false;
}

void EditorMainWindow::showPortNotFound()
{
    if (m_overlayCount > 0) {
        m_deferPortNotFound = true;
        return;
    }
    showOverlay(m_portNotFound, [this] { return new PortNotFound(this); });
    m_deferPortNotFound = false;
}

void EditorMainWindow::showCloseConfirm(int mode)
{
    if (m_currentPage == 0) {
        showOverlay(m_closeConfirm, [&] { return new CloseConfirm(this, mode); });
        return;
    }
    m_libraryPage->setShortcutsEnabled(false);
    showOverlay(m_exitAnywayConfirm, [this] { return modal(new ExitAnywayConfirm(this)); });
}

void EditorMainWindow::fileSetup()
{
    if (m_overlayCount > 0)
        return;
    showOverlay(m_setup, [this] { return new Setup(this); });
}

void EditorMainWindow::helpAbout()
{
    if (m_overlayCount > 0)
        return;
    m_libraryPage->setShortcutsEnabled(false);
    showOverlay(m_about, [this] { return modal(new About(this)); });
}

void EditorMainWindow::editResetStored()
{
    if (m_overlayCount > 0 || !canResetStored())
        return;
    m_libraryPage->setShortcutsEnabled(false);
    showOverlay(m_resetStoredConfirm, [this] { return modal(new ResetStoredConfirm(this)); });
}

void EditorMainWindow::editRestoreHW()
{
    if (m_overlayCount > 0 || !canRestoreHW())
        return;
    m_libraryPage->setShortcutsEnabled(false);
    showOverlay(m_restoreHWConfirm, [this] { return modal(new RestoreHWConfirm(this)); });
}

void EditorMainWindow::editResetFactory()
{
    if (m_overlayCount > 0)
        return;
    m_libraryPage->setShortcutsEnabled(false);
    showOverlay(m_factorysetConfirm, [this] { return modal(new FactorysetConfirm(this)); });
}

void EditorMainWindow::viewStore()
{
    if (m_overlayCount > 0)
        return;
    showOverlay(m_storeConfirm, [this] { return new StoreConfirm(this); });
}

void EditorMainWindow::modalDialogClosed()
{
    if (m_libraryPage)
        m_libraryPage->setShortcutsEnabled(true);
}

void EditorMainWindow::activePort()
{
    m_api->setPortActivationEnabled(false);
    // The keyboard's sensing is sent here queued, once per message, for as
    // long as activation is on: an emission that arrives after an exchange
    // has brought the editor online is stale and would start a second
    // AutoSync, or leave one marked as running with no panel.
    if (m_api->isOnline())
        return;
    m_api->setAutoSyncActive(true);
    // A request waiting for the open overlays to close (the library page's
    // apply behind its reset question) is the exchange to start: its own
    // arguments say what to send, which these would overwrite.
    if (!m_autoSync && !m_deferAutoSync) {
        const bool sendAfterReceive =
            !m_fileNameNotifier->getString().isEmpty() || m_fileEditNotifier->getValue() == 1;
        openAutoSync(sendAfterReceive, !sendAfterReceive);
    }
    if (m_autoSync) {
        m_autoSync->startUnlessFailed();
    } else if (m_deferAutoSync) {
        m_autoSyncStartPending = true;
    } else {
        // Neither shown nor waiting (the ports were closed meanwhile):
        // nothing will run, so nothing may count as running.
        m_api->setAutoSyncActive(false);
        m_api->setPortActivationEnabled(!m_api->isOnline());
    }
}
