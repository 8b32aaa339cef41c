#include "widgets/ctextslider.h"

#include "widgets/clineedit.h"
#include "widgets/pointercontrol.h"
#include "widgets/wheelturn.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char fallbackFormat[] = "%.0f";

// Skips up to two digits; false when there are more.
bool skipShortNumber(const QByteArray &text, qsizetype &i)
{
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    return digits <= 2;
}

bool isOneOf(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool isWhole(double x)
{
    return std::isfinite(x) && std::trunc(x) == x;
}

} // namespace

CTextSlider::CTextSlider(QWidget *parent) : QAbstractSlider(parent), DoubleBuffer(this), m_editor(new CLineEdit(this))
{
    setFocusPolicy(Qt::ClickFocus);
    m_editor->hide();
    m_editMaxLength = m_editor->maxLength();
    m_editInputMask = m_editor->inputMask();
    connect(m_editor, &CLineEdit::accepted, this, &CTextSlider::acceptEdit);
    connect(m_editor, &CLineEdit::aborted, this, &CTextSlider::abortEdit);
    connect(this, &QAbstractSlider::valueChanged, this, &CTextSlider::updateValue);
    invalidate();
}

CTextSlider::~CTextSlider()
{
    removeFromRegistry();
}

void CTextSlider::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_editor->setAlignment(alignment);
    invalidate();
}

void CTextSlider::setFormat(const QString &format)
{
    m_format = format;
    m_checkedFormat = checkedFormat(format);
    invalidate();
}

void CTextSlider::setOffset(double offset)
{
    m_offset = offset;
    invalidate();
}

void CTextSlider::setMultiplier(double multiplier)
{
    m_multiplier = multiplier;
    invalidate();
}

QByteArray CTextSlider::checkedFormat(const QString &format)
{
    // The format goes to printf: a conversion that takes anything but one
    // double would read what was never passed, and %n would write.
    const QByteArray bytes = format.toUtf8();
    if (bytes.contains('\0'))
        return fallbackFormat;
    int conversions = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        ++i;
        if (i < bytes.size() && bytes[i] == '%')
            continue;
        while (i < bytes.size() && isOneOf(bytes[i], "-+ #0"))
            ++i;
        if (!skipShortNumber(bytes, i))
            return fallbackFormat;
        if (i < bytes.size() && bytes[i] == '.') {
            ++i;
            if (!skipShortNumber(bytes, i))
                return fallbackFormat;
        }
        if (i >= bytes.size() || !isOneOf(bytes[i], "fFeEgG"))
            return fallbackFormat;
        ++conversions;
    }
    return conversions == 1 ? bytes : QByteArray(fallbackFormat);
}

QString CTextSlider::textOf(int value) const
{
    // QString::asprintf writes the decimal point of the C locale whatever
    // the system's, as the editor's validators expect.
    return QString::asprintf(m_checkedFormat.constData(), value * m_multiplier + m_offset);
}

void CTextSlider::attach()
{
    MemProxy::attach();
    if (isActive())
        showMemoryValue(true);
}

void CTextSlider::refresh()
{
    if (isActive())
        showMemoryValue(false);
}

void CTextSlider::showMemoryValue(bool withRange)
{
    // A new range can bound the old value before the memory's value is set;
    // neither step may reach the memory.
    const QScopedValueRollback<bool> showing(m_showingMemory, true);
    if (withRange) {
        setMinimum(getMinimum());
        setMaximum(getMaximum());
    }
    setValue(getValue());
}

void CTextSlider::updateValue()
{
    if (!m_showingMemory)
        MemProxy::setValue(value());
    invalidate();
}

bool CTextSlider::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void CTextSlider::draw(QPainter *painter)
{
    if (!m_editor->isHidden())
        return; // the editor covers the slider
    m_displayText = textOf(value());
    painter->drawText(rect(), int(m_alignment), m_displayText);
}

void CTextSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    PointerControl *pointer = PointerControl::instance();
    m_dragging = true;
    m_dragRemainder = 0;
    m_savedCursorPos = pointer->position();
    m_dragCentre = mapToGlobal(QPoint((width() - 1) / 2, (height() - 1) / 2));
    setCursor(Qt::BlankCursor);
    m_pointerHeld = m_savedCursorPos == m_dragCentre || pointer->moveTo(m_dragCentre);
    m_dragReference = m_pointerHeld ? m_dragCentre : event->globalPosition().toPoint();
}

void CTextSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (at == m_dragReference)
        return; // also the move our own warp to the centre causes

    // Pixels per step grow with the range; Shift makes the steps finer.
    const qint64 range = qint64(maximum()) - minimum();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    double f;
    if (range <= 8)
        f = 0.125;
    else if (range <= 16)
        f = 0.25;
    else if (range <= 32)
        f = 0.5;
    else
        f = range >= 1000 && !shift ? 10.0 : 1.0;
    if (shift)
        f = std::min(f * 0.25, 1.0);

    // What a pixel is worth below a whole step is carried to the next move.
    const int c = at.y() - m_dragReference.y() + m_dragRemainder;
    const int d = int(c * f);
    m_dragRemainder = int(c - d / f);
    if (d != 0) {
        const int before = value();
        // Moving down lowers the value.
        setValue(int(std::clamp(qint64(before) - d, qint64(minimum()), qint64(maximum()))));
        if (value() != before)
            emit actionTriggered(SliderMove);
    }

    if (m_pointerHeld && PointerControl::instance()->moveTo(m_dragCentre))
        return;
    // Where the pointer cannot be moved (Wayland) the next move counts from
    // here.
    m_pointerHeld = false;
    m_dragReference = at;
}

void CTextSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    PointerControl *pointer = PointerControl::instance();
    if (m_pointerHeld && pointer->position() != m_savedCursorPos)
        pointer->moveTo(m_savedCursorPos);
    unsetCursor();
}

void CTextSlider::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int delta = wheelTurn(event);
    // A turn the other way starts counting afresh.
    if ((delta > 0 && m_wheelRemainder < 0) || (delta < 0 && m_wheelRemainder > 0))
        m_wheelRemainder = 0;
    const qint64 units = qint64(m_wheelRemainder) + delta;
    qint64 steps = units / 120;
    m_wheelRemainder = int(units - steps * 120);

    const SliderAction up = invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd;
    const SliderAction down = invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub;
    for (; steps != 0; steps += steps > 0 ? -1 : 1) {
        const int before = value();
        triggerAction(steps > 0 ? up : down);
        if (value() == before)
            break; // at a bound: the rest of a large turn changes nothing
    }
}

void CTextSlider::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_directEdit || event->button() != Qt::LeftButton)
        return;
    m_editAborted = false;
    m_editor->setGeometry(0, 0, width(), height());
    m_editor->setMaxLength(m_editMaxLength);
    // Whole numbers in, whole numbers shown: the editor takes integers. The
    // C locale matches the decimal point of the shown text and of the
    // conversion in acceptEdit().
    QValidator *validator;
    if (isWhole(m_offset) && isWhole(m_multiplier))
        validator = new QIntValidator(m_editor);
    else
        validator = new QDoubleValidator(m_editor);
    validator->setLocale(QLocale::c());
    const QValidator *previous = m_editor->validator();
    m_editor->setValidator(validator);
    delete previous;
    m_editor->setAlignment(m_alignment);
    m_displayText = textOf(value());
    m_editor->setText(m_displayText);
    m_editor->selectAll();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    invalidate();
}

void CTextSlider::acceptEdit()
{
    if (!m_editAborted) {
        bool ok = false;
        const double number = m_editor->text().toDouble(&ok);
        // The inverse of the shown formula, bounded to the range before it
        // becomes an int, so a huge number gives the nearest bound instead
        // of overflowing. A zero multiplier, or input that is no finite
        // number, changes nothing.
        if (ok && std::isfinite(number) && m_multiplier != 0.0) {
            const double raw = (number - m_offset) / m_multiplier;
            if (!std::isnan(raw)) {
                setValue(int(std::clamp(raw, double(minimum()), double(maximum()))));
                emit actionTriggered(SliderNoAction);
            }
        }
    }
    m_editor->hide();
    invalidate();
}

void CTextSlider::abortEdit()
{
    m_editAborted = true;
    m_editor->hide();
    invalidate();
}
