// The knob clipboard and knob drag-and-drop of the template page. Both
// carry one knob as a small XML document of its own MIME type: the knob's
// element of the bank file ("controller" with its display name, CC number,
// display format and remote number) with the attribute "number", the knob
// it came from. Copy and paste go through the system clipboard; a drag of a
// knob onto another knob of the template swaps the two, or with Control
// held copies the dragged knob over the target.
//
// The clipboard and a drop may bring anything another program put there,
// so every reader here takes missing data, a document that does not parse
// and a "number" that is no knob in its stride.

#include "ui/editortemplate.h"

#include "ui/clipboarddocument.h"

#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"
#include "widgets/flashframe.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>

namespace {

const QString kNumberAttribute = QStringLiteral("number");
const QString kDragImage = QStringLiteral(":/images/t63k_lcd_panel.png");
constexpr XmlLimits kKnobDocumentLimits{4, 16, 4};

QDomDocument knobDocument(const QMimeData *data) { return clipboardDocument(data, kKnobMimeType, kKnobDocumentLimits); }

} // namespace

QMimeData *EditorTemplate::knobMimeData(int knob) const
{
    QDomDocument document(kKnobDocType);
    QDomElement element = m_api->writeKnobElement(document, 0, currentTemplateNumber(), knob, QString());
    element.setAttribute(kNumberAttribute, QString::number(knob));
    document.appendChild(element);
    auto *data = new QMimeData;
    data->setData(kKnobMimeType, document.toByteArray(1));
    return data;
}

void EditorTemplate::pasteKnobMimeData(const QMimeData *data, int knob)
{
    if (!m_api)
        return;
    const QDomDocument document = knobDocument(data);
    // A document that did not parse has a null element, which the reader
    // refuses.
    m_api->readKnobElement(document.documentElement(), 0, currentTemplateNumber(), knob, QString());
}

int EditorTemplate::knobNumberOfMimeData(const QMimeData *data)
{
    // Anything but a plain knob index is refused: reading text that is no
    // number as knob A1 would let a foreign document move A1.
    const int knob = decimalAttribute(knobDocument(data), kNumberAttribute, 2);
    return knob < KnobCount ? knob : -1;
}

bool EditorTemplate::canPaste() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(kKnobMimeType);
}

void EditorTemplate::flashKnob(int knob)
{
    flashWidgetArea(frameLCD, m_knobFrames[knob]->geometry().adjusted(-1, -1, 1, 1));
}

void EditorTemplate::copyKnob()
{
    flashKnob(m_currentKnob);
    QGuiApplication::clipboard()->setMimeData(knobMimeData(m_currentKnob), QClipboard::Clipboard);
}

void EditorTemplate::pasteKnob()
{
    flashKnob(m_currentKnob);
    pasteKnobMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard), m_currentKnob);
}

// ---- drag and drop ----------------------------------------------------------------

void EditorTemplate::setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

QPixmap EditorTemplate::knobDragImage(int knob) const
{
    QImage image(kDragImage);
    image = image.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        const CText *text = m_knobTexts[knob];
        painter.setFont(text->font());
        painter.setPen(text->palette().color(text->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                             QPalette::Text));
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        QFont font = painter.font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, text->text());
    }
    return dragPixmap(image);
}

bool EditorTemplate::startKnobDrag(int knob, const QPoint &pos)
{
    if ((pos - m_dragStartPoint).manhattanLength() < QApplication::startDragDistance())
        return false;
    auto *drag = new QDrag(this);
    drag->setMimeData(knobMimeData(knob));
    drag->setPixmap(knobDragImage(knob));
    // The pressed point in the LCD frame's coordinates.
    drag->setHotSpot(m_dragStartPoint + m_knobButtons[knob]->pos() - m_knobFrames[knob]->pos());
    if (m_dragRunner)
        m_dragRunner(drag);
    else
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    return true;
}

int EditorTemplate::acceptableDropSource(const QMimeData *data, int target) const
{
    if (!data || !data->hasFormat(kKnobMimeType))
        return -1;
    const int source = knobNumberOfMimeData(data);
    return source != target ? source : -1;
}

bool EditorTemplate::knobDragMove(int knob, QDragMoveEvent *event)
{
    const QRect whole = m_knobButtons[knob]->rect();
    if (acceptableDropSource(event->mimeData(), knob) >= 0) {
        event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        event->accept(whole);
    } else {
        event->ignore(whole);
    }
    return true;
}

bool EditorTemplate::knobDrop(int target, QDropEvent *event)
{
    const int source = acceptableDropSource(event->mimeData(), target);
    if (source < 0)
        return false;
    const int t = currentTemplateNumber();
    if (event->modifiers() & Qt::ControlModifier) {
        pasteKnobMimeData(event->mimeData(), target);
        event->setDropAction(Qt::CopyAction);
        flashKnob(target);
    } else {
        m_api->swapKnobs(0, t, source, 0, t, target);
        event->setDropAction(Qt::MoveAction);
        flashKnob(source);
        flashKnob(target);
    }
    event->acceptProposedAction();
    m_knobButtons[target]->click();
    return true;
}
