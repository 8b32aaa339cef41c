// The library page in the real main window: opening it on the edit
// buffer, importing real bank files (and refusing broken ones with the
// reader's own words), the import button, Apply with and without changes
// and the three resets, the preview for each host and control type, its
// keys beside the overlays, and the main window's commands that reach it.

#include "librarypagerig.h"

#include "common/cputimer.h"
#include "common/fittingtexts.h"
#include "common/gallery.h"

#include "ui/about.h"
#include "ui/autosync.h"
#include "ui/resetstoredconfirm.h"
#include "ui/restorehwconfirm.h"
#include "ui/factorysetconfirm.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QThread>

#include <atomic>
#include <thread>

using Kind = RecordingUiDialogs::Kind;

namespace {

const MemAddress kCurrentTemplate(0, MemAddress::CurrentTemplateNumber);

// One template of dumpTemplates(): its 3 fields and 12 knobs of 4.
QString templateDump(RemoteMemAPI *api, int bank, int t)
{
    return dumpTemplates(*api, bank).section(QLatin1Char('|'), t * 51, t * 51 + 50);
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// True when another thread can take the memory's data lock within a second.
bool dataLockFree(RemoteMemAPI *api)
{
    std::atomic<bool> taken{false};
    std::thread other([&] {
        api->getValue(kCurrentTemplate);
        taken = true;
    });
    for (int i = 0; i < 100 && !taken; ++i)
        QThread::msleep(10);
    const bool free = taken;
    if (!free) {
        // Let the other thread finish before the memory goes: the lock is
        // the GUI thread's, and a test failing here would leave it stuck.
        qWarning("the data lock is held");
    }
    other.detach();
    return free;
}

} // namespace

class TestLibraryPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }
    void cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

    void opening();
    void longNames();
    void aBankWithALongGrapheme_data();
    void aBankWithALongGrapheme();
    void importBank_data();
    void importBank();
    void importBrokenFile_data();
    void importBrokenFile();
    void importTemplate();
    void apply_data();
    void apply();
    void slotsByName_data();
    void slotsByName();
    void cancel();
    void preview_data();
    void preview();
    void previewFollowsSelection();
    void keys_data();
    void keys();
    void escapeUnderAutoSync();
    void editCommands();
    void resetsThroughTheQuestions_data();
    void resetsThroughTheQuestions();
};

void TestLibraryPage::opening()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    for (int t = 0; t < 50; ++t)
        api->setString(MemAddress(0, t, MemAddress::TemplateName), QStringLiteral("Name %1").arg(t));
    rig.open(37);
    EditorLibrary *library = rig.library;
    // The working bank is a copy of the edit buffer, not counted as an edit.
    QCOMPARE(dumpTemplates(*api, 5), dumpTemplates(*api, 0));
    QCOMPARE(rig.libraryEditFlag(), 0);
    QCOMPARE(library->listTemplate->rowCount(), 50);
    QCOMPARE(library->listTemplate->cellText(0, 0), QStringLiteral("01  Name 0"));
    QCOMPARE(library->listTemplate->cellText(9, 0), QStringLiteral("10  Name 9"));
    QCOMPARE(library->listTemplate->cellText(49, 0), QStringLiteral("50  Name 49"));
    // On the template page's template, in view, with the focus.
    QCOMPARE(library->listTemplate->value(), 37);
    QVERIFY(!library->listTemplate->rowRect(37).isNull());
    QTRY_VERIFY(library->listTemplate->hasFocus());
    QVERIFY(library->isLibrarySelected());
    QVERIFY(library->listTemplate->isListSelected());
    // Nothing imported yet.
    QVERIFY(!library->listImport->isVisible());
    QVERIFY(!library->scrollImport->isVisible());
    QVERIFY(!library->btnImport->isVisible());
    QVERIFY(!library->txtFileName->isVisible());
    QVERIFY(library->keysEnabled());
    // A name changed meanwhile shows at once.
    api->setString(MemAddress(5, 3, MemAddress::TemplateName), QStringLiteral("Renamed"));
    QCOMPARE(library->listTemplate->cellText(3, 0), QStringLiteral("04  Renamed"));
    const QImage shot = gallery::shoot(rig.window, QStringLiteral("library opened"));
    // Before a file is read there is no import list, file name or Import,
    // and without a host no plug-in name or remote tab in the preview:
    // what is hidden leaves bare panel.
    const auto onWindow = [&](const QRect &r) { return QRect(library->mapTo(rig.window, r.topLeft()), r.size()); };
    QVERIFY(!library->txtVSTi->isVisible() && !library->lblRemote->isVisible());
    for (const QRect &hidden : {QRect(0, 20, 166, 216), QRect(222, 21, 54, 15), QRect(0, 259, 84, 143),
                                QRect(84, 259, 180, 22)})
        QCOMPARE(gallery::drawnIn(shot, onWindow(hidden)), QString());
}

