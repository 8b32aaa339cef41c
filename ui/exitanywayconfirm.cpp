#include "ui/exitanywayconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

ExitAnywayConfirm::ExitAnywayConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("ExitAnywayConfirm"), kOverlaySize, QStringLiteral(":/images/qev_bak_exit_anyway.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
