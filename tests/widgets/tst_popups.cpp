// The popup list and tree: where exec() and popupAt() put them on the
// screen, what a click or a key chooses while exec() waits, what an opening
// prepares, that a popup is gone once it has been used, and the tree's
// column that follows what is shown. Choices are made from inside exec()'s
// loop by a zero timer, as a user's input arrives.

#include "common/gallery.h"

#include "widgets/cpopuplist.h"
#include "widgets/cpopuptree.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The offscreen platform cannot raise a window or grab the keyboard, and
// says so at every popup; the rest goes to Qt Test's handler.
QtMessageHandler testHandler = nullptr;

void dropPlatformLimits(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    testHandler(type, context, message);
}

QRect screenRect() { return QGuiApplication::primaryScreen()->geometry(); }

// The page a popup belongs to: a shown window, left of where popups open.
struct Page {
    Page()
    {
        window.setGeometry(10, 10, 300, 200);
        window.show();
    }
    QWidget window;
};

CPopupList *makeList(QWidget *parent, int rows = 10)
{
    auto *popup = new CPopupList(parent);
    for (int i = 0; i < rows; ++i)
        popup->listWidget->addItem(QStringLiteral("row %1").arg(i));
    return popup;
}

// Two top-level rows, each with groups of leaves:
//   Track Control / Volume, Pan, Mixer / (Send 1, Send 2)
//   Synth / Filter / (Cutoff, Resonance), Envelope / (Attack, Release)
// with Envelope collapsed and the rest expanded.
CPopupTree *makeTree(QWidget *parent)
{
    auto *popup = new CPopupTree(parent);
    popup->resize(200, 277);
    QTreeWidget *tree = popup->treeWidget;
    auto add = [](QTreeWidgetItem *parentItem, const char *text) {
        auto *item = new QTreeWidgetItem(parentItem);
        item->setText(0, QString::fromLatin1(text));
        return item;
    };
    auto *track = new QTreeWidgetItem(tree, {QStringLiteral("Track Control")});
    add(track, "Volume");
    add(track, "Pan");
    QTreeWidgetItem *mixer = add(track, "Mixer");
    add(mixer, "Send 1");
    add(mixer, "Send 2");
    track->setExpanded(true);
    mixer->setExpanded(true);
    auto *synth = new QTreeWidgetItem(tree, {QStringLiteral("Synth")});
    QTreeWidgetItem *filter = add(synth, "Filter");
    add(filter, "Cutoff");
    add(filter, "Resonance");
    QTreeWidgetItem *envelope = add(synth, "Envelope");
    add(envelope, "Attack");
    add(envelope, "Release");
    synth->setExpanded(true);
    filter->setExpanded(true);
    return popup;
}

QTreeWidgetItem *findRow(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs popup->exec(anchor) and calls during() from inside its loop. A
// watchdog closes the popup after five seconds (or, when the popup is gone,
// ends every event loop), so that a loop that fails to end fails the test
// instead of hanging it.
template <class Popup>
auto execWith(Popup *popup, const QRect &anchor, const std::function<void()> &during, bool *timedOut = nullptr)
{
    QTimer::singleShot(0, during);
    const QPointer<Popup> guard(popup);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [guard] {
        if (guard)
            guard->close();
        else   // the loop lost its popup: only this ends it now
            QCoreApplication::exit(1);
    });
    watchdog.start(5000);
    auto *item = popup->exec(anchor);
    if (timedOut)
        *timedOut = !watchdog.isActive();
    return item;
}

const QRect someAnchor(40, 40, 20, 15);

void clickAt(QAbstractItemView *view, const QPoint &at, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(view->viewport(), button, modifiers, at);
}

QPoint centreOf(QListWidget *view, int row) { return view->visualItemRect(view->item(row)).center(); }

} // namespace

class TestPopups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void placement_data();
    void placement();

    void listClicks_data();
    void listClicks();
    void returnAndEnter_data();
    void returnAndEnter();
    void treeChoosesOnlyLeaves_data();
    void treeChoosesOnlyLeaves();
    void aClickOutsideClosesWithoutChoice_data();
    void aClickOutsideClosesWithoutChoice();

    void anOpeningPreparesTheView_data();
    void anOpeningPreparesTheView();
    void aUsedPopupIsGone_data();
    void aUsedPopupIsGone();

    void theColumnFollowsExpandAndCollapse();
    void manyChangesSizeTheColumnOnce();

    void gallery();

