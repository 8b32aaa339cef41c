// The template page's choosers, opened by their buttons and answered from
// a timer while they wait: the rows they offer, what a choice writes, and
// that a chooser closed without a choice, or by a template change, writes
// nothing and leaves no popup behind.

#include "templatepagerig.h"

#include "common/cputimer.h"
#include "common/fittingtexts.h"
#include "common/gallery.h"

#include "widgets/cpopuplist.h"
#include "widgets/cpopuptree.h"
#include "widgets/csimplenotifier.h"

#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <thread>

namespace {

// Runs once the chooser is up: answer(list) picks a row (or -1 to close
// it without a choice), after inspect, when given, has seen the chooser.
// Returns what the chooser showed.
struct Shown {
    // Each list row's text, in order, read when the chooser first appears and before any choice or
    // inspect can change it.
    QStringList rows;
    // The list's current row when the chooser appeared. It stays -1 when no CPopupList was the
    // active popup, so every field keeps its default.
    int currentRow = -1;
    // The popup's size and a grab of it, both taken before inspect runs. A later grab after
    // inspect rewrites rows can then be compared with what the chooser first drew.
    QSize size;
    QImage image;
};

// The timer is armed before open() runs, so it can only fire while open() is still inside the
// click. That happens only if the click keeps events flowing until the popup closes. Otherwise
// shown comes back empty. The lambda captures by reference, which is why it must run before this
// function returns.
Shown answerList(const std::function<void()> &open, int row, const QString &shot = QString(),
                 const std::function<void(CPopupList *)> &inspect = {})
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        // If the active popup is missing or is not a CPopupList, the lambda does nothing. The
        // caller then gets an empty Shown and its count checks fail instead of hanging.
        auto *popup = qobject_cast<CPopupList *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QListWidget *list = popup->listWidget;
        for (int i = 0; i < list->count(); ++i)
            shown.rows << list->item(i)->text();
        shown.currentRow = list->currentRow();
        shown.size = popup->size();
        // The grab comes before the shot and inspect. templateChooserWithLongNames relies on this
        // order: it compares this image with one taken after rewriting the rows.
        shown.image = popup->grab().toImage();
        if (!shot.isEmpty())
            gallery::shoot(popup, shot);
        if (inspect)
            inspect(popup);
        // A negative row closes the chooser with no choice, so the button's handler sees it
        // dismissed rather than answered.
        if (row < 0) {
            popup->close();
            return;
        }
        // The row is made current and then Return is pressed on the list. The Return press is what
        // the chooser takes as a choice.
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    });
    open();
    return shown;
}

// The tree's rows as "path|expanded|current" lines, depth first; a leaf
// has no expanded mark.
QStringList treeRows(QTreeWidget *tree)
{
    // Rows are collected in depth-first pre-order, with each parent before its children. For
    // example, a collapsed group "Osc 1" under "Oscillators" under "Aurora Pad Machine" gives
    // "Aurora Pad Machine/Oscillators/Osc 1 -".
    QStringList rows;
    // The walk is held in a std::function so the lambda can call itself. It captures walk and rows
    // by reference.
    std::function<void(QTreeWidgetItem *, const QString &)> walk = [&](QTreeWidgetItem *item, const QString &above) {
        const QString path = above.isEmpty() ? item->text(0) : above + QLatin1Char('/') + item->text(0);
        QString row = path;
        // Only items with children get " +" or " -". A leaf row has just its path, plus " *" when
        // current.
        if (item->childCount() > 0)
            row += item->isExpanded() ? QStringLiteral(" +") : QStringLiteral(" -");
        // The current mark comes after the expanded mark, so an open current group reads "Track
        // Control + *".
        if (tree->currentItem() == item)
            row += QStringLiteral(" *");
        rows << row;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), path);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return rows;
}

