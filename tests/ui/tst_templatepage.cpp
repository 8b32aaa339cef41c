// The template page in the real main window: the template shown, knob
// selection, the LCD preview and the parameter display with and without a
// host (the fixture plug-in database), the edit LEDs and the store flash,
// Save and Save As through the dialog seam, and the knob buttons' mouse,
// key and context-menu handling for each host and control type.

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

// Each private slot runs as a test in the order declared. A slot ending in _data fills the rows
// that its namesake fetches, so that function runs once per row.
class TestTemplatePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Debug output of the default category is switched off, so test logs hold only failures
        // and the test's own messages.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // Fonts are loaded in initTestCase, which Qt Test runs before any other slot, so every
        // page built later measures and draws text with them.
        QVERIFY(loadEditorFonts());
    }

    void startUp();
    void templateNumber_data();
    void templateNumber();
    void knobSelection();
    void knobSelectionShowsInTheLcd_data();
    void knobSelectionShowsInTheLcd();
    void lcdWithoutHost();
    void statusDisplays();
    void storeFlash();
    void save_data();
    void save();
    void initializeTemplate();
    void knobButtonEvents();
    void hostParts_data();
    void hostParts();
    void lcdTexts_data();
    void lcdTexts();
    void knobButtonEventsPerHost_data();
    void knobButtonEventsPerHost();
};

void TestTemplatePage::startUp()
{
    // A default rig builds the page without a host, as the hidden host controls below expect.
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    QCOMPARE(rig.window->overlayCount(), 0);
    QCOMPARE(page->currentTemplateNumber(), 0);
    QCOMPARE(page->currentKnob(), 0);
    // The shown number is the zero-based template number plus one, padded to two digits: 0 shows
    // "01".
    QCOMPARE(page->txtTemplateNumber->text(), QStringLiteral("Template No:01"));
    QVERIFY(!page->btnVSTiName->isVisible());
    // No host: the CC panel alone, whatever the control type.
    QVERIFY(!page->btnRemote->isVisible());
    // The plug-in name field is one of the host-only parts that stays hidden here.
    QVERIFY(!page->editVSTiName->isVisible());
    QVERIFY(page->lblCC->isVisible());
    // Save As is offered even with no file name and no edits.
    QVERIFY(page->canSaveAs());
    // Nothing was ever copied: the clipboard has no data at all.
    QVERIFY(!page->canPaste());
}

void TestTemplatePage::templateNumber_data()
{
    // number is zero-based. shown is the label text, e.g. 9 gives "Template No:10" and 49 gives
    // "Template No:50".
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
    // The name and the first knob's CC are written to the target template before it is shown, so
    // the checks below prove the page reads that template and not template 0.
    QVERIFY(api->setString(MemAddress(0, number, MemAddress::TemplateName), QStringLiteral("Name %1").arg(number)));
    QVERIFY(api->setValue(rig.knob(number, 0, 1), 42));
    // Changing the number control is the user's way to switch templates. It must also write the
    // number back into memory, as the next checks require.
    page->btnTemplateNumber->setValue(number);
    QCOMPARE(page->currentTemplateNumber(), number);
    QCOMPARE(page->txtTemplateNumber->text(), shown);
    QCOMPARE(api->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber))->value(), number);
    QCOMPARE(page->editTemplateName->text(), QStringLiteral("Name %1").arg(number));
    QCOMPARE(page->txtCCNumber->value(), 42);
    // A CC number is shown padded to three digits: 42 becomes "CC042". The knob's display name
    // follows the newline.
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
    // Knob fields by index: 0 is the display name, 1 the CC number and 3 the remote number, as the
    // rig's accessors read them back.
    QVERIFY(api->setString(rig.knob(0, 6, 0), QStringLiteral("Cutoff")));
    QVERIFY(api->setValue(rig.knob(0, 6, 1), 74));
    // A knob selects on the press.
    QTest::mousePress(page->btnKnobC2, Qt::LeftButton, {}, QPoint(5, 5));
    // Selection is checked between press and release, so it must already happen on the press.
    QCOMPARE(page->currentKnob(), 6);
    QTest::mouseRelease(page->btnKnobC2, Qt::LeftButton, {}, QPoint(5, 5));
    // Only the selected knob shows its frame and an enabled LCD text. Every other knob has
    // neither.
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
    // focusKnob moves the keyboard focus to the selected knob's button, here C2.
    page->focusKnob();
    QCOMPARE(QApplication::focusWidget(), page->btnKnobC2);
}

