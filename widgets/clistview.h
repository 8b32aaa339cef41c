#pragma once
// A painted list of text rows in a fixed number of columns: alternating row
// backgrounds, one current row, an optional icon and a marked frame per row,
// texts trimmed to their cells with a label, and an external scroll bar
// that moves the window of visible rows. The library page shows its two
// template lists with it and fills and reads the rows itself; the list is
// not bound to the parameter memory.
//
// The list is a slider: its value is the current row and its range the
// rows (appendRow keeps it so), which gives it QAbstractSlider's keys with
// Up as the previous row. The first visible row is the scroll bar's value
// (0 without one); the list sets the bar's range and page step from its
// rows and how many of them fit. The bar is not owned and may be deleted
// while attached; the list then behaves as one without a bar.
//
// "Selected" is the page's notion, not the focus: a focus-in marks the list
// selected and tells the page, which clears the other list's mark with
// clearListSelected(); the current row is drawn in brighter colours while
// the list is selected.
//
// GUI thread only.

#include "widgets/doublebuffer.h"

#include <QAbstractSlider>
#include <QColor>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QScrollBar;

class CListView : public QAbstractSlider, public DoubleBuffer
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor)
    Q_PROPERTY(QColor foregroundFocusColor READ foregroundFocusColor WRITE setForegroundFocusColor)
    Q_PROPERTY(QColor foregroundSelectedFocusColor READ foregroundSelectedFocusColor
                   WRITE setForegroundSelectedFocusColor)
    Q_PROPERTY(QColor backgroundOddRowColor READ backgroundOddRowColor WRITE setBackgroundOddRowColor)
    Q_PROPERTY(QColor backgroundEvenRowColor READ backgroundEvenRowColor WRITE setBackgroundEvenRowColor)
    Q_PROPERTY(QColor backgroundFocusColor READ backgroundFocusColor WRITE setBackgroundFocusColor)
    Q_PROPERTY(QColor markedFrameColor READ markedFrameColor WRITE setMarkedFrameColor)
    Q_PROPERTY(QString columnWidthHint READ columnWidthHint WRITE setColumnWidthHint)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight)
    Q_PROPERTY(int marginWidth READ marginWidth WRITE setMarginWidth)
    Q_PROPERTY(int marginHeight READ marginHeight WRITE setMarginHeight)
    Q_PROPERTY(int spacingWidth READ spacingWidth WRITE setSpacingWidth)
    Q_PROPERTY(int spacingHeight READ spacingHeight WRITE setSpacingHeight)
    Q_PROPERTY(int textDrawXPointOffset READ textDrawXPointOffset WRITE setTextDrawXPointOffset)
    Q_PROPERTY(int textDrawYPointOffset READ textDrawYPointOffset WRITE setTextDrawYPointOffset)
    Q_PROPERTY(int itemMarginWidth READ itemMarginWidth WRITE setItemMarginWidth)
    Q_PROPERTY(int itemMarginHeight READ itemMarginHeight WRITE setItemMarginHeight)
    Q_PROPERTY(int iconMarginWidth READ iconMarginWidth WRITE setIconMarginWidth)
    Q_PROPERTY(int columnCount READ columnCount WRITE setColumnCount)
    Q_PROPERTY(int columnIcon READ columnIcon WRITE setColumnIcon)
    Q_PROPERTY(bool trim READ trim WRITE setTrim)
    Q_PROPERTY(QString trimLabel READ trimLabel WRITE setTrimLabel)

