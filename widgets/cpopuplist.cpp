#include "widgets/cpopuplist.h"

#include "widgets/popupplacement.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

CPopupList::CPopupList(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Frameless as popups are anyway, said outright so that no platform
    // puts a frame around it and moves its corner off the place it is given.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(150, 250);
    listWidget = new CPopupListWidget(this);
    listWidget->setStyle(QApplication::style());
    listWidget->setPalette(QApplication::palette());
    listWidget->setFont(QApplication::font());
}

CPopupList::~CPopupList()
{
    // Deleted while exec() waits (with its parent, say) without being
    // hidden first: the hide event never comes, so end the loop here.
    if (eventLoop)
        eventLoop->exit(0);
}

QListWidgetItem *CPopupList::exec(const QRect &anchor)
{
    QEventLoop loop;
    eventLoop = &loop;
    popupAt(popupplacement::besideAnchor(anchor, size()));
    // A close deletes the popup, possibly while the loop still runs.
    const QPointer<CPopupList> self(this);
    loop.exec(QEventLoop::AllEvents);
    if (!self)
        return nullptr;
    eventLoop = nullptr;
    QListWidgetItem *chosen = result;
    // A choice only hides the popup; nobody else will delete it, and the
    // caller needs the item until it returns to the event loop.
    if (chosen)
        deleteLater();
    return chosen;
}

void CPopupList::popupAt(const QPoint &pos)
{
    move(popupplacement::flippedAt(pos, size()));
    if (listWidget) {
        if (!listWidget->currentItem() && listWidget->count() > 0)
            listWidget->setCurrentItem(listWidget->item(0));
        listWidget->setGeometry(0, 0, width(), height());
        listWidget->setFocus(Qt::OtherFocusReason);
    }
    result = nullptr;
    show();
}

void CPopupList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (listWidget)
        listWidget->setGeometry(0, 0, width(), height());
}

void CPopupList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (eventLoop)
        eventLoop->exit(0);
}

CPopupListWidget::CPopupListWidget(CPopupList *owner) : QListWidget(owner), owner(owner)
{
    setObjectName(QStringLiteral("CPopupListWidget"));
}

void CPopupListWidget::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed = true;
}

void CPopupListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !leftPressed)
        return;
    leftPressed = false;
    QListWidgetItem *item = itemAt(event->position().toPoint());
    if (item && item->isSelected())
        choose(item);
}

void CPopupListWidget::keyPressEvent(QKeyEvent *event)
{
    QListWidget::keyPressEvent(event);
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.size() == 1) {
        choose(selected.first());
        event->accept();
    }
}

void CPopupListWidget::choose(QListWidgetItem *item)
{
    owner->result = item;
    owner->hide();
}