void TestTemplatePage::knobSelectionShowsInTheLcd_data()
{
    // Index = row * 4 + column. For example, B2 is 4 + 1 = 5 and C3 is 8 + 2 = 10.
    QTest::addColumn<QList<int>>("clicks"); // knobs in the order A1, B1, C1, D1, A2, ...

    QList<int> forwards;
    QList<int> backwards;
    for (int k = 0; k < EditorTemplate::KnobCount; ++k) {
        forwards << k;
        // prepend builds the reverse list: 11, 10, ..., 0.
        backwards.prepend(k);
    }
    QTest::newRow("every knob in order") << forwards;
    QTest::newRow("every knob backwards") << backwards;
    // Reselecting 5 and then 0 checks that a knob that lost the selection gets its plain colour
    // back.
    QTest::newRow("A1, B2, C3 and back") << QList<int>{0, 5, 10, 5, 0};
}

void TestTemplatePage::knobSelectionShowsInTheLcd()
{
    QFETCH(QList<int>, clicks);
    // The LCD texts' colours: the selected knob's, and every other's.
    const QRgb selected = qRgb(18, 38, 142);
    const QRgb unselected = qRgb(0, 0, 0);
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    for (int k : clicks) {
        QAbstractButton *button = page->knobButton(k);
        // Press and release as the mouse does, rather than click(), since selection happens on the
        // press.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(page->currentKnob(), k);
        // What the screen shows: each text's pixels, drawn unsmoothed.
        for (int i = 0; i < EditorTemplate::KnobCount; ++i) {
            // grab() renders the widget as it would be drawn on screen, so the colours come from
            // the real paint and not from a stored property.
            const QImage shown = page->knobText(i)->grab().toImage();
            int inSelected = 0;
            int inUnselected = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb pixel = shown.pixel(x, y);
                    inSelected += pixel == selected;
                    inUnselected += pixel == unselected;
                }
            }
            const QString where = QStringLiteral("knob %1 after a click on knob %2").arg(i).arg(k);
            // The selected text must have pixels in its colour and none in black. Every other text
            // must have the reverse, so one stray pixel of the wrong colour fails the row.
            QVERIFY2(i == k ? inSelected > 0 && inUnselected == 0 : inSelected == 0 && inUnselected > 0,
                     qPrintable(where));
        }
    }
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
    // An empty name leaves nothing after the newline, as checked below.
    api->setString(rig.knob(0, 2, 0), QString());
    // Remote mode changes nothing without a host.
    page->btnRemote->click();
    QCOMPARE(page->txtKnobA1->text(), QStringLiteral("CC007\nVolume"));
    // The name is not shortened. The CC is padded to three digits: a stored 7 gives "007".
    QCOMPARE(page->txtKnobB1->text(), QStringLiteral("CC%1\nWWWWWWWWWWWWWWW").arg(rig.ccNumber(0, 1), 3, 10, QLatin1Char('0')));
    // With an empty name the text still ends in the newline: "CC127\n".
    QCOMPARE(page->txtKnobC1->text(), QStringLiteral("CC127\n"));
    // Without a host no knob has a tooltip.
    for (int k = 0; k < EditorTemplate::KnobCount; ++k)
        QVERIFY(page->knobButton(k)->toolTip().isEmpty());
    // The page's picture is added to the gallery, with no comparison made.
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

    // The bank flag is cleared before going online, so the online state starts with nothing stored
    // as edited.
    api->setValue(MemAddress(MemAddress::BankEditFlag), 0);
    api->setOnline(true);
    // The online state reaches the window asynchronously, so QTRY_ polls until it arrives.
    QTRY_COMPARE(rig.window->onlineValue(), 1);
    // Online with nothing edited hides Store and its flash.
    QTRY_VERIFY(!page->btnStore->isVisible());
    QVERIFY(!page->lblStoreFlash->isVisible());
    QVERIFY(!page->lblBankEditFlag->isVisible());
    // Marking the bank as edited shows Store, its flash and the bank LED again.
    QVERIFY(api->setValue(MemAddress(MemAddress::BankEditFlag), 1));
    QTRY_VERIFY(page->btnStore->isVisible());
    QVERIFY(page->lblStoreFlash->isVisible());
    QVERIFY(page->lblBankEditFlag->isVisible());
    // Going offline hides the bank LED again but leaves Store showing.
    api->setOnline(false);
    QTRY_VERIFY(!page->lblBankEditFlag->isVisible());
    QVERIFY(page->btnStore->isVisible());

    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 1));
    QTRY_VERIFY(page->lblFileEditFlag->isVisible());
    // The label shows only the last path part of the stored file name.
    QVERIFY(api->setString(MemAddress(MemAddress::FileName), QStringLiteral("/some/where/My Bank.Q7E")));
    QTRY_COMPARE(page->txtFileName->text(), QStringLiteral("My Bank.Q7E"));
}

