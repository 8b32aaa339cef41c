// The template clipboard and template drag-and-drop of the library page,
// with the drag auto-scroll and the library list's context menu. All three
// carry one template as a small XML document of its own MIME type: the
// template's element of the bank file with the attributes "number" (its
// row) and "banknumber" (5 for the library list, 4 for the import list).
// A paste or a drop reads only those two and copies the template inside
// the memory, in its state at that moment; the element's content travels
// along for other programs but is not read back.
//
// The clipboard and a drop may bring anything another program put there:
// a document that names no template of the two lists changes nothing, not
// even the library's edit flag.

#include "ui/editorlibrary.h"

#include "ui/appconstants.h"
#include "ui/clipboarddocument.h"
#include "ui/editormainwindow.h"

#include "remotemem/remotememapi.h"
#include "widgets/flashframe.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDomDocument>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>

namespace {

const QString kNumberAttribute = QStringLiteral("number");
const QString kBankNumberAttribute = QStringLiteral("banknumber");
// A template element: itself, its name, plug-in and type, twelve knobs of
// four values each.
constexpr XmlLimits kTemplateDocumentLimits{4, 128, 4};
// Longer numbers than these are no row or bank of the editor's.
constexpr int kMaxDigits = 9;
constexpr int kAutoScrollIntervalMs = 100;
enum AutoScrollDirection { ScrollUp = 0, ScrollDown = 1 };

int templateAttribute(const QMimeData *data, const QString &name)
{
    return decimalAttribute(clipboardDocument(data, kTemplateMimeType, kTemplateDocumentLimits), name, kMaxDigits);
}

bool offersTemplate(const QMimeData *data) { return data && data->hasFormat(kTemplateMimeType); }

} // namespace

// ---- the document ------------------------------------------------------------------

QMimeData *EditorLibrary::createTemplateMimeData(int row) const
{
    const int bank = m_librarySelected ? LibraryBank : ImportBank;
    QDomDocument document(kTemplateDocType);
    QDomElement element = m_api->writeTemplateElement(document, bank, row, QString());
    element.setAttribute(kNumberAttribute, QString::number(row));
    element.setAttribute(kBankNumberAttribute, QString::number(bank));
    document.appendChild(element);
    auto *data = new QMimeData;
    data->setData(kTemplateMimeType, document.toByteArray(1));
    return data;
}

int EditorLibrary::clipboardTemplateNumber(const QMimeData *data) { return templateAttribute(data, kNumberAttribute); }

int EditorLibrary::clipboardBankNumber(const QMimeData *data) { return templateAttribute(data, kBankNumberAttribute); }

bool EditorLibrary::templateSource(const QMimeData *data, int *number, int *bank)
{
    if (!offersTemplate(data))
        return false;
    // One parse for both: a drag asks on every move.
    const QDomDocument document = clipboardDocument(data, kTemplateMimeType, kTemplateDocumentLimits);
    *number = decimalAttribute(document, kNumberAttribute, kMaxDigits);
    *bank = decimalAttribute(document, kBankNumberAttribute, kMaxDigits);
    // The memory would refuse another row, but a refused copy into the
    // working bank still marks it edited.
    return *number >= 0 && *number < TemplateCount && (*bank == LibraryBank || *bank == ImportBank);
}

// ---- copy and paste ----------------------------------------------------------------

bool EditorLibrary::canPaste() const
{
    return m_librarySelected && offersTemplate(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

void EditorLibrary::copyToClipboard()
{
    const int row = listTemplate->value();
    flashRow(row);
    QGuiApplication::clipboard()->setMimeData(createTemplateMimeData(row), QClipboard::Clipboard);
}

void EditorLibrary::pasteFromClipboard()
{
    int number = -1;
    int bank = -1;
    if (!templateSource(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard), &number, &bank))
        return;
    const int row = listTemplate->value();
    flashRow(row);
    m_api->copyTemplate(bank, number, LibraryBank, row);
}

// ---- events on the two lists --------------------------------------------------------

bool EditorLibrary::eventFilter(QObject *watched, QEvent *event)
{
    CListView *list = nullptr;
    if (watched == listImport)
        list = listImport;
    else if (watched == listTemplate)
        list = listTemplate;
    if (!list || !isVisible())
        return CFrame::eventFilter(watched, event);
    const bool library = list == listTemplate;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pressPosition = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || (library && !m_librarySelected))
            return false;
        startRowDrag(list, mouse->position().toPoint());
        return true;
    }
    case QEvent::DragLeave:
        stopAutoScroll();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return library && templateDragMove(static_cast<QDragMoveEvent *>(event));
    case QEvent::Drop:
        return library && templateDrop(static_cast<QDropEvent *>(event));
    case QEvent::ContextMenu:
        return library && templateContextMenu(static_cast<QContextMenuEvent *>(event));
    default:
        return false;
    }
}

// ---- drags ----------------------------------------------------------------------------

void EditorLibrary::setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

