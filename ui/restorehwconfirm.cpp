/*
 * Builds the restore-from-startup question and wires its buttons. OK reaches the main window's
 * confirmRestoreHW through selectOk, while Cancel only closes. Escape clicks Cancel, and Return
 * and Enter click OK.
 */
#include "ui/restorehwconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

RestoreHWConfirm::RestoreHWConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this); // OK closes the panel first (the form's connection)
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    connect(btnOK, &QAbstractButton::clicked, this, &RestoreHWConfirm::selectOk);
    connect(btnCancel, &QAbstractButton::clicked, this, &QWidget::close);
    bindKey(QStringLiteral("Escape"), this, &RestoreHWConfirm::emulateCancelPressing);
    bindKey(QStringLiteral("Enter"), this, &RestoreHWConfirm::emulateOKPressing);
    bindKey(QStringLiteral("Return"), this, &RestoreHWConfirm::emulateOKPressing);
}

// Runs on OK's click, after the form's own connection, because it is connected later.
void RestoreHWConfirm::selectOk()
{
    // The main window checks again whether the reset may run.
    owner()->confirmRestoreHW();
    // The panel is closed only after the main window's call has returned.
    close();
}

void RestoreHWConfirm::emulateOKPressing() { emulateClick(btnOK); }

void RestoreHWConfirm::emulateCancelPressing() { emulateClick(btnCancel); }