void TestTemplatePage::storeFlash()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    // The flash's frames are compared against this picture's alpha. ARGB32 makes pixel() return a
    // real alpha value.
    const QImage base = QPixmap(QStringLiteral(":/images/t63k_btn_back_store.png")).toImage().convertToFormat(QImage::Format_ARGB32);
    // A pixel of the picture that is not fully transparent.
    QPoint probe(-1, -1);
    // The scan goes row by row. Both loops stop once probe is set, so probe ends on the first
    // fully opaque pixel.
    for (int y = 0; y < base.height() && probe.x() < 0; ++y)
        for (int x = 0; x < base.width() && probe.x() < 0; ++x)
            if (qAlpha(base.pixel(x, y)) == 255)
                probe = QPoint(x, y);
    // A picture with no opaque pixel would give no usable probe, so the test stops there.
    QVERIFY(probe.x() >= 0);
    // Two seconds of the flash: every alpha it shows at the probe.
    QSet<int> alphas;
    bool sawEmpty = false;
    QElapsedTimer clock;
    clock.start();
    // Sampling runs every 20 ms for 2.3 seconds, long enough to catch each alpha step at least
    // once. A null pixmap counts as the flash's blank phase.
    while (clock.elapsed() < 2300) {
        const QPixmap shown = page->lblStoreFlash->pixmap();
        if (shown.isNull())
            sawEmpty = true;
        else
            alphas.insert(qAlpha(shown.toImage().convertToFormat(QImage::Format_ARGB32).pixel(probe)));
        QTest::qWait(20);
    }
    // The flash must pass through an empty phase as well as its faded frames.
    QVERIFY(sawEmpty);
    // The expected set is full alpha plus nine steps. 255 * g / 255 in integer arithmetic is g
    // itself, e.g. 255 * 23 / 255 = 23, so the set is {23, 46, ..., 209, 255}: ten values.
    QSet<int> expected{255};
    for (int g : {23, 46, 69, 93, 116, 139, 162, 186, 209})
        expected.insert(255 * g / 255);
    // Comparing sets checks exactly which alphas were seen, regardless of how often or in what
    // order.
    QCOMPARE(alphas, expected);
}

