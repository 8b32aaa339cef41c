#include "widgets/clistview.h"

#include "widgets/textfit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

int boundedLength(int length)
{
    return std::clamp(length, 0, CListView::maximumLength);
}

// Two columns of the rows a tall list shows.
constexpr int kRememberedTrimmings = 64;

// A coordinate for Qt's int geometry. Offsets may hold any value, so sums
// with them are made in 64 bits and brought back here; anything cut off
// lies far outside every widget, where it was not visible either.
int toCoordinate(qint64 value)
{
    constexpr qint64 limit = qint64(1) << 28;
    return int(std::clamp(value, -limit, limit));
}

} // namespace

CListView::CListView(QWidget *parent) : QAbstractSlider(parent), DoubleBuffer(this)
{
    setFocusPolicy(Qt::ClickFocus);
    setOrientation(Qt::Vertical);
    setInvertedControls(true);
    // The slider's range is the rows'; an empty list has only row 0 to point
    // at, not QAbstractSlider's 0 .. 99.
    setRange(0, 0);
    connect(this, &QAbstractSlider::valueChanged, this, &CListView::updateValue);
    invalidate();
}

CListView::~CListView() = default;

void CListView::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void CListView::setForegroundColor(const QColor &color)
{
    m_foregroundColor = color;
    invalidate();
}

void CListView::setForegroundFocusColor(const QColor &color)
{
    m_foregroundFocusColor = color;
    invalidate();
}

void CListView::setForegroundSelectedFocusColor(const QColor &color)
{
    m_foregroundSelectedFocusColor = color;
    invalidate();
}

void CListView::setBackgroundOddRowColor(const QColor &color)
{
    m_backgroundOddRowColor = color;
    invalidate();
}

void CListView::setBackgroundEvenRowColor(const QColor &color)
{
    m_backgroundEvenRowColor = color;
    invalidate();
}

void CListView::setBackgroundFocusColor(const QColor &color)
{
    m_backgroundFocusColor = color;
    invalidate();
}

void CListView::setMarkedFrameColor(const QColor &color)
{
    m_markedFrameColor = color;
    invalidate();
}

void CListView::setColumnWidthHint(const QString &hint)
{
    m_columnWidthHint = hint;
    m_columnWidthHints.clear();
    if (!hint.isEmpty()) {
        for (const QString &part : hint.split(QLatin1Char(','))) {
            bool ok = false;
            const int width = part.toInt(&ok, 10);
            if (!ok || width < 0) {
                // Not a list of widths: no hints, and the columns keep their
                // widths until the next layout.
                m_columnWidthHints.clear();
                return;
            }
            m_columnWidthHints.append(width);
        }
    }
    updateLayout();
}

void CListView::setRowHeight(int height)
{
    m_rowHeight = std::clamp(height, 1, maximumLength);
    updateLayout();
}

void CListView::setMarginWidth(int width)
{
    m_marginWidth = boundedLength(width);
    updateLayout();
}

void CListView::setMarginHeight(int height)
{
    m_marginHeight = boundedLength(height);
    updateLayout();
}

void CListView::setSpacingWidth(int width)
{
    m_spacingWidth = boundedLength(width);
    updateLayout();
}

void CListView::setSpacingHeight(int height)
{
    m_spacingHeight = boundedLength(height);
    updateLayout();
}

void CListView::setTextDrawXPointOffset(int offset)
{
    m_textDrawXPointOffset = offset;
    invalidate();
}

void CListView::setTextDrawYPointOffset(int offset)
{
    m_textDrawYPointOffset = offset;
    invalidate();
}

void CListView::setItemMarginWidth(int width)
{
    m_itemMarginWidth = boundedLength(width);
    invalidate();
}

void CListView::setItemMarginHeight(int height)
{
    m_itemMarginHeight = boundedLength(height);
    invalidate();
}

void CListView::setIconMarginWidth(int width)
{
    m_iconMarginWidth = boundedLength(width);
    invalidate();
}

void CListView::setColumnCount(int count)
{
    m_columnCount = std::clamp(count, 1, maximumColumnCount);
    updateLayout();
}

