#include "ui/setup.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

Setup::Setup(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("Setup"), kOverlaySize, QStringLiteral(":/images/qev_bak_set.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