public:
    // Lengths (row height, margins, spacings) are kept at most this long, the
    // largest a widget can be, so that the layout's sums stay in range.
    static constexpr int maximumLength = QWIDGETSIZE_MAX;
    // Columns are kept at most this many: each costs a width and a cell per
    // drawn row, and no list comes near it.
    static constexpr int maximumColumnCount = 1024;

    explicit CListView(QWidget *parent = nullptr);
    ~CListView() override;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor &color);
    QColor foregroundFocusColor() const { return m_foregroundFocusColor; }
    void setForegroundFocusColor(const QColor &color);
    QColor foregroundSelectedFocusColor() const { return m_foregroundSelectedFocusColor; }
    void setForegroundSelectedFocusColor(const QColor &color);
    QColor backgroundOddRowColor() const { return m_backgroundOddRowColor; }
    void setBackgroundOddRowColor(const QColor &color);
    QColor backgroundEvenRowColor() const { return m_backgroundEvenRowColor; }
    void setBackgroundEvenRowColor(const QColor &color);
    QColor backgroundFocusColor() const { return m_backgroundFocusColor; }
    void setBackgroundFocusColor(const QColor &color);
    QColor markedFrameColor() const { return m_markedFrameColor; }
    void setMarkedFrameColor(const QColor &color);
    // The current row's background while the list is selected.
    QColor backgroundSelectedFocusColor() const { return m_backgroundSelectedFocusColor; }

    // Fixed widths of the first columns, as comma-separated pixel counts
    // ("60,80"); the columns without one share what is left. Text that is
    // not such a list leaves no hints, and the widths stay as they are until
    // the next layout.
    QString columnWidthHint() const { return m_columnWidthHint; }
    void setColumnWidthHint(const QString &hint);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    int marginWidth() const { return m_marginWidth; }
    void setMarginWidth(int width);
    int marginHeight() const { return m_marginHeight; }
    void setMarginHeight(int height);
    int spacingWidth() const { return m_spacingWidth; }
    void setSpacingWidth(int width);
    int spacingHeight() const { return m_spacingHeight; }
    void setSpacingHeight(int height);
    int textDrawXPointOffset() const { return m_textDrawXPointOffset; }
    void setTextDrawXPointOffset(int offset);
    int textDrawYPointOffset() const { return m_textDrawYPointOffset; }
    void setTextDrawYPointOffset(int offset);
    int itemMarginWidth() const { return m_itemMarginWidth; }
    void setItemMarginWidth(int width);
    int itemMarginHeight() const { return m_itemMarginHeight; }
    void setItemMarginHeight(int height);
    int iconMarginWidth() const { return m_iconMarginWidth; }
    void setIconMarginWidth(int width);
    int columnCount() const { return m_columnCount; }
    void setColumnCount(int count);
    // The column that shows the row icons. A write keeps it within
    // 1 .. columnCount - 1 (1 when that is empty), so only the initial 0
    // puts the icons into the first column.
    int columnIcon() const { return m_columnIcon; }
    void setColumnIcon(int column);
    bool trim() const { return m_trim; }
    void setTrim(bool on);
    QString trimLabel() const { return m_trimLabel; }
    void setTrimLabel(const QString &label);

    // Appends a row and makes the slider's range cover all rows; returns the
    // new row's index.
    int appendRow(const QStringList &texts);
    // Replaces a row's texts; false (nothing changed) for a row that does
    // not exist.
    bool setRow(int row, const QStringList &texts);
    int rowCount() const { return int(m_rows.size()); }
    // The cell's text, empty when the row or column does not exist (a row may
    // hold fewer texts than there are columns).
    QString cellText(int row, int column) const;
    // The cell's text as drawn: trimmed to the cell's width when trim is on.
    QString displayText(int row, int column) const;

    // The icon is drawn in columnIcon: the upper half of the image for a
    // normal row, the lower half for the current row. A null pixmap removes
    // it. False (nothing changed) for a row that does not exist.
    bool setRowIcon(int row, const QPixmap &icon);
    QPixmap rowIcon(int row) const { return m_rowIcons.value(row); }
    // A marked row is framed in markedFrameColor. False (nothing changed)
    // for a row that does not exist.
    bool setRowMarked(int row, bool marked);
    bool isRowMarked(int row) const { return m_markedRows.value(row, false); }

    // The row under the widget's y coordinate, or -1.
    int rowAt(int y) const;
    // A visible row's rectangle; a null rectangle for a row not visible.
    QRect rowRect(int row) const;
    // The column under the widget's x coordinate, or -1.
    int columnAt(int x) const;
    // Makes the row under pos current, when pos is within the rows and
    // between the side margins.
    void selectRowAt(const QPoint &pos);

    // Attaches a scroll bar (not owned; nullptr detaches).
    void setScrollBar(QScrollBar *scrollBar);
    QScrollBar *scrollBar() const;

    // Clears the selected mark that a focus-in set.
    void clearListSelected();
    bool isListSelected() const { return m_listSelected; }

    // How many rows fit, and each column's width, from the last layout.
    int visibleRows() const { return m_visibleRows; }
    QList<int> columnWidths() const { return m_columnWidths; }
    QList<int> columnWidthHints() const { return m_columnWidthHints; }

    // Recomputes how many rows fit and the column widths, and the scroll
    // bar's range and page step.
    void updateLayout();

    QSize sizeHint() const override { return {100, 200}; }

public slots:
    // Scrolls so that the current row is visible.
    void adjustScroll();

signals:
    void itemDoubleClick(int row, int column);
    void listSelected(CListView *list);

private slots:
    void updateValue();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void sliderChange(SliderChange change) override;
    void draw(QPainter *painter) override;

private:
    // The first visible row: the scroll bar's value, 0 without one.
    int firstVisibleRow() const;
    // The scroll bar's range from the rows and how many fit.
    void updateScrollRange();
    // The text cut at whole characters so that it and the trim label fit in
    // width; the text itself when it fits or trim is off.
    QString trimmed(const QString &text, int width) const;
    // The width left for a cell's text, after its margins and icon.
    int textWidth(int row, int column) const;
    int iconWidth(int row, int column) const;

    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_foregroundColor{182, 182, 182};
    QColor m_foregroundFocusColor{178, 178, 178};
    QColor m_foregroundSelectedFocusColor{255, 255, 255};
    QColor m_backgroundOddRowColor{89, 89, 89};
    QColor m_backgroundEvenRowColor{72, 71, 71};
    QColor m_backgroundFocusColor{0, 102, 0};
    QColor m_markedFrameColor{0, 255, 0};
    QString m_columnWidthHint;
    int m_rowHeight = 15;
    int m_marginWidth = 0;
    int m_marginHeight = 0;
    int m_spacingWidth = 2;
    int m_spacingHeight = 2;
    int m_textDrawXPointOffset = 0;
    int m_textDrawYPointOffset = 0;
    int m_itemMarginWidth = 0;
    int m_itemMarginHeight = 0;
    int m_iconMarginWidth = 5;
    int m_columnCount = 1;
    int m_columnIcon = 0;
    bool m_trim = false;
    QString m_trimLabel = QStringLiteral("...");
    // The cells trimmed lately: a list draws the same texts into the same
    // widths again at every change of its current row.
    struct Trimming {
        QString text; // held, so that its characters stay where they are
        int width = 0;
        QString label;
        QFontMetrics metrics;
        QString shown;
    };
    mutable std::vector<Trimming> m_trimmings;

    QColor m_backgroundSelectedFocusColor{0, 162, 0};
    QList<QStringList> m_rows;
    QHash<int, QPixmap> m_rowIcons;
    QHash<int, bool> m_markedRows;
    int m_visibleRows = 0;
    QList<int> m_columnWidthHints;
    QList<int> m_columnWidths;
    QPointer<QScrollBar> m_scrollBar;
    bool m_listSelected = false;
};