private:
    void shootPopups(const QString &suffix);
};

void TestPopups::initTestCase()
{
    testHandler = qInstallMessageHandler(dropPlatformLimits);
    QVERIFY(loadEditorFonts());
}

void TestPopups::cleanupTestCase()
{
    QVERIFY(!gallery::contactSheet().isEmpty());
}

// Each row opens a 150 x 250 popup, by exec() beside an anchor or by
// popupAt() at a point, on the primary (offscreen) screen S.
void TestPopups::placement_data()
{
    QTest::addColumn<bool>("byExec");
    QTest::addColumn<QRect>("anchor");   // for popupAt: its top-left is the point
    QTest::addColumn<QPoint>("expected");

    const QRect s = screenRect();
    const int w = 150, h = 250;
    const QSize a(20, 15);
    // exec(): right of the anchor at its top, kept inside the screen.
    QTest::newRow("exec beside the anchor") << true << QRect(QPoint(100, 100), a) << QPoint(120, 100);
    QTest::newRow("exec at the right edge") << true << QRect(QPoint(s.right() - 30, 100), a)
                                            << QPoint(s.right() - w + 1, 100);
    QTest::newRow("exec exactly fitting") << true << QRect(QPoint(s.right() - w - 19, s.bottom() - h + 1), a)
                                          << QPoint(s.right() - w + 1, s.bottom() - h + 1);
    QTest::newRow("exec near the bottom") << true << QRect(QPoint(100, s.bottom() - 40), a)
                                          << QPoint(120, s.bottom() - h + 1);
    QTest::newRow("exec in the bottom-right corner") << true << QRect(QPoint(s.right() - 10, s.bottom() - 10), a)
                                                     << QPoint(s.right() - w + 1, s.bottom() - h + 1);
    // An anchor on no screen is placed against the primary screen.
    QTest::newRow("exec right of every screen") << true << QRect(QPoint(s.right() + 300, 60), a)
                                                << QPoint(s.right() - w + 1, 60);
    QTest::newRow("exec below every screen") << true << QRect(QPoint(60, s.bottom() + 300), a)
                                             << QPoint(80, s.bottom() - h + 1);
    // popupAt(): at the point, or flipped to its other side.
    QTest::newRow("popupAt fitting") << false << QRect(QPoint(100, 100), a) << QPoint(100, 100);
    QTest::newRow("popupAt flips left") << false << QRect(QPoint(s.right() - 50, 100), a)
                                        << QPoint(s.right() - 50 - w, 100);
    QTest::newRow("popupAt flips up") << false << QRect(QPoint(100, s.bottom() - 50), a)
                                      << QPoint(100, s.bottom() - 50 - h);
    QTest::newRow("popupAt flips both") << false << QRect(QPoint(s.right() - 1, s.bottom() - 1), a)
                                        << QPoint(s.right() - 1 - w, s.bottom() - 1 - h);
    QTest::newRow("popupAt exactly fitting") << false << QRect(QPoint(s.right() - w + 1, s.bottom() - h + 1), a)
                                             << QPoint(s.right() - w + 1, s.bottom() - h + 1);
    QTest::newRow("popupAt off every screen") << false << QRect(QPoint(s.right() + 100, 100), a)
                                              << QPoint(s.right() + 100 - w, 100);
}

void TestPopups::placement()
{
    QFETCH(bool, byExec);
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    Page page;

    auto check = [&](auto *popup) {
        QCOMPARE(popup->size(), QSize(150, 250));
        if (byExec) {
            QPoint placed;
            bool timedOut = false;
            execWith(popup, anchor,
                     [&] {
                         placed = popup->geometry().topLeft();
                         popup->close();
                     },
                     &timedOut);
            QVERIFY(!timedOut);
            QCOMPARE(placed, expected);
        } else {
            const QPointer<QWidget> guard(popup);
            popup->popupAt(anchor.topLeft());
            QVERIFY(popup->isVisible());
            QCOMPARE(popup->geometry().topLeft(), expected);
            popup->close();
            QTRY_VERIFY(guard.isNull());
        }
    };
    check(makeList(&page.window));
    if (QTest::currentTestFailed())
        return;
    check(new CPopupTree(&page.window));
}

