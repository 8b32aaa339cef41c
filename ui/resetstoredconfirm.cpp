/*
 * Builds the reset-to-stored question and wires its buttons. OK reaches the main window's
 * confirmResetStored through selectOk, while Cancel only closes. Escape clicks Cancel, and Return
 * and Enter click OK.
 */
#include "ui/resetstoredconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

ResetStoredConfirm::ResetStoredConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this); // OK closes the panel first (the form's connection)
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    connect(btnOK, &QAbstractButton::clicked, this, &ResetStoredConfirm::selectOk);
    connect(btnCancel, &QAbstractButton::clicked, this, &QWidget::close);
    bindKey(QStringLiteral("Escape"), this, &ResetStoredConfirm::emulateCancelPressing);
    bindKey(QStringLiteral("Enter"), this, &ResetStoredConfirm::emulateOKPressing);
    bindKey(QStringLiteral("Return"), this, &ResetStoredConfirm::emulateOKPressing);
}

// Runs on OK's click, after the form's own connection, because it is connected later.
void ResetStoredConfirm::selectOk()
{
    // The main window checks again whether the reset may run.
    owner()->confirmResetStored();
    // The panel is closed only after the main window's call has returned.
    close();
}

void ResetStoredConfirm::emulateOKPressing() { emulateClick(btnOK); }

void ResetStoredConfirm::emulateCancelPressing() { emulateClick(btnCancel); }
