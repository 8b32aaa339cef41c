// The template page's choosers, opened by their buttons and answered from
// a timer while they wait: the rows they offer, what a choice writes, and
// that a chooser closed without a choice, or by a template change, writes
// nothing and leaves no popup behind.

#include "templatepagerig.h"

#include "common/gallery.h"

#include "widgets/cpopuplist.h"

#include <QTimer>
#include <thread>

namespace {

// Runs once the chooser is up: answer(list) picks a row (or -1 to close
// it without a choice). Returns what the chooser showed.
struct Shown {
    QStringList rows;
    int currentRow = -1;
    QSize size;
};

Shown answerList(const std::function<void()> &open, int row, const QString &shot = QString())
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto *popup = qobject_cast<CPopupList *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QListWidget *list = popup->listWidget;
        for (int i = 0; i < list->count(); ++i)
            shown.rows << list->item(i)->text();
        shown.currentRow = list->currentRow();
        shown.size = popup->size();
        if (!shot.isEmpty())
            gallery::shoot(popup, shot);
        if (row < 0) {
            popup->close();
            return;
        }
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    });
    open();
    return shown;
}

} // namespace

class TestTemplatePopups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }

    void templateChooser();
    void ccChooser_data();
    void ccChooser();
    void closedWithoutChoice();
    void templateChangeFromAnotherThread();
    void noPopupLeftBehind();
};

void TestTemplatePopups::templateChooser()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(MemAddress(0, 8, MemAddress::TemplateName), QStringLiteral("Ninth")));
    QVERIFY(api->setString(MemAddress(0, 49, MemAddress::TemplateName), QStringLiteral("Last")));
    page->btnTemplateNumber->setValue(3);
    const Shown shown = answerList([&] { page->btnTemplate->click(); }, 49, QStringLiteral("template-chooser"));
    QCOMPARE(shown.rows.size(), 50);
    QCOMPARE(shown.rows[8], QStringLiteral("  9 : Ninth"));
    QVERIFY(shown.rows[9].startsWith(QStringLiteral("10 : ")));
    QCOMPARE(shown.rows[49], QStringLiteral("50 : Last"));
    QCOMPARE(shown.currentRow, 3);
    QCOMPARE(shown.size, QSize(140, 552));
    QCOMPARE(page->currentTemplateNumber(), 49);
    QCOMPARE(api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), 49);
    QCOMPARE(page->editTemplateName->text(), QStringLiteral("Last"));
    QCOMPARE(rig.window->focusWidget(), page->btnTemplate);
}

void TestTemplatePopups::ccChooser_data()
{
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
    page->btnKnobB2->click();
    QVERIFY(api->setValue(rig.knob(0, 5, 1), 33));
    page->btnRemote->click();
    QCOMPARE(api->getValue(MemAddress(0, 0, MemAddress::ControlType))->value(), 0);
    const Shown shown = answerList([&] { page->btnCCNumberAndDisplayName->click(); }, number,
                                   number == 7 ? QStringLiteral("cc-chooser") : QString());
    QCOMPARE(shown.rows.size(), 128);
    QCOMPARE(shown.rows[number], row);
    QCOMPARE(shown.currentRow, 33);
    QCOMPARE(shown.size, QSize(170, 277));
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
    std::thread changer;
    QPointer<QWidget> popup;
    QTimer::singleShot(0, [&] {
        popup = QApplication::activePopupWidget();
        // The keyboard selects another template while the chooser is open.
        changer = std::thread([api] { api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 12); });
    });
    page->btnCCNumberAndDisplayName->click();
    changer.join();
    QVERIFY(popup.isNull() || !popup->isVisible());
    QTRY_COMPARE(page->currentTemplateNumber(), 12);
    QCOMPARE(rig.ccNumber(0, 0), ccBefore);
    QCOMPARE(rig.ccNumber(12, 0), rig.ccNumber(11, 0));
}

void TestTemplatePopups::noPopupLeftBehind()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    for (int i = 0; i < 20; ++i) {
        answerList([&] { page->btnCCNumberAndDisplayName->click(); }, i % 2 ? -1 : i);
        answerList([&] { page->btnTemplate->click(); }, i % 2 ? -1 : 0);
    }
    QTRY_VERIFY(page->findChildren<CPopupList *>().isEmpty());
}

QTEST_MAIN(TestTemplatePopups)
#include "tst_templatepopups.moc"