void TestTemplatePage::save_data()
{
    QTest::addColumn<QString>("current");       // the bank's file name, relative to the folder
    QTest::addColumn<bool>("saveAs");           // Save As rather than Save
    // "limit" is not a dialog answer. It arms a file-size limit for the save.
    QTest::addColumn<QStringList>("answers");   // file dialog answers (relative) and buttons ("Yes", "No")
    QTest::addColumn<QString>("written");       // the file written, or empty
    QTest::addColumn<QStringList>("dialogs");   // the kinds of dialog shown, in order
    QTest::addColumn<bool>("result");

    // A lower-case .q7e name is kept and written in place, with no dialog.
    QTest::newRow("save lower-case bank file") << "old.q7e" << false << QStringList{} << "old.q7e" << QStringList{} << true;
    // Without a name, Save falls back to the Save As dialog, and the missing extension is added in
    // upper case.
    QTest::newRow("save without a name") << "" << false << QStringList{"new"} << "new.Q7E" << QStringList{"save"} << true;
    // A legacy .Q5E bank cannot be saved in place. The dialog opens, and the answer is saved with
    // .Q7E added.
    QTest::newRow("save legacy file") << "old.Q5E" << false << QStringList{"old"} << "old.Q7E" << QStringList{"save"} << true;
    // An extension other than .Q7E is kept and .Q7E is appended after it.
    QTest::newRow("extension appended") << "" << true << QStringList{"plain.txt"} << "plain.txt.Q7E" << QStringList{"save"} << true;
    QTest::newRow("lower-case answer kept") << "" << true << QStringList{"low.q7e"} << "low.q7e" << QStringList{"save"} << true;
    // An empty answer maps to an empty path, which is how the seam cancels the dialog. Nothing is
    // written and the save fails.
    QTest::newRow("cancel") << "" << true << QStringList{""} << "" << QStringList{"save"} << false;
    // No to the overwrite question returns to the file dialog. The second answer of the same name
    // is then confirmed with Yes, and the file is written.
    QTest::newRow("no then yes") << "" << true << QStringList{"taken.Q7E", "No", "taken.Q7E", "Yes"} << "taken.Q7E"
                                 << QStringList{"save", "question", "save", "question"} << true;
    // Yes to overwrite a folder of that name fails with a critical message.
    QTest::newRow("a folder of that name") << "" << true << QStringList{"dir.Q7E", "Yes"} << ""
                                           << QStringList{"save", "question", "critical"} << false;
    QTest::newRow("too long") << "" << true << QStringList{QString(300, QLatin1Char('n'))} << ""
                              << QStringList{"save", "critical"} << false;
    // The write is started under a size limit too small for the bank. The existing file must keep
    // its old bytes.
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
    // at maps a relative name into the temporary folder and keeps an empty name empty. This lets
    // an empty answer mean a cancelled dialog.
    auto at = [&](const QString &name) { return name.isEmpty() ? QString() : dir.filePath(name); };
    const QByteArray oldBytes = "old content";
    // These three files exist beforehand with known bytes, so an overwrite or its absence can be
    // told apart afterwards.
    for (const QString &existing : {QStringLiteral("old.q7e"), QStringLiteral("old.Q5E"), QStringLiteral("taken.Q7E")}) {
        QFile f(at(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(oldBytes);
    }
    // A folder named like a bank file makes the write there fail after the overwrite question.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.Q7E")));
    if (!current.isEmpty())
        QVERIFY(api->setString(MemAddress(MemAddress::FileName), at(current)));
    // The edit flag starts set, so a successful save must clear it and a failed one must leave it
    // set.
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 1));
    // File name and working folder are taken before the save, so a failed save can be checked to
    // have left them unchanged.
    const QString nameBefore = api->getString(MemAddress(MemAddress::FileName));
    const QString folderBefore = rig.window->workingFolder();

    std::unique_ptr<FileSizeLimit> limit;
    for (const QString &answer : answers) {
        // Button answers and file answers go to separate queues, each taken in order by the dialog
        // seam.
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
    // Each recorded dialog is turned into a kind string for the order check. The fields each kind
    // must carry are checked on the way.
    for (const auto &call : rig.dialogs().calls) {
        switch (call.kind) {
        case Kind::SaveFile:
            kinds << "save";
            QCOMPARE(call.caption, QStringLiteral("Save As"));
            QCOMPARE(call.filter, QStringLiteral("Q7E Files (*.Q7E)"));
            // The file dialog does not confirm overwrites itself. The page asks with its own
            // Question dialog, checked below.
            QVERIFY(call.options.testFlag(QFileDialog::DontConfirmOverwrite));
            break;
        case Kind::Question:
            kinds << "question";
            QCOMPARE(call.caption, kAppTitle);
            QVERIFY(call.text.startsWith(QStringLiteral("A file called ") + at(QStringLiteral("taken.Q7E")))
                    || call.text.startsWith(QStringLiteral("A file called ") + at(QStringLiteral("dir.Q7E"))));
            QVERIFY(call.text.endsWith(QStringLiteral(" already exists.\r\nDo you want to overwrite it?")));
            QCOMPARE(call.buttons, QMessageBox::Yes | QMessageBox::No);
            // Yes is both offered and the default button of the overwrite question.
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
    // For the legacy bank, the dialog starts from the old name without its extension.
    if (QTest::currentDataTag() == QByteArray("save legacy file"))
        QCOMPARE(saves[0].folder, at(QStringLiteral("old")));
    // With no file name, the dialog starts in the window's working folder.
    if (QTest::currentDataTag() == QByteArray("save without a name"))
        QCOMPARE(saves[0].folder, folderBefore);
    // After No, the second file dialog starts at the name that was refused.
    if (QTest::currentDataTag() == QByteArray("no then yes"))
        QCOMPARE(saves[1].folder, at(QStringLiteral("taken.Q7E")));
    if (QTest::currentDataTag() == QByteArray("a folder of that name"))
        QCOMPARE(rig.dialogs().callsOf(Kind::Critical)[0].text,
                 QStringLiteral("Document \"%1\" not saved.").arg(at(QStringLiteral("dir.Q7E"))));
    // A save that cannot be made says so, as a failed write does.
    if (QTest::currentDataTag() == QByteArray("failing write keeps the old file")
        || QTest::currentDataTag() == QByteArray("too long"))
        QCOMPARE(rig.dialogs().callsOf(Kind::Critical)[0].text, QStringLiteral("Failed in the file writing."));

    // The file kept its old content unless it was written.
    QFile taken(at(QStringLiteral("taken.Q7E")));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    // Only the row that writes taken.Q7E may change it. Every other row must leave "old content".
    if (written != QLatin1String("taken.Q7E"))
        QCOMPARE(taken.readAll(), oldBytes);
    // After a failed or cancelled save, the flag stays set and the stored file name is unchanged,
    // and there is no file to read back.
    if (written.isEmpty()) {
        QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
        QCOMPARE(api->getString(MemAddress(MemAddress::FileName)), nameBefore);
        return;
    }
    // What was written reads back as the bank.
    QFile file(at(written));
    QString error;
    // The written file must load back through the API's reader. Its error text is shown if it does
    // not.
    QVERIFY2(api->readEditorFile(1, file, false, &error), qPrintable(error));
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
    // The stored name becomes the written path. Only "save lower-case bank file" keeps the current
    // name, which is also the written one.
    QCOMPARE(api->getString(MemAddress(MemAddress::FileName)), saveAs || current != QLatin1String("old.q7e") ? at(written) : at(current));
    // The working folder moves to the written file's folder whenever a dialog chose the name:
    // always for Save As, and for Save unless the name ended in "q7e".
    if (saveAs || !current.endsWith(QLatin1String("q7e")))
        QCOMPARE(rig.window->workingFolder(), QFileInfo(at(written)).absolutePath());
}

void TestTemplatePage::initializeTemplate()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // Template 3 is shown, so initializeTemplate acts on it.
    page->btnTemplateNumber->setValue(3);
    QVERIFY(api->setString(rig.knob(3, 5, 0), QStringLiteral("Changed")));
    // Template 4 is never touched, so its knob 5 name serves as the initial value to compare
    // against.
    const QString initial = rig.displayName(4, 5);
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 0));
    page->initializeTemplate();
    QCOMPARE(rig.displayName(3, 5), initial);
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
    // Even a template that was already initial counts as an edit.
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 0));
    // The second call acts on a template that is already initial and must still set the edit flag.
    page->initializeTemplate();
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
}

