// What the kit's list widgets cost against plain Qt widgets doing the same.
//
//   popup tree: the template page's parameter chooser for a large plug-in,
//               3,000 parameters in 150 groups, built, filled as the page
//               fills it (every row made under its parent and then named,
//               so each one is an itemChanged for the popup's column
//               sizing; "Track Control" with the host's parameters, the
//               plug-in's row open, its groups closed, one parameter
//               current), shown with popupAt() until its first paint. The
//               floor is a plain QTreeWidget popup filled the same way, its
//               column sized once, shown until its first paint. Rounds
//               alternate between the two; popup_tree_vs_bare_ratio (of the
//               medians) at most 1.5. eager_tree_ms is one round of a tree
//               that sizes its column on every change instead, for scale.
//
//   list view:  the library's painted list of 5,000 rows, set up as the
//               library page sets up its lists (two columns, number and
//               name, trimmed names, the editor's font) with a scroll bar
//               beside it, takes 5,000 Down presses, each one painted
//               before the next. The floor is a plain QListWidget of the
//               same rows and size taking the same presses. Rounds
//               alternate; the median round counts: listview_step_us,
//               bare_step_us, listview_vs_bare_step_ratio at most 1.5.
//
// Prints "name: value" lines, each part's ratio last. Runs offscreen unless
// a platform is chosen.

#include "bench/common/paintwatch.h"
#include "bench/common/popupmessages.h"

#include "widgets/clistview.h"
#include "widgets/cpopuptree.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double best(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void disposeOf(QWidget *window)
{
    const QPointer<QWidget> guard(window);
    window->close();
    delete guard.data();
    QCoreApplication::processEvents();
}

const int parameterGroups = 150;
const int parametersPerGroup = 20;

QTreeWidgetItem *newRow(QTreeWidgetItem *parent, const QString &text)
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    return item;
}

// The page's fill: the host's part, each group open as it is made, then
// the plug-in's part under its open top row with its groups closed.
void fillParameterTree(QTreeWidget *tree)
{
    auto *track = new QTreeWidgetItem(tree);
    track->setText(0, QStringLiteral("Track Control"));
    const char *hostGroups[] = {"Mixer", "Sends", "Inserts"};
    for (const char *group : hostGroups) {
        QTreeWidgetItem *groupItem = newRow(track, QString::fromLatin1(group));
        groupItem->setExpanded(true);
        for (int i = 1; i <= 8; ++i)
            newRow(groupItem, QStringLiteral("%1 %2").arg(QString::fromLatin1(group)).arg(i));
    }
    auto *plugin = new QTreeWidgetItem(tree);
    plugin->setText(0, QStringLiteral("Zorvik Analog Synth"));
    plugin->setExpanded(true);
    QTreeWidgetItem *current = nullptr;
    for (int g = 0; g < parameterGroups; ++g) {
        QTreeWidgetItem *groupItem = newRow(plugin, QStringLiteral("Section %1").arg(g + 1));
        for (int p = 0; p < parametersPerGroup; ++p) {
            QTreeWidgetItem *leaf =
                newRow(groupItem, QStringLiteral("Section %1 Parameter %2 Amount").arg(g + 1).arg(p + 1));
            if (g == parameterGroups / 2 && p == parametersPerGroup / 2)
                current = leaf;
        }
    }
    tree->setCurrentItem(current);
}

const QPoint shownAt(300, 100);
const QSize popupSize(200, 277);

double popupTreeRound(QWidget *page)
{
    QElapsedTimer clock;
    clock.start();
    auto *popup = new CPopupTree(page);
    popup->resize(popupSize);
    fillParameterTree(popup->treeWidget);
    PaintWatch watch(popup->treeWidget->viewport());
    popup->popupAt(shownAt);
    waitForPaint(watch);
    const double ms = clock.nsecsElapsed() / 1e6;
    disposeOf(popup);
    return ms;
}

// The floor: a plain tree as a popup window, its column sized once.
// With eager, it sizes the column on every change instead, as the popup
// did before its sizing was put off until the next paint.
double bareTreeRound(bool eager)
{
    QElapsedTimer clock;
    clock.start();
    auto *tree = new QTreeWidget(nullptr);
    tree->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->resize(popupSize);
    if (eager) {
        auto resize = [tree] { tree->resizeColumnToContents(0); };
        QObject::connect(tree, &QTreeWidget::itemChanged, resize);
        QObject::connect(tree, &QTreeWidget::itemExpanded, resize);
        QObject::connect(tree, &QTreeWidget::itemCollapsed, resize);
    }
    fillParameterTree(tree);
    if (!eager)
        tree->resizeColumnToContents(0);
    PaintWatch watch(tree->viewport());
    tree->move(shownAt);
    tree->show();
    waitForPaint(watch);
    const double ms = clock.nsecsElapsed() / 1e6;
    disposeOf(tree);
    return ms;
}

void benchPopupTree()
{
    QWidget page;
    page.setGeometry(10, 10, 280, 300);
    page.show();
    QCoreApplication::processEvents();

    // Warm-up: fonts, glyphs and the style's caches.
    popupTreeRound(&page);
    bareTreeRound(false);

    const int rounds = 9;
    std::vector<double> popup, bare;
    for (int i = 0; i < rounds; ++i) {
        popup.push_back(popupTreeRound(&page));
        bare.push_back(bareTreeRound(false));
    }
    const double eager = bareTreeRound(true);

    std::printf("popup_tree_parameters: %d\n", parameterGroups * parametersPerGroup);
    std::printf("popup_tree_groups: %d\n", parameterGroups);
    std::printf("popup_tree_rounds: %d\n", rounds);
    std::printf("popup_tree_best_ms: %.2f\n", best(popup));
    std::printf("bare_tree_best_ms: %.2f\n", best(bare));
    std::printf("popup_tree_median_ms: %.2f\n", median(popup));
    std::printf("bare_tree_median_ms: %.2f\n", median(bare));
    std::printf("eager_tree_ms: %.2f\n", eager);
    std::printf("popup_tree_vs_bare_ratio: %.2f\n", median(popup) / median(bare));
    std::fflush(stdout);
}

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
    figures.listViewStepUs = median(listTimes);
    figures.bareStepUs = median(bareTimes);
    figures.ok = list->value() == rows - 1 && bare.currentRow() == rows - 1;
    return figures;
}

void benchListView()
{
    const StepFigures figures = measureListViewSteps(5000, 5000, 5);
    if (!figures.ok) {
        std::fprintf(stderr, "a step was not painted, or the lists did not reach their last row\n");
        std::exit(1);
    }
    std::printf("listview_step_us: %.2f\n", figures.listViewStepUs);
    std::printf("bare_step_us: %.2f\n", figures.bareStepUs);
    std::printf("listview_vs_bare_step_ratio: %.3f\n", figures.listViewStepUs / figures.bareStepUs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dropPopupMessages();
    QApplication app(argc, argv);
    if (!loadEditorFonts()) {
        std::fprintf(stderr, "the editor's fonts did not load\n");
        return 1;
    }
    benchPopupTree();
    benchListView();
    return 0;
}
