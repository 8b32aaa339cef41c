/*
 * Steps a slider value that is bound to the memory, driven by clicks on two child half-buttons,
 * the wheel and the keys, and drawn as one row of a combined image. Clicks on a half go through
 * stepUp or stepDown to triggerAction, and every valueChanged reaches updateValue, which writes
 * the value to the memory unless m_showingMemory marks it as read from there. The halves' pressed
 * and released signals, and the end of showPressed's timer, run checkUpdate, which copies the
 * halves' down state into the shown row. sliderChange enables a half only while the value can
 * still move its way.
 */
#include "widgets/cspinbutton.h"

#include "widgets/conoffbutton.h"
#include "widgets/spritecell.h"
#include "widgets/wheelturn.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWheelEvent>

namespace {

// One wheel step is 120 units of angleDelta, a notch of a plain wheel.
constexpr int kWheelStep = 120;

} // namespace

CSpinButton::CSpinButton(QWidget *parent)
    : QAbstractSlider(parent), DoubleBuffer(this), m_upperHalf(new COnOffButton(this)),
      m_lowerHalf(new COnOffButton(this)), m_pressTimer(new QTimer(this))
{
    setFocusPolicy(Qt::ClickFocus);
    m_pressTimer->setSingleShot(true);
    // When the timer ends, checkUpdate puts back the halves' real down state, which ends the
    // moment showPressed shows.
    connect(m_pressTimer, &QTimer::timeout, this, &CSpinButton::checkUpdate);
    placeHalves();
    for (COnOffButton *half : {m_upperHalf, m_lowerHalf}) {
        half->setFocusPolicy(Qt::NoFocus);
        half->setAutoRepeat(true);
        // Each press or release stops a pending showPressed moment through checkUpdate, so the
        // mouse's state decides the row.
        connect(half, &QAbstractButton::pressed, this, &CSpinButton::checkUpdate, Qt::DirectConnection);
        connect(half, &QAbstractButton::released, this, &CSpinButton::checkUpdate, Qt::DirectConnection);
    }
    connect(m_upperHalf, &QAbstractButton::clicked, this, &CSpinButton::stepUp, Qt::DirectConnection);
    connect(m_lowerHalf, &QAbstractButton::clicked, this, &CSpinButton::stepDown, Qt::DirectConnection);
    // Taken from the halves so that the first checkUpdate compares against their real state.
    m_upperShown = m_upperHalf->isDown();
    m_lowerShown = m_lowerHalf->isDown();
    connect(this, &QAbstractSlider::valueChanged, this, &CSpinButton::updateValue);
    invalidate();
    enableHalves();
}

CSpinButton::~CSpinButton()
{
    removeFromRegistry();
}

void CSpinButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void CSpinButton::setCombinedImage(const QPixmap &image)
{
    m_combinedImage = image;
    invalidate();
}

void CSpinButton::setImageCategories(int categories)
{
    // A value of 0 or a negative one becomes 1.
    m_imageCategories = qMax(categories, 1);
    invalidate();
}

int CSpinButton::shownRow() const
{
    // When both flags are set, the lower half's row wins.
    if (m_lowerShown)
        return 2;
    return m_upperShown ? 1 : 0;
}

void CSpinButton::attach()
{
    MemProxy::attach();
    if (!isActive())
        return;
    // setMinimum and setMaximum can clamp the old value and emit valueChanged; the flag keeps that
    // value out of the memory, and the rollback clears the flag on return.
    const QScopedValueRollback<bool> showing(m_showingMemory, true);
    setMinimum(getMinimum());
    setMaximum(getMaximum());
    setValue(getValue());
}

void CSpinButton::refresh()
{
    if (!isActive())
        return;
    const QScopedValueRollback<bool> showing(m_showingMemory, true);
    setValue(getValue());
}

void CSpinButton::updateValue()
{
    if (!m_showingMemory)
        MemProxy::setValue(value());
    invalidate();
}

void CSpinButton::stepUp()
{
    // With inverted controls the upper half subtracts.
    triggerAction(invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd);
}

void CSpinButton::stepDown()
{
    triggerAction(invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub);
}

void CSpinButton::checkUpdate()
{
    m_pressTimer->stop();
    const bool upper = m_upperHalf->isDown();
    const bool lower = m_lowerHalf->isDown();
    // An unchanged state is not drawn again.
    if (upper == m_upperShown && lower == m_lowerShown)
        return;
    m_upperShown = upper;
    m_lowerShown = lower;
    invalidate();
}

void CSpinButton::showPressed(bool upper)
{
    m_upperShown = upper;
    m_lowerShown = !upper;
    invalidate();
    // Each step restarts the timer, so steps in quick succession keep the half pressed.
    m_pressTimer->start(kPressShownMs);
}

bool CSpinButton::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void CSpinButton::wheelEvent(QWheelEvent *event)
{
    if (!rect().contains(event->position().toPoint()))
        return;
    // In 64 bits: a turn that a device or a forged event makes as large as
    // an int holds must not overflow the remainder.
    const qint64 units = qint64(m_wheelRemainder) + wheelTurn(event);
    // Division truncates toward zero: from a remainder of 0, a turn of 300 gives 2 steps and keeps
    // 60, and a turn of -300 gives -2 and keeps -60.
    const qint64 steps = units / kWheelStep;
    m_wheelRemainder = int(units - steps * kWheelStep);
    const bool inverted = invertedControls();
    for (qint64 i = 0; i < qAbs(steps); ++i) {
        // The bound is checked before each step, so the half is never shown pressed for a step
        // that cannot happen.
        if (steps > 0 && (inverted ? value() > minimum() : value() < maximum())) {
            showPressed(true);
            triggerAction(inverted ? SliderSingleStepSub : SliderSingleStepAdd);
        } else if (steps < 0 && (inverted ? value() < maximum() : value() > minimum())) {
            showPressed(false);
            triggerAction(inverted ? SliderSingleStepAdd : SliderSingleStepSub);
        } else {
            break; // at the bound: the rest of the turn moves nothing
        }
    }
}

void CSpinButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // Only the look is set here; QAbstractSlider's handler below does the step.
        if (value() > minimum())
            showPressed(false);
        break;
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
        if (value() < maximum())
            showPressed(true);
        break;
    default:
        break;
    }
    QAbstractSlider::keyPressEvent(event);
}

void CSpinButton::resizeEvent(QResizeEvent *event)
{
    QAbstractSlider::resizeEvent(event);
    placeHalves();
}

void CSpinButton::sliderChange(SliderChange change)
{
    QAbstractSlider::sliderChange(change);
    if (change == SliderRangeChange || change == SliderValueChange)
        enableHalves();
}

void CSpinButton::placeHalves()
{
    const int w = width();
    const int h = height();
    m_upperHalf->setGeometry(0, 0, w, h / 2);
    // With an odd height the lower half gets the extra pixel: for h = 17 the halves are 8 and 9
    // pixels high.
    m_lowerHalf->setGeometry(0, h / 2, w, h - h / 2);
}

void CSpinButton::enableHalves()
{
    m_upperHalf->setEnabled(value() < maximum());
    m_lowerHalf->setEnabled(value() > minimum());
}

void CSpinButton::draw(QPainter *painter)
{
    // The image has three rows, and shownRow picks the row.
    drawSpriteCell(painter, m_combinedImage, m_imageCategories, 3, 0, shownRow(), size(), m_alignment);
}