void TestTemplatePage::knobButtonEvents()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    // Return does nothing without a host.
    page->btnKnobB2->setFocus();
    // Without a host, Return on a knob opens no chooser.
    QTest::keyClick(page->btnKnobB2, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());

    // A double click opens the CC chooser for the knob it selected.
    QPointer<QWidget> chooser;
    // The timer fires inside the popup's own event loop once it opens. It records the popup and
    // closes it, so the double click below returns.
    QTimer::singleShot(0, [&] {
        chooser = QApplication::activePopupWidget();
        if (chooser)
            chooser->close();
    });
    QTest::mousePress(page->btnKnobB2, Qt::LeftButton, {}, QPoint(4, 4));
    // The press before the double click selects B2 (index 5) as a real click would.
    QTest::mouseDClick(page->btnKnobB2, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(page->currentKnob(), 5);
    QVERIFY(chooser);
    QVERIFY(qobject_cast<CPopupList *>(chooser.data()));
    // QPointer turns null when the chooser object is destroyed, so this waits until the closed
    // chooser is gone.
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
                // Each action is recorded as text|shortcut, so the shortcut keys are checked as
                // well.
                texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
                enabled << action->isEnabled();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), page->btnKnobD3->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(page->btnKnobD3, &event);
        // Opening the menu on D3 selects it: 8 + 3 = 11.
        QCOMPARE(page->currentKnob(), 11);
        QCOMPARE(texts, (QStringList{"&Copy|Ctrl+C", "&Paste|Ctrl+V"}));
        QCOMPARE(enabled, (QList<bool>{true, knobOnClipboard}));
        // A1 is selected between passes, so the second menu's selection of D3 is again a change.
        page->btnKnobA1->click();
    }
    // No QMenu is left as a child of the page after both menus closed.
    QVERIFY(page->findChildren<QMenu *>().isEmpty());
}

void TestTemplatePage::hostParts_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<bool>("pluginButton");
    // hostParts covers one visibility shared by all these widgets. The LCD labels are checked
    // separately.
    QTest::addColumn<bool>("hostParts");   // the remote/CC buttons, the plug-in and parameter fields
    QTest::addColumn<bool>("remoteLabel");
    QTest::addColumn<bool>("ccLabel");
    QTest::newRow("fixture host, remote") << Host::Fixture << 0 << true << true << true << false;
    QTest::newRow("fixture host, CC") << Host::Fixture << 1 << true << true << false << true;
    QTest::newRow("host before its analysis") << Host::FixtureWithoutDatabase << 0 << true << true << true << false;
    // With Other chosen, the remote type still shows the CC label and hides every host part.
    QTest::newRow("Other chosen, remote") << Host::OtherChosen << 0 << false << false << false << true;
}

