// The template page in the real main window: the template shown, knob
// selection, the LCD preview, the edit LEDs and the store flash, Save and
// Save As through the dialog seam, and the knob buttons' mouse, key and
// context-menu handling.

#include "templatepagerig.h"

#include "common/filesystemfaults.h"
#include "common/gallery.h"

#include "widgets/cpopuplist.h"
#include "widgets/cpopuptree.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

using Kind = RecordingUiDialogs::Kind;

class TestTemplatePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }

    void startUp();
    void templateNumber_data();
    void templateNumber();
    void knobSelection();
    void lcdWithoutHost();
    void statusDisplays();
    void storeFlash();
    void save_data();
    void save();
    void initializeTemplate();
    void knobButtonEvents();
};

void TestTemplatePage::startUp()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    QCOMPARE(rig.window->overlayCount(), 0);
    QCOMPARE(page->currentTemplateNumber(), 0);
    QCOMPARE(page->currentKnob(), 0);
    QCOMPARE(page->txtTemplateNumber->text(), QStringLiteral("Template No:01"));
    QVERIFY(!page->btnVSTiName->isVisible());
    // No host: the CC panel alone, whatever the control type.
    QVERIFY(!page->btnRemote->isVisible());
    QVERIFY(!page->editVSTiName->isVisible());
    QVERIFY(page->lblCC->isVisible());
    QVERIFY(page->canSaveAs());
    // Nothing was ever copied: the clipboard has no data at all.
    QVERIFY(!page->canPaste());
}

void TestTemplatePage::templateNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first") << 0 << "Template No:01";
    QTest::newRow("tenth") << 9 << "Template No:10";
    QTest::newRow("last") << 49 << "Template No:50";
}

void TestTemplatePage::templateNumber()
{
    QFETCH(int, number);
    QFETCH(QString, shown);
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(MemAddress(0, number, MemAddress::TemplateName), QStringLiteral("Name %1").arg(number)));
    QVERIFY(api->setValue(rig.knob(number, 0, 1), 42));
    page->btnTemplateNumber->setValue(number);
    QCOMPARE(page->currentTemplateNumber(), number);
    QCOMPARE(page->txtTemplateNumber->text(), shown);
    QCOMPARE(api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), number);
    QCOMPARE(page->editTemplateName->text(), QStringLiteral("Name %1").arg(number));
    QCOMPARE(page->txtCCNumber->value(), 42);
    QVERIFY(page->txtKnobA1->text().startsWith(QStringLiteral("CC042\n")));
    // An edit through a control lands in the template shown.
    page->editDisplayName->setText(QStringLiteral("Mine"));
    QCOMPARE(rig.displayName(number, 0), QStringLiteral("Mine"));
}

void TestTemplatePage::knobSelection()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setString(rig.knob(0, 6, 0), QStringLiteral("Cutoff")));
    QVERIFY(api->setValue(rig.knob(0, 6, 1), 74));
    // A knob selects on the press.
    QTest::mousePress(page->btnKnobC2, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(page->currentKnob(), 6);
    QTest::mouseRelease(page->btnKnobC2, Qt::LeftButton, {}, QPoint(5, 5));
    for (int k = 0; k < EditorTemplate::KnobCount; ++k) {
        QCOMPARE(page->knobFrame(k)->isVisible(), k == 6);
        QCOMPARE(page->knobText(k)->isEnabled(), k == 6);
    }
    QCOMPARE(page->editDisplayName->text(), QStringLiteral("Cutoff"));
    QCOMPARE(page->txtCCNumber->value(), 74);
    QCOMPARE(page->spinCCNumber->value(), 74);
    // The settings write into the selected knob.
    page->btnMinus64to63->click();
    QCOMPARE(rig.displayFormat(0, 6), 1);
    QCOMPARE(rig.displayFormat(0, 0), 0);
    page->focusKnob();
    QCOMPARE(QApplication::focusWidget(), page->btnKnobC2);
}