// As answerList for the parameter tree: choose is the path of the row to
// choose ("" to close without a choice); a group row is tried with Return,
// which leaves the tree open, and then the tree is closed.
QStringList answerTree(const std::function<void()> &open, const QString &choose, const QString &shot = QString())
{
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto *popup = qobject_cast<CPopupTree *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QTreeWidget *tree = popup->treeWidget;
        shown = treeRows(tree);
        if (!shot.isEmpty())
            gallery::shoot(popup, shot);
        // The search runs only for a non-empty choose, because the loop condition tests it. An
        // empty path leaves item null and just closes the tree.
        QTreeWidgetItem *item = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !choose.isEmpty(); ++it) {
            QString path;
            for (QTreeWidgetItem *i = *it; i; i = i->parent())
                path.prepend(QLatin1Char('/') + i->text(0));
            if (path.mid(1) == choose)
                item = *it;
        }
        // For a group row, Return leaves the tree open, as the parameterTree cases expect. The
        // check below then closes it.
        if (item) {
            tree->setCurrentItem(item);
            QTest::keyClick(tree, Qt::Key_Return);
        }
        // The tree is closed here when it is still up: after a group row, after an empty choose,
        // or when no row matched. This lets open() return.
        if (popup->isVisible())
            popup->close();
    });
    open();
    return shown;
}

} // namespace

// Each test function builds its own TemplatePageRig, so no page or memory state passes from one
// test to the next.
class TestTemplatePopups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Debug output of the default logging category is switched off, so test logs show only
        // results.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // Fonts are loaded before any page is built, because the exact popup sizes and grabbed
        // images compared below rest on font metrics.
        QVERIFY(loadEditorFonts());
    }

    void templateChooser();
    void templateChooserWithLongNames();
    void templateChooserWithALongGrapheme_data();
    void templateChooserWithALongGrapheme();
    void ccChooser_data();
    void ccChooser();
    void closedWithoutChoice();
    void templateChangeFromAnotherThread();
    void noPopupLeftBehind();
    void pluginChooser_data();
    void pluginChooser();
    void parameterTree_data();
    void parameterTree();
};

void TestTemplatePopups::templateChooser()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(MemAddress(0, 8, MemAddress::TemplateName), QStringLiteral("Ninth")));
    QVERIFY(api->setString(MemAddress(0, 49, MemAddress::TemplateName), QStringLiteral("Last")));
    // The chooser reads the names through the page's own notifier, which
    // stays on bank 0 and follows no template of the page.
    CSimpleNotifier *names = nullptr;
    // Only the page's direct children are searched. Exactly one of them must be named
    // "templateName", and a second one fails the test.
    for (CSimpleNotifier *notifier : page->findChildren<CSimpleNotifier *>(Qt::FindDirectChildrenOnly)) {
        if (notifier->namedAddress() == QLatin1String("templateName")) {
            QVERIFY2(!names, "one template-name notifier");
            names = notifier;
        }
    }
    QVERIFY(names);
    QVERIFY(names->isAttached());
    page->btnTemplateNumber->setValue(3);
    // The page shows template 3, yet both indices of the notifier stay 0. This confirms it does
    // not follow the page's template, and so it reads template 0's name below.
    QCOMPARE(names->addressIndex(0), 0);
    QCOMPARE(names->addressIndex(1), 0);
    QCOMPARE(names->getString(), api->getString(MemAddress(0, 0, MemAddress::TemplateName)));
    const Shown shown = answerList([&] { page->btnTemplate->click(); }, 49, QStringLiteral("template-chooser"));
    // Moved row by row while the rows were made.
    QCOMPARE(names->addressIndex(1), 49);
    QCOMPARE(names->getString(), QStringLiteral("Last"));
    // There are fifty rows, numbered from 1 and right-aligned to three places. Template index 8
    // appears as "  9 : Ninth" and index 49 as "50 : Last".
    QCOMPARE(shown.rows.size(), 50);
    QCOMPARE(shown.rows[8], QStringLiteral("  9 : Ninth"));
    QVERIFY(shown.rows[9].startsWith(QStringLiteral("10 : ")));
    QCOMPARE(shown.rows[49], QStringLiteral("50 : Last"));
    // The chooser opens on the row of the template the page shows, set to 3 above.
    QCOMPARE(shown.currentRow, 3);
    QCOMPARE(shown.size, QSize(140, 552));
    // Choosing row 49 moves the page and the memory's current template number to 49. It also fills
    // the name field from that template.
    QCOMPARE(page->currentTemplateNumber(), 49);
    QCOMPARE(api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), 49);
    QCOMPARE(page->editTemplateName->text(), QStringLiteral("Last"));
    // After the choice, focus is back on the button that opened the chooser.
    QCOMPARE(rig.window->focusWidget(), page->btnTemplate);
}

