#include "ui/analyzevsti.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

AnalyzeVSTi::AnalyzeVSTi(EditorMainWindow *mainWindow, const QString &dawName)
    : EditorOverlap(mainWindow), m_dawName(dawName)
{
    setUpStandIn(this, QStringLiteral("AnalyzeVSTi"), kOverlaySize, QStringLiteral(":/images/tarv_bak_start.png"));
    installKeyFilter(mainWindow, this);
    bindKey(QStringLiteral("Escape"), this, &AnalyzeVSTi::finish);
}

void AnalyzeVSTi::finish()
{
    emit finished();
    close();
}