void TestTemplatePage::lcdWithoutHost()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QVERIFY(api->setValue(rig.knob(0, 0, 1), 7));
    QVERIFY(api->setString(rig.knob(0, 0, 0), QStringLiteral("Volume")));
    // Without a host the name is shown as it is, however long.
    QVERIFY(api->setString(rig.knob(0, 1, 0), QStringLiteral("WWWWWWWWWWWWWWW")));
    QVERIFY(api->setValue(rig.knob(0, 2, 1), 127));
    api->setString(rig.knob(0, 2, 0), QString());
    // Remote mode changes nothing without a host.
    page->btnRemote->click();
    QCOMPARE(page->txtKnobA1->text(), QStringLiteral("CC007\nVolume"));
    QCOMPARE(page->txtKnobB1->text(), QStringLiteral("CC%1\nWWWWWWWWWWWWWWW").arg(rig.ccNumber(0, 1), 3, 10, QLatin1Char('0')));
    QCOMPARE(page->txtKnobC1->text(), QStringLiteral("CC127\n"));
    for (int k = 0; k < EditorTemplate::KnobCount; ++k)
        QVERIFY(page->knobButton(k)->toolTip().isEmpty());
    gallery::shoot(page, QStringLiteral("cc-other-host"));
}

void TestTemplatePage::statusDisplays()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // Offline: the store button and its flash, no bank LED.
    QVERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(page->btnStore->isVisible());
    QVERIFY(page->lblStoreFlash->isVisible());
    QVERIFY(!page->lblFileEditFlag->isVisible());

    api->setValue(MemAddress(MemAddress::BankEditFlag), 0);
    api->setOnline(true);
    QTRY_COMPARE(rig.window->onlineValue(), 1);
    QTRY_VERIFY(!page->btnStore->isVisible());
    QVERIFY(!page->lblStoreFlash->isVisible());
    QVERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(api->setValue(MemAddress(MemAddress::BankEditFlag), 1));
    QTRY_VERIFY(page->btnStore->isVisible());
    QVERIFY(page->lblStoreFlash->isVisible());
    QVERIFY(page->lblBankEditFlag->isVisible());
    api->setOnline(false);
    QTRY_VERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(page->btnStore->isVisible());

    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 1));
    QTRY_VERIFY(page->lblFileEditFlag->isVisible());
    QVERIFY(api->setString(MemAddress(MemAddress::FileName), QStringLiteral("/some/where/My Bank.Q7E")));
    QTRY_COMPARE(page->txtFileName->text(), QStringLiteral("My Bank.Q7E"));
}

void TestTemplatePage::storeFlash()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    const QImage base = QPixmap(QStringLiteral(":/images/t63k_btn_back_store.png")).toImage().convertToFormat(QImage::Format_ARGB32);
    // A pixel of the picture that is not fully transparent.
    QPoint probe(-1, -1);
    for (int y = 0; y < base.height() && probe.x() < 0; ++y)
        for (int x = 0; x < base.width() && probe.x() < 0; ++x)
            if (qAlpha(base.pixel(x, y)) == 255)
                probe = QPoint(x, y);
    QVERIFY(probe.x() >= 0);
    // Two seconds of the flash: every alpha it shows at the probe.
    QSet<int> alphas;
    bool sawEmpty = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2300) {
        const QPixmap shown = page->lblStoreFlash->pixmap();
        if (shown.isNull())
            sawEmpty = true;
        else
            alphas.insert(qAlpha(shown.toImage().convertToFormat(QImage::Format_ARGB32).pixel(probe)));
        QTest::qWait(20);
    }
    QVERIFY(sawEmpty);
    QSet<int> expected{255};
    for (int g : {23, 46, 69, 93, 116, 139, 162, 186, 209})
        expected.insert(255 * g / 255);
    QCOMPARE(alphas, expected);
}