// What a mouse action on the list does while exec() waits; row 3 is the
// current (and so selected) row when the popup opens.
void TestPopups::listClicks_data()
{
    QTest::addColumn<std::function<void(QListWidget *)>>("action");
    QTest::addColumn<int>("chosen");   // -1: none, the popup stays open

    using Action = std::function<void(QListWidget *)>;
    QTest::newRow("click on the selected row") << Action([](QListWidget *v) { clickAt(v, centreOf(v, 3)); }) << 3;
    QTest::newRow("click on another row") << Action([](QListWidget *v) { clickAt(v, centreOf(v, 6)); }) << 6;
    QTest::newRow("click below the last row")
        << Action([](QListWidget *v) { clickAt(v, QPoint(20, v->viewport()->height() - 3)); }) << -1;
    QTest::newRow("right click on a row")
        << Action([](QListWidget *v) { clickAt(v, centreOf(v, 3), {}, Qt::RightButton); }) << -1;
    // The press that opened the popup, released over it.
    QTest::newRow("release without a press")
        << Action([](QListWidget *v) { QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, centreOf(v, 3)); })
        << -1;
    QTest::newRow("release without a press, then a click") << Action([](QListWidget *v) {
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, centreOf(v, 3));
        clickAt(v, centreOf(v, 5));
    }) << 5;
    // Control-click takes the row out of the selection.
    QTest::newRow("control-click on the selected row")
        << Action([](QListWidget *v) { clickAt(v, centreOf(v, 3), Qt::ControlModifier); }) << -1;
}

void TestPopups::listClicks()
{
    QFETCH(std::function<void(QListWidget *)>, action);
    QFETCH(int, chosen);
    Page page;
    CPopupList *popup = makeList(&page.window, 8);
    QListWidget *view = popup->listWidget;
    view->setCurrentRow(3);
    const QPointer<CPopupList> guard(popup);

    bool openAfter = false;
    bool timedOut = false;
    QListWidgetItem *item = execWith(
        popup, someAnchor,
        [&] {
            action(view);
            openAfter = guard && guard->isVisible();
            if (openAfter)
                guard->close();
        },
        &timedOut);
    QVERIFY(!timedOut);
    if (chosen < 0) {
        QVERIFY(openAfter);
        QCOMPARE(item, nullptr);
    } else {
        QVERIFY(!openAfter);
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("row %1").arg(chosen));
    }
}

// Return or Enter chooses the one selected row, and nothing otherwise.
void TestPopups::returnAndEnter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("chosen");   // -1: none, the popup stays open

    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const char *name = key == Qt::Key_Return ? "Return" : "Enter";
        QTest::addRow("%s, nothing selected", name) << key << QList<int>{} << -1;
        QTest::addRow("%s, one row selected", name) << key << QList<int>{4} << 4;
        QTest::addRow("%s, two rows selected", name) << key << QList<int>{1, 4} << -1;
    }
    QTest::newRow("Space, one row selected") << int(Qt::Key_Space) << QList<int>{4} << -1;
}

void TestPopups::returnAndEnter()
{
    QFETCH(int, key);
    QFETCH(QList<int>, selected);
    QFETCH(int, chosen);
    Page page;
    CPopupList *popup = makeList(&page.window, 8);
    QListWidget *view = popup->listWidget;
    view->setSelectionMode(QAbstractItemView::MultiSelection);
    const QPointer<CPopupList> guard(popup);

    bool openAfter = false;
    QListWidgetItem *item = execWith(popup, someAnchor, [&] {
        view->clearSelection();
        for (int row : selected)
            view->item(row)->setSelected(true);
        QTest::keyClick(view, Qt::Key(key));
        openAfter = guard && guard->isVisible();
        if (openAfter)
            guard->close();
    });
    if (chosen < 0) {
        QVERIFY(openAfter);
        QCOMPARE(item, nullptr);
    } else {
        QVERIFY(!openAfter);
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("row %1").arg(chosen));
    }
}

// A group or top-level row only opens and closes; a leaf is chosen.
void TestPopups::treeChoosesOnlyLeaves_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("chosen");

    for (bool byKey : {false, true}) {
        const char *how = byKey ? "Return on" : "click on";
        QTest::addRow("%s a leaf", how) << QStringLiteral("Cutoff") << byKey << true;
        QTest::addRow("%s a top-level leaf", how) << QStringLiteral("Pan") << byKey << true;
        QTest::addRow("%s a collapsed group", how) << QStringLiteral("Envelope") << byKey << false;
        QTest::addRow("%s an expanded group", how) << QStringLiteral("Mixer") << byKey << false;
        QTest::addRow("%s a top-level row", how) << QStringLiteral("Synth") << byKey << false;
    }
}

