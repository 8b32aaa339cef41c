#pragma once
// The application's style. It gives the editor's own dark look to a few
// kinds of widget only: menu bars, menus, scroll bars, line edits and the
// two popup views (a QTreeView named "CPopupTreeWidget", a QListView named
// "CPopupListWidget"). Every other widget, and every call without a widget,
// goes unchanged to the style that was the application's when this one was
// made (the platform's default), so standard dialogs and message boxes keep
// the platform look. The kit's double-buffered controls draw themselves.
//
// It is a QProxyStyle over Qt's "Windows" style: what the look does not
// draw itself for one of its widgets, the Windows style draws, and the
// Windows style's own inner calls come back through proxy() to this style,
// so a menu's arrow or a scroll bar's hit test uses this style's metrics
// and geometry. The previous style is a child of this one: installing this
// style with QApplication::setStyle does not delete it, and it goes when
// this style goes.
//
// Make it after the QApplication, and use it on the GUI thread only.

#include <QPalette>
#include <QProxyStyle>

class QStyleOptionMenuItem;
class QStyleOptionSlider;

class RemoteEditorStyle : public QProxyStyle
{
    Q_OBJECT

public:
    RemoteEditorStyle();
    ~RemoteEditorStyle() override;

    // The application style at construction, which draws every widget this
    // style does not.
    QStyle *previousStyle() const { return m_previousStyle; }
    // What the popup views and the menus get when they are polished: the
    // same look for both.
    const QPalette &popupPalette() const { return m_lookPalette; }
    const QPalette &menuPalette() const { return m_lookPalette; }

    // A menu bar, menu, scroll bar or line edit (subclasses count), or one
    // of the popup views; never a null widget.
    static bool isCustomWidget(const QWidget *widget);
    static bool isPopupTree(const QWidget *widget);
    static bool isPopupList(const QWidget *widget);

    void polish(QPalette &palette) override;
    void polish(QApplication *application) override;
    void polish(QWidget *widget) override;
    void unpolish(QApplication *application) override;
    void unpolish(QWidget *widget) override;

    QRect itemTextRect(const QFontMetrics &metrics, const QRect &rect, int flags, bool enabled,
                       const QString &text) const override;
    QRect itemPixmapRect(const QRect &rect, int flags, const QPixmap &pixmap) const override;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const override;
    QPalette standardPalette() const override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
                                     const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption *option = nullptr,
                           const QWidget *widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *option) const override;

private:
    void drawBranch(const QStyleOption *option, QPainter *painter) const;
    void drawMenuBarItem(const QStyleOptionMenuItem *item, QPainter *painter, const QWidget *widget) const;
    void drawMenuItem(const QStyleOptionMenuItem *item, QPainter *painter, const QWidget *widget) const;
    QRect scrollBarRect(const QStyleOptionSlider *bar, SubControl subControl, const QWidget *widget) const;
    void drawScrollBar(const QStyleOptionSlider *bar, QPainter *painter, const QWidget *widget) const;

    QStyle *m_previousStyle;
    QPalette m_lookPalette;
};