void TestTemplatePage::save_data()
{
    QTest::addColumn<QString>("current");       // the bank's file name, relative to the folder
    QTest::addColumn<bool>("saveAs");           // Save As rather than Save
    QTest::addColumn<QStringList>("answers");   // file dialog answers (relative) and buttons ("Yes", "No")
    QTest::addColumn<QString>("written");       // the file written, or empty
    QTest::addColumn<QStringList>("dialogs");   // the kinds of dialog shown, in order
    QTest::addColumn<bool>("result");

    QTest::newRow("save lower-case bank file") << "old.q7e" << false << QStringList{} << "old.q7e" << QStringList{} << true;
    QTest::newRow("save without a name") << "" << false << QStringList{"new"} << "new.Q7E" << QStringList{"save"} << true;
    QTest::newRow("save legacy file") << "old.Q5E" << false << QStringList{"old"} << "old.Q7E" << QStringList{"save"} << true;
    QTest::newRow("extension appended") << "" << true << QStringList{"plain.txt"} << "plain.txt.Q7E" << QStringList{"save"} << true;
    QTest::newRow("lower-case answer kept") << "" << true << QStringList{"low.q7e"} << "low.q7e" << QStringList{"save"} << true;
    QTest::newRow("cancel") << "" << true << QStringList{""} << "" << QStringList{"save"} << false;
    QTest::newRow("no then yes") << "" << true << QStringList{"taken.Q7E", "No", "taken.Q7E", "Yes"} << "taken.Q7E"
                                 << QStringList{"save", "question", "save", "question"} << true;
    QTest::newRow("a folder of that name") << "" << true << QStringList{"dir.Q7E", "Yes"} << ""
                                           << QStringList{"save", "question", "critical"} << false;
    QTest::newRow("too long") << "" << true << QStringList{QString(300, QLatin1Char('n'))} << "" << QStringList{"save"} << false;
    QTest::newRow("failing write keeps the old file") << "" << true << QStringList{"taken.Q7E", "Yes", "limit"} << ""
                                                      << QStringList{"save", "question", "critical"} << false;
}

void TestTemplatePage::save()
{
    QFETCH(QString, current);
    QFETCH(bool, saveAs);
    QFETCH(QStringList, answers);
    QFETCH(QString, written);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, result);

    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    QTemporaryDir dir;
    auto at = [&](const QString &name) { return name.isEmpty() ? QString() : dir.filePath(name); };
    const QByteArray oldBytes = "old content";
    for (const QString &existing : {QStringLiteral("old.q7e"), QStringLiteral("old.Q5E"), QStringLiteral("taken.Q7E")}) {
        QFile f(at(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(oldBytes);
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.Q7E")));
    if (!current.isEmpty())
        QVERIFY(api->setString(MemAddress(MemAddress::FileName), at(current)));
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 1));
    const QString nameBefore = api->getString(MemAddress(MemAddress::FileName));
    const QString folderBefore = rig.window->workingFolder();

    std::unique_ptr<FileSizeLimit> limit;
    for (const QString &answer : answers) {
        if (answer == QLatin1String("Yes"))
            rig.dialogs().buttonAnswers << QMessageBox::Yes;
        else if (answer == QLatin1String("No"))
            rig.dialogs().buttonAnswers << QMessageBox::No;
        else if (answer == QLatin1String("limit"))
            limit = std::make_unique<FileSizeLimit>(4);
        else
            rig.dialogs().fileAnswers << (answer.size() > 260 ? QStringLiteral("/") + answer : at(answer));
    }
    const bool ok = saveAs ? page->fileSaveBankAs() : page->fileSaveBank();
    limit.reset();
    QCOMPARE(ok, result);

    QStringList kinds;
    for (const auto &call : rig.dialogs().calls) {
        switch (call.kind) {
        case Kind::SaveFile:
            kinds << "save";
            QCOMPARE(call.caption, QStringLiteral("Save As"));
            QCOMPARE(call.filter, QStringLiteral("Q7E Files (*.Q7E)"));
            QVERIFY(call.options.testFlag(QFileDialog::DontConfirmOverwrite));
            break;
        case Kind::Question:
            kinds << "question";
            QCOMPARE(call.caption, kAppTitle);
            QVERIFY(call.text.startsWith(QStringLiteral("A file called ") + at(QStringLiteral("taken.Q7E")))
                    || call.text.startsWith(QStringLiteral("A file called ") + at(QStringLiteral("dir.Q7E"))));
            QVERIFY(call.text.endsWith(QStringLiteral(" already exists.\r\nDo you want to overwrite it?")));
            QCOMPARE(call.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(call.defaultButton, QMessageBox::Yes);
            break;
        case Kind::Critical:
            kinds << "critical";
            QCOMPARE(call.caption, kAppTitle);
            break;
        default:
            kinds << "other";
        }
    }
    QCOMPARE(kinds, dialogs);
    const auto saves = rig.dialogs().callsOf(Kind::SaveFile);
    if (QTest::currentDataTag() == QByteArray("save legacy file"))
        QCOMPARE(saves[0].folder, at(QStringLiteral("old")));
    if (QTest::currentDataTag() == QByteArray("save without a name"))
        QCOMPARE(saves[0].folder, folderBefore);
    if (QTest::currentDataTag() == QByteArray("no then yes"))
        QCOMPARE(saves[1].folder, at(QStringLiteral("taken.Q7E")));
    if (QTest::currentDataTag() == QByteArray("a folder of that name"))
        QCOMPARE(rig.dialogs().callsOf(Kind::Critical)[0].text,
                 QStringLiteral("Document \"%1\" not saved.").arg(at(QStringLiteral("dir.Q7E"))));
    if (QTest::currentDataTag() == QByteArray("failing write keeps the old file"))
        QCOMPARE(rig.dialogs().callsOf(Kind::Critical)[0].text, QStringLiteral("Failed in the file writing."));

    // The file kept its old content unless it was written.
    QFile taken(at(QStringLiteral("taken.Q7E")));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    if (written != QLatin1String("taken.Q7E"))
        QCOMPARE(taken.readAll(), oldBytes);
    if (written.isEmpty()) {
        QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
        QCOMPARE(api->getString(MemAddress(MemAddress::FileName)), nameBefore);
        return;
    }
    // What was written reads back as the bank.
    QFile file(at(written));
    QString error;
    QVERIFY2(api->readEditorFile(1, file, false, &error), qPrintable(error));
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
    QCOMPARE(api->getString(MemAddress(MemAddress::FileName)), saveAs || current != QLatin1String("old.q7e") ? at(written) : at(current));
    if (saveAs || !current.endsWith(QLatin1String("q7e")))
        QCOMPARE(rig.window->workingFolder(), QFileInfo(at(written)).absolutePath());
}

void TestTemplatePage::initializeTemplate()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    page->btnTemplateNumber->setValue(3);
    QVERIFY(api->setString(rig.knob(3, 5, 0), QStringLiteral("Changed")));
    const QString initial = rig.displayName(4, 5);
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 0));
    page->initializeTemplate();
    QCOMPARE(rig.displayName(3, 5), initial);
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
    // Even a template that was already initial counts as an edit.
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 0));
    page->initializeTemplate();
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
}