void TestLibraryPage::longNames()
{
    // Names of any length, as a bank file may hold them. The page's rows
    // keep only about what reaches past the list's width, and show what
    // rows of the first 300 characters of the names show.
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    QStringList names;
    for (int t = 0; t < 50; ++t) {
        names << fittingtexts::longName(t + 1, 5000);
        api->setString(MemAddress(0, t, MemAddress::TemplateName), names.last());
    }
    rig.open(3);
    CListView *list = rig.library->listTemplate;
    for (int t = 0; t < 50; ++t) {
        const QString row = list->cellText(t, 0);
        QVERIFY2(row.size() < 100, qPrintable(QStringLiteral("row %1 holds %2 characters").arg(t).arg(row.size())));
        QCOMPARE(row.left(4), QString::asprintf("%02d  ", t + 1));
        QVERIFY(names[t].startsWith(row.mid(4)));
    }
    gallery::shoot(rig.window, QStringLiteral("library with long names"));
    const QImage shown = list->grab().toImage();

    for (int t = 0; t < 50; ++t)
        QVERIFY(list->setRow(t, {QString::asprintf("%02d  ", t + 1) + names[t].left(300)}));
    QCOMPARE(list->grab().toImage(), shown);
}

void TestLibraryPage::aBankWithALongGrapheme_data()
{
    fittingtexts::addLongGraphemeRows();
}

void TestLibraryPage::aBankWithALongGrapheme()
{
    QFETCH(int, index);
    // A bank file whose edit buffer's template 1 is named with a hundred
    // thousand characters that start with no character a reader knows (a
    // letter under accents, zero-width spaces, ...), opened through the
    // main window. The Library button then keeps the window from its event
    // loop for some milliseconds of processor time (it took seconds), and
    // the row shows what a row of the name's first 5000 characters shows.
    const QString name = fittingtexts::longGraphemes(100'000).at(index).second;
    LibraryPageRig rig;
    const QString fileName = rig.path(QStringLiteral("Long grapheme.Q7E"));
    {
        RemoteMemAPI source;
        fillBank(source, 1, 41);
        fillBank(source, 0, 42);
        source.setString(MemAddress(0, 0, MemAddress::TemplateName), name);
        QFile file(fileName);
        QString error;
        QVERIFY2(source.writeEditorFile(1, file, &error), qPrintable(error));
    }
    bool opened = false;
    QVERIFY(QMetaObject::invokeMethod(rig.window, "fileOpen", Q_RETURN_ARG(bool, opened), Q_ARG(QString, fileName)));
    QVERIFY(opened);
    QCOMPARE(rig.templateName(0, 0), name);
    QCoreApplication::processEvents();

    ThreadCpuTimer clock;
    clock.start();
    rig.open(0);
    CListView *list = rig.library->listTemplate;
    const QImage shown = list->grab().toImage();
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QStringLiteral("%1 ms of processor time").arg(clock.elapsed())));

    const QString row = list->cellText(0, 0);
    QVERIFY2(row.size() < 1000, qPrintable(QStringLiteral("the row holds %1 characters").arg(row.size())));
    QCOMPARE(row.left(4), QStringLiteral("01  "));
    QVERIFY(name.startsWith(row.mid(4)));
    QVERIFY(list->displayText(0, 0).startsWith(QStringLiteral("01  ") + name.left(1)));
    QVERIFY(list->displayText(0, 0).endsWith(QStringLiteral("...")));
    if (index == 0)
        gallery::shoot(rig.window, QStringLiteral("library with a letter under accents"));

    QVERIFY(list->setRow(0, {QStringLiteral("01  ") + name.left(5000)}));
    QCOMPARE(list->grab().toImage(), shown);
}

void TestLibraryPage::importBank_data()
{
    QTest::addColumn<QString>("file"); // "factory", or a file written here with that suffix
    QTest::newRow("factory bank") << "factory";
    QTest::newRow("written bank file") << "Written Bank.Q7E";
    QTest::newRow(".Q5E copy") << "Older.Q5E";
}

