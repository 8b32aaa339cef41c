#pragma once
// One button of an auto-exclusive group, drawn from a combined image like
// COnOffButton. Each button of a group bound to one address stands for one
// value (onValue): the checked one writes its value, and the value in the
// memory checks the matching button. It can be checked when the mouse
// button goes down; the release then keeps it checked.

#include "widgets/doublebuffer.h"
#include "widgets/memproxy.h"

#include <QPixmap>
#include <QRadioButton>

class CRadioButton : public QRadioButton, public DoubleBuffer, public MemProxy
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(TRadioStateTrigger radioStateTrigger READ radioStateTrigger WRITE setRadioStateTrigger)
    Q_PROPERTY(int onValue READ onValue WRITE setOnValue)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(bool hasDownImage READ hasDownImage WRITE setHasDownImage)
    Q_PROPERTY(int imageCategories READ imageCategories WRITE setImageCategories)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)

public:
    enum TRadioStateTrigger { buttonRelease = 0, buttonPush = 1 };
    Q_ENUM(TRadioStateTrigger)

    explicit CRadioButton(QWidget *parent = nullptr);
    ~CRadioButton() override;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    TRadioStateTrigger radioStateTrigger() const { return m_radioStateTrigger; }
    void setRadioStateTrigger(TRadioStateTrigger trigger) { m_radioStateTrigger = trigger; }
    int onValue() const { return m_onValue; }
    // Writes the new value when the button is checked (and bound).
    void setOnValue(int value);
    QPixmap combinedImage() const { return m_combinedImage; }
    void setCombinedImage(const QPixmap &image);
    bool hasDownImage() const { return m_hasDownImage; }
    void setHasDownImage(bool hasDownImage);
    int imageCategories() const { return m_imageCategories; }
    // Values below 1 become 1.
    void setImageCategories(int categories);

    // The row of the combined image the button shows now.
    int shownRow() const;

    void attach() override;
    void refresh() override;

protected slots:
    void checkUpdate();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void draw(QPainter *painter) override;

private:
    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TRadioStateTrigger m_radioStateTrigger = buttonRelease;
    int m_onValue = 0;
    QPixmap m_combinedImage;
    bool m_hasDownImage = true;
    int m_imageCategories = 1;
    bool m_lastDown;
    bool m_lastChecked;
    // While the button shows the memory's value it writes nothing back: the
    // memory may have moved on since it was read (a change on the MIDI
    // thread whose own refresh is still queued).
    bool m_showingMemory = false;
};
