/*
 * Builds the no-keyboard overlay from its form, fixes its fonts, routes its keys through the main
 * window and binds three keys to clicking OK.
 */
#include "ui/portnotfound.h"

#include "ui/appconstants.h"
#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

PortNotFound::PortNotFound(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(kPortNotFoundMessage);
    for (const char *key : {"Escape", "Return", "Enter"})
        bindKey(QLatin1String(key), this, &PortNotFound::emulateOKPressing);
}

void PortNotFound::emulateOKPressing() { emulateClick(btnOK); }
