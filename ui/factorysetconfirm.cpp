/*
 * Sets up the factory-reset question: OK asks the main window to confirm the reset and then closes
 * the panel, Cancel closes it directly, and Escape, Enter and Return press these buttons.
 */
#include "ui/factorysetconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

FactorysetConfirm::FactorysetConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this); // OK closes the panel first (the form's connection)
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    connect(btnOK, &QAbstractButton::clicked, this, &FactorysetConfirm::selectOk);
    // Cancel needs no slot of its own: QWidget::close is enough.
    connect(btnCancel, &QAbstractButton::clicked, this, &QWidget::close);
    bindKey(QStringLiteral("Escape"), this, &FactorysetConfirm::emulateCancelPressing);
    bindKey(QStringLiteral("Enter"), this, &FactorysetConfirm::emulateOKPressing);
    bindKey(QStringLiteral("Return"), this, &FactorysetConfirm::emulateOKPressing);
}

void FactorysetConfirm::selectOk()
{
    // The main window checks again whether the reset may run.
    owner()->confirmResetFactory();
    close();
}

void FactorysetConfirm::emulateOKPressing() { emulateClick(btnOK); }

void FactorysetConfirm::emulateCancelPressing() { emulateClick(btnCancel); }