void TestTemplatePage::hostParts()
{
    QFETCH(Host, host);
    QFETCH(int, controlType);
    QFETCH(bool, pluginButton);
    QFETCH(bool, hostParts);
    QFETCH(bool, remoteLabel);
    QFETCH(bool, ccLabel);
    TemplatePageRig rig(host);
    EditorTemplate *page = rig.page;
    // No overlay panel is open at start for any host kind.
    QCOMPARE(rig.window->overlayCount(), 0);
    (controlType == 0 ? page->btnRemote : page->btnCC)->click();
    // The clicked type button writes the control type of template 0 knob 0's template into memory.
    QCOMPARE(rig.api()->getValue(MemAddress(0, 0, MemAddress::ControlType))->value(), controlType);
    QCOMPARE(page->btnVSTiName->isVisible(), pluginButton);
    // Each element is cast to QWidget* so the braced list has one element type for the range loop.
    for (QWidget *part : {static_cast<QWidget *>(page->btnRemote), static_cast<QWidget *>(page->btnCC),
                          static_cast<QWidget *>(page->btnRemotePanel), static_cast<QWidget *>(page->btnCCPanel),
                          static_cast<QWidget *>(page->txtRemoteControlParameter),
                          static_cast<QWidget *>(page->btnRemoteControlParameter),
                          static_cast<QWidget *>(page->editVSTiName)})
        QVERIFY2(part->isVisible() == hostParts, qPrintable(part->objectName()));
    QCOMPARE(page->lblRemote->isVisible(), remoteLabel);
    QCOMPARE(page->lblCC->isVisible(), ccLabel);
}

void TestTemplatePage::lcdTexts_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<QString>("plugin");        // as a template stores it
    QTest::addColumn<QString>("remoteNumber");
    QTest::addColumn<int>("ccNumber");
    QTest::addColumn<QString>("displayName");
    // A text ending in the elide mark is matched by prefix and fit, not exactly.
    QTest::addColumn<QString>("text");          // ending in the elide mark: the name cut to fit
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("parameter");     // the parameter display

    const QString aurora = QStringLiteral("AuroraPadMac");
    const QString attack = QStringLiteral("Filter - Envelope - Attack");
    const QString vibrato = QStringLiteral("Oscillators - Osc 1 - Modulation - Vibrato Depth Amount");
    // The elide mark as a string, appended to the prefix that must survive the cut.
    const QString cut = QString(kElideMark);
    QTest::newRow("remote: host parameter") << Host::Fixture << 0 << aurora << "100000401" << 7 << "Volume"
                                            << "Volume" << "" << "Volume";
    QTest::newRow("remote: quick control") << Host::Fixture << 0 << aurora << "100000003" << 7 << "Volume"
                                           << "QuickCtrl3" << "QuickCtrl - QuickCtrl3" << "QuickCtrl - QuickCtrl3";
    QTest::newRow("remote: nested parameter") << Host::Fixture << 0 << aurora << "000001070" << 7 << "Volume"
                                              << "Attack" << attack << attack;
    // Same data as the nested row. The test upper-cases the number before use, so the lookup must
    // not depend on case.
    QTest::newRow("remote: upper-case number") << Host::Fixture << 0 << aurora << "000001070" << 7 << "Volume"
                                               << "Attack" << attack << attack;
    QTest::newRow("remote: parameter outside groups") << Host::Fixture << 0 << aurora << "000001072" << 7 << ""
                                                      << "Master" << "" << "Master";
    QTest::newRow("remote: name cut to the display") << Host::Fixture << 0 << aurora << "00000106b" << 7 << ""
                                                     << "Vibrato" + cut << vibrato << vibrato;
    // A number the plug-in does not list shows nothing: no text, no tooltip, no parameter.
    QTest::newRow("remote: no name path") << Host::Fixture << 0 << aurora << "000009999" << 7 << "Volume" << ""
                                          << "" << "";
    QTest::newRow("remote: plug-in without parameters") << Host::Fixture << 0 << "CelestaBox" << "000001069" << 7
                                                        << "Volume" << "" << "" << "";
    QTest::newRow("remote: unknown plug-in") << Host::Fixture << 0 << "Nobody" << "000001070" << 7 << "Volume" << ""
                                             << "" << "";
    QTest::newRow("CC: short name") << Host::Fixture << 1 << aurora << "000001070" << 7 << "Volume"
                                    << "CC007\nVolume" << "" << attack;
    // The 12-character name is cut to fit the display. The tooltip keeps the full name.
    QTest::newRow("CC: name cut to the display") << Host::Fixture << 1 << aurora << "000009999" << 91
                                                 << "WWWWWWWWWWWW" << "CC091\nWW" + cut << "WWWWWWWWWWWW" << "";
    QTest::newRow("CC: empty name") << Host::Fixture << 1 << aurora << "000009999" << 0 << "" << "CC000\n" << ""
                                    << "";
    // With Other chosen, the remote type still shows the CC form and the full name, with no
    // tooltip or parameter.
    QTest::newRow("Other: remote type shows the CC form uncut") << Host::OtherChosen << 0 << aurora << "000001070"
                                                                << 5 << "WWWWWWWWWWWW" << "CC005\nWWWWWWWWWWWW"
                                                                << "" << "";
}

