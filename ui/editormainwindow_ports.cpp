// The main window's choice of the keyboard among the MIDI ports: the list
// the Setup and AutoSync panels offer, the choice restored at start-up, a
// new choice, and the messages when no keyboard is found or its ports do
// not open.
//
// The choice is a position in the port-name list. The list is rebuilt when
// a panel that offers it opens, so the position follows its device by
// name; and the ports open are the chosen entry's only while they are open
// and the entry still names the same device on the same ports, so a choice
// made from a list older than the ports never keeps dead ports or skips a
// device whose opening failed.

#include "ui/editormainwindow.h"

#include "ui/appconstants.h"

#include "remotemem/remotememapi.h"

void EditorMainWindow::scanPorts()
{
    const QString chosen = m_portIndex > 0 ? m_portNames.value(m_portIndex) : QString();
    m_portEntries = findKeyboardPorts(m_api->getInputPortList(), m_api->getOutputPortList());
    m_portNames = QStringList{kNotAssignedPort};
    for (const PortEntry &entry : std::as_const(m_portEntries))
        m_portNames.append(entry.name);
    const qsizetype found = chosen.isEmpty() ? -1 : m_portNames.indexOf(chosen, 1);
    m_portIndex = found > 0 ? int(found) : 0;
}

void EditorMainWindow::choosePortAtStartUp()
{
    scanPorts();
    const QString saved = m_settings.value(kSettingPortName).toString();
    int index = int(m_portNames.indexOf(saved));
    m_portIndex = index;
    if (index == 0)
        return; // "Not Assigned" was chosen: the editor works without the keyboard.
    if (index < 0) {
        if (m_portNames.size() < 2) {
            index = 0;
            showPortNotFound();
        } else {
            index = 1;
        }
        m_portIndex = index;
    }
    if (index > 0)
        openKeyboardPorts(index);
}

void EditorMainWindow::selectPort(int index)
{
    if (index < 0 || index >= m_portNames.size())
        index = 0;
    const bool reopen = index > 0 ? !isPortEntryInUse(index) : (m_portIndex > 0 || m_portsOpened);
    m_portIndex = index;
    if (reopen) {
        if (index == 0)
            closeKeyboardPorts();
        else
            openKeyboardPorts(index);
        m_api->setOnline(false);
    }
    m_settings.setValue(kSettingPortName, m_portNames.value(m_portIndex));
    if (!m_api->isOnline())
        m_api->setPortActivationEnabled(true);
}

bool EditorMainWindow::isPortEntryInUse(int index) const
{
    if (!m_portsOpened || index <= 0 || index > m_portEntries.size())
        return false;
    return m_portEntries.at(index - 1) == m_portInUse;
}

void EditorMainWindow::openKeyboardPorts(int index)
{
    if (index <= 0 || index > m_portEntries.size())
        return;
    m_portInUse = m_portEntries.at(index - 1);
    m_portsOpened = m_api->openPorts(m_portInUse.inputPort1, m_portInUse.inputPort5, m_portInUse.outputPort5);
    if (!m_portsOpened) {
        m_portOpenErrorName = m_portNames.value(index);
        showPortOpenError(m_portOpenErrorName);
    } else {
        // An earlier try's failure still waiting for the open panels to
        // close is no longer true: the keyboard's ports are open now.
        m_deferPortOpenError = false;
    }
}

void EditorMainWindow::closeKeyboardPorts()
{
    m_api->closePorts();
    m_portsOpened = false;
    // No port is chosen now: an earlier try's failure still waiting for
    // the open panels to close no longer concerns the choice.
    m_deferPortOpenError = false;
}
