#pragma once
// A small up/down button drawn from a combined image (rows: idle, upper
// half pressed, lower half pressed) that steps a bounded value of the
// memory: clicks on either half with auto-repeat, the wheel and the keys.
// Two transparent COnOffButtons take the mouse for the halves; a half is
// disabled while the value stands at its bound, so a click there neither
// steps nor shows pressed. The slider's value, minimum and maximum are the
// parameter's, taken when the button is bound; every change of the value
// is written back.

#include "widgets/doublebuffer.h"
#include "widgets/memproxy.h"

#include <QAbstractSlider>
#include <QPixmap>

class COnOffButton;
class QTimer;

class CSpinButton : public QAbstractSlider, public DoubleBuffer, public MemProxy
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int imageCategories READ imageCategories WRITE setImageCategories)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)

public:
    explicit CSpinButton(QWidget *parent = nullptr);
    ~CSpinButton() override;

    // The slider's value and range, not the memory's (MemProxy's).
    using QAbstractSlider::maximum;
    using QAbstractSlider::minimum;
    using QAbstractSlider::setValue;
    using QAbstractSlider::value;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    QPixmap combinedImage() const { return m_combinedImage; }
    void setCombinedImage(const QPixmap &image);
    int imageCategories() const { return m_imageCategories; }
    // Values below 1 become 1.
    void setImageCategories(int categories);

    COnOffButton *upperHalf() const { return m_upperHalf; }
    COnOffButton *lowerHalf() const { return m_lowerHalf; }
    // The row of the combined image shown now.
    int shownRow() const;

    QSize sizeHint() const override { return {16, 16}; }

    void attach() override;
    void refresh() override;

    // How long a step by the wheel or a key shows its half pressed.
    static constexpr int kPressShownMs = 100;

protected slots:
    void checkUpdate();

private slots:
    void updateValue();
    void stepDown();
    void stepUp();

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void sliderChange(SliderChange change) override;
    void draw(QPainter *painter) override;

private:
    void placeHalves();
    void enableHalves();
    // Shows one half pressed for a moment, for a step the mouse did not make.
    void showPressed(bool upper);

    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    QPixmap m_combinedImage;
    int m_imageCategories = 1;
    COnOffButton *m_upperHalf;
    COnOffButton *m_lowerHalf;
    QTimer *m_pressTimer;
    bool m_upperShown;
    bool m_lowerShown;
    // The part of a wheel turn that has not made a whole step yet.
    int m_wheelRemainder = 0;
    // While the range and value are taken from the memory, nothing is
    // written back: a range change can bound the old value on the way, and
    // the memory may have moved on since it was read (a change on the MIDI
    // thread whose own refresh is still queued).
    bool m_showingMemory = false;
};