void TestLibraryPage::importBank()
{
    QFETCH(QString, file);
    LibraryPageRig rig(Host::Fixture);
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 1, 21);
    rig.open(2);
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    const QString bank0 = dumpBank(*api, 0), bank1 = dumpBank(*api, 1), bank5 = dumpBank(*api, 5);
    const QString fileName = file == "factory" ? QStringLiteral(EDITOR_FIXTURES_DIR "/../../resources/BankPreset1.Q7E")
                                               : rig.writeBankFile(file, 31);
    // What the file holds, read by the memory on its own.
    RemoteMemAPI reference;
    QFile in(fileName);
    QString error;
    QVERIFY(reference.readEditorFile(1, in, false, &error));

    rig.importFile(fileName);
    QCOMPARE(rig.dialogs().calls.size(), 1);
    const RecordingUiDialogs::Call call = rig.dialogs().calls.first();
    QCOMPARE(call.kind, Kind::OpenFile);
    QCOMPARE(call.caption, QStringLiteral("File Select"));
    QCOMPARE(call.filter, QStringLiteral("Q7E Files (*.Q7E);;Q5E Files (*.Q5E)"));
    QCOMPARE(call.parent, rig.library);

    EditorLibrary *library = rig.library;
    QCOMPARE(dumpTemplates(*api, 4), dumpTemplates(reference, 1));
    QCOMPARE(api->bankAvailableFlag(4)->value(), 1);
    QVERIFY(library->isImportLoaded());
    QVERIFY(library->listImport->isVisible());
    QVERIFY(library->scrollImport->isVisible());
    QVERIFY(library->btnImport->isVisible());
    QVERIFY(library->txtFileName->isVisible());
    QCOMPARE(library->txtFileName->text(), QFileInfo(fileName).fileName());
    for (int t : {0, 17, 49}) {
        QCOMPARE(library->listImport->cellText(t, 0),
                 QString::asprintf("%02d  ", t + 1) + reference.getString(MemAddress(1, t, MemAddress::TemplateName)));
    }
    // The import list stands at its top, the library list keeps the
    // selection; nothing else changed.
    QCOMPARE(library->listImport->value(), 0);
    QVERIFY(library->isLibrarySelected());
    QVERIFY(!library->listImport->isListSelected());
    QCOMPARE(dumpBank(*api, 0), bank0);
    QCOMPARE(dumpBank(*api, 1), bank1);
    QCOMPARE(dumpBank(*api, 5), bank5);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QCOMPARE(rig.fileEditFlag(), 0);
    // The next dialog starts in the file's folder.
    QCOMPARE(rig.window->workingFolder(), QFileInfo(fileName).absolutePath());
    if (file == "factory")
        gallery::shoot(rig.window, QStringLiteral("library with the import list"));
}

void TestLibraryPage::importBrokenFile_data()
{
    // "replace:" takes pairs "old|new" separated by "~".
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("error"); // how the reader's text starts
    QTest::newRow("missing file") << "missing" << "File was not found.";
    QTest::newRow("folder") << "folder" << "File could not be opened.";
    QTest::newRow("not XML") << "text:this is not XML" << "Parse error at line 1. (";
    QTest::newRow("empty file") << "text:" << "Parse error at line ";
    QTest::newRow("wrong document type") << "replace:TARV3_TARV5RemoteEditorFile|OtherFile"
                                         << "File is not an editor file.";
    QTest::newRow("wrong root") << "replace:<bank version|<bunk version~</bank>|</bunk>" << "Root tag ID name is different.";
    QTest::newRow("version 1.1") << "replace:version=\"1.0\"|version=\"1.1\""
                                 << "It doesn't correspond to this version.";
    QTest::newRow("template element") << "replace:<template50>|<template51>~</template50>|</template51>" << "Parameter is not found.";
}

// A broken file after a good one: the reader's own text in the box, every
// bank and flag as it was, and bank 4 no longer available.
void TestLibraryPage::importBrokenFile()
{
    QFETCH(QString, breakage);
    QFETCH(QString, error);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    rig.open(0);
    rig.importFile(rig.writeBankFile(QStringLiteral("good.Q7E"), 41));
    QVERIFY(rig.library->isImportLoaded());
    api->copyTemplate(4, 2, 5, 6);
    api->setValue(MemAddress(MemAddress::FileEditFlag), 1);
    const QString banks = dumpBank(*api, 0) + dumpBank(*api, 1) + dumpBank(*api, 4) + dumpBank(*api, 5);

    QString fileName = rig.path(QStringLiteral("broken.Q7E"));
    const QString kind = breakage.section(QLatin1Char(':'), 0, 0);
    const QString arg = breakage.section(QLatin1Char(':'), 1);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(fileName));
    } else if (kind == "text") {
        QFile out(fileName);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(arg.toUtf8());
    } else if (kind == "replace") {
        QFile good(rig.writeBankFile(QStringLiteral("source.Q7E"), 42));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        for (const QString &pair : arg.split(QLatin1Char('~'))) {
            QVERIFY(bytes.contains(pair.section(QLatin1Char('|'), 0, 0).toUtf8()));
            bytes.replace(pair.section(QLatin1Char('|'), 0, 0).toUtf8(), pair.section(QLatin1Char('|'), 1).toUtf8());
        }
        QFile out(fileName);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // The reader's words for this file.
    QString expected;
    {
        RemoteMemAPI reference;
        QFile in(fileName);
        QVERIFY(!reference.readEditorFile(4, in, false, &expected));
        QVERIFY2(expected.startsWith(error), qPrintable(expected));
    }

    rig.dialogs().calls.clear();
    rig.importFile(fileName);
    const QList<RecordingUiDialogs::Call> boxes = rig.dialogs().callsOf(Kind::Critical);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, expected);
    QCOMPARE(boxes[0].caption, QStringLiteral("TARV3/TARV5 Remote Editor"));
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(dumpBank(*api, 0) + dumpBank(*api, 1) + dumpBank(*api, 4) + dumpBank(*api, 5), banks);
    QCOMPARE(rig.fileEditFlag(), 1);
    QCOMPARE(rig.libraryEditFlag(), 1);
    QCOMPARE(api->bankAvailableFlag(4)->value(), 0);
    QVERIFY(!rig.library->isImportLoaded());
    // The next dialog starts where the broken file was.
    QCOMPARE(rig.window->workingFolder(), QFileInfo(fileName).absolutePath());

    // Cancelled in the dialog: nothing happens at all.
    rig.dialogs().calls.clear();
    rig.importFile(QString());
    QCOMPARE(rig.dialogs().calls.size(), 1);
    QCOMPARE(api->bankAvailableFlag(4)->value(), 0);
}

