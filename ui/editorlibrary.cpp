#include "ui/editorlibrary.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

EditorLibrary::EditorLibrary(EditorMainWindow *mainWindow) : CFrame(nullptr)
{
    setUpStandIn(this, QStringLiteral("EditorLibrary"), kPageSize, QStringLiteral(":/images/qev_bak_library.png"));
    installKeyFilter(mainWindow, this);
}