void TestTemplatePage::knobButtonEvents()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    // Return does nothing without a host.
    page->btnKnobB2->setFocus();
    QTest::keyClick(page->btnKnobB2, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());

    // A double click opens the CC chooser for the knob it selected.
    QPointer<QWidget> chooser;
    QTimer::singleShot(0, [&] {
        chooser = QApplication::activePopupWidget();
        if (chooser)
            chooser->close();
    });
    QTest::mousePress(page->btnKnobB2, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseDClick(page->btnKnobB2, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(page->currentKnob(), 5);
    QVERIFY(chooser);
    QVERIFY(qobject_cast<CPopupList *>(chooser.data()));
    QTRY_VERIFY(!chooser);

    // The context menu selects the knob and offers Copy, and Paste while
    // the clipboard holds a knob.
    for (bool knobOnClipboard : {false, true}) {
        if (knobOnClipboard)
            page->copyKnob();
        QStringList texts;
        QList<bool> enabled;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            if (knobOnClipboard)
                gallery::shoot(menu, QStringLiteral("context-menu"));
            for (QAction *action : menu->actions()) {
                texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
                enabled << action->isEnabled();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), page->btnKnobD3->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(page->btnKnobD3, &event);
        QCOMPARE(page->currentKnob(), 11);
        QCOMPARE(texts, (QStringList{"&Copy|Ctrl+C", "&Paste|Ctrl+V"}));
        QCOMPARE(enabled, (QList<bool>{true, knobOnClipboard}));
        page->btnKnobA1->click();
    }
    QVERIFY(page->findChildren<QMenu *>().isEmpty());
}

QTEST_MAIN(TestTemplatePage)
#include "tst_templatepage.moc"