void TestPopups::treeChoosesOnlyLeaves()
{
    QFETCH(QString, row);
    QFETCH(bool, byKey);
    QFETCH(bool, chosen);
    Page page;
    CPopupTree *popup = makeTree(&page.window);
    QTreeWidget *view = popup->treeWidget;
    QTreeWidgetItem *target = findRow(view, row);
    QVERIFY(target);
    const QPointer<CPopupTree> guard(popup);

    bool openAfter = false;
    QTreeWidgetItem *item = execWith(popup, someAnchor, [&] {
        if (byKey) {
            view->setCurrentItem(target);
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(target).center());
        }
        openAfter = guard && guard->isVisible();
        if (openAfter)
            guard->close();
    });
    QCOMPARE(openAfter, !chosen);
    QCOMPARE(item, chosen ? target : nullptr);
}

// A press outside the popup, where the window system puts it (on the page
// under it), closes the popup; exec() returns none.
void TestPopups::aClickOutsideClosesWithoutChoice_data()
{
    QTest::addColumn<bool>("tree");
    QTest::newRow("list") << false;
    QTest::newRow("tree") << true;
}

void TestPopups::aClickOutsideClosesWithoutChoice()
{
    QFETCH(bool, tree);
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QWidget *popup = tree ? static_cast<QWidget *>(makeTree(&page.window)) : makeList(&page.window);
    const QPointer<QWidget> guard(popup);
    bool wasOpen = false;
    bool timedOut = false;
    auto outside = [&] {
        wasOpen = popup->isVisible() && QApplication::activePopupWidget() == popup;
        QTest::mouseClick(page.window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    };
    const bool none = tree ? execWith(static_cast<CPopupTree *>(popup), someAnchor, outside, &timedOut) == nullptr
                           : execWith(static_cast<CPopupList *>(popup), someAnchor, outside, &timedOut) == nullptr;
    QVERIFY(wasOpen);
    QVERIFY(!timedOut);
    QVERIFY(none);
    QTRY_VERIFY(guard.isNull());
}

// What the popup does before it is shown: the first row becomes current
// (and selected) when the caller made none current, and the view fills the popup, has the
// focus and carries the name the application style knows it by.
void TestPopups::anOpeningPreparesTheView_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<int>("callersRow");   // -1: the caller makes none current
    QTest::newRow("list, none current") << false << -1;
    QTest::newRow("list, the caller's row") << false << 5;
    QTest::newRow("tree, none current") << true << -1;
    QTest::newRow("tree, the caller's row") << true << 1;
}

void TestPopups::anOpeningPreparesTheView()
{
    QFETCH(bool, tree);
    QFETCH(int, callersRow);
    Page page;
    QWidget *popup;
    QAbstractItemView *view;
    QModelIndex expected;
    if (tree) {
        CPopupTree *treePopup = makeTree(&page.window);
        popup = treePopup;
        view = treePopup->treeWidget;
        QCOMPARE(view->objectName(), QStringLiteral("CPopupTreeWidget"));
    } else {
        CPopupList *listPopup = makeList(&page.window);
        popup = listPopup;
        view = listPopup->listWidget;
        QCOMPARE(view->objectName(), QStringLiteral("CPopupListWidget"));
    }
    // The first row: the list's row 0, the tree's first top-level row.
    expected = view->model()->index(callersRow < 0 ? 0 : callersRow, 0);
    if (callersRow >= 0)
        view->setCurrentIndex(expected);
    else
        QVERIFY(!view->currentIndex().isValid());
    popup->resize(140, 300);

    QModelIndex current;
    bool selected = false;
    QRect viewGeometry;
    QWidget *focus = nullptr;
    auto look = [&] {
        current = view->currentIndex();
        selected = view->selectionModel()->isSelected(current);
        viewGeometry = view->geometry();
        focus = popup->focusWidget();
        popup->close();
    };
    if (tree)
        execWith(static_cast<CPopupTree *>(popup), someAnchor, look);
    else
        execWith(static_cast<CPopupList *>(popup), someAnchor, look);
    QCOMPARE(current, expected);
    // Selected as well, so that Return at once takes it.
    QVERIFY(selected);
    QCOMPARE(viewGeometry, QRect(0, 0, 140, 300));
    QCOMPARE(focus, view);
}