void TestTemplatePopups::templateChooserWithLongNames()
{
    // Names of any length, as a bank file may hold them. The chooser's rows
    // keep only about what reaches past their width, and show what rows of
    // the first 300 characters of the names show.
    TemplatePageRig rig;
    // Each of the fifty templates gets a 5000-character name from fittingtexts, stored in memory
    // before the chooser opens.
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QStringList names;
    for (int t = 0; t < 50; ++t) {
        names << fittingtexts::longName(t + 1, 5000);
        QVERIFY(api->setString(MemAddress(0, t, MemAddress::TemplateName), names.last()));
    }
    page->btnTemplateNumber->setValue(3);
    QImage ofTheStart;
    const Shown shown = answerList([&] { page->btnTemplate->click(); }, -1, QStringLiteral("template-chooser-long-names"),
                                   [&](CPopupList *popup) {
                                       QListWidget *list = popup->listWidget;
                                       for (int t = 0; t < list->count(); ++t) {
                                           const QString row = list->item(t)->text();
                                           // This keeps the number prefix with its separator. For
                                           // example, "  9 : …" has " : " at 3, so left(6) keeps "
                                           // 9 : ".
                                           const QString number = row.left(row.indexOf(QLatin1String(" : ")) + 3);
                                           // Each row is rewritten to its number and the first 300
                                           // characters of its name, and the popup is grabbed
                                           // again. If the two grabs are equal, the shortened rows
                                           // draw the same as the full start.
                                           list->item(t)->setText(number + names[t].left(300));
                                       }
                                       ofTheStart = popup->grab().toImage();
                                   });

    QCOMPARE(shown.rows.size(), 50);
    for (int t = 0; t < 50; ++t) {
        const QString &row = shown.rows[t];
        // Each row must hold fewer than 100 characters, even though its name is 5000 long.
        QVERIFY2(row.size() < 100, qPrintable(QStringLiteral("row %1 holds %2 characters").arg(t).arg(row.size())));
        // The text after " : " must be a start of the template's name, so shortening only cuts
        // from the end.
        QVERIFY(names[t].startsWith(row.mid(row.indexOf(QLatin1String(" : ")) + 3)));
    }
    QCOMPARE(shown.image, ofTheStart);
}

void TestTemplatePopups::templateChooserWithALongGrapheme_data()
{
    // The rows come from fittingtexts. The test reads only their "index" column.
    fittingtexts::addLongGraphemeRows();
}

