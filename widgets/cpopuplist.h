#pragma once
// A chooser that pops up beside the button that opened it: a frameless
// Qt::Popup window filled by one list view, with a blocking exec() that
// places the window, runs a local event loop and returns the row the user
// chose (a click on a selected row, or Return / Enter with one row
// selected), or none when the popup was closed otherwise (a click outside
// it, Escape).
//
// The caller builds one popup per opening, fills and sizes the view through
// `listWidget`, and forgets the popup after exec(): a popup closed without a
// choice deletes itself on close, and one that gave a choice is deleted
// later, once the caller is back in the event loop, so the returned row
// stays valid until then.
//
// The view's object name "CPopupListWidget" is how the application style
// recognises it. GUI thread only.

#include <QListWidget>
#include <QPointer>
#include <QWidget>

class QEventLoop;
class CPopupListWidget;

class CPopupList : public QWidget
{
    Q_OBJECT

public:
    explicit CPopupList(QWidget *parent = nullptr);
    ~CPopupList() override;

    // Places the popup right of anchor (global coordinates), kept on the
    // screen that holds the anchor's top-left corner, and waits for the
    // user. The item belongs to the view; see above for how long it lives.
    QListWidgetItem *exec(const QRect &anchor);
    // Shows the popup with its top-left corner at pos, or flipped to the
    // left of / above pos where it would cross the screen's right / bottom
    // edge; the view gets a current row (the first when it had none) and the
    // focus.
    void popupAt(const QPoint &pos);

    QSize sizeHint() const override { return {150, 250}; }

    // The view, for the caller to fill.
    QPointer<CPopupListWidget> listWidget;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class CPopupListWidget;

    QEventLoop *eventLoop = nullptr;   // the running exec()'s loop, not owned
    QListWidgetItem *result = nullptr;
};

class CPopupListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit CPopupListWidget(CPopupList *owner);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Hands item to the owner as its result and hides it, which ends exec().
    void choose(QListWidgetItem *item);

    CPopupList *owner;
    // A release counts only after a left press in this view: the press that
    // opened the popup may be released over it.
    bool leftPressed = false;
};