void TestTemplatePage::lcdTexts()
{
    QFETCH(Host, host);
    QFETCH(int, controlType);
    QFETCH(QString, plugin);
    QFETCH(QString, remoteNumber);
    QFETCH(int, ccNumber);
    QFETCH(QString, displayName);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, parameter);
    // The upper-casing happens before anything is written, so the stored number, checked at the
    // next write, is upper case.
    if (QTest::currentDataTag() == QByteArray("remote: upper-case number"))
        remoteNumber = remoteNumber.toUpper();

    TemplatePageRig rig(host);
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // Template 7 and knob 9 (B3 = 8 + 1) are used, so nothing depends on the first template or
    // knob.
    constexpr int t = 7;
    constexpr int k = 9; // B3
    page->btnTemplateNumber->setValue(t);
    // The knob is selected before the writes, so the parameter display shows this knob.
    page->knobButton(k)->click();
    // Written behind the page's back, as the keyboard or a file would: the
    // page follows through its notifiers.
    QVERIFY(api->setString(MemAddress(0, t, MemAddress::VstiName), plugin));
    api->setString(rig.knob(t, k, 3), remoteNumber);
    // The remote number is stored as written, case included.
    QCOMPARE(rig.remoteNumber(t, k), remoteNumber);
    api->setValue(rig.knob(t, k, 1), ccNumber);
    api->setString(rig.knob(t, k, 0), displayName);
    QCOMPARE(rig.displayName(t, k), displayName);
    // The control type is written last. Every row's display is then built from the full set of
    // fields.
    api->setValue(MemAddress(0, t, MemAddress::ControlType), controlType);

    const QString shown = page->knobText(k)->text();
    if (text.endsWith(kElideMark)) {
        // Cut, not to a fixed length but to what the display's font fits.
        QVERIFY2(shown.startsWith(text.chopped(1)) && shown.endsWith(kElideMark), qPrintable(shown));
        // In remote form there is no newline, so indexOf gives -1 and mid(0) takes the whole text
        // as the name.
        const QString name = shown.mid(shown.indexOf(QLatin1Char('\n')) + 1);
        // The cut name must fit within the text widget's width in its own font.
        QVERIFY(QFontMetrics(page->knobText(k)->font()).horizontalAdvance(name) <= page->knobText(k)->width());
    } else {
        QCOMPARE(shown, text);
    }
    QCOMPARE(page->knobButton(k)->toolTip(), toolTip);
    QCOMPARE(page->txtRemoteControlParameter->text(), parameter);
    // The other knobs keep their own texts.
    QVERIFY(page->knobText(k - 1)->text() != shown || shown.isEmpty());
    if (host == Host::Fixture && QTest::currentDataTag() == QByteArray("remote: nested parameter"))
        gallery::shoot(page, QStringLiteral("remote"));
    if (QTest::currentDataTag() == QByteArray("remote: name cut to the display"))
        gallery::shoot(page, QStringLiteral("remote-cut-name"));
    if (QTest::currentDataTag() == QByteArray("CC: name cut to the display"))
        gallery::shoot(page, QStringLiteral("cc-cut-name"));

    // The parameter display follows the selected knob.
    api->setString(rig.knob(t, 0, 3), QStringLiteral("100001069"));
    page->knobButton(0)->click();
    QCOMPARE(page->txtRemoteControlParameter->text(), QStringLiteral("Pan Left-Right"));
}