// The import button copies the import list's template over the library
// list's, flashing the library row while it is in view.
void TestLibraryPage::importTemplate()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    rig.open(10);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 51));
    EditorLibrary *library = rig.library;
    library->listImport->setValue(3);
    const QString imported = templateDump(api, 4, 3);

    library->btnImport->click();
    QCOMPARE(templateDump(api, 5, 10), imported);
    QCOMPARE(rig.libraryEditFlag(), 1);
    QCOMPARE(library->listTemplate->cellText(10, 0), QStringLiteral("11  ") + rig.templateName(4, 3));
    QCOMPARE(rig.flashes(), QList<QRect>{rig.rowFlash(10)});
    QTRY_VERIFY(rig.flashes().isEmpty());

    // A row out of view is copied all the same, without a flash (no rectangle,
    // which would flash the whole page).
    library->scrollTemplate->setValue(30);
    QVERIFY(library->listTemplate->rowRect(10).isNull());
    library->listImport->setValue(4);
    library->btnImport->click();
    QCOMPARE(library->listTemplate->cellText(10, 0), QStringLiteral("11  ") + rig.templateName(4, 4));
    QVERIFY(rig.flashes().isEmpty());
    QVERIFY(library->findChildren<FlashFrame *>().isEmpty());
}

void TestLibraryPage::apply_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chosen");       // the library row when OK is pressed
    QTest::addColumn<int>("bank0From");    // the bank whose templates bank 0 holds after
    QTest::addColumn<int>("bank1From");
    QTest::addColumn<int>("fileEdit");
    QTest::addColumn<bool>("store");
    QTest::addColumn<bool>("endMarker");
    // Banks: 0 the edit buffer (seed 10), 1 to 3 filled, 5 the working bank
    // (bank 0 with template 0 copied over 4 when changed), 8 the factory set.
    QTest::newRow("OK without changes") << "ok" << 9 << 0 << 1 << 1 << false << false;
    QTest::newRow("OK without changes, same template") << "ok" << 4 << 0 << 1 << 0 << false << false;
    QTest::newRow("OK with changes") << "ok changed" << 9 << 5 << 1 << 1 << false << false;
    QTest::newRow("OK with changes, same template") << "ok changed" << 4 << 5 << 1 << 1 << false << false;
    QTest::newRow("Reset to Stored Data") << "reset stored" << 9 << 1 << 1 << 1 << true << false;
    QTest::newRow("Reset to Original Data at Startup") << "restore" << 9 << 3 << 2 << 1 << false << true;
    QTest::newRow("Reset to Factory Settings") << "factory" << 9 << 8 << 1 << 1 << true << false;
    QTest::newRow("Factory Settings from the template page") << "factory on template page" << 4 << 8 << 1 << 1
                                                             << true << false;
}

// Offline: the working bank goes to the edit buffer, the chosen template
// becomes current, and the keyboard is left alone.
void TestLibraryPage::apply()
{
    QFETCH(QString, action);
    QFETCH(int, chosen);
    QFETCH(int, bank0From);
    QFETCH(int, bank1From);
    QFETCH(int, fileEdit);
    QFETCH(bool, store);
    QFETCH(bool, endMarker);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorMainWindow *w = rig.window;
    fillBank(*api, 0, 10);
    for (int bank : {1, 2, 3})
        fillBank(*api, bank, 10 + bank);
    api->setBankAvailableFlag(1, 2);
    api->setBankAvailableFlag(1, 3);
    QCOMPARE(rig.templateName(8, 0).isEmpty(), false); // the factory file's
    rig.open(4);
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    if (action == "ok changed")
        api->copyTemplate(5, 0, 5, 4);
    QMap<int, QString> before;
    for (int bank : {0, 1, 2, 3, 5, 8})
        before[bank] = dumpTemplates(*api, bank);
    rig.library->listTemplate->setValue(chosen);

    if (action.startsWith("ok"))
        rig.library->btnOK->click();
    else if (action == "reset stored")
        w->confirmResetStored();
    else if (action == "restore")
        w->confirmRestoreHW();
    else if (action == "factory")
        w->confirmResetFactory();
    else if (action == "factory on template page") {
        rig.library->btnCancel->click();
        w->confirmResetFactory();
    }

    QCOMPARE(dumpTemplates(*api, 0), before[bank0From]);
    QCOMPARE(dumpTemplates(*api, 1), before[bank1From]);
    QCOMPARE(rig.value(kCurrentTemplate), chosen);
    QCOMPARE(rig.fileEditFlag(), fileEdit);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QCOMPARE(api->isStoreAfterTransmit(), store);
    QCOMPARE(api->isEndMarkerAfterTransmit(), endMarker);
    // Back on the template page, on the chosen template; offline, nothing
    // goes to the keyboard.
    QCOMPARE(w->currentPage(), 0);
    QCOMPARE(rig.page->currentTemplateNumber(), chosen);
    QVERIFY(!w->autoSyncPanel());
    QVERIFY(!api->isOnline());
    QVERIFY(api->isUpdateIdle());
    QVERIFY(dataLockFree(api));
}

