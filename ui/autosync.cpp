#include "ui/autosync.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

#include "remotemem/remotememapi.h"

#include <QCloseEvent>

AutoSync::AutoSync(EditorMainWindow *mainWindow, bool sendAfterReceive, bool editBufferOnly)
    : EditorOverlap(mainWindow), m_sendAfterReceive(sendAfterReceive), m_editBufferOnly(editBufferOnly)
{
    setUpStandIn(this, QStringLiteral("AutoSync"), kOverlaySize, QStringLiteral(":/images/qev_bak_autosync.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}

void AutoSync::startUnlessFailed() { ++m_startCount; }

void AutoSync::closeEvent(QCloseEvent *event)
{
    EditorOverlap::closeEvent(event);
    if (event->isAccepted())
        api()->setAutoSyncActive(false);
}
