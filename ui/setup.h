#pragma once
// The Setup panel: the keyboard's MIDI port and the host application (DAW)
// whose plug-ins are offered for the knobs, each chosen from a pull-down
// menu. The panel works on copies of the main window's lists taken when it
// is built (after a fresh port scan); nothing reaches the main window until
// OK (or Return, or Enter): the window then switches the port when it
// changed and takes the host, which starts a plug-in scan for a new one.
// Close, Cancel and Escape leave everything as it was.

#include "ui/editoroverlap.h"

#include "ui_setup.h"

#include <QString>
#include <QStringList>

class Setup : public EditorOverlap, public Ui::Setup
{
    Q_OBJECT

public:
    explicit Setup(EditorMainWindow *mainWindow);

    int portIndex() const { return m_portIndex; }
    const QStringList &portList() const { return m_portList; }
    QString dawName() const { return m_dawName; }
    const QStringList &hostList() const { return m_hostList; }

private slots:
    void decideClose();
    void popupMidiPort();
    void popupDAWName();
    void emulateOKPressing();
    void emulateClosePressing();

private:
    int m_portIndex = 0;
    QStringList m_portList;
    QString m_dawName;
    QStringList m_hostList;
};