void TestLibraryPage::slotsByName_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QVariant>("argument"); // an int, an EResetMenuItems, or none
    QTest::addColumn<bool>("importSelected");
    QTest::addColumn<int>("current");       // the edit buffer's current template after it
    QTest::addColumn<int>("page");          // the main window's page after it
    QTest::addColumn<bool>("applied");      // the working bank went to the edit buffer

    // Opened on template 4, with the library list on row 9 and the working
    // bank changed.
    QTest::newRow("editTemplate(int)") << QByteArray("editTemplate") << QVariant(12) << false << 12 << 0 << false;
    QTest::newRow("editTemplate(int), negative: the list's row")
        << QByteArray("editTemplate") << QVariant(-1) << false << 9 << 0 << false;
    QTest::newRow("editTemplate()") << QByteArray("editTemplate") << QVariant() << false << 9 << 0 << false;
    QTest::newRow("editTemplate(int), import list selected")
        << QByteArray("editTemplate") << QVariant(12) << true << 4 << 1 << false;
    QTest::newRow("editTemplate(), import list selected")
        << QByteArray("editTemplate") << QVariant() << true << 4 << 1 << false;
    QTest::newRow("decide(EResetMenuItems)")
        << QByteArray("decide") << QVariant::fromValue(EResetMenuItems::noReset) << false << 9 << 0 << true;
    QTest::newRow("decide(EResetMenuItems), import list selected")
        << QByteArray("decide") << QVariant::fromValue(EResetMenuItems::noReset) << true << 9 << 0 << true;
    QTest::newRow("updateBankNumber()") << QByteArray("updateBankNumber") << QVariant() << false << 4 << 1 << false;
    QTest::newRow("abortEditBankName()") << QByteArray("abortEditBankName") << QVariant() << false << 4 << 1
                                         << false;
}

// The page's slots as they are called by name.
void TestLibraryPage::slotsByName()
{
    QFETCH(QByteArray, slot);
    QFETCH(QVariant, argument);
    QFETCH(bool, importSelected);
    QFETCH(int, current);
    QFETCH(int, page);
    QFETCH(bool, applied);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorLibrary *library = rig.library;
    fillBank(*api, 0, 10);
    rig.open(4);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 61));
    api->copyTemplate(4, 0, 5, 4);
    QCOMPARE(rig.libraryEditFlag(), 1);
    const QString bank0 = dumpTemplates(*api, 0);
    const QString bank5 = dumpTemplates(*api, 5);
    if (importSelected) {
        QTest::mouseClick(library->listImport, Qt::LeftButton, {}, library->listImport->rowRect(7).center());
        QVERIFY(!library->isLibrarySelected());
    }
    library->listTemplate->setValue(9);

    bool called = false;
    if (!argument.isValid())
        called = QMetaObject::invokeMethod(library, slot.constData());
    else if (argument.typeId() == QMetaType::Int)
        called = QMetaObject::invokeMethod(library, slot.constData(), Q_ARG(int, argument.toInt()));
    else
        called = QMetaObject::invokeMethod(library, slot.constData(),
                                           Q_ARG(EResetMenuItems, argument.value<EResetMenuItems>()));
    QVERIFY2(called, slot.constData());

    QCOMPARE(rig.value(kCurrentTemplate), current);
    QCOMPARE(rig.window->currentPage(), page);
    QCOMPARE(dumpTemplates(*api, 0), applied ? bank5 : bank0);
    QCOMPARE(rig.libraryEditFlag(), applied ? 0 : 1);
    QVERIFY(!rig.window->autoSyncPanel());
}

