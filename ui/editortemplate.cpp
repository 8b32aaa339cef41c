#include "ui/editortemplate.h"

#include "ui/editormainwindow.h"
#include "ui/standin.h"
#include "ui/widgettree.h"

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"

EditorTemplate::EditorTemplate(EditorMainWindow *mainWindow) : CFrame(mainWindow), m_mainWindow(mainWindow)
{
    setUpStandIn(this, QStringLiteral("EditorTemplate"), kPageSize, QStringLiteral(":/images/qev_bak_main.png"));
    installKeyFilter(mainWindow, this);
}

void EditorTemplate::clearAllTemplates()
{
    RemoteMemAPI *api = m_mainWindow->api();
    if (!api)
        return;
    api->beginUpdate();
    for (int t = 0; t < MemAddress::TemplateCount; ++t)
        api->initializeTemplate(0, t);
    api->setString(MemAddress(MemAddress::FileName), QString());
    api->endUpdate();
}

int EditorTemplate::currentTemplateNumber() const
{
    const auto value = m_mainWindow->api()->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber));
    return value ? value->value() : 0;
}
