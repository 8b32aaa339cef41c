/*
 * Keeps a checkable push button and one memory value in step, and paints the button from one cell
 * of a combined image. Pressed, released and toggled all lead to checkUpdate, which repaints and
 * writes onValue or offValue when the checked state differs from memory. refresh goes the other
 * way: it reads memory and checks or unchecks the button, with m_showingMemory set so that
 * checkUpdate writes nothing back. A press can switch the button at once; m_switchedAtPress then
 * makes nextCheckState skip the switch that the release's click would make.
 */
#include "widgets/conoffbutton.h"

#include "widgets/spritecell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

} // namespace

COnOffButton::COnOffButton(QWidget *parent)
    : QPushButton(parent), DoubleBuffer(this), m_lastDown(isDown()), m_lastChecked(isChecked())
{
    setFocusPolicy(Qt::ClickFocus);
    // Direct connections run checkUpdate inside setChecked, while refresh still holds
    // m_showingMemory true; a queued call would find the flag already reset and write back.
    connect(this, &QAbstractButton::pressed, this, &COnOffButton::checkUpdate, Qt::DirectConnection);
    connect(this, &QAbstractButton::released, this, &COnOffButton::checkUpdate, Qt::DirectConnection);
    connect(this, &QAbstractButton::toggled, this, &COnOffButton::checkUpdate, Qt::DirectConnection);
}

COnOffButton::~COnOffButton()
{
    removeFromRegistry();
}

void COnOffButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void COnOffButton::setOnValue(int value)
{
    m_onValue = value;
    if (isChecked())
        MemProxy::setValue(value);
}

void COnOffButton::setOffValue(int value)
{
    m_offValue = value;
    if (!isChecked())
        MemProxy::setValue(value);
}

void COnOffButton::setCombinedImage(const QPixmap &image)
{
    m_combinedImage = image;
    invalidate();
}

void COnOffButton::setHasDownImage(bool hasDownImage)
{
    m_hasDownImage = hasDownImage;
    invalidate();
}

void COnOffButton::setImageCategories(int categories)
{
    m_imageCategories = qMax(categories, 1);
    invalidate();
}

void COnOffButton::setImageCategory(int category)
{
    // For example, with 4 categories a category of 7 becomes 3 and -1 becomes 0.
    m_imageCategory = qBound(0, category, m_imageCategories - 1);
    invalidate();
}

int COnOffButton::shownRow() const
{
    return buttonSpriteRow(m_hasDownImage, isDown(), isChecked());
}

void COnOffButton::attach()
{
    MemProxy::attach();
    refresh();
}

void COnOffButton::refresh()
{
    if (!isActive() || !isCheckable())
        return;
    const int v = getValue();
    // The rollback restores the flag when refresh returns, after the toggled signal has already
    // reached checkUpdate.
    const QScopedValueRollback<bool> showing(m_showingMemory, true);
    // A value that matches neither onValue nor offValue leaves the button as it is.
    if (v == m_onValue && !isChecked())
        setChecked(true);
    else if (v == m_offValue && isChecked())
        setChecked(false);
}

void COnOffButton::checkUpdate()
{
    // pressed, released and toggled can all arrive for one click, so returning here means each
    // distinct down or checked state is handled only once.
    if (isDown() == m_lastDown && isChecked() == m_lastChecked)
        return;
    m_lastDown = isDown();
    m_lastChecked = isChecked();
    if (isActive() && !m_showingMemory) {
        const int wanted = m_lastChecked ? m_onValue : m_offValue;
        // Comparing with memory first avoids writing back a value that memory already holds.
        if (wanted != getValue())
            MemProxy::setValue(wanted);
    }
    invalidate();
}

bool COnOffButton::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void COnOffButton::mousePressEvent(QMouseEvent *event)
{
    m_switchedAtPress = false;
    if (isCheckable() && event->button() == Qt::LeftButton) {
        // The trigger belongs to the state the click leads to: a checked button uses
        // m_offStateTrigger because the click unchecks it.
        const TOnOffStateTrigger trigger = isChecked() ? m_offStateTrigger : m_onStateTrigger;
        if (trigger == buttonPush) {
            // click() calls nextCheckState while the flag is still false, so it does switch the
            // button; setting the flag afterwards stops the release's click from switching it
            // back.
            click();
            m_switchedAtPress = true;
        }
    }
    QAbstractButton::mousePressEvent(event);
}

void COnOffButton::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    // This is cleared only after the base handler, because that handler's click calls
    // nextCheckState, which reads the flag.
    m_switchedAtPress = false;
}

void COnOffButton::nextCheckState()
{
    if (!m_switchedAtPress)
        QPushButton::nextCheckState();
}

void COnOffButton::keyPressEvent(QKeyEvent *event)
{
    // The arrow keys are dropped before QPushButton handles them, both on press and on release.
    if (isArrowKey(event->key()))
        return;
    QPushButton::keyPressEvent(event);
}

void COnOffButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isArrowKey(event->key()))
        return;
    QAbstractButton::keyReleaseEvent(event);
}

bool COnOffButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void COnOffButton::draw(QPainter *painter)
{
    // There are three rows when the image has a down row and two otherwise; the column is
    // m_imageCategory.
    drawSpriteCell(painter, m_combinedImage, m_imageCategories, m_hasDownImage ? 3 : 2, m_imageCategory, shownRow(),
                   size(), m_alignment);
}
