#include "ui/closeconfirm.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

CloseConfirm::CloseConfirm(EditorMainWindow *mainWindow, int mode) : EditorOverlap(mainWindow), m_mode(mode)
{
    setUpStandIn(this, QStringLiteral("CloseConfirm"), kOverlaySize, QStringLiteral(":/images/qev_bak_save_change.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