void TestTemplatePopups::templateChooserWithALongGrapheme()
{
    QFETCH(int, index);
    // Template 1 named with a hundred thousand characters that start with
    // no character a reader knows (a letter under accents, zero-width
    // spaces, ...): the chooser opens in some milliseconds of processor
    // time, its row keeps only the name's start, and shows what a row of
    // the name's first 5000 characters shows.
    const QString name = fittingtexts::longGraphemes(100'000).at(index).second;
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    QVERIFY(rig.api()->setString(MemAddress(0, 0, MemAddress::TemplateName), name));
    QImage ofTheStart;
    // The timer starts just before the click and is read in inspect, once the popup is up. So
    // opening covers building every row.
    ThreadCpuTimer clock;
    qint64 opening = -1;
    const Shown shown = answerList(
        [&] {
            clock.start();
            page->btnTemplate->click();
        },
        -1, index == 0 ? QStringLiteral("template-chooser-a-letter-under-accents") : QString(),
        [&](CPopupList *popup) {
            opening = clock.elapsed();
            QListWidget *list = popup->listWidget;
            // Row 0 is rewritten to the number prefix plus the name's first 5000 characters, for
            // the image comparison below.
            list->item(0)->setText(QStringLiteral("  1 : ") + name.left(5000));
            ofTheStart = popup->grab().toImage();
        });
    // The check for opening >= 0 also fails when inspect never ran, since opening starts at -1.
    // The limit is 1500 ms of processor time.
    QVERIFY2(opening >= 0 && opening < 1500, qPrintable(QStringLiteral("%1 ms of processor time").arg(opening)));
    QCOMPARE(shown.rows.size(), 50);
    const QString &row = shown.rows[0];
    QVERIFY2(row.size() < 1000, qPrintable(QStringLiteral("the row holds %1 characters").arg(row.size())));
    // The row must keep at least the name's first character, so shortening never empties it.
    QVERIFY(row.startsWith(QStringLiteral("  1 : ") + name.left(1)));
    // mid(6) skips the six characters of "  1 : ". What remains must be a start of the name.
    QVERIFY(name.startsWith(row.mid(6)));
    QCOMPARE(shown.image, ofTheStart);
}

void TestTemplatePopups::ccChooser_data()
{
    // Each case gives a CC number, the exact row text the chooser shows for it, and the display
    // name a choice writes. For example, "Hold1 (Damper)" writes "Hold1".
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("7") << 7 << "    7 : Channel Volume" << "Volume";
    QTest::newRow("2") << 2 << "    2 : CC#=002" << "CC#=002";
    QTest::newRow("64") << 64 << "  64 : Hold1 (Damper)" << "Hold1";
    QTest::newRow("100") << 100 << "100 : RPN LSB" << "RPN LSB";
    QTest::newRow("127") << 127 << "127 : CC#=127" << "CC#=127";
}

void TestTemplatePopups::ccChooser()
{
    QFETCH(int, number);
    QFETCH(QString, row);
    QFETCH(QString, displayName);
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // The B2 knob button is clicked first, and the chooser below acts on that knob.
    page->btnKnobB2->click();
    // The knob's value at rig.knob(0, 5, 1) is set to 33, and the chooser is expected to open on
    // row 33.
    QVERIFY(api->setValue(rig.knob(0, 5, 1), 33));
    // Remote sets the control type to 0, as checked next. A CC choice later sets it back to 1.
    page->btnRemote->click();
    QCOMPARE(api->getValue(MemAddress(0, 0, MemAddress::ControlType))->value(), 0);
    const Shown shown = answerList([&] { page->btnCCNumberAndDisplayName->click(); }, number,
                                   number == 7 ? QStringLiteral("cc-chooser") : QString());
    // There are 128 rows, numbered 0 to 127, so row index and CC number are the same.
    QCOMPARE(shown.rows.size(), 128);
    QCOMPARE(shown.rows[number], row);
    QCOMPARE(shown.currentRow, 33);
    QCOMPARE(shown.size, QSize(170, 277));
    // The choice writes both the CC number and the display name of knob 5 on template 0.
    QCOMPARE(rig.ccNumber(0, 5), number);
    QCOMPARE(rig.displayName(0, 5), displayName);
    QCOMPARE(api->getValue(MemAddress(0, 0, MemAddress::ControlType))->value(), 1);
    QCOMPARE(rig.window->focusWidget(), page->btnCCNumberAndDisplayName);
}

void TestTemplatePopups::closedWithoutChoice()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // The edit flag is cleared first, so any write by the choosers would show as a change.
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    answerList([&] { page->btnCCNumberAndDisplayName->click(); }, -1);
    answerList([&] { page->btnTemplate->click(); }, -1);
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
    QCOMPARE(page->currentTemplateNumber(), 0);
    // Choosing the template already shown writes nothing new.
    answerList([&] { page->btnTemplate->click(); }, 0);
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
}

void TestTemplatePopups::templateChangeFromAnotherThread()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    const int ccBefore = rig.ccNumber(0, 0);
    // The thread is joined only after the click returns. A std::thread still joinable when
    // destroyed would end the program.
    std::thread changer;
    QPointer<QWidget> popup;
    QTimer::singleShot(0, [&] {
        popup = QApplication::activePopupWidget();
        // The keyboard selects another template while the chooser is open.
        changer = std::thread([api] { api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 12); });
    });
    // The click returns only once the chooser is closed. Here it is closed by the template change,
    // not by a choice.
    page->btnCCNumberAndDisplayName->click();
    changer.join();
    QVERIFY(popup.isNull() || !popup->isVisible());
    // QTRY_COMPARE keeps processing events until the page picks up the change made from the other
    // thread.
    QTRY_COMPARE(page->currentTemplateNumber(), 12);
    // The CC number of knob 0 on template 0 is unchanged, so the dismissed chooser wrote nothing
    // into the old template.
    QCOMPARE(rig.ccNumber(0, 0), ccBefore);
    // Template 12 is compared with template 11, which this test never writes. This shows the newly
    // selected template was not written either.
    QCOMPARE(rig.ccNumber(12, 0), rig.ccNumber(11, 0));
}