void TestTemplatePage::knobButtonEventsPerHost_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<QString>("doubleClick");   // the chooser opened: "tree", "list"
    // Return opens the tree only where a double click does under a host in remote type. Otherwise
    // nothing opens.
    QTest::addColumn<QString>("returnKey");     // "tree" or "none"
    QTest::newRow("host, remote") << Host::Fixture << 0 << "tree" << "tree";
    QTest::newRow("host, CC") << Host::Fixture << 1 << "list" << "none";
    // A host whose database is missing still gets the remote tree, as with its database.
    QTest::newRow("host before its analysis, remote") << Host::FixtureWithoutDatabase << 0 << "tree" << "tree";
    QTest::newRow("Other, remote") << Host::OtherChosen << 0 << "list" << "none";
    QTest::newRow("Other, CC") << Host::OtherChosen << 1 << "list" << "none";
}

void TestTemplatePage::knobButtonEventsPerHost()
{
    QFETCH(Host, host);
    QFETCH(int, controlType);
    QFETCH(QString, doubleClick);
    QFETCH(QString, returnKey);
    TemplatePageRig rig(host);
    EditorTemplate *page = rig.page;
    RemoteMemAPI *api = rig.api();
    // A write reports whether it changed anything.
    api->setValue(MemAddress(0, 0, MemAddress::ControlType), controlType);
    // The edit flag is cleared so that any write made while choosers open and close would show up
    // below.
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);

    // What opens while fn runs, closed without a choice.
    auto opened = [](const std::function<void()> &fn) {
        QString kind = QStringLiteral("none");
        // The timer records which kind of popup opened and closes it without a choice. Without a
        // popup kind stays "none".
        QTimer::singleShot(0, [&] {
            QWidget *popup = QApplication::activePopupWidget();
            if (qobject_cast<CPopupTree *>(popup))
                kind = QStringLiteral("tree");
            else if (qobject_cast<CPopupList *>(popup))
                kind = QStringLiteral("list");
            else if (popup)
                kind = QStringLiteral("other");
            if (popup)
                popup->close();
        });
        fn();
        // If fn opened no popup, the pending timer fires here, before kind is returned, and finds
        // nothing.
        QCoreApplication::processEvents();
        return kind;
    };
    QCOMPARE(opened([&] {
                 QTest::mousePress(page->btnKnobC3, Qt::LeftButton, {}, QPoint(4, 4));
                 QTest::mouseDClick(page->btnKnobC3, Qt::LeftButton, {}, QPoint(4, 4));
             }),
             doubleClick);
    // The press before the double click selects C3 = 8 + 2 = 10.
    QCOMPARE(page->currentKnob(), 10);
    page->btnKnobC3->setFocus();
    QCOMPARE(opened([&] { QTest::keyClick(page->btnKnobC3, Qt::Key_Return); }), returnKey);
    // Keypad Enter must act the same as Return.
    QCOMPARE(opened([&] { QTest::keyClick(page->btnKnobC3, Qt::Key_Enter, Qt::KeypadModifier); }), returnKey);
    // Closed without a choice, nothing was written.
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
    // Opening and closing choosers must not change the control type.
    QCOMPARE(api->getValue(MemAddress(0, 0, MemAddress::ControlType))->value(), controlType);

    // The context menu is the same everywhere.
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            texts << action->text();
        menu->close();
    });
    // A keyboard-reason context menu on A3 must also select the knob, index 8.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(3, 3), page->btnKnobA3->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(page->btnKnobA3, &event);
    QCOMPARE(page->currentKnob(), 8);
    // Only the texts are compared here, so the rows agree whatever the shortcuts.
    QCOMPARE(texts, (QStringList{"&Copy", "&Paste"}));

    // With an overlay panel open, Return belongs to the panel.
    if (returnKey == QLatin1String("tree")) {
        // fileSetup is invoked by name through the meta-object, and opens one overlay panel.
        QVERIFY(QMetaObject::invokeMethod(rig.window, "fileSetup"));
        QCOMPARE(rig.window->overlayCount(), 1);
        page->btnKnobA3->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The press goes straight to the knob button, yet with the overlay open nothing must pop
        // up.
        QCOMPARE(opened([&] { QApplication::sendEvent(page->btnKnobA3, &press); }), QStringLiteral("none"));
    }
}

QTEST_MAIN(TestTemplatePage)
#include "tst_templatepage.moc"
