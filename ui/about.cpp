#include "ui/about.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

About::About(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("About"), kOverlaySize, QStringLiteral(":/images/tarv_bak_about.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