void CListView::setColumnIcon(int column)
{
    m_columnIcon = m_columnCount > 1 ? std::clamp(column, 1, m_columnCount - 1) : 1;
    invalidate();
}

void CListView::setTrim(bool on)
{
    m_trim = on;
    invalidate();
}

void CListView::setTrimLabel(const QString &label)
{
    m_trimLabel = label;
    invalidate();
}

int CListView::appendRow(const QStringList &texts)
{
    m_rows.append(texts);
    const int row = rowCount() - 1;
    setRange(0, row);
    // The first row leaves the range at 0 .. 0, which tells sliderChange()
    // nothing: the bar and the picture follow every new row here.
    if (m_scrollBar)
        updateScrollRange();
    invalidate();
    return row;
}

bool CListView::setRow(int row, const QStringList &texts)
{
    if (row < 0 || row >= rowCount())
        return false;
    m_rows[row] = texts;
    invalidate();
    return true;
}

QString CListView::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const QStringList &texts = m_rows.at(row);
    return column >= 0 && column < texts.size() ? texts.at(column) : QString();
}

QString CListView::displayText(int row, int column) const
{
    return trimmed(cellText(row, column), textWidth(row, column));
}

bool CListView::setRowIcon(int row, const QPixmap &icon)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (icon.isNull())
        m_rowIcons.remove(row);
    else
        m_rowIcons.insert(row, icon);
    invalidate();
    return true;
}

bool CListView::setRowMarked(int row, bool marked)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (marked)
        m_markedRows.insert(row, true);
    else
        m_markedRows.remove(row);
    invalidate();
    return true;
}

int CListView::firstVisibleRow() const
{
    return m_scrollBar ? m_scrollBar->value() : 0;
}

int CListView::rowAt(int y) const
{
    const int pitch = m_rowHeight + m_spacingHeight;
    if (y < m_marginHeight || y >= pitch * m_visibleRows - m_spacingHeight + m_marginHeight)
        return -1;
    // The upper half of the spacing above a row counts to that row.
    const qint64 row = (y + m_spacingHeight / 2 - m_marginHeight) / pitch + qint64(firstVisibleRow());
    // An empty list still has the range 0 .. 0: row 0 must also exist.
    return row >= minimum() && row <= maximum() && row < rowCount() ? int(row) : -1;
}

QRect CListView::rowRect(int row) const
{
    const qint64 v = qint64(row) - firstVisibleRow();
    if (v < 0 || v >= m_visibleRows)
        return QRect();
    return QRect(m_marginWidth, m_marginHeight + int(v) * (m_rowHeight + m_spacingHeight),
                 width() - 2 * m_marginWidth, m_rowHeight);
}

int CListView::columnAt(int x) const
{
    if (x < m_marginWidth || x >= width() - m_marginWidth)
        return -1;
    qint64 left = m_marginWidth;
    for (int i = 0; i < m_columnWidths.size(); ++i) {
        if (x < left + m_columnWidths.at(i) + m_spacingWidth / 2)
            return i;
        left += m_columnWidths.at(i) + m_spacingWidth;
    }
    return -1;
}

void CListView::selectRowAt(const QPoint &pos)
{
    if (pos.x() < m_marginWidth || pos.x() >= width() - m_marginWidth)
        return;
    const int row = rowAt(pos.y());
    if (row >= 0)
        setValue(row);
}

void CListView::setScrollBar(QScrollBar *scrollBar)
{
    if (m_scrollBar)
        disconnect(m_scrollBar, nullptr, this, nullptr);
    m_scrollBar = scrollBar;
    updateLayout();
    if (m_scrollBar) {
        connect(m_scrollBar, &QAbstractSlider::valueChanged, this, &CListView::updateValue);
        // Without its bar the list shows rows from the first again.
        connect(m_scrollBar, &QObject::destroyed, this, [this] { invalidate(); });
    }
}

QScrollBar *CListView::scrollBar() const
{
    return m_scrollBar;
}

void CListView::clearListSelected()
{
    m_listSelected = false;
    invalidate();
}

