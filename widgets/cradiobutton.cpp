/*
 * Binds one auto-exclusive radio button to one memory value and paints it from a combined image,
 * using the same state tracking as COnOffButton but working in one direction only. checkUpdate
 * writes onValue only when this button becomes checked. refresh only checks the button whose
 * onValue matches memory, and the group unchecks the others. A press can check an unchecked button
 * at once.
 */
#include "widgets/cradiobutton.h"

#include "widgets/spritecell.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

CRadioButton::CRadioButton(QWidget *parent)
    : QRadioButton(parent), DoubleBuffer(this), m_lastDown(isDown()), m_lastChecked(isChecked())
{
    setFocusPolicy(Qt::ClickFocus);
    // These are direct connections so that checkUpdate runs while refresh's m_showingMemory is
    // still true.
    connect(this, &QAbstractButton::pressed, this, &CRadioButton::checkUpdate, Qt::DirectConnection);
    connect(this, &QAbstractButton::released, this, &CRadioButton::checkUpdate, Qt::DirectConnection);
    connect(this, &QAbstractButton::toggled, this, &CRadioButton::checkUpdate, Qt::DirectConnection);
}

CRadioButton::~CRadioButton()
{
    removeFromRegistry();
}

void CRadioButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void CRadioButton::setOnValue(int value)
{
    m_onValue = value;
    if (isChecked())
        MemProxy::setValue(value);
}

void CRadioButton::setCombinedImage(const QPixmap &image)
{
    m_combinedImage = image;
    invalidate();
}

void CRadioButton::setHasDownImage(bool hasDownImage)
{
    m_hasDownImage = hasDownImage;
    invalidate();
}

void CRadioButton::setImageCategories(int categories)
{
    m_imageCategories = qMax(categories, 1);
    invalidate();
}

int CRadioButton::shownRow() const
{
    return buttonSpriteRow(m_hasDownImage, isDown(), isChecked());
}

void CRadioButton::attach()
{
    MemProxy::attach();
    refresh();
}

void CRadioButton::refresh()
{
    // Only ever checks: the group unchecks the others.
    if (isActive() && isCheckable() && getValue() == m_onValue && !isChecked()) {
        // The flag stays set through the toggled signal, so checkUpdate does not write back the
        // value just read.
        const QScopedValueRollback<bool> showing(m_showingMemory, true);
        setChecked(true);
    }
}

void CRadioButton::checkUpdate()
{
    if (isDown() == m_lastDown && isChecked() == m_lastChecked)
        return;
    m_lastDown = isDown();
    // The stored states let the next call skip signals that changed nothing.
    m_lastChecked = isChecked();
    // A button unchecked by its group writes nothing: the checked one does.
    if (isActive() && !m_showingMemory && m_lastChecked && m_onValue != getValue())
        MemProxy::setValue(m_onValue);
    invalidate();
}

bool CRadioButton::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void CRadioButton::mousePressEvent(QMouseEvent *event)
{
    // A press on a button that is already checked does nothing here; the release's click keeps it
    // checked.
    if (isCheckable() && event->button() == Qt::LeftButton && m_radioStateTrigger == buttonPush && !isChecked())
        click();
    QAbstractButton::mousePressEvent(event);
}

bool CRadioButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void CRadioButton::draw(QPainter *painter)
{
    // The column is always 0, because this class has no category setter.
    drawSpriteCell(painter, m_combinedImage, m_imageCategories, m_hasDownImage ? 3 : 2, 0, shownRow(), size(),
                   m_alignment);
}