void TestLibraryPage::cancel()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 0, 3);
    rig.open(5);
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    const QString bank0 = dumpBank(*api, 0);
    api->swapTemplates(5, 1, 5, 2);
    rig.library->listTemplate->setValue(8);
    QCOMPARE(rig.libraryEditFlag(), 1);
    rig.library->btnCancel->click();
    QCOMPARE(rig.window->currentPage(), 0);
    QCOMPARE(dumpBank(*api, 0), bank0);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QCOMPARE(rig.fileEditFlag(), 0);
    QCOMPARE(rig.page->currentTemplateNumber(), 5);
    // The next opening starts from the edit buffer again.
    rig.open(5);
    QCOMPARE(dumpTemplates(*api, 5), dumpTemplates(*api, 0));
}

void TestLibraryPage::preview_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("remoteNumber"); // "Attack": Sampla SE's parameter of that name
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("text");         // ending in the elide mark: cut to fit
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("remoteLabel");

    const QString cut = QString(kElideMark);
    const QString vibrato = QStringLiteral("Oscillators - Osc 1 - Modulation - Vibrato Depth Amount");
    QTest::newRow("Other: CC form for a remote template")
        << Host::OtherChosen << 0 << "AuroraPadMac" << "000001070" << "WWWWWWWWWWWW" << "CC074\nWWWWWWWWWWWW" << ""
        << false;
    QTest::newRow("remote: preset instrument") << Host::Fixture << 0 << "Sampla SE" << "Attack" << "Volume"
                                               << "Attack" << "Amp - Attack" << true;
    QTest::newRow("remote: analysed instrument")
        << Host::Fixture << 0 << "AuroraPadMac" << "000001070" << "" << "Attack" << "Filter - Envelope - Attack"
        << true;
    QTest::newRow("remote: name cut to the text") << Host::Fixture << 0 << "AuroraPadMac" << "00000106b" << ""
                                                  << "Vibrato" + cut << vibrato << true;
    QTest::newRow("remote: unknown number") << Host::Fixture << 0 << "AuroraPadMac" << "000009999" << "Volume" << ""
                                            << "" << true;
    QTest::newRow("CC") << Host::Fixture << 1 << "AuroraPadMac" << "000001070" << "Volume" << "CC074\nVolume" << ""
                        << false;
    QTest::newRow("CC: name cut to the text") << Host::Fixture << 1 << "AuroraPadMac" << "000001070"
                                              << "WWWWWWWWWWWW" << "CC074\nWW" + cut << "WWWWWWWWWWWW" << false;
}

void TestLibraryPage::preview()
{
    QFETCH(Host, host);
    QFETCH(int, controlType);
    QFETCH(QString, plugin);
    QFETCH(QString, remoteNumber);
    QFETCH(QString, displayName);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, remoteLabel);
    LibraryPageRig rig(host);
    RemoteMemAPI *api = rig.api();
    if (remoteNumber == "Attack") {
        // The preset file's instrument, as a template stores its name.
        for (const ParameterEntry &entry : rig.window->info().parametersOf(plugin)) {
            if (entry.namePath.last() == remoteNumber)
                remoteNumber = entry.remoteNumber;
        }
        QVERIFY(remoteNumber != "Attack");
        plugin = VSTiInfo::shortName(plugin);
    }
    constexpr int t = 12;
    constexpr int k = 6; // C2
    rig.open(t);
    // Written into the working bank behind the page's back: the preview
    // follows through its notifiers.
    api->setString(MemAddress(5, t, MemAddress::VstiName), plugin);
    api->setString(MemAddress(5, t, k, MemAddress::RemoteNumber), remoteNumber);
    api->setValue(MemAddress(5, t, k, MemAddress::CcNumber), 74);
    api->setString(MemAddress(5, t, k, MemAddress::DisplayName), displayName);
    api->setValue(MemAddress(5, t, MemAddress::ControlType), controlType);

    EditorLibrary *library = rig.library;
    CText *knob = library->knobText(k);
    QCOMPARE(knob, library->txtKnobC2);
    const QString shown = knob->text();
    if (text.endsWith(kElideMark)) {
        QVERIFY2(shown.startsWith(text.chopped(1)) && shown.endsWith(kElideMark), qPrintable(shown));
        const QString name = shown.mid(shown.indexOf(QLatin1Char('\n')) + 1);
        QVERIFY(QFontMetrics(knob->font()).horizontalAdvance(name) <= knob->width());
    } else {
        QCOMPARE(shown, text);
    }
    QCOMPARE(knob->toolTip(), toolTip);
    QCOMPARE(library->lblRemote->isVisible(), remoteLabel);
    const bool other = host == Host::OtherChosen;
    QCOMPARE(library->txtVSTi->isVisible(), !other);
    if (!other)
        QCOMPARE(library->txtVSTi->text(), plugin);
    // The word beside the plug-in name comes and goes with it.
    const auto *caption = library->findChild<CText *>(QStringLiteral("captionVSTi"));
    QVERIFY(caption);
    QCOMPARE(caption->isVisible(), library->txtVSTi->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("VSTi"));
    const QRect captionPlace(library->mapTo(rig.window, QPoint(48, 263)), QSize(43, 13));
    QCOMPARE(gallery::drawnIn(rig.window->grab().toImage(), captionPlace).isEmpty(), other);
    // Another template's knobs are not this one's.
    QVERIFY(library->knobText(k - 1)->text() != shown || shown.isEmpty());
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "remote: preset instrument" || tag == "CC")
        gallery::shoot(rig.window, QStringLiteral("library preview ") + QString::fromLatin1(tag).section(':', 0, 0));
}

