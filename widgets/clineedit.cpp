#include "widgets/clineedit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

CLineEdit::CLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setFrame(false);
    // Return emits both signals; the first accept() ends the edit and the
    // second finds none.
    connect(this, &QLineEdit::editingFinished, this, &CLineEdit::accept);
    connect(this, &QLineEdit::returnPressed, this, &CLineEdit::accept);
    connect(this, &QLineEdit::textChanged, this, &CLineEdit::updateText);
}

CLineEdit::~CLineEdit()
{
    removeFromRegistry();
}

void CLineEdit::setValidatorRegExp(const QString &pattern)
{
    m_validatorRegExp = pattern;
    delete m_validator;
    m_validator = nullptr;
    if (!pattern.isEmpty()) {
        // The pattern describes the whole text, not a part of it.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
        m_validator = new QRegularExpressionValidator(whole, this);
    }
    setValidator(m_validator);
}

void CLineEdit::attach()
{
    MemProxy::attach();
    refresh();
}

void CLineEdit::refresh()
{
    if (!isActive())
        return;
    const QString text = getString();
    if (m_editing)
        m_savedText = text;
    showWithoutWriting(text);
}

void CLineEdit::showWithoutWriting(const QString &text)
{
    // The text came from the memory, which may have moved on since it was
    // read (a keyboard edit arrives one character per message on the MIDI
    // thread, and its refresh is queued behind it): writing it back would
    // put the older text into the memory and send it to the keyboard.
    const QScopedValueRollback<bool> showing(m_showingMemory, true);
    setText(text);
}

void CLineEdit::updateText()
{
    if (!m_editing && !m_showingMemory)
        setString(text());
}

void CLineEdit::accept()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (m_endTrim) {
        static const QRegularExpression trailingBlanks(QStringLiteral("[ \t]+$"));
        setText(text().remove(trailingBlanks));
    }
    setString(text());
    clearFocus();
    emit accepted();
}

void CLineEdit::abort()
{
    if (!m_editing)
        return;
    m_editing = false;
    clearFocus();
    showWithoutWriting(m_savedText);
    emit aborted();
}

void CLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        abort();
    else
        QLineEdit::keyPressEvent(event);
    // No key reaches the parent: Return and Escape would otherwise press the
    // default buttons of the overlay around the field.
    event->accept();
}

void CLineEdit::focusInEvent(QFocusEvent *event)
{
    if (!m_editing) {
        m_editing = true;
        m_savedText = text();
        emit started();
    }
    QLineEdit::focusInEvent(event);
}

void CLineEdit::focusOutEvent(QFocusEvent *event)
{
    // QLineEdit reports no editingFinished() for a focus-out when the text
    // has not changed since its last report, so the edit is ended here
    // whatever the text. Focus taken by the field's own
    // context menu is no leaving: the edit goes on once the menu closes, or
    // a paste from the menu would land outside any edit.
    const QWidget *popup = QApplication::activePopupWidget();
    const bool toOwnMenu = event->reason() == Qt::PopupFocusReason && popup && popup->parentWidget() == this;
    if (m_editing && !toOwnMenu) {
        if (hasAcceptableInput())
            accept();
        else
            abort();
    }
    QLineEdit::focusOutEvent(event);
}

void CLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    removeControlCharacterMenu(menu);
    menu->setFont(window()->font());
    menu->exec(event->globalPos());
    delete menu;
}

void CLineEdit::removeControlCharacterMenu(QMenu *menu)
{
    // The standard menu's only submenu is the one for Unicode control
    // characters, which Qt adds when the platform asks for right-to-left
    // extensions; there is no switch to keep it out.
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (!actions[i]->menu())
            continue;
        menu->removeAction(actions[i]);
        if (i > 0 && actions[i - 1]->isSeparator())
            menu->removeAction(actions[i - 1]);
    }
}
