#include "ui/captionlink.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// Watches the controls' own show and hide (the events Qt sends a widget when
// it is shown or hidden to its parent, not when an ancestor is) and shows
// the caption accordingly.
class CaptionLink : public QObject
{
public:
    CaptionLink(QWidget *caption, std::initializer_list<QWidget *> controls)
        : QObject(caption)
        , m_caption(caption)
    {
        for (QWidget *control : controls) {
            m_controls.emplace_back(control);
            control->installEventFilter(this);
        }
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            follow();
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        bool shown = false;
        for (const QPointer<QWidget> &control : m_controls)
            shown = shown || (control && !control->isHidden());
        m_caption->setVisible(shown);
    }

    QWidget *m_caption;
    std::vector<QPointer<QWidget>> m_controls;
};

} // namespace

void linkCaption(QWidget *caption, std::initializer_list<QWidget *> controls)
{
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setFocusPolicy(Qt::NoFocus);
    new CaptionLink(caption, controls);
}
