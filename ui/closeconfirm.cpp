#include "ui/closeconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

#include "widgets/csimplenotifier.h"

#include <QPointer>

CloseConfirm::CloseConfirm(EditorMainWindow *mainWindow, int mode) : EditorOverlap(mainWindow), m_mode(mode)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(QStringLiteral(" Save changes?"));

    m_fileEditNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    attachMemProxies(mainWindow->factory(), this);

    connect(btnClose, &QAbstractButton::clicked, this, &CloseConfirm::cancelClose);
    connect(btnCancel, &QAbstractButton::clicked, this, &CloseConfirm::cancelClose);
    connect(btnYes, &QAbstractButton::clicked, this, &CloseConfirm::decideCloseWithSave);
    connect(btnNo, &QAbstractButton::clicked, this, &CloseConfirm::decideCloseWithoutSave);
    bindKey(QStringLiteral("Escape"), this, &CloseConfirm::emulateClosePressing);
    for (const char *key : {"Return", "Enter", "Y"})
        bindKey(QLatin1String(key), this, &CloseConfirm::emulateYesPressing);
    bindKey(QStringLiteral("N"), this, &CloseConfirm::emulateNoPressing);

    hideMainCloseButton();
}

void CloseConfirm::decideCloseWithSave()
{
    if (owner()->fileSaveBank()) {
        decideCloseWithoutSave();
        return;
    }
    // Not saved (the Save As dialog was cancelled, or the write failed):
    // the user stays where it was, with the changes, and a file that was
    // to be opened after the question is not opened later unasked.
    owner()->forgetPendingOpenFile();
    showMainCloseButton();
    close();
}

void CloseConfirm::decideCloseWithoutSave()
{
    EditorMainWindow *window = owner();
    switch (m_mode) {
    case 0:
        showMainCloseButton();
        close();
        m_fileEditNotifier->setValue(0);
        // Nothing is left to ask about: the window closes.
        window->close();
        break;
    case 1:
        window->executefileNew();
        showMainCloseButton();
        close();
        break;
    case 2: {
        showMainCloseButton();
        close();
        // The panel is only marked for deletion, but the file dialog runs
        // an event loop of its own: the notifier is looked at again after it.
        const QPointer<CSimpleNotifier> notifier = m_fileEditNotifier;
        if (window->openFileDialog() && notifier)
            notifier->setValue(0);
        break;
    }
    default:
        showMainCloseButton();
        close();
        break;
    }
}

void CloseConfirm::cancelClose()
{
    // The file that was to be opened after the question stays closed; a
    // later File Open must not find it waiting.
    owner()->forgetPendingOpenFile();
    showMainCloseButton();
    close();
}

void CloseConfirm::emulateYesPressing() { emulateClick(btnYes); }

void CloseConfirm::emulateNoPressing() { emulateClick(btnNo); }

void CloseConfirm::emulateClosePressing() { emulateClick(btnClose); }
