#pragma once
// A bounded integer of the parameter memory shown as formatted text
// (value x multiplier + offset through a printf-style format) and changed
// by dragging the mouse vertically with the pointer hidden and held at the
// widget's centre, by the wheel, or by typing a number into an in-place
// editor after a double click (when directEdit is set).
//
// The slider's range is the parameter's, read when the control is bound;
// every change of the slider's value is written to memory except the ones
// the memory itself caused (binding and refresh), so showing a value never
// writes one.
//
// GUI thread only. refresh() may run inside a memory write, under the
// memory's data lock (memproxy.h); it only sets the value and marks the
// picture dirty.

#include "widgets/doublebuffer.h"
#include "widgets/memproxy.h"

#include <QAbstractSlider>
#include <QByteArray>
#include <QPoint>
#include <QString>

class CLineEdit;

class CTextSlider : public QAbstractSlider, public DoubleBuffer, public MemProxy
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QString format READ format WRITE setFormat)
    Q_PROPERTY(double offset READ offset WRITE setOffset)
    Q_PROPERTY(double multiplier READ multiplier WRITE setMultiplier)
    Q_PROPERTY(bool directEdit READ directEdit WRITE setDirectEdit)
    Q_PROPERTY(int editMaxLength READ editMaxLength WRITE setEditMaxLength)
    Q_PROPERTY(QString editInputMask READ editInputMask WRITE setEditInputMask)
    Q_PROPERTY(QString editValidatorRegExp READ editValidatorRegExp WRITE setEditValidatorRegExp)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)

public:
    explicit CTextSlider(QWidget *parent = nullptr);
    ~CTextSlider() override;

    // The slider's value and range, not the memory's (MemProxy has
    // functions of the same names).
    using QAbstractSlider::maximum;
    using QAbstractSlider::minimum;
    using QAbstractSlider::setValue;
    using QAbstractSlider::value;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    QString format() const { return m_format; }
    // A format is text with exactly one floating conversion (flags, a width
    // and a precision of up to two digits each, one of f F e E g G) and any
    // number of %%; any other is shown as "%.0f".
    void setFormat(const QString &format);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    double multiplier() const { return m_multiplier; }
    void setMultiplier(double multiplier);
    bool directEdit() const { return m_directEdit; }
    void setDirectEdit(bool on) { m_directEdit = on; }
    int editMaxLength() const { return m_editMaxLength; }
    void setEditMaxLength(int length) { m_editMaxLength = length; }
    // Kept for the forms; the editor takes neither (its validator follows
    // from offset and multiplier).
    QString editInputMask() const { return m_editInputMask; }
    void setEditInputMask(const QString &mask) { m_editInputMask = mask; }
    QString editValidatorRegExp() const { return m_editValidatorRegExp; }
    void setEditValidatorRegExp(const QString &pattern) { m_editValidatorRegExp = pattern; }

    // The text last drawn.
    QString displayText() const { return m_displayText; }

    QSize sizeHint() const override { return {64, 16}; }

    // Takes the parameter's range and value without writing anything back.
    void attach() override;
    void refresh() override;

private slots:
    void updateValue();
    void acceptEdit();
    void abortEdit();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void draw(QPainter *painter) override;

private:
    // The format in use: the property when it passes the check, else "%.0f".
    static QByteArray checkedFormat(const QString &format);
    // The text of a value with the current format, multiplier and offset.
    QString textOf(int value) const;
    // Sets the slider's value (and with the range first) from the memory;
    // the change is not written back.
    void showMemoryValue(bool withRange);

    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString m_format = QStringLiteral("%.0f");
    QByteArray m_checkedFormat = "%.0f";
    double m_offset = 0.0;
    double m_multiplier = 1.0;
    bool m_directEdit = false;
    int m_editMaxLength = 0;
    QString m_editInputMask;
    QString m_editValidatorRegExp;

    QString m_displayText;
    bool m_dragging = false;
    int m_dragRemainder = 0;
    QPoint m_savedCursorPos;
    QPoint m_dragCentre;
    // Where the pointer is held during a drag: the centre when it could be
    // moved there, else wherever it was last seen.
    bool m_pointerHeld = false;
    QPoint m_dragReference;
    // Wheel units not yet worth a step (a high-resolution wheel sends
    // fractions of the 120 units of one notch).
    int m_wheelRemainder = 0;
    CLineEdit *m_editor;
    bool m_editAborted = false;
    bool m_showingMemory = false;
};