// The preview shows the current template of the list that has the
// selection.
void TestLibraryPage::previewFollowsSelection()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    rig.open(2);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 61));
    EditorLibrary *library = rig.library;
    const auto ccShown = [&] { return library->txtKnobA1->text().left(5); };
    const auto cc = [&](int bank, int t) {
        return QString::asprintf("CC%03d", api->getValue(MemAddress(bank, t, 0, MemAddress::CcNumber))->value());
    };
    api->setValue(MemAddress(5, 2, 0, MemAddress::CcNumber), 99);
    QCOMPARE(ccShown(), cc(5, 2));

    // A click on an import row selects the import list and its template.
    QTest::mouseClick(library->listImport, Qt::LeftButton, {}, library->listImport->rowRect(7).center());
    QVERIFY(!library->isLibrarySelected());
    QVERIFY(library->listImport->isListSelected());
    QVERIFY(!library->listTemplate->isListSelected());
    QCOMPARE(library->listImport->value(), 7);
    QCOMPARE(ccShown(), cc(4, 7));
    // Copy, Paste and Initialize act on the library list only.
    QVERIFY(!library->canCopy());
    QVERIFY(!library->canInitialize());
    QVERIFY(!library->canPaste());
    library->listImport->setValue(8);
    QCOMPARE(ccShown(), cc(4, 8));
    // A row moved in the library list meanwhile does not take the preview.
    library->listTemplate->setValue(20);
    QCOMPARE(ccShown(), cc(4, 8));

    QTest::mouseClick(library->listTemplate, Qt::LeftButton, {}, library->listTemplate->rowRect(5).center());
    QVERIFY(library->isLibrarySelected());
    QVERIFY(!library->listImport->isListSelected());
    QCOMPARE(library->listTemplate->value(), 5);
    QCOMPARE(ccShown(), cc(5, 5));
    QVERIFY(library->canCopy());
}

void TestLibraryPage::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("applies");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
}

void TestLibraryPage::keys()
{
    QFETCH(int, key);
    QFETCH(bool, applies);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    QApplication::setActiveWindow(rig.window);
    QVERIFY(QTest::qWaitForWindowActive(rig.window));
    fillBank(*api, 0, 5);
    rig.open(1);
    api->copyTemplate(5, 0, 5, 1);
    const QString bank5 = dumpTemplates(*api, 5);
    rig.library->listTemplate->setValue(3);

    // Rested while About is up: the key is About's.
    QMetaObject::invokeMethod(rig.window, "helpAbout");
    QVERIFY(rig.window->aboutPanel());
    QVERIFY(!rig.library->keysEnabled());
    QVERIFY(!rig.library->shortcutsEnabled());
    QTest::keyClick(rig.window->aboutPanel(), Qt::Key_Escape);
    QTRY_VERIFY(!rig.window->aboutPanel());
    QCOMPARE(rig.window->currentPage(), 1);
    QCOMPARE(rig.libraryEditFlag(), 1);
    QVERIFY(rig.library->keysEnabled());

    QTest::keyClick(rig.library->listTemplate, Qt::Key(key));
    // The button's animated click ends after 100 ms.
    QTRY_COMPARE(rig.window->currentPage(), 0);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QCOMPARE(dumpTemplates(*api, 0) == bank5, applies);
    QCOMPARE(rig.value(kCurrentTemplate), applies ? 3 : 1);
}

// The mend: with an idle AutoSync panel over the page, Escape is the
// panel's alone. Before, two live shortcuts for the key fired neither.
void TestLibraryPage::escapeUnderAutoSync()
{
    MainWindowRig rig;
    rig.addKeyboard();
    EditorMainWindow *w = rig.start(true);
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    EditorLibrary *library = w->libraryPage();
    QVERIFY(!library->keysEnabled());
    QVERIFY(library->shortcutsEnabled());
    QVERIFY(panel->close());
    QTRY_VERIFY(!panel);
    QVERIFY(library->keysEnabled());

    w->viewLibrary();
    rig.api()->swapTemplates(5, 0, 5, 1);
    const QString edited = dumpTemplates(*rig.api(), 5);
    w->openAutoSync(false, true);
    panel = w->autoSyncPanel();
    QVERIFY(panel);
    QVERIFY(!library->keysEnabled());
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QTRY_VERIFY(!panel);
    QCOMPARE(w->currentPage(), 1);
    QCOMPARE(rig.api()->getValue(MemAddress(MemAddress::LibraryEditFlag))->value(), 1);
    QCOMPARE(dumpTemplates(*rig.api(), 5), edited);
    QVERIFY(library->keysEnabled());

    // Now Escape is the page's: Cancel.
    QTest::keyClick(library->listTemplate, Qt::Key_Escape);
    QTRY_COMPARE(w->currentPage(), 0);
    QCOMPARE(rig.api()->getValue(MemAddress(MemAddress::LibraryEditFlag))->value(), 0);
}