void CListView::updateLayout()
{
    const int pitch = m_rowHeight + m_spacingHeight;
    // A list lower than its margins shows no rows rather than a negative
    // number of them.
    m_visibleRows = std::max(0, (height() - 2 * m_marginHeight + m_spacingHeight) / pitch);

    m_columnWidths.clear();
    const qint64 avail = qint64(width()) - 2 * qint64(m_marginWidth);
    qint64 used = 0;
    int i = 0;
    for (; i < m_columnCount - 1 && i < m_columnWidthHints.size(); ++i) {
        const qint64 w = std::max<qint64>(0, std::min<qint64>(m_columnWidthHints.at(i), avail - used));
        m_columnWidths.append(int(w));
        used += w + m_spacingWidth;
    }
    if (i < m_columnCount - 1) {
        // One spacing wider than an even share, as the list has always laid
        // out: the last column comes out narrower.
        const qint64 w = std::max<qint64>(0, (avail - used + m_spacingWidth) / (m_columnCount - i));
        for (; i < m_columnCount - 1; ++i) {
            m_columnWidths.append(int(w));
            used += w + m_spacingWidth;
        }
    }
    m_columnWidths.append(int(std::max<qint64>(0, avail - used)));

    if (m_scrollBar) {
        m_scrollBar->setPageStep(m_visibleRows);
        updateScrollRange();
    }
    invalidate();
}

void CListView::updateScrollRange()
{
    m_scrollBar->setRange(0, std::max(0, rowCount() - m_visibleRows));
}

void CListView::adjustScroll()
{
    if (!m_scrollBar)
        return;
    const int current = value();
    if (m_scrollBar->value() > current)
        m_scrollBar->setValue(current);
    else if (m_scrollBar->value() < current - m_visibleRows + 1)
        m_scrollBar->setValue(current - m_visibleRows + 1);
}

void CListView::updateValue()
{
    invalidate();
}

bool CListView::event(QEvent *event)
{
    return handleEvent(event) ? false : QWidget::event(event);
}

void CListView::mousePressEvent(QMouseEvent *event)
{
    selectRowAt(event->position().toPoint());
    event->accept();
}

void CListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (row < 0 || row >= rowCount())
        return;
    if (row == value())
        emit itemDoubleClick(row, columnAt(pos.x()));
    else
        selectRowAt(pos);
}

