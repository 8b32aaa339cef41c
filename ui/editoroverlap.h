#pragma once
// The base of every overlay panel: a child frame laid over the main
// window's page area instead of a dialog window, so the main window keeps
// running its event loop. Building one counts it as open on the main
// window (the menu bar goes grey and the window shows its full size);
// destroying it counts it closed, which lets the main window show the next
// request that had to wait.
//
// A panel that has hidden the main window's close button (while AutoSync or
// the plug-in analysis works, or while the close question is asked) refuses
// to close until it shows the button again.

#include "widgets/cframe.h"

#include <QAction>
#include <QList>
#include <QString>

class EditorMainWindow;
class QAbstractButton;
class RemoteMemAPI;

class EditorOverlap : public CFrame
{
    Q_OBJECT

public:
    explicit EditorOverlap(EditorMainWindow *owner);
    ~EditorOverlap() override;

    EditorMainWindow *owner() const { return m_owner; }
    RemoteMemAPI *api() const { return m_api; }
    bool isCloseButtonHidden() const { return m_closeButtonHidden; }

    void hideMainCloseButton();
    void showMainCloseButton();

    // A shortcut for a portable key name ("Escape", "Return", "Y", ...),
    // active while the panel is shown, calling slot on receiver.
    template <typename Receiver, typename Slot>
    QAction *bindKey(const QString &keyName, Receiver *receiver, Slot slot)
    {
        QAction *action = newShortcut(keyName);
        connect(action, &QAction::triggered, receiver, slot);
        return action;
    }
    const QList<QAction *> &shortcuts() const { return m_shortcuts; }

    // Shows the button pressed for 100 ms, then clicks it: a key works the
    // way the mouse would.
    static void emulateClick(QAbstractButton *button);

protected slots:
    void enableShortcut();
    void disableShortcut();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *newShortcut(const QString &keyName);

    EditorMainWindow *m_owner;
    RemoteMemAPI *m_api;
    bool m_closeButtonHidden = false;
    QList<QAction *> m_shortcuts;
};
