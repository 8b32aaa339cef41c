/*
 * Keeps the main window's count of open overlay panels: building a panel counts it open and relays
 * the window out, and destroying one shows any close button it hid before counting it closed. Each
 * panel owns the shortcut actions made by newShortcut, which enableShortcut and disableShortcut
 * switch all at once.
 */
#include "ui/editoroverlap.h"

#include "ui/editormainwindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeySequence>

EditorOverlap::EditorOverlap(EditorMainWindow *owner)
    : CFrame(owner), m_owner(owner), m_api(owner->api())
{
    m_owner->overlayOpened();
    m_owner->updateLayout();
    setFocus(Qt::OtherFocusReason);
}

EditorOverlap::~EditorOverlap()
{
    // A panel destroyed while the button is hidden shows it again, so the main window is never
    // left without it.
    if (m_closeButtonHidden) {
        m_closeButtonHidden = false;
        m_owner->btnWindowClose->show();
    }
    m_owner->overlayClosed(this);
    m_owner->updateLayout();
}

void EditorOverlap::hideMainCloseButton()
{
    if (m_closeButtonHidden)
        return;
    m_closeButtonHidden = true;
    m_owner->btnWindowClose->hide();
}

void EditorOverlap::showMainCloseButton()
{
    if (!m_closeButtonHidden)
        return;
    m_closeButtonHidden = false;
    m_owner->btnWindowClose->show();
}

void EditorOverlap::emulateClick(QAbstractButton *button)
{
    if (button)
        button->animateClick();
}

void EditorOverlap::enableShortcut()
{
    for (QAction *action : std::as_const(m_shortcuts))
        action->setEnabled(true);
}

void EditorOverlap::disableShortcut()
{
    for (QAction *action : std::as_const(m_shortcuts))
        action->setEnabled(false);
}

void EditorOverlap::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the panel open until showMainCloseButton has run.
    if (m_closeButtonHidden)
        event->ignore();
}

QAction *EditorOverlap::newShortcut(const QString &keyName)
{
    auto *action = new QAction(this);
    action->setShortcut(QKeySequence(keyName));
    addAction(action);
    m_shortcuts.append(action);
    return action;
}
