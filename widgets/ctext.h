#pragma once
// A line of text drawn through the off-screen buffer, in the widget's font
// and its palette's text colour, without antialiasing.

#include "widgets/doublebuffer.h"

#include <QString>
#include <QWidget>

class CText : public QWidget, public DoubleBuffer
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

public:
    explicit CText(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~CText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override { return {100, 20}; }

protected:
    bool event(QEvent *event) override;
    void draw(QPainter *painter) override;

private:
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