void TestTemplatePopups::noPopupLeftBehind()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    for (int i = 0; i < 20; ++i) {
        // On even rounds, CC row i and template 0 are chosen. On odd rounds, both choosers are
        // closed without a choice.
        answerList([&] { page->btnCCNumberAndDisplayName->click(); }, i % 2 ? -1 : i);
        answerList([&] { page->btnTemplate->click(); }, i % 2 ? -1 : 0);
    }
    // QTRY_VERIFY keeps processing events up to its timeout, so a popup whose deletion is still
    // queued can go before the check fails.
    QTRY_VERIFY(page->findChildren<CPopupList *>().isEmpty());
}

void TestTemplatePopups::pluginChooser_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<QString>("plugin");        // stored before
    QTest::addColumn<QString>("name");          // template name before
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("currentRow");    // the row's text (the first when no row matches)
    QTest::addColumn<QString>("pluginAfter");
    QTest::addColumn<QString>("nameAfter");

    // This case shows how a choice is stored, as the data gives it. "Aurora Pad Machine" is stored
    // as "AuroraPadMac", the name without blanks cut to 12 characters. The empty template name
    // becomes its first 13 characters, "Aurora Pad Ma". With no stored plug-in, the chooser opens
    // on the first row.
    QTest::newRow("empty name follows") << Host::Fixture << "" << "" << "Aurora Pad Machine" << 33 << 277 << "Amber Sitar"
                                        << "AuroraPadMac" << "Aurora Pad Ma";
    QTest::newRow("previous plug-in's name follows") << Host::Fixture << "BasslineForg" << "Bassline Forg"
                                                     << "Celesta Box" << 33 << 277 << "Bassline Forge" << "CelestaBox"
                                                     << "Celesta Box";
    // Here the 13 characters are "Marimba Lane ". The trailing blank is dropped, leaving "Marimba
    // Lane".
    QTest::newRow("trailing blank dropped") << Host::Fixture << "" << "" << "Marimba Lane Deluxe" << 33 << 277 << "Amber Sitar"
                                            << "MarimbaLaneD" << "Marimba Lane";
    QTest::newRow("user's name kept") << Host::Fixture << "BasslineForg" << "My Bass" << "Marimba Lane Deluxe" << 33
                                      << 277 << "Bassline Forge" << "MarimbaLaneD" << "My Bass";
    QTest::newRow("name that merely starts like the plug-in kept")
        << Host::Fixture << "BasslineForg" << "Bassline For" << "Celesta Box" << 33 << 277 << "Bassline Forge"
        << "CelestaBox" << "Bassline For";
    // Two plug-ins, one stored name: it stands for the first in name order.
    QTest::newRow("shared short name") << Host::Fixture << "GrandPianoSt" << "Grand Piano S" << "Grand Piano Studio"
                                       << 33 << 277 << "Grand Piano Stage" << "GrandPianoSt" << "Grand Piano S";
    QTest::newRow("fixed instrument") << Host::Fixture << "" << "" << "MIDI Track" << 33 << 277 << "Amber Sitar" << "MIDI Track"
                                      << "MIDI Track";
    // Without a database, only three names are offered. The popup is 35 pixels high instead of
    // 277.
    QTest::newRow("three names") << Host::FixtureWithoutDatabase << "Generic" << "Generic" << "Audio Track" << 3 << 35
                                 << "Generic" << "Audio Track" << "Audio Track";
}

