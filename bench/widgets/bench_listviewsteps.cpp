// What a step through the library's list costs: the painted list of 5,000
// rows, set up as the library page sets up its lists (two columns, number
// and name, trimmed names, the editor's font) with a scroll bar beside it,
// takes 5,000 Down presses, each one painted before the next. The floor is
// a plain QListWidget of the same rows and size taking the same presses in
// the same run. Rounds alternate between the two; the median round counts.
//
//   listview_step_us, bare_step_us: median time of one painted step
//   listview_vs_bare_step_ratio:   at most 1.5
//
// Prints "name: value" lines, the ratio last. Runs offscreen unless a
// platform is chosen.

#include "widgets/clistview.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QStringList templateNames()
{
    return {QStringLiteral("Analog Lead"), QStringLiteral("Warm Pad"), QStringLiteral("Init Template"),
            QStringLiteral("Bass Mono Legato Glide With A Long Name"), QStringLiteral("Strings Ensemble Wide"),
            QStringLiteral("Drums"), QStringLiteral("Electric Piano Tines"), QStringLiteral("Sync Sweep")};
}

struct StepFigures {
    double listViewStepUs = 0;
    double bareStepUs = 0;
    bool ok = false;
};

// Presses Down `steps` times from the first row, letting each step be
// painted before the next: a step that moves the current row is painted
// when the counter has seen a paint since the press. Returns microseconds
// per step, or a negative number when a paint never came.
double stepThrough(QWidget *target, PaintCounter &counter, const std::function<int()> &current, int steps)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < steps; ++i) {
        const int before = current();
        const long paints = counter.paints;
        QTest::keyClick(target, Qt::Key_Down);
        if (current() == before)
            continue; // at the last row: nothing to paint
        const auto waitStart = Clock::now();
        while (counter.paints == paints) {
            QCoreApplication::processEvents();
            if (Clock::now() - waitStart > std::chrono::seconds(5))
                return -1;
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / steps;
}

// The measurement: the painted list against a QListWidget, `rounds` rounds
// of `steps` painted Down presses through `rows` rows each, alternating.
StepFigures measureListViewSteps(int rows, int steps, int rounds)
{
    QFont font(QStringLiteral("Zorvik KQW 10"));
    font.setPixelSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    const QStringList names = templateNames();

    QWidget listWindow;
    listWindow.resize(240, 200);
    auto *list = new CListView(&listWindow);
    list->setGeometry(0, 0, 198, 195);
    list->setFont(font);
    list->setPageStep(11);
    list->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    list->setBackgroundOddRowColor(QColor(71, 71, 71));
    list->setBackgroundEvenRowColor(QColor(89, 89, 89));
    list->setMarginHeight(5);
    list->setItemMarginWidth(5);
    list->setTrim(true);
    list->setColumnCount(2);
    list->setColumnWidthHint(QStringLiteral("36"));
    auto *bar = new QScrollBar(Qt::Vertical, &listWindow);
    bar->setGeometry(200, 2, 16, 191);
    list->setScrollBar(bar);
    for (int i = 0; i < rows; ++i)
        list->appendRow({QString::asprintf("%04d", i + 1), names.at(i % names.size())});

    QListWidget bare;
    bare.resize(216, 195); // the list and its bar
    bare.setFont(font);
    for (int i = 0; i < rows; ++i)
        bare.addItem(QString::asprintf("%04d  ", i + 1) + names.at(i % names.size()));

    PaintCounter listPaints, barePaints;
    list->installEventFilter(&listPaints);
    bare.viewport()->installEventFilter(&barePaints);
    listWindow.show();
    bare.show();
    StepFigures figures;
    if (!QTest::qWaitForWindowExposed(&listWindow) || !QTest::qWaitForWindowExposed(&bare))
        return figures;

    std::vector<double> listTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
        list->setValue(0);
        list->adjustScroll();
        QCoreApplication::processEvents();
        listTimes.push_back(stepThrough(list, listPaints, [list] { return list->value(); }, steps));

        bare.setCurrentRow(0);
        bare.scrollToTop();
        QCoreApplication::processEvents();
        bareTimes.push_back(stepThrough(&bare, barePaints, [&bare] { return bare.currentRow(); }, steps));
        if (listTimes.back() < 0 || bareTimes.back() < 0)
            return figures;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    figures.listViewStepUs = median(listTimes);
    figures.bareStepUs = median(bareTimes);
    figures.ok = list->value() == rows - 1 && bare.currentRow() == rows - 1;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!loadEditorFonts()) {
        std::fprintf(stderr, "the editor's fonts did not load\n");
        return 1;
    }
    const StepFigures figures = measureListViewSteps(5000, 5000, 5);
    if (!figures.ok) {
        std::fprintf(stderr, "a step was not painted, or the lists did not reach their last row\n");
        return 1;
    }
    std::printf("listview_step_us: %.2f\n", figures.listViewStepUs);
    std::printf("bare_step_us: %.2f\n", figures.bareStepUs);
    std::printf("listview_vs_bare_step_ratio: %.3f\n", figures.listViewStepUs / figures.bareStepUs);
    return 0;
}