// A popup is gone once exec() has returned and the event loop has run: the
// page builds one per opening. A chosen row stays readable until then.
void TestPopups::aUsedPopupIsGone_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QString>("how");
    for (bool tree : {false, true}) {
        const char *kind = tree ? "tree" : "list";
        QTest::addRow("%s, a click chooses", kind) << tree << QStringLiteral("click");
        QTest::addRow("%s, Return chooses", kind) << tree << QStringLiteral("return");
        QTest::addRow("%s, Escape", kind) << tree << QStringLiteral("escape");
        QTest::addRow("%s, closed", kind) << tree << QStringLiteral("close");
        // Deleted without being hidden first (with its page, say): exec()
        // must still come back.
        QTest::addRow("%s, deleted", kind) << tree << QStringLiteral("delete");
    }
}

void TestPopups::aUsedPopupIsGone()
{
    QFETCH(bool, tree);
    QFETCH(QString, how);
    Page page;
    QWidget *popup;
    QAbstractItemView *view;
    if (tree) {
        CPopupTree *treePopup = makeTree(&page.window);
        treePopup->treeWidget->setCurrentItem(findRow(treePopup->treeWidget, QStringLiteral("Send 2")));
        popup = treePopup;
        view = treePopup->treeWidget;
    } else {
        CPopupList *listPopup = makeList(&page.window);
        listPopup->listWidget->setCurrentRow(2);
        popup = listPopup;
        view = listPopup->listWidget;
    }
    const QPointer<QWidget> guard(popup);
    const QString currentText = view->currentIndex().data().toString();
    const bool choosing = how == QLatin1String("click") || how == QLatin1String("return");

    auto act = [&] {
        if (how == QLatin1String("click"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
        else if (how == QLatin1String("return"))
            QTest::keyClick(view, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(view, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            popup->close();
        else
            delete popup;
    };
    bool timedOut = false;
    QString chosenText;
    bool aliveAtReturn = false;
    if (tree) {
        QTreeWidgetItem *item = execWith(static_cast<CPopupTree *>(popup), someAnchor, act, &timedOut);
        aliveAtReturn = !guard.isNull();
        if (item)
            chosenText = item->text(0);
    } else {
        QListWidgetItem *item = execWith(static_cast<CPopupList *>(popup), someAnchor, act, &timedOut);
        aliveAtReturn = !guard.isNull();
        if (item)
            chosenText = item->text();
    }
    QVERIFY(!timedOut);
    QCOMPARE(chosenText, choosing ? currentText : QString());
    if (choosing)
        QVERIFY(aliveAtReturn);
    QTRY_VERIFY(guard.isNull());
}

// Column 0 is as wide as the widest shown row (the horizontal scroll bar
// shows the rest), at least the view's width, and follows rows opening and
// closing; it is right in the very next paint.
void TestPopups::theColumnFollowsExpandAndCollapse()
{
    Page page;
    CPopupTree *popup = makeTree(&page.window);
    QTreeWidget *view = popup->treeWidget;
    QTreeWidgetItem *envelope = findRow(view, QStringLiteral("Envelope"));
    auto *longLeaf = new QTreeWidgetItem(envelope);
    longLeaf->setText(0, QStringLiteral("Amplitude envelope velocity sensitivity to the attack time"));
    popup->popupAt(QPoint(350, 50));
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const int viewWidth = view->viewport()->width();
    QCOMPARE(view->columnWidth(0), viewWidth);
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);

    envelope->setExpanded(true);
    // The next paint shows the new width, even before events are processed.
    popup->grab();
    const int wide = view->columnWidth(0);
    QVERIFY2(wide > viewWidth, qPrintable(QString::number(wide)));
    view->resizeColumnToContents(0);
    QCOMPARE(view->columnWidth(0), wide);
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), wide - viewWidth);

    envelope->setExpanded(false);
    QTRY_COMPARE(view->columnWidth(0), viewWidth);
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);

    // A renamed row counts as well.
    findRow(view, QStringLiteral("Pan"))->setText(0, longLeaf->text(0) + QStringLiteral(" and more"));
    QTRY_VERIFY(view->columnWidth(0) > wide);
    popup->close();
}

