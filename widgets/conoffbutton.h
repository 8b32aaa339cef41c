#pragma once
// The editor's push button and toggle, drawn from one cell of a combined
// image: a column per look, rows for normal, checked or pressed, and down.
// Bound to a named address, its checked state and one value of the memory
// stay in step: checked means onValue, unchecked offValue. Each switch can
// happen when the mouse button goes down instead of when it comes up; a
// click switches the button once either way. Unbound and without an image
// it is a transparent click area. The whole widget takes the mouse, and the
// arrow keys do nothing.

#include "widgets/doublebuffer.h"
#include "widgets/memproxy.h"

#include <QPixmap>
#include <QPushButton>

class COnOffButton : public QPushButton, public DoubleBuffer, public MemProxy
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(TOnOffStateTrigger offStateTrigger READ offStateTrigger WRITE setOffStateTrigger)
    Q_PROPERTY(TOnOffStateTrigger onStateTrigger READ onStateTrigger WRITE setOnStateTrigger)
    Q_PROPERTY(int onValue READ onValue WRITE setOnValue)
    Q_PROPERTY(int offValue READ offValue WRITE setOffValue)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(bool hasDownImage READ hasDownImage WRITE setHasDownImage)
    Q_PROPERTY(int imageCategories READ imageCategories WRITE setImageCategories)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)

public:
    enum TOnOffStateTrigger { buttonRelease = 0, buttonPush = 1 };
    Q_ENUM(TOnOffStateTrigger)

    explicit COnOffButton(QWidget *parent = nullptr);
    ~COnOffButton() override;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    TOnOffStateTrigger offStateTrigger() const { return m_offStateTrigger; }
    void setOffStateTrigger(TOnOffStateTrigger trigger) { m_offStateTrigger = trigger; }
    TOnOffStateTrigger onStateTrigger() const { return m_onStateTrigger; }
    void setOnStateTrigger(TOnOffStateTrigger trigger) { m_onStateTrigger = trigger; }
    int onValue() const { return m_onValue; }
    // Writes the new value when the button is checked (and bound).
    void setOnValue(int value);
    int offValue() const { return m_offValue; }
    // Writes the new value when the button is not checked (and bound).
    void setOffValue(int value);
    QPixmap combinedImage() const { return m_combinedImage; }
    void setCombinedImage(const QPixmap &image);
    bool hasDownImage() const { return m_hasDownImage; }
    void setHasDownImage(bool hasDownImage);
    int imageCategories() const { return m_imageCategories; }
    // Values below 1 become 1.
    void setImageCategories(int categories);
    int imageCategory() const { return m_imageCategory; }
    // The column shown, bounded to the image's columns.
    void setImageCategory(int category);

    // The row of the combined image the button shows now.
    int shownRow() const;

    void attach() override;
    void refresh() override;

protected slots:
    void checkUpdate();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;
    void draw(QPainter *painter) override;

private:
    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TOnOffStateTrigger m_offStateTrigger = buttonRelease;
    TOnOffStateTrigger m_onStateTrigger = buttonRelease;
    int m_onValue = 1;
    int m_offValue = 0;
    QPixmap m_combinedImage;
    bool m_hasDownImage = true;
    int m_imageCategories = 1;
    int m_imageCategory = 0;
    bool m_lastDown;
    bool m_lastChecked;
    // While the button shows the memory's value it writes nothing back: the
    // memory may have moved on since it was read (a change on the MIDI
    // thread whose own refresh is still queued).
    bool m_showingMemory = false;
    // This click already switched the button at the press; its release
    // must not switch it back.
    bool m_switchedAtPress = false;
};
