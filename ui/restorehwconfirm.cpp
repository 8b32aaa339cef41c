#include "ui/restorehwconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

RestoreHWConfirm::RestoreHWConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("RestoreHWConfirm"), kOverlaySize, QStringLiteral(":/images/qev_bak_reset_original.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
