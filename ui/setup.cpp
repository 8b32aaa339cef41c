#include "ui/setup.h"

#include "ui/editormainwindow.h"
#include "ui/pulldownmenu.h"
#include "ui/widgettree.h"

namespace {

// Where the two menus drop from, each below its field.
constexpr QPoint kPortMenuPosition(89, 167);
constexpr QPoint kHostMenuPosition(89, 215);

} // namespace

Setup::Setup(EditorMainWindow *mainWindow) : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);

    mainWindow->scanPorts();
    m_portList = mainWindow->portNames();
    m_portIndex = mainWindow->portIndex();
    if (m_portIndex < 0 || m_portIndex >= m_portList.size())
        m_portIndex = 0;
    txtMidiPort->setText(m_portList.value(m_portIndex));

    m_hostList = mainWindow->hostNames();
    m_dawName = mainWindow->dawName();
    txtDAWName->setText(m_dawName);
    if (m_hostList.isEmpty())
        btnDAWName->hide();

    connect(btnMidiPort, &QAbstractButton::clicked, this, &Setup::popupMidiPort);
    connect(btnDAWName, &QAbstractButton::clicked, this, &Setup::popupDAWName);
    connect(btnOK, &QAbstractButton::clicked, this, &Setup::decideClose);
    bindKey(QStringLiteral("Escape"), this, &Setup::emulateClosePressing);
    bindKey(QStringLiteral("Return"), this, &Setup::emulateOKPressing);
    bindKey(QStringLiteral("Enter"), this, &Setup::emulateOKPressing);
}

void Setup::decideClose()
{
    // Closing only marks the panel for deletion, so it still counts as open
    // while the window takes the choices: a scan the new host starts waits
    // until the panel is gone.
    close();
    owner()->selectPort(m_portIndex);
    owner()->setDAWName(m_dawName);
}

void Setup::popupMidiPort()
{
    const int index = execPulldownMenu(this, owner()->font(), m_portList, kPortMenuPosition);
    if (index < 0)
        return;
    m_portIndex = index;
    txtMidiPort->setText(m_portList.value(m_portIndex));
}

void Setup::popupDAWName()
{
    const int index = execPulldownMenu(this, owner()->font(), m_hostList, kHostMenuPosition);
    if (index < 0)
        return;
    m_dawName = m_hostList.value(index);
    txtDAWName->setText(m_dawName);
}

void Setup::emulateOKPressing() { emulateClick(btnOK); }

void Setup::emulateClosePressing() { emulateClick(btnClose); }