void TestTemplatePopups::pluginChooser()
{
    QFETCH(Host, host);
    QFETCH(QString, plugin);
    QFETCH(QString, name);
    QFETCH(QString, choice);
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(QString, currentRow);
    QFETCH(QString, pluginAfter);
    QFETCH(QString, nameAfter);
    TemplatePageRig rig(host);
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // All plug-in cases work on template 21, which the page is set to show.
    constexpr int t = 21;
    page->btnTemplateNumber->setValue(t);
    api->setString(MemAddress(0, t, MemAddress::VstiName), plugin);
    api->setString(MemAddress(0, t, MemAddress::TemplateName), name);
    // The page's name field follows the memory write, before the chooser opens.
    QCOMPARE(page->editTemplateName->text(), name);
    QVERIFY(page->btnVSTiName->isVisible());

    const QStringList names = rig.window->info().vstiNames();
    // indexOf gives the chosen name's row. A name missing from the list would give -1 and close
    // the chooser without a choice.
    const Shown shown = answerList([&] { page->btnVSTiName->click(); }, int(names.indexOf(choice)),
                                   QTest::currentDataTag() == QByteArray("empty name follows")
                                       ? QStringLiteral("plugin-chooser") : QString());
    // The rows are the host info's plug-in names, in the same order.
    QCOMPARE(shown.rows, names);
    QCOMPARE(shown.rows.size(), rows);
    QCOMPARE(shown.size, QSize(160, height));
    // This checks that a row was current, so that at() below stays in range.
    QVERIFY(shown.currentRow >= 0);
    QCOMPARE(shown.rows.at(shown.currentRow), currentRow);
    // Both names are in the memory at once, and the page follows.
    QCOMPARE(api->getString(MemAddress(0, t, MemAddress::VstiName)), pluginAfter);
    QCOMPARE(api->getString(MemAddress(0, t, MemAddress::TemplateName)), nameAfter);
    // The page's plug-in field shows the stored form, not the chosen row's text.
    QCOMPARE(page->editVSTiName->text(), pluginAfter);
    QCOMPARE(rig.window->focusWidget(), page->btnVSTiName);
}

void TestTemplatePopups::parameterTree_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("remoteNumber");  // the knob's, before
    QTest::addColumn<QStringList>("rows");      // as treeRows shows them
    QTest::addColumn<QString>("choice");        // a row's path, or empty
    QTest::addColumn<QString>("written");       // the knob's remote number after, or empty for unchanged

    // The host's rows: the parameters of the Track Control group, with the QuickCtrl group listed
    // open in every case.
    const QStringList trackControl{"Track Control/Volume", "Track Control/Pan Left-Right", "Track Control/No Assign",
                                   "Track Control/QuickCtrl +"};
    QStringList quick;
    for (int i = 1; i <= 8; ++i)
        quick << QStringLiteral("Track Control/QuickCtrl/QuickCtrl%1").arg(i);
    const QStringList aurora{"Aurora Pad Machine +",
                             "Aurora Pad Machine/Oscillators -",
                             "Aurora Pad Machine/Oscillators/Osc 1 -",
                             "Aurora Pad Machine/Oscillators/Osc 1/Wave",
                             "Aurora Pad Machine/Oscillators/Osc 1/Pitch",
                             "Aurora Pad Machine/Oscillators/Osc 1/Modulation -",
                             "Aurora Pad Machine/Oscillators/Osc 1/Modulation/Vibrato Depth Amount",
                             "Aurora Pad Machine/Oscillators/Osc 2 -",
                             "Aurora Pad Machine/Oscillators/Osc 2/Wave",
                             "Aurora Pad Machine/Oscillators/Osc 2/Detune",
                             "Aurora Pad Machine/Filter -",
                             "Aurora Pad Machine/Filter/Cutoff",
                             "Aurora Pad Machine/Filter/Resonance",
                             "Aurora Pad Machine/Filter/Envelope -",
                             "Aurora Pad Machine/Filter/Envelope/Attack",
                             "Aurora Pad Machine/Filter/Envelope/Decay",
                             "Aurora Pad Machine/Master"};
    // mark copies the list and replaces one row's text. The row must be present, since indexOf
    // gives -1 otherwise.
    auto mark = [](QStringList rows, const QString &row, const QString &as) {
        rows[rows.indexOf(row)] = as;
        return rows;
    };
    // The host's Track Control tree comes first, then the plug-in's own tree, both collapsed and
    // with nothing current.
    const QStringList withAurora = QStringList{"Track Control -"} + trackControl + quick + aurora;

    // No leaf of the knob's number: the popup starts on its first row.
    QTest::newRow("plug-in leaf chosen") << "AuroraPadMac" << "000009999"
                                         << mark(withAurora, "Track Control -", "Track Control - *")
                                         << "Aurora Pad Machine/Filter/Cutoff" << "00000106e";
    // The current leaf's groups are open so that it can be seen.
    QStringList current = mark(withAurora, "Aurora Pad Machine/Filter/Envelope/Attack",
                               "Aurora Pad Machine/Filter/Envelope/Attack *");
    current = mark(current, "Aurora Pad Machine/Filter -", "Aurora Pad Machine/Filter +");
    current = mark(current, "Aurora Pad Machine/Filter/Envelope -", "Aurora Pad Machine/Filter/Envelope +");
    QTest::newRow("current leaf deep in groups") << "AuroraPadMac" << "000001070" << current << "" << "";
    QTest::newRow("group chosen") << "AuroraPadMac" << "000001070" << current << "Aurora Pad Machine/Filter" << "";
    QStringList host = mark(withAurora, "Track Control/Volume", "Track Control/Volume *");
    host = mark(host, "Track Control -", "Track Control +");
    QTest::newRow("host parameter current") << "AuroraPadMac" << "100000401" << host
                                            << "Track Control/QuickCtrl/QuickCtrl2" << "100000002";
    // A plug-in with no parameter rows shows only the Track Control tree, open and current on its
    // group row.
    QTest::newRow("plug-in without parameters") << "CelestaBox" << "000001069"
                                                << QStringList{"Track Control + *"} + trackControl + quick
                                                << "Track Control/Pan Left-Right" << "100001069";
    // Return on a top-level group writes nothing, just like any other group row.
    QTest::newRow("top row chosen") << "CelestaBox" << "000001069" << QStringList{"Track Control + *"} + trackControl + quick
                                    << "Track Control" << "";
}