void CListView::wheelEvent(QWheelEvent *event)
{
    if ((focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
        setFocus(Qt::OtherFocusReason);
    event->accept();
    if (!m_scrollBar)
        return;
    // The bar scrolls the visible rows; the current row stays. Sent, not
    // posted, the copy reaches the bar as a non-spontaneous event.
    QWheelEvent copy(m_scrollBar->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                     event->inverted(), event->source(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(m_scrollBar, &copy);
}

void CListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        event->accept();
        return;
    }
    QAbstractSlider::keyPressEvent(event);
    switch (key) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        adjustScroll();
        break;
    default:
        break;
    }
}

void CListView::focusInEvent(QFocusEvent *event)
{
    emit listSelected(this);
    m_listSelected = true;
    invalidate();
    QAbstractSlider::focusInEvent(event);
}

void CListView::resizeEvent(QResizeEvent *event)
{
    QAbstractSlider::resizeEvent(event);
    updateLayout();
}

void CListView::sliderChange(SliderChange change)
{
    if (change != SliderRangeChange)
        return; // a new value repaints through updateValue()
    if (m_scrollBar)
        updateScrollRange();
    invalidate();
}

int CListView::iconWidth(int row, int column) const
{
    if (column != m_columnIcon)
        return 0;
    const auto icon = m_rowIcons.constFind(row);
    if (icon == m_rowIcons.constEnd())
        return 0;
    return toCoordinate(qint64(icon->width()) + m_iconMarginWidth);
}

int CListView::textWidth(int row, int column) const
{
    if (column < 0 || column >= m_columnWidths.size())
        return 0;
    const qint64 w = qint64(m_columnWidths.at(column)) - 2 * qint64(m_itemMarginWidth) - iconWidth(row, column);
    // Nothing fits into a cell of no width, nor into one of less.
    return int(std::max<qint64>(0, w));
}

QString CListView::trimmed(const QString &text, int width) const
{
    if (!m_trim)
        return text;
    const QFontMetrics metrics(textFont());
    for (const Trimming &known : m_trimmings) {
        // The same characters, not only equal ones: a row's text is the
        // same string at every paint.
        if (known.text.constData() == text.constData() && known.text.size() == text.size() && known.width == width
            && known.label == m_trimLabel && known.metrics == metrics)
            return known.shown;
    }
    // Whole characters go, as the reader sees them: never half of a
    // surrogate pair, nor a base letter without its accent.
    const QString shown = textfit::fitted(text, width, m_trimLabel, textfit::Cut::Graphemes, textfit::advanceIn(metrics));
    if (m_trimmings.size() >= size_t(kRememberedTrimmings))
        m_trimmings.erase(m_trimmings.begin());
    m_trimmings.push_back({text, width, m_trimLabel, metrics, shown});
    return shown;
}

void CListView::draw(QPainter *painter)
{
    if (m_visibleRows <= 0)
        return;
    const int current = value();
    const int columns = std::min(m_columnCount, int(m_columnWidths.size()));
    int row = firstVisibleRow();
    int y = m_marginHeight;
    for (int shown = 0; shown < m_visibleRows && row < rowCount(); ++shown, ++row, y += m_rowHeight + m_spacingHeight) {
        if (row < 0)
            continue; // a scroll bar set below its rows shows empty places
        QColor text, background;
        if (row == current) {
            text = m_listSelected ? m_foregroundSelectedFocusColor : m_foregroundFocusColor;
            background = m_listSelected ? m_backgroundSelectedFocusColor : m_backgroundFocusColor;
        } else {
            text = m_foregroundColor;
            background = row % 2 == 0 ? m_backgroundOddRowColor : m_backgroundEvenRowColor;
        }
        qint64 x = m_marginWidth;
        for (int c = 0; c < columns; ++c) {
            const int w = m_columnWidths.at(c);
            painter->fillRect(QRect(toCoordinate(x), y, w, m_rowHeight), background);
            x += qint64(w) + m_spacingWidth;
        }
        if (m_markedRows.value(row, false) && width() - 2 * m_marginWidth > 0) {
            // On the row's outermost pixels, inside the row, under the
            // cells' icons and texts: a descender or a letter at the cell's
            // edge stays whole on the frame.
            painter->setPen(m_markedFrameColor);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(m_marginWidth, y, width() - 2 * m_marginWidth, m_rowHeight).adjusted(0, 0, -1, -1));
        }
        painter->setPen(text);
        const QStringList &texts = m_rows.at(row);
        x = m_marginWidth;
        for (int c = 0; c < columns; ++c) {
            int iconW = 0;
            if (c == m_columnIcon) {
                const auto icon = m_rowIcons.constFind(row);
                if (icon != m_rowIcons.constEnd()) {
                    // Upper half for a normal row, lower half for the current one.
                    const int h = icon->height();
                    const QRect half = row == current ? QRect(0, h / 2, icon->width(), h - h / 2)
                                                      : QRect(0, 0, icon->width(), h / 2);
                    painter->drawPixmap(QPoint(toCoordinate(x + m_itemMarginWidth), y + (m_rowHeight - h / 2) / 2),
                                        *icon, half);
                    iconW = iconWidth(row, c);
                }
            }
            if (c < texts.size()) {
                const int available = textWidth(row, c);
                const QRect place(toCoordinate(x + m_textDrawXPointOffset + m_itemMarginWidth + iconW),
                                  toCoordinate(qint64(y) + m_textDrawYPointOffset + m_itemMarginHeight), available,
                                  std::max(0, m_rowHeight - 2 * m_itemMarginHeight));
                painter->drawText(place, int(m_alignment), trimmed(texts.at(c), available));
            }
            x += qint64(m_columnWidths.at(c)) + m_spacingWidth;
        }
    }
}
