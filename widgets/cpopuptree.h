#pragma once
// The tree form of the popup chooser (cpopuplist.h): a frameless Qt::Popup
// window filled by a one-column tree with a hidden header. Only a row
// without children can be chosen; a group row only opens and closes.
//
// Column 0 follows the width of what is shown (so the horizontal scroll
// bar appears for long names) when rows change, open or close. Filling a
// large tree changes thousands of rows, so a change only marks the column
// as due, and it is sized once: before the next paint, before exec() shows
// the popup, or from a posted call, whichever comes first.
//
// Lifetime as for CPopupList. The view's object name "CPopupTreeWidget" is
// how the application style recognises it. GUI thread only.

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

class QEventLoop;
class CPopupTreeWidget;

class CPopupTree : public QWidget
{
    Q_OBJECT

public:
    explicit CPopupTree(QWidget *parent = nullptr);
    ~CPopupTree() override;

    // As CPopupList::exec; returns a row without children, or none.
    QTreeWidgetItem *exec(const QRect &anchor);
    // As CPopupList::popupAt; the first top-level row becomes current when
    // there is no current row.
    void popupAt(const QPoint &pos);

    QSize sizeHint() const override { return {150, 250}; }

    // The view, for the caller to fill.
    QPointer<CPopupTreeWidget> treeWidget;

public slots:
    // Column 0 is to be sized to its contents (see above).
    void adjustScrollArea();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class CPopupTreeWidget;

    // Sizes column 0 when a change asked for it.
    void resizeColumnIfDue();

    QEventLoop *eventLoop = nullptr;   // the running exec()'s loop, not owned
    QTreeWidgetItem *result = nullptr;
    bool m_resizeDue = false;
};

class CPopupTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CPopupTreeWidget(CPopupTree *owner);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Hands a row without children to the owner as its result and hides
    // the owner, which ends exec(); a group row is ignored (false).
    bool choose(QTreeWidgetItem *item);

    CPopupTree *owner;
    // A release counts only after a left press in this view.
    bool leftPressed = false;
};
