/*
 * Sets up the exit question's panel and its keys, and carries out its answers. Yes clears the
 * library and file edit flags through the two notifiers, then closes this panel and after it the
 * main window; No and the close button only close the panel and leave the editor open.
 */
#include "ui/exitanywayconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

#include "widgets/csimplenotifier.h"

ExitAnywayConfirm::ExitAnywayConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(QStringLiteral("Unsaved changes. Exit anyway?"));
    connect(btnYes, &QAbstractButton::clicked, this, &ExitAnywayConfirm::selectOk);
    connect(btnNo, &QAbstractButton::clicked, this, &ExitAnywayConfirm::cancelClose);
    connect(btnClose, &QAbstractButton::clicked, this, &ExitAnywayConfirm::cancelClose);
    m_fileEditNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    m_libraryEditNotifier = new CSimpleNotifier(QStringLiteral("libraryEditFlag"), this);
    attachMemProxies(mainWindow->factory(), this);
    // Escape goes to the close button rather than No; both end in cancelClose.
    bindKey(QStringLiteral("Escape"), this, &ExitAnywayConfirm::emulateClosePressing);
    for (const char *key : {"Enter", "Return", "Y"})
        bindKey(QLatin1String(key), this, &ExitAnywayConfirm::emulateYesPressing);
    bindKey(QStringLiteral("N"), this, &ExitAnywayConfirm::emulateNoPressing);
}

void ExitAnywayConfirm::selectOk()
{
    // Both flags clear first, so the window's close handling asks nothing
    // more.
    m_libraryEditNotifier->setValue(0);
    m_fileEditNotifier->setValue(0);
    // The owner is fetched while the panel is still open, and the main window is closed only after
    // the panel.
    EditorMainWindow *window = owner();
    close();
    window->close();
}

void ExitAnywayConfirm::cancelClose() { close(); }

void ExitAnywayConfirm::emulateYesPressing() { emulateClick(btnYes); }

void ExitAnywayConfirm::emulateNoPressing() { emulateClick(btnNo); }

void ExitAnywayConfirm::emulateClosePressing() { emulateClick(btnClose); }
