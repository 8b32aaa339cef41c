#include "widgets/cpopuptree.h"

#include "widgets/popupplacement.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

CPopupTree::CPopupTree(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Frameless as popups are anyway, said outright so that no platform
    // puts a frame around it and moves its corner off the place it is given.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(150, 250);
    treeWidget = new CPopupTreeWidget(this);
    treeWidget->setColumnCount(1);
    treeWidget->setHeaderHidden(true);
    treeWidget->setStyle(QApplication::style());
    treeWidget->setPalette(QApplication::palette());
    treeWidget->setFont(QApplication::font());
    connect(treeWidget, &QTreeWidget::itemChanged, this, &CPopupTree::adjustScrollArea);
    connect(treeWidget, &QTreeWidget::itemCollapsed, this, &CPopupTree::adjustScrollArea);
    connect(treeWidget, &QTreeWidget::itemExpanded, this, &CPopupTree::adjustScrollArea);
}

CPopupTree::~CPopupTree()
{
    // Deleted while exec() waits without being hidden first: the hide event
    // never comes, so end the loop here.
    if (eventLoop)
        eventLoop->exit(0);
}

QTreeWidgetItem *CPopupTree::exec(const QRect &anchor)
{
    QEventLoop loop;
    eventLoop = &loop;
    popupAt(popupplacement::besideAnchor(anchor, size()));
    // A close deletes the popup, possibly while the loop still runs.
    const QPointer<CPopupTree> self(this);
    loop.exec(QEventLoop::AllEvents);
    if (!self)
        return nullptr;
    eventLoop = nullptr;
    QTreeWidgetItem *chosen = result;
    // A choice only hides the popup; nobody else will delete it, and the
    // caller needs the item until it returns to the event loop.
    if (chosen)
        deleteLater();
    return chosen;
}

void CPopupTree::popupAt(const QPoint &pos)
{
    move(popupplacement::flippedAt(pos, size()));
    if (treeWidget) {
        if (!treeWidget->currentItem() && treeWidget->topLevelItemCount() > 0)
            treeWidget->setCurrentItem(treeWidget->topLevelItem(0));
        treeWidget->setGeometry(0, 0, width(), height());
        treeWidget->setFocus(Qt::OtherFocusReason);
    }
    result = nullptr;
    // Showing delivers the view's pending resize, which asks for the column
    // to be sized: sized once, before the first paint.
    show();
    resizeColumnIfDue();
}

void CPopupTree::adjustScrollArea()
{
    if (m_resizeDue)
        return;
    m_resizeDue = true;
    // For a tree nobody paints yet; a paint or exec() may come first.
    QMetaObject::invokeMethod(this, &CPopupTree::resizeColumnIfDue, Qt::QueuedConnection);
}

void CPopupTree::resizeColumnIfDue()
{
    if (!m_resizeDue)
        return;
    m_resizeDue = false;
    if (treeWidget)
        treeWidget->resizeColumnToContents(0);
}

void CPopupTree::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (treeWidget)
        treeWidget->setGeometry(0, 0, width(), height());
}

void CPopupTree::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (eventLoop)
        eventLoop->exit(0);
}

CPopupTreeWidget::CPopupTreeWidget(CPopupTree *owner) : QTreeWidget(owner), owner(owner)
{
    setObjectName(QStringLiteral("CPopupTreeWidget"));
}

void CPopupTreeWidget::mousePressEvent(QMouseEvent *event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed = true;
}

void CPopupTreeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !leftPressed)
        return;
    leftPressed = false;
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (item && item->isSelected())
        choose(item);
}

void CPopupTreeWidget::keyPressEvent(QKeyEvent *event)
{
    QTreeWidget::keyPressEvent(event);
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.size() == 1 && choose(selected.first()))
        event->accept();
}

void CPopupTreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    owner->adjustScrollArea();
}

void CPopupTreeWidget::paintEvent(QPaintEvent *event)
{
    // Paint the column at the width the latest changes asked for.
    owner->resizeColumnIfDue();
    QTreeWidget::paintEvent(event);
}

bool CPopupTreeWidget::choose(QTreeWidgetItem *item)
{
    if (item->childCount() > 0)
        return false;
    owner->result = item;
    owner->hide();
    return true;
}