// The Edit and File menus on the library page act on it.
void TestLibraryPage::editCommands()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorMainWindow *w = rig.window;
    fillBank(*api, 0, 71);
    rig.open(6);
    QMenu *edit = w->editMenu();
    QAction *copy = menuAction(edit, kActionCopy);
    QAction *paste = menuAction(edit, kActionPaste);
    QAction *initialize = menuAction(edit, kActionInitializeTemplate);
    QAction *import = menuAction(w->fileMenu(), kActionImportTemplate);
    QVERIFY(copy && paste && initialize && import);
    QGuiApplication::clipboard()->clear();
    w->updatesMenuEnabled();
    QVERIFY(copy->isEnabled());
    QVERIFY(!paste->isEnabled());
    QVERIFY(initialize->isEnabled());
    QVERIFY(import->isEnabled());
    QVERIFY(!menuAction(w->fileMenu(), kActionOpen)->isEnabled());

    // Copy on row 6, paste on row 2.
    copy->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasFormat(kTemplateMimeType));
    QCOMPARE(EditorLibrary::clipboardTemplateNumber(data), 6);
    QCOMPARE(EditorLibrary::clipboardBankNumber(data), 5);
    QTRY_VERIFY(paste->isEnabled());
    rig.library->listTemplate->setValue(2);
    paste->trigger();
    QCOMPARE(rig.templateName(5, 2), rig.templateName(5, 6));
    QCOMPARE(rig.libraryEditFlag(), 1);

    // Initialize Template on row 2.
    initialize->trigger();
    api->initializeTemplate(7, 0);
    QCOMPARE(templateDump(api, 5, 2), templateDump(api, 7, 0));
    QVERIFY(templateDump(api, 5, 2) != templateDump(api, 5, 6));
    QCOMPARE(rig.libraryEditFlag(), 1);

    // Import Template opens the file dialog.
    rig.dialogs().calls.clear();
    import->trigger();
    QCOMPARE(rig.dialogs().callsOf(Kind::OpenFile).size(), 1);
    QCOMPARE(rig.dialogs().calls[0].caption, QStringLiteral("File Select"));
    QVERIFY(rig.library->canImport());

    // With the import list selected the three are off.
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 72));
    rig.library->listImport->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(!rig.library->isLibrarySelected());
    QVERIFY(!copy->isEnabled());
    QVERIFY(!paste->isEnabled());
    QVERIFY(!initialize->isEnabled());
    const QString bank5 = dumpTemplates(*api, 5);
    QMetaObject::invokeMethod(w, "editPaste");
    QMetaObject::invokeMethod(w, "editInitialize");
    QCOMPARE(dumpTemplates(*api, 5), bank5);
}

void TestLibraryPage::resetsThroughTheQuestions_data()
{
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("source");
    QTest::newRow("Reset to Stored Data") << kActionResetToStoredData << 1;
    QTest::newRow("Reset to Original Data at Startup") << kActionResetToOriginalData << 3;
    QTest::newRow("Reset to Factory Settings") << kActionResetToFactorySettings << 8;
}

// The Edit menu's resets on the library page: the question, then its OK
// applies the source bank with the library list's row.
void TestLibraryPage::resetsThroughTheQuestions()
{
    QFETCH(QString, reset);
    QFETCH(int, source);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorMainWindow *w = rig.window;
    for (int bank : {1, 2, 3})
        fillBank(*api, bank, 80 + bank);
    api->setBankAvailableFlag(1, 2);
    api->setBankAvailableFlag(1, 3);
    w->updatesMenuEnabled();
    rig.open(3);
    rig.library->listTemplate->setValue(17);
    const QString expected = dumpTemplates(*api, source);

    QAction *action = menuAction(w->editMenu(), reset);
    QVERIFY(action && action->isEnabled());
    action->trigger();
    QVERIFY(w->overlayCount() == 1);
    QVERIFY(!rig.library->keysEnabled());
    auto *panel = w->findChild<EditorOverlap *>();
    QVERIFY(panel);
    auto *ok = panel->findChild<QAbstractButton *>(QStringLiteral("btnOK"));
    QVERIFY(ok);
    ok->click();
    QTRY_COMPARE(w->overlayCount(), 0);
    QCOMPARE(dumpTemplates(*api, 0), expected);
    QCOMPARE(rig.value(kCurrentTemplate), 17);
    QCOMPARE(w->currentPage(), 0);
    QVERIFY(rig.library->keysEnabled());
}

QTEST_MAIN(TestLibraryPage)
#include "tst_librarypage.moc"