QPixmap EditorLibrary::rowDragImage(const CListView *list, int row) const
{
    QImage image(list->width(), list->rowHeight(), QImage::Format_ARGB32);
    image.fill(list->backgroundFocusColor());
    {
        QPainter painter(&image);
        QFont font = list->font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(list->foregroundFocusColor());
        const int w = list->itemMarginWidth();
        const int h = list->itemMarginHeight();
        painter.drawText(image.rect().adjusted(w, h, -w, -h), Qt::AlignLeft | Qt::AlignBottom,
                         list->cellText(row, 0));
    }
    return dragPixmap(image);
}

void EditorLibrary::startRowDrag(CListView *list, const QPoint &pos)
{
    if ((pos - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = list->rowAt(m_pressPosition.y());
    if (row < 0)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(createTemplateMimeData(row));
    drag->setPixmap(rowDragImage(list, row));
    drag->setHotSpot(m_pressPosition - list->rowRect(row).topLeft());
    // A template leaves the import list only as a copy.
    const Qt::DropActions actions = list == listImport ? Qt::DropActions(Qt::CopyAction)
                                                       : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    if (m_dragRunner)
        m_dragRunner(drag);
    else
        drag->exec(actions);
}

void EditorLibrary::startAutoScroll(int direction)
{
    m_autoScrollDirection = direction;
    if (!m_autoScrollTimer)
        m_autoScrollTimer = startTimer(kAutoScrollIntervalMs);
}

void EditorLibrary::stopAutoScroll()
{
    if (m_autoScrollTimer)
        killTimer(m_autoScrollTimer);
    m_autoScrollTimer = 0;
}

void EditorLibrary::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_autoScrollTimer || m_autoScrollTimer == 0) {
        CFrame::timerEvent(event);
        return;
    }
    scrollTemplate->triggerAction(m_autoScrollDirection == ScrollUp ? QAbstractSlider::SliderSingleStepSub
                                                                    : QAbstractSlider::SliderSingleStepAdd);
}

// Over the library list: in the margins above and below the rows the list
// scrolls; over a row the template may be dropped, unless the data names
// no template the page can copy or the row is the dragged template itself.
bool EditorLibrary::templateDragMove(QDragMoveEvent *event)
{
    if (!offersTemplate(event->mimeData())) {
        event->ignore(listTemplate->rect());
        return true;
    }
    const QPoint pos = event->position().toPoint();
    const int margin = listTemplate->marginHeight();
    if (pos.y() < margin || pos.y() >= listTemplate->height() - margin) {
        startAutoScroll(pos.y() < margin ? ScrollUp : ScrollDown);
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return true;
    }
    stopAutoScroll();
    const int row = listTemplate->rowAt(pos.y());
    const QRect rowRect = listTemplate->rowRect(row);
    if (!rowRect.contains(pos)) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return true;
    }
    int number = -1;
    int bank = -1;
    if (!templateSource(event->mimeData(), &number, &bank) || row < 0 || (bank == LibraryBank && row == number))
        event->setDropAction(Qt::IgnoreAction);
    else
        event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    event->accept(rowRect);
    return true;
}

bool EditorLibrary::templateDrop(QDropEvent *event)
{
    stopAutoScroll();
    int number = -1;
    int bank = -1;
    if (!templateSource(event->mimeData(), &number, &bank))
        return false;
    const int row = listTemplate->rowAt(event->position().toPoint().y());
    if (row < 0 || (bank == LibraryBank && row == number))
        return false;
    if (bank == ImportBank) {
        // From the import list: always a copy, and the library list takes
        // the selection.
        listTemplate->setFocus(Qt::OtherFocusReason);
        flashRow(row);
        m_api->copyTemplate(ImportBank, number, LibraryBank, row);
        event->setDropAction(Qt::CopyAction);
    } else if (event->modifiers() & Qt::ControlModifier) {
        m_api->copyTemplate(LibraryBank, number, LibraryBank, row);
        event->setDropAction(Qt::CopyAction);
        flashRow(row);
    } else {
        m_api->swapTemplates(LibraryBank, number, LibraryBank, row);
        event->setDropAction(Qt::MoveAction);
        flashRow(number);
        flashRow(row);
    }
    // The drag learns what was done: a copy or a swap.
    event->accept();
    listTemplate->setValue(row);
    return true;
}

// ---- context menu --------------------------------------------------------------------------

bool EditorLibrary::templateContextMenu(QContextMenuEvent *event)
{
    // From the keyboard the menu opens in the middle of the current row.
    const QPoint point = event->reason() == QContextMenuEvent::Mouse
                             ? event->pos()
                             : listTemplate->rowRect(listTemplate->value()).center();
    const int row = listTemplate->rowAt(point.y());
    if (row < 0)
        return false;
    listTemplate->setValue(row);

    auto *menu = new QMenu(this);
    menu->setFont(font());
    // The main window's own commands, so the menu does what Edit does.
    auto add = [&](const QString &text, const QString &key, const char *slot, bool enabled) {
        QAction *action = menu->addAction(text);
        action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, slot] {
            if (m_mainWindow)
                QMetaObject::invokeMethod(m_mainWindow, slot);
        });
    };
    add(kActionCopy, kKeyCopy, "editCopy", m_librarySelected);
    add(kActionPaste, kKeyPaste, "editPaste", canPaste());
    add(kActionInitializeTemplate, QString(), "editInitialize", m_librarySelected);
    menu->exec(listTemplate->mapToGlobal(point));
    delete menu;
    return true;
}