// Filling a tree changes many rows; the column is sized once for all of
// them, to the width one sizing at the end gives, whether the tree is shown
// or not yet.
void TestPopups::manyChangesSizeTheColumnOnce()
{
    for (bool shown : {true, false}) {
        Page page;
        CPopupTree *popup = makeTree(&page.window);
        QTreeWidget *view = popup->treeWidget;
        if (shown) {
            popup->popupAt(QPoint(350, 50));
            QVERIFY(QTest::qWaitForWindowExposed(popup));
        }
        QSignalSpy resized(view->header(), &QHeaderView::sectionResized);
        QTreeWidgetItem *mixer = findRow(view, QStringLiteral("Mixer"));
        // Each new row is wider than the last: sizing after every change
        // would resize the column every time.
        for (int i = 0; i < 60; ++i) {
            auto *item = new QTreeWidgetItem(mixer);
            item->setText(0, QStringLiteral("Send %1 ").arg(i) + QString(40 + i, QLatin1Char('x')));
        }
        QTRY_VERIFY(view->columnWidth(0) > 400);
        // Once for the rows; a scroll bar that appears narrows the
        // viewport, which resizes the stretched column again.
        QVERIFY2(resized.count() <= 3, qPrintable(QString::number(resized.count())));
        const int width = view->columnWidth(0);
        view->resizeColumnToContents(0);
        QCOMPARE(view->columnWidth(0), width);
        popup->close();
    }
}

// The two popups as the template page fills them, for the gallery: in the
// platform's look, then in the editor's own style, as users see them.
void TestPopups::gallery()
{
    shootPopups(QString());
    QApplication::setStyle(new RemoteEditorStyle);
    shootPopups(QStringLiteral(", editor style"));
}

void TestPopups::shootPopups(const QString &suffix)
{
    QFont font(QStringLiteral("Zorvik KQW 8"));
    font.setPixelSize(8);
    font.setStyleStrategy(QFont::NoAntialias);
    Page page;

    const QStringList names{"Init Template", "Grand Piano", "Warm Pad", "Bass Mono", "Strings Ens",
                            "Brass Stab", "Lead Saw", "Organ Drawbar", "E.Piano Tine", "Pluck Arp"};
    CPopupList *list = makeList(&page.window, 0);
    list->resize(140, 552);
    list->listWidget->setFont(font);
    list->listWidget->setGridSize(QSize(138, 11));
    list->listWidget->setResizeMode(QListView::Adjust);
    for (int i = 0; i < 50; ++i) {
        const QString number = i < 9 ? QStringLiteral("  %1 : ").arg(i + 1) : QStringLiteral("%1 : ").arg(i + 1);
        list->listWidget->addItem(number + names.at(i % names.size()));
    }
    list->listWidget->setCurrentRow(6);
    list->popupAt(QPoint(320, 10));
    QVERIFY(QTest::qWaitForWindowExposed(list));
    gallery::shoot(list, QStringLiteral("template list") + suffix);
    list->close();

    CPopupTree *tree = new CPopupTree(&page.window);
    tree->resize(200, 277);
    tree->treeWidget->setFont(font);
    QTreeWidget *view = tree->treeWidget;
    auto *track = new QTreeWidgetItem(view, {QStringLiteral("Track Control")});
    for (const char *name : {"Volume", "Pan", "Mute", "Solo"})
        new QTreeWidgetItem(track, {QString::fromLatin1(name)});
    auto *synth = new QTreeWidgetItem(view, {QStringLiteral("Zorvik Analog Synth")});
    synth->setExpanded(true);
    const char *groups[] = {"Oscillator 1", "Oscillator 2", "Filter", "Amp Envelope", "Filter Envelope", "LFO",
                            "Effects"};
    QTreeWidgetItem *current = nullptr;
    for (const char *group : groups) {
        auto *groupItem = new QTreeWidgetItem(synth, {QString::fromLatin1(group)});
        for (const char *param : {"Level", "Tune", "Cutoff", "Resonance", "Depth"}) {
            auto *leaf = new QTreeWidgetItem(groupItem);
            leaf->setText(0, QStringLiteral("%1 %2").arg(QString::fromLatin1(group), QString::fromLatin1(param)));
            if (!current && QLatin1String(group) == QLatin1String("Filter"))
                current = leaf;
        }
    }
    findRow(view, QStringLiteral("Filter"))->setExpanded(true);
    findRow(view, QStringLiteral("Amp Envelope"))->setExpanded(true);
    view->setCurrentItem(current);
    tree->popupAt(QPoint(320, 10));
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    gallery::shoot(tree, QStringLiteral("parameter tree") + suffix);
    tree->close();
}

QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
