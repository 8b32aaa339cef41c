#include "ui/about.h"

#include "ui/appconstants.h"
#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

About::About(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtEditorNameAndVersion->setText(kAboutNameAndVersion);
    txtCopyright->setText(kAboutCopyright);
    txtCopyright2->setText(kAboutRights);
    bindKey(QStringLiteral("Escape"), this, &About::emulateClosePressing);
}

void About::emulateClosePressing() { emulateClick(btnClose); }
