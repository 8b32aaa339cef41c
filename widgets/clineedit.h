#pragma once
// A line edit bound to a text of the parameter memory (a template name, a
// plug-in name, a knob's display name) that edits it in place. An edit
// starts when the field takes the focus and ends exactly once: accepted by
// Return, Enter or leaving the field with acceptable input, which writes
// the text to memory; aborted by Escape, abort() or leaving the field with
// input the validator rejects, which shows the text from before the edit
// again. While no edit is under way every text a window sets is written at
// once; while the user types nothing is. What the memory itself shows (a
// refresh, the text an abort goes back to) is never written back.
//
// The text slider's in-place editor is an unbound CLineEdit.

#include "widgets/memproxy.h"

#include <QLineEdit>
#include <QString>

class QMenu;
class QValidator;

class CLineEdit : public QLineEdit, public MemProxy
{
    Q_OBJECT
    Q_PROPERTY(QString validatorRegExp READ validatorRegExp WRITE setValidatorRegExp)
    Q_PROPERTY(bool endTrim READ endTrim WRITE setEndTrim)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)

public:
    explicit CLineEdit(QWidget *parent = nullptr);
    ~CLineEdit() override;

    QString validatorRegExp() const { return m_validatorRegExp; }
    // An empty pattern removes the validator; any other must match the
    // whole text.
    void setValidatorRegExp(const QString &pattern);
    bool endTrim() const { return m_endTrim; }
    // When set, blanks and tabs at the end are dropped when an edit is
    // accepted.
    void setEndTrim(bool trim) { m_endTrim = trim; }

    bool isEditing() const { return m_editing; }

    void attach() override;
    // Shows the memory's text without writing it back. During an edit it
    // replaces what is being typed and becomes the text an abort goes back
    // to.
    void refresh() override;

    // Takes out of a standard context menu the submenu for inserting Unicode
    // control characters (with the separator before it); the editor's texts
    // go to a keyboard display that cannot show them.
    static void removeControlCharacterMenu(QMenu *menu);

signals:
    void started();
    void accepted();
    void aborted();

public slots:
    // Each ends an edit under way and does nothing otherwise.
    void accept();
    void abort();

private slots:
    void updateText();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Shows a text the memory held, without the write a text change outside
    // an edit makes.
    void showWithoutWriting(const QString &text);

    QString m_validatorRegExp;
    bool m_endTrim = false;
    QValidator *m_validator = nullptr;
    bool m_editing = false;
    bool m_showingMemory = false;
    QString m_savedText;
};