void TestTemplatePopups::parameterTree()
{
    QFETCH(QString, plugin);
    QFETCH(QString, remoteNumber);
    QFETCH(QStringList, rows);
    QFETCH(QString, choice);
    QFETCH(QString, written);
    TemplatePageRig rig(Host::Fixture);
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // All tree cases use template 2 and knob 6.
    constexpr int t = 2;
    constexpr int k = 6; // C2
    page->btnTemplateNumber->setValue(t);
    // The knob's button is clicked first, so the tree below opens for that knob.
    page->knobButton(k)->click();
    api->setString(MemAddress(0, t, MemAddress::VstiName), plugin);
    api->setString(rig.knob(t, k, 3), remoteNumber);
    api->setValue(MemAddress(0, t, MemAddress::ControlType), 1);
    // The control type is set to 1 and the edit flag cleared, so any write by the tree shows in
    // the checks below.
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);

    const QStringList shown = answerTree([&] { page->btnRemoteControlParameter->click(); }, choice,
                                         QTest::currentDataTag() == QByteArray("current leaf deep in groups")
                                             ? QStringLiteral("parameter-tree") : QString());
    QCOMPARE(shown, rows);
    // An empty written means nothing may change: the remote number, the control type 1, the
    // cleared edit flag, and the open tree, which must be gone.
    if (written.isEmpty()) {
        QCOMPARE(rig.remoteNumber(t, k), remoteNumber);
        QCOMPARE(api->getValue(MemAddress(0, t, MemAddress::ControlType))->value(), 1);
        QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
        QTRY_VERIFY(page->findChildren<CPopupTree *>().isEmpty());
        return;
    }
    QCOMPARE(rig.remoteNumber(t, k), written);
    // A choice writes the remote number and sets the control type to 0.
    QCOMPARE(api->getValue(MemAddress(0, t, MemAddress::ControlType))->value(), 0);
    QCOMPARE(rig.window->focusWidget(), page->btnRemoteControlParameter);
    // The page shows the chosen parameter.
    QCOMPARE(page->txtRemoteControlParameter->text(), choice.section(QLatin1Char('/'), 1).replace(QLatin1Char('/'), QStringLiteral(" - ")));
}

// QTEST_MAIN creates the application and runs the private slots in declaration order, starting
// with initTestCase.
QTEST_MAIN(TestTemplatePopups)
#include "tst_templatepopups.moc"
