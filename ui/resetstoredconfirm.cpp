#include "ui/resetstoredconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

ResetStoredConfirm::ResetStoredConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("ResetStoredConfirm"), kOverlaySize, QStringLiteral(":/images/qev_bak_reset_stored.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
