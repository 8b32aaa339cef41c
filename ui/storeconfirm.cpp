/*
 * Builds the store question and sets its message text here. Yes reaches storeEditBuffer through
 * selectOk, while No and the close button only close the panel. Y, Return and Enter click Yes, N
 * clicks No, and Escape clicks the close button.
 */
#include "ui/storeconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

StoreConfirm::StoreConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(QStringLiteral("Are you sure?"));
    connect(btnYes, &QAbstractButton::clicked, this, &StoreConfirm::selectOk);
    connect(btnNo, &QAbstractButton::clicked, this, &QWidget::close);
    connect(btnClose, &QAbstractButton::clicked, this, &QWidget::close);
    bindKey(QStringLiteral("Escape"), this, &StoreConfirm::emulateClosePressing);
    for (const char *key : {"Enter", "Return", "Y"})
        bindKey(QLatin1String(key), this, &StoreConfirm::emulateYesPressing);
    bindKey(QStringLiteral("N"), this, &StoreConfirm::emulateNoPressing);
}

void StoreConfirm::selectOk()
{
    // The call gets true and runs before the panel closes, so the panel is still open while the
    // store runs.
    owner()->storeEditBuffer(true);
    close();
}

void StoreConfirm::emulateYesPressing() { emulateClick(btnYes); }

void StoreConfirm::emulateNoPressing() { emulateClick(btnNo); }

void StoreConfirm::emulateClosePressing() { emulateClick(btnClose); }
