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
// Prints "name: value" lines, each part's ratio last. Runs offscreen unless
// a platform is chosen.

#include "widgets/cpopuptree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double best(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Tells when a widget has been painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Runs the event loop until the watched widget's paint has been handled.
void waitForPaint(const PaintWatch &watch)
{
    while (!watch.painted)
        QCoreApplication::processEvents();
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

// The offscreen platform says at every popup that it cannot raise it or
// grab the keyboard; the rest goes to Qt's own handler.
QtMessageHandler qtHandler = nullptr;

void dropPlatformLimits(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1String("This plugin does not support")))
        qtHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(dropPlatformLimits);
    QApplication app(argc, argv);
    benchPopupTree();
    return 0;
}
