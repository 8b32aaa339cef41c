#include "ui/factorysetconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

FactorysetConfirm::FactorysetConfirm(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setUpStandIn(this, QStringLiteral("FactorysetConfirm"), kOverlaySize, QStringLiteral(":/images/qev_bak_reset_factoryset.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
