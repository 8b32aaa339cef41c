// The main window's commands on the real window: which menu entries are
// enabled when, File Open (its dialog, a missing or broken file, the library
// page), Save and Save As through the menu, closing with unsaved changes and
// its answers, the file that waits for the save question, a file open that
// waits for an overlay, a file named on a command line that is not there,
// Store while online, the plug-in database commands
// and the host choice, the manual, and the CPU time the window takes while
// it waits.

#include "common/filesystemfaults.h"
#include "common/recordinguidialogs.h"
#include "ui/mainwindowrig.h"

#include "remotemem/bankfixture.h"

#include "ui/about.h"
#include "ui/analyzevsti.h"
#include "ui/autosync.h"
#include "ui/closeconfirm.h"
#include "ui/editorlibrary.h"
#include "ui/editormainwindow.h"
#include "ui/editortemplate.h"
#include "ui/exitanywayconfirm.h"
#include "ui/storeconfirm.h"

#include "platform/winshell.h"
#include "remotemem/memaddress.h"
#include "remotemem/sysexmessage.h"
#include "widgets/ctext.h"
#include "widgets/conoffbutton.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <sys/resource.h>

namespace {

using Kind = RecordingUiDialogs::Kind;

const MemAddress kFileEdit(MemAddress::FileEditFlag);
const MemAddress kLibraryEdit(MemAddress::LibraryEditFlag);
const MemAddress kFileName(MemAddress::FileName);
const MemAddress kBankEdit(MemAddress::BankEditFlag);

int valueAt(const RemoteMemAPI *api, const MemAddress &address)
{
    const auto value = api->getValue(address);
    return value ? value->value() : -1;
}

// Template 0's name in the stored bank and in the edit buffer: what tells
// one bank file from another here.
QStringList bankMarks(const RemoteMemAPI *api)
{
    return {api->getString(MemAddress(1, 0, MemAddress::TemplateName)),
            api->getString(MemAddress(0, 0, MemAddress::TemplateName))};
}

// A bank file whose stored bank and edit buffer carry the mark.
void writeBankFile(const QString &path, const QString &mark)
{
    RemoteMemAPI memory;
    while (memory.bankCount() < 9)
        memory.addBank();
    memory.setString(MemAddress(1, 0, MemAddress::TemplateName), QStringLiteral("S ") + mark);
    memory.setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("E ") + mark);
    QFile file(path);
    QString error;
    QVERIFY2(memory.writeEditorFile(1, file, &error), qPrintable(error));
}

// The editor's own words for a file its reader refuses.
QString readerError(const QString &path)
{
    RemoteMemAPI memory;
    while (memory.bankCount() < 9)
        memory.addBank();
    QFile file(path);
    QString error;
    if (memory.readEditorFile(1, file, true, &error))
        return QString();
    return error;
}

bool isOnTopNatively(QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text || (a->menu() && a->menu()->title() == text))
            return a;
    }
    return nullptr;
}

bool invokeFileOpen(EditorMainWindow *w, const QString &name)
{
    bool result = false;
    if (!QMetaObject::invokeMethod(w, "fileOpen", Q_RETURN_ARG(bool, result), Q_ARG(QString, name)))
        qWarning("fileOpen(QString) not invoked");
    return result;
}

void invoke(EditorMainWindow *w, const char *slot) { QVERIFY(QMetaObject::invokeMethod(w, slot)); }

// The window without a keyboard, shown and active so the panels' keys work.
EditorMainWindow *startShown(MainWindowRig &rig)
{
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start(false);
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the main window did not become active");
    return w;
}

// The process's CPU time (all threads, user and system) in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time the process takes while its event loop runs for a second.
double cpuOverOneSecond()
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - before;
}

} // namespace

class TestMainCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void menuEnabling_data();
    void menuEnabling();
    void disabledShortcutsDoNothing();
    void openThroughTheDialog();
    void openFailures_data();
    void openFailures();
    void refusedValuesOfAFileReadAsTheDefault();
    void saveAndSaveAs_data();
    void saveAndSaveAs();
    void saveAsRefusedAtTheBankLimit();
    void newAndOpenAskFirst_data();
    void newAndOpenAskFirst();
    void close_data();
    void close();
    void closeRefusedWithoutQuestionWhileAutoSyncWorks();
    void pendingOpenFile_data();
    void pendingOpenFile();
    void waitingOpenRequest();
    void fileNamedFromOutside_data();
    void fileNamedFromOutside();
    void storeWhileOnline();
    void databaseCommands();
    void hostChoice();
    void manual_data();
    void manual();
    void boxLeavesTheTopDuringACommand();
    void waitingCostsNoCpu();
};

void TestMainCommands::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(loadEditorFonts());
    QApplication::setStyle(new RemoteEditorStyle);
}

void TestMainCommands::cleanup() { setDocumentOpenerForTesting({}); }

void TestMainCommands::menuEnabling_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("bankEdited");
    QTest::addColumn<bool>("received"); // banks 2 and 3 hold the keyboard's
    QTest::addColumn<bool>("host");     // a real host, not "Other"

    QTest::newRow("template, offline, Other") << 0 << false << false << false << false;
    QTest::newRow("template, online, host") << 0 << true << false << false << true;
    QTest::newRow("template, online, bank edited, received") << 0 << true << true << true << false;
    QTest::newRow("library, offline, host") << 1 << false << false << false << true;
    QTest::newRow("library, online, received") << 1 << true << false << true << false;
}

void TestMainCommands::menuEnabling()
{
    QFETCH(int, page);
    QFETCH(bool, online);
    QFETCH(bool, bankEdited);
    QFETCH(bool, received);
    QFETCH(bool, host);
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    if (host)
        rig.addHost(MainWindowRig::fixtureHost(), QStringLiteral("Cantor"));
    EditorMainWindow *w = rig.start(false);
    if (host)
        rig.finishHostAnalysis();
    RemoteMemAPI *api = rig.api();
    api->setOnline(online);
    api->setValue(kBankEdit, bankEdited ? 1 : 0);
    if (received) {
        api->setBankAvailableFlag(1, 2);
        api->setBankAvailableFlag(1, 3);
    }
    if (page == 1)
        w->viewLibrary();
    w->updatesMenuEnabled();

    const bool onTemplate = page == 0;
    EditorLibrary *library = w->libraryPage();
    const QList<std::tuple<QMenu *, QString, bool>> expected{
        {w->fileMenu(), kActionNew, onTemplate},
        {w->fileMenu(), kActionOpen, onTemplate},
        {w->fileMenu(), kActionSave, onTemplate},
        {w->fileMenu(), kActionSaveAs, onTemplate},
        {w->fileMenu(), kActionImportTemplate, !onTemplate},
        {w->fileMenu(), kActionSetup, onTemplate},
        {w->fileMenu(), kMenuVSTiDatabase, onTemplate && host},
        {w->editMenu(), kActionCopy, onTemplate || library->canCopy()},
        // The clipboard holds no knob.
        {w->editMenu(), kActionPaste, !onTemplate && library->canPaste()},
        {w->editMenu(), kActionInitializeTemplate, onTemplate || library->canInitialize()},
        {w->editMenu(), kActionResetToStoredData, !online || bankEdited},
        {w->editMenu(), kActionResetToOriginalData, received},
        {w->editMenu(), kActionResetToFactorySettings, true},
        {w->helpMenu(), kActionManual, true},
        {w->helpMenu(), kActionAbout, true},
    };
    for (const auto &[menu, text, enabled] : expected) {
        QAction *a = action(menu, text);
        QVERIFY2(a, qPrintable(text));
        QVERIFY2(a->isEnabled() == enabled, qPrintable(text));
    }

    // The flags the menu follows change it at once.
    api->setOnline(!online);
    QCOMPARE(action(w->editMenu(), kActionResetToStoredData)->isEnabled(), online || bankEdited);
}

void TestMainCommands::disabledShortcutsDoNothing()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    const QStringList before = bankMarks(rig.api());
    w->viewLibrary();
    // Open and New are the template page's: their keys do nothing here.
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(rig.dialogs().calls.size(), 0);
    QCOMPARE(w->overlayCount(), 0);
    QCOMPARE(bankMarks(rig.api()), before);
    // Back on the template page Ctrl+O asks for a file.
    w->viewTemplate();
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(rig.dialogs().callsOf(Kind::OpenFile).size(), 1);
}

void TestMainCommands::openThroughTheDialog()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("strings.Q7E"));
    writeBankFile(path, QStringLiteral("strings"));
    const QString startFolder = w->workingFolder();
    rig.dialogs().fileAnswers << path;

    QVERIFY(w->fileOpen());
    const auto calls = rig.dialogs().calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Kind::OpenFile);
    QCOMPARE(calls[0].parent, w);
    QCOMPARE(calls[0].caption, QStringLiteral("Open"));
    QCOMPARE(calls[0].folder, startFolder);
    QCOMPARE(calls[0].filter, kOpenFileFilter);
    QCOMPARE(calls[0].options, QFileDialog::Options());

    QCOMPARE(bankMarks(api), (QStringList{QStringLiteral("S strings"), QStringLiteral("E strings")}));
    QCOMPARE(api->getString(kFileName), path);
    // Opening is no edit.
    QCOMPARE(valueAt(api, kFileEdit), 0);
    QCOMPARE(MainWindowRig::setting(kSettingWorkingFolder).toString(), QDir(folder.path()).absolutePath());
    QCOMPARE(w->currentPage(), 0);

    // A cancelled dialog opens nothing.
    QVERIFY(!w->fileOpen());
    QCOMPARE(api->getString(kFileName), path);
}

void TestMainCommands::openFailures_data()
{
    QTest::addColumn<QString>("file"); // "missing", "truncated" or "library"
    QTest::newRow("missing file") << "missing";
    QTest::newRow("truncated file") << "truncated";
    QTest::newRow("on the library page") << "library";
}

void TestMainCommands::openFailures()
{
    QFETCH(QString, file);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    // The editor holds a file of its own already.
    const QString current = QDir(folder.path()).filePath(QStringLiteral("current.Q7E"));
    writeBankFile(current, QStringLiteral("current"));
    QVERIFY(invokeFileOpen(w, current));
    const QStringList before = bankMarks(api);

    const QString path = QDir(folder.path()).filePath(QStringLiteral("other.Q7E"));
    QString expectedError;
    if (file == QLatin1String("missing")) {
        expectedError = kFileNotFoundMessage.arg(QDir::toNativeSeparators(path));
        QVERIFY(expectedError.contains(path));
    } else {
        writeBankFile(path, QStringLiteral("other"));
        if (file == QLatin1String("truncated")) {
            QFile bytes(path);
            QVERIFY(bytes.resize(bytes.size() / 2));
            expectedError = readerError(path);
            QVERIFY(!expectedError.isEmpty());
        }
    }
    if (file == QLatin1String("library"))
        w->viewLibrary();

    QVERIFY(!invokeFileOpen(w, path));
    const auto calls = rig.dialogs().calls;
    if (expectedError.isEmpty()) {
        QCOMPARE(calls.size(), 0); // dropped without a word on the library page
    } else {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].kind, Kind::Critical);
        QCOMPARE(calls[0].caption, kAppTitle);
        QCOMPARE(calls[0].text, expectedError);
        QCOMPARE(calls[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Both banks and the file name as they were.
    QCOMPARE(bankMarks(api), before);
    QCOMPARE(api->getString(kFileName), current);
    QCOMPARE(valueAt(api, kFileEdit), 0);
    QVERIFY(api->isUpdateIdle());
    // A request is never kept for later on the library page either.
    QTest::qWait(120);
    QCOMPARE(bankMarks(api), before);
    QCOMPARE(w->currentPage(), file == QLatin1String("library") ? 1 : 0);
}

void TestMainCommands::refusedValuesOfAFileReadAsTheDefault()
{
    // Bank A's knob B1 is "BASE-A1" on CC 33; bank B's has CC -5 and a
    // display name of 16 characters, which the memory refuses. Opened after
    // A, B opens without a word, and its knob B1 reads, shows and is saved
    // as the default knob's, not as A's.
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    EditorTemplate *page = w->templatePage();
    QTemporaryDir folder;
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning("%s not written", qPrintable(path));
        return path;
    };
    const QByteArray fileA = knobB1BankFile(QStringLiteral("A"), QStringLiteral("BASE-A1"), 33,
                                            QStringLiteral("3aaaa0001"));
    QByteArray fileB = knobB1BankFile(QStringLiteral("B"), QStringLiteral("B-KNOB"), 40, QStringLiteral("3bbbb0002"));
    fileB.replace("<ccnumber>40<", "<ccnumber>-5<").replace("B-KNOB", "B-KNOB-OF-16-CHR");
    const QString pathA = write(QStringLiteral("A.Q7E"), fileA);
    const QString pathB = write(QStringLiteral("B.Q7E"), fileB);

    QVERIFY(invokeFileOpen(w, pathA));
    QCOMPARE(page->txtKnobB1->text(), QStringLiteral("CC033\nBASE-A1"));
    QVERIFY(invokeFileOpen(w, pathB));
    QCOMPARE(rig.dialogs().calls.size(), 0);
    QCOMPARE(api->getString(kFileName), pathB);
    QTRY_COMPARE(page->txtFileName->text(), QStringLiteral("B.Q7E"));
    for (int bank : {0, 1}) {
        QCOMPARE(api->getString(MemAddress(bank, 0, MemAddress::TemplateName)), QStringLiteral("B"));
        QCOMPARE(valueAt(api, MemAddress(bank, 0, 1, 1)), 0);
        QCOMPARE(api->getString(MemAddress(bank, 0, 1, 0)), QString());
        QCOMPARE(api->getString(MemAddress(bank, 0, 1, 3)), QStringLiteral("3bbbb0002"));
    }
    QCOMPARE(page->txtKnobB1->text(), QStringLiteral("CC000\n"));

    // Save As writes B's name with the defaults.
    const QString saved = QDir(folder.path()).filePath(QStringLiteral("saved.Q7E"));
    rig.dialogs().fileAnswers << saved;
    action(w->fileMenu(), kActionSaveAs)->trigger();
    QCOMPARE(api->getString(kFileName), saved);
    RemoteMemAPI reread;
    QFile savedFile(saved);
    QString error;
    QVERIFY2(reread.readEditorFile(1, savedFile, true, &error), qPrintable(error));
    for (int bank : {0, 1}) {
        QCOMPARE(reread.getString(MemAddress(bank, 0, MemAddress::TemplateName)), QStringLiteral("B"));
        QCOMPARE(valueAt(&reread, MemAddress(bank, 0, 1, 1)), 0);
        QCOMPARE(reread.getString(MemAddress(bank, 0, 1, 0)), QString());
    }

    // A file that fails half-way (A's values, the same refusals, no current
    // template number) is refused, and the banks are what B left.
    QByteArray fileC = fileA;
    fileC.replace("<ccnumber>33<", "<ccnumber>-5<").replace("templateNumber", "templateNumbr");
    const QString pathC = write(QStringLiteral("C.Q7E"), fileC);
    const QString before1 = dumpBank(*api, 1), before0 = dumpBank(*api, 0);
    QVERIFY(!invokeFileOpen(w, pathC));
    const auto boxes = rig.dialogs().callsOf(Kind::Critical);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("Parameter is not found."));
    QCOMPARE(dumpBank(*api, 1), before1);
    QCOMPARE(dumpBank(*api, 0), before0);
    QCOMPARE(api->getString(kFileName), saved);
    QCOMPARE(page->txtKnobB1->text(), QStringLiteral("CC000\n"));
}

void TestMainCommands::saveAndSaveAs_data()
{
    QTest::addColumn<bool>("saveAs");        // the menu's Save As rather than Save
    QTest::addColumn<QString>("answer");     // the name typed, relative to the folder
    QTest::addColumn<bool>("overwrite");     // the answer names the existing file: Yes to the question
    QTest::addColumn<bool>("failingWrite");  // the write fails half-way
    QTest::addColumn<QString>("written");    // the file expected afterwards, empty: none

    QTest::newRow("Save without a file asks, suffix appended") << false << "bank" << false << false << "bank.Q7E";
    QTest::newRow("Save As") << true << "other.Q7E" << false << false << "other.Q7E";
    QTest::newRow("Save As overwrites") << true << "old.Q7E" << true << false << "old.Q7E";
    QTest::newRow("failed overwrite keeps the old file") << true << "old.Q7E" << true << true << "";
}

void TestMainCommands::saveAndSaveAs()
{
    QFETCH(bool, saveAs);
    QFETCH(QString, answer);
    QFETCH(bool, overwrite);
    QFETCH(bool, failingWrite);
    QFETCH(QString, written);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString old = QDir(folder.path()).filePath(QStringLiteral("old.Q7E"));
    writeBankFile(old, QStringLiteral("old"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();
    oldFile.close();
    api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("edited"));
    QCOMPARE(valueAt(api, kFileEdit), 1);
    const QString startFolder = w->workingFolder();

    rig.dialogs().fileAnswers << QDir(folder.path()).filePath(answer);
    if (overwrite)
        rig.dialogs().buttonAnswers << QMessageBox::Yes;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (failingWrite)
            limit = std::make_unique<FileSizeLimit>(oldBytes.size() / 2);
        action(w->fileMenu(), saveAs ? kActionSaveAs : kActionSave)->trigger();
    }

    const auto saves = rig.dialogs().callsOf(Kind::SaveFile);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves[0].caption, QStringLiteral("Save As"));
    QCOMPARE(saves[0].folder, startFolder);
    QCOMPARE(saves[0].filter, kSaveFileFilter);
    QCOMPARE(rig.dialogs().callsOf(Kind::Question).size(), overwrite ? 1 : 0);
    QCOMPARE(rig.dialogs().callsOf(Kind::Critical).size(), failingWrite ? 1 : 0);

    QFile oldAfter(old);
    QVERIFY(oldAfter.open(QIODevice::ReadOnly));
    if (written.isEmpty()) {
        // The old file is whole, the bank still unsaved.
        QCOMPARE(oldAfter.readAll(), oldBytes);
        QCOMPARE(valueAt(api, kFileEdit), 1);
        QCOMPARE(api->getString(kFileName), QString());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.Q7E")});
        return;
    }
    const QString path = QDir(folder.path()).filePath(written);
    QCOMPARE(api->getString(kFileName), path);
    QCOMPARE(valueAt(api, kFileEdit), 0);
    QCOMPARE(MainWindowRig::setting(kSettingWorkingFolder).toString(), QDir(folder.path()).absolutePath());
    // It reads back as what the editor holds.
    RemoteMemAPI reread;
    while (reread.bankCount() < 9)
        reread.addBank();
    QFile file(path);
    QString error;
    QVERIFY2(reread.readEditorFile(1, file, true, &error), qPrintable(error));
    QCOMPARE(bankMarks(&reread), bankMarks(api));
}

void TestMainCommands::saveAsRefusedAtTheBankLimit()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    while (rig.api()->bankCount() < 128)
        rig.api()->addBank();
    w->updatesMenuEnabled();
    QVERIFY(!action(w->fileMenu(), kActionSaveAs)->isEnabled());
    QVERIFY(!w->fileSaveBankAs());
    QCOMPARE(rig.dialogs().calls.size(), 0);
}

void TestMainCommands::newAndOpenAskFirst_data()
{
    QTest::addColumn<QString>("command"); // "new" or "open"
    QTest::addColumn<bool>("edited");
    QTest::newRow("New, nothing unsaved") << "new" << false;
    QTest::newRow("New, unsaved") << "new" << true;
    QTest::newRow("Open, unsaved") << "open" << true;
}

void TestMainCommands::newAndOpenAskFirst()
{
    QFETCH(QString, command);
    QFETCH(bool, edited);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("held.Q7E"));
    writeBankFile(path, QStringLiteral("held"));
    QVERIFY(invokeFileOpen(w, path));
    api->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), 9);
    api->setValue(kFileEdit, edited ? 1 : 0);

    if (command == QLatin1String("new"))
        w->fileNew();
    else
        QVERIFY(!w->fileOpen());
    if (!edited) {
        // Cleared at once: the edit buffer empty, no file, template 0.
        QVERIFY(!w->closeConfirmPanel());
        QCOMPARE(bankMarks(api).at(1), QString());
        QCOMPARE(bankMarks(api).at(0), QStringLiteral("S held")); // the stored bank stays
        QCOMPARE(api->getString(kFileName), QString());
        QCOMPARE(valueAt(api, MemAddress(0, MemAddress::CurrentTemplateNumber)), 0);
        QCOMPARE(valueAt(api, kFileEdit), 0);
        return;
    }
    QPointer<CloseConfirm> question = w->closeConfirmPanel();
    QVERIFY(question);
    QCOMPARE(question->mode(), command == QLatin1String("new") ? 1 : 2);
    QCOMPARE(rig.dialogs().calls.size(), 0);
    // N: no save; for Open the dialog comes, and cancelling it keeps the
    // changes marked.
    QTest::keyClick(question.data(), Qt::Key_N);
    QTRY_VERIFY(!question);
    if (command == QLatin1String("new")) {
        QCOMPARE(bankMarks(api).at(1), QString());
        QCOMPARE(valueAt(api, kFileEdit), 0);
    } else {
        QCOMPARE(rig.dialogs().callsOf(Kind::OpenFile).size(), 1);
        QCOMPARE(bankMarks(api).at(1), QStringLiteral("E held"));
        QCOMPARE(valueAt(api, kFileEdit), 1);
    }
    QCOMPARE(rig.dialogs().callsOf(Kind::SaveFile).size(), 0);
}

void TestMainCommands::close_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("fileEdit");
    QTest::addColumn<int>("libraryEdit");
    QTest::addColumn<int>("key");             // the answer; 0: no question expected
    QTest::addColumn<bool>("saveAsAnswered"); // Save As is given a name
    QTest::addColumn<bool>("closes");

    QTest::newRow("nothing unsaved") << 0 << 0 << 0 << 0 << false << true;
    QTest::newRow("Y saves") << 0 << 1 << 0 << int(Qt::Key_Y) << true << true;
    QTest::newRow("Return saves") << 0 << 1 << 0 << int(Qt::Key_Return) << true << true;
    QTest::newRow("Enter, Save As cancelled") << 0 << 1 << 0 << int(Qt::Key_Enter) << false << false;
    QTest::newRow("N discards") << 0 << 1 << 0 << int(Qt::Key_N) << false << true;
    QTest::newRow("Escape stays") << 0 << 1 << 0 << int(Qt::Key_Escape) << false << false;
    QTest::newRow("library, nothing unsaved") << 1 << 0 << 0 << 0 << false << true;
    QTest::newRow("library, Y exits") << 1 << 0 << 1 << int(Qt::Key_Y) << false << true;
    QTest::newRow("library, file edited, Return exits") << 1 << 1 << 0 << int(Qt::Key_Return) << false << true;
    QTest::newRow("library, N stays") << 1 << 1 << 1 << int(Qt::Key_N) << false << false;
    QTest::newRow("library, Escape stays") << 1 << 0 << 1 << int(Qt::Key_Escape) << false << false;
}

void TestMainCommands::close()
{
    QFETCH(int, page);
    QFETCH(int, fileEdit);
    QFETCH(int, libraryEdit);
    QFETCH(int, key);
    QFETCH(bool, saveAsAnswered);
    QFETCH(bool, closes);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    if (page == 1)
        w->viewLibrary();
    api->setValue(kFileEdit, fileEdit);
    api->setValue(kLibraryEdit, libraryEdit);
    QTemporaryDir folder;
    const QString saved = QDir(folder.path()).filePath(QStringLiteral("saved.Q7E"));
    if (saveAsAnswered)
        rig.dialogs().fileAnswers << saved;

    QString asked;
    QString message;
    const bool closed = closeAnswering(w, [&] {
        EditorOverlap *question = w->closeConfirmPanel();
        if (!question)
            question = w->exitAnywayConfirmPanel();
        QVERIFY(question);
        asked = question->objectName();
        message = question->findChild<CText *>(QStringLiteral("txtMessage"))->text();
        QTest::keyClick(question, Qt::Key(key));
    });
    QCOMPARE(closed, closes);
    QCOMPARE(w->isVisible(), !closes);
    if (key == 0) {
        QVERIFY(asked.isEmpty());
        return;
    }
    QCOMPARE(asked, page == 0 ? QStringLiteral("CloseConfirm") : QStringLiteral("ExitAnywayConfirm"));
    QCOMPARE(message, page == 0 ? QStringLiteral(" Save changes?") : QStringLiteral("Unsaved changes. Exit anyway?"));
    QTRY_COMPARE(w->overlayCount(), 0);
    const bool saving = page == 0 && (key == Qt::Key_Y || key == Qt::Key_Return || key == Qt::Key_Enter);
    QCOMPARE(rig.dialogs().callsOf(Kind::SaveFile).size(), saving ? 1 : 0);
    QCOMPARE(QFileInfo::exists(saved), saveAsAnswered);
    if (closes) {
        QCOMPARE(valueAt(api, kFileEdit), 0);
        QCOMPARE(valueAt(api, kLibraryEdit), 0);
    } else {
        // A cancel, or a Save As given no name, keeps what was unsaved.
        QCOMPARE(valueAt(api, kFileEdit), fileEdit);
        QCOMPARE(valueAt(api, kLibraryEdit), libraryEdit);
        QVERIFY(w->btnWindowClose->isVisible());
    }
}

void TestMainCommands::closeRefusedWithoutQuestionWhileAutoSyncWorks()
{
    MainWindowRig rig;
    rig.addKeyboard();
    EditorMainWindow *w = rig.start(true); // the idle AutoSync panel
    w->show();
    QPointer<AutoSync> panel = w->autoSyncPanel();
    QVERIFY(panel);
    rig.api()->setValue(kFileEdit, 1);
    // Working, as far as closing goes.
    panel->hideMainCloseButton();
    QVERIFY(!w->close());
    QVERIFY(!w->closeConfirmPanel());
    QCOMPARE(w->overlayCount(), 1);
    panel->showMainCloseButton();
}

void TestMainCommands::pendingOpenFile_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saveAsAnswered");
    QTest::addColumn<bool>("opened"); // the waiting file opened after the answer

    QTest::newRow("N opens it") << int(Qt::Key_N) << false << true;
    QTest::newRow("Y, saved, opens it") << int(Qt::Key_Y) << true << true;
    QTest::newRow("Y, Save As cancelled, forgets it") << int(Qt::Key_Y) << false << false;
    QTest::newRow("Escape forgets it") << int(Qt::Key_Escape) << false << false;
}

void TestMainCommands::pendingOpenFile()
{
    QFETCH(int, key);
    QFETCH(bool, saveAsAnswered);
    QFETCH(bool, opened);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString handed = QDir(folder.path()).filePath(QStringLiteral("handed.Q7E"));
    writeBankFile(handed, QStringLiteral("handed"));
    api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("mine"));
    QCOMPARE(valueAt(api, kFileEdit), 1);
    const QString saved = QDir(folder.path()).filePath(QStringLiteral("mine.Q7E"));
    if (saveAsAnswered)
        rig.dialogs().fileAnswers << saved;

    // A file handed over with unsaved changes: the question comes first.
    QVERIFY(!invokeFileOpen(w, handed));
    QCOMPARE(w->pendingOpenFile(), handed);
    QPointer<CloseConfirm> question = w->closeConfirmPanel();
    QVERIFY(question);
    QCOMPARE(question->mode(), 2);
    QTest::keyClick(question.data(), Qt::Key(key));
    QTRY_VERIFY(!question);
    QCOMPARE(w->pendingOpenFile(), QString());
    // No Open dialog: the file was named already.
    QCOMPARE(rig.dialogs().callsOf(Kind::OpenFile).size(), 0);

    const QStringList handedMarks{QStringLiteral("S handed"), QStringLiteral("E handed")};
    if (opened) {
        QTRY_COMPARE(api->getString(kFileName), handed);
        QCOMPARE(bankMarks(api), handedMarks);
        QCOMPARE(valueAt(api, kFileEdit), 0);
        QCOMPARE(QFileInfo::exists(saved), saveAsAnswered);
        return;
    }
    QTest::qWait(150);
    QCOMPARE(bankMarks(api).at(1), QStringLiteral("mine"));
    QCOMPARE(valueAt(api, kFileEdit), 1);
    // The changes are dealt with otherwise; the next File Open asks for a
    // file instead of opening the forgotten one.
    api->setValue(kFileEdit, 0);
    QVERIFY(!w->fileOpen());
    QCOMPARE(rig.dialogs().callsOf(Kind::OpenFile).size(), 1);
    QCOMPARE(bankMarks(api).at(1), QStringLiteral("mine"));
    QVERIFY(api->getString(kFileName) != handed);
}

void TestMainCommands::waitingOpenRequest()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("later.Q7E"));
    writeBankFile(path, QStringLiteral("later"));
    invoke(w, "helpAbout");
    QPointer<About> about = w->aboutPanel();
    QVERIFY(about);

    // Asked for while About is shown: it waits, and says it will come.
    int requests = 0;
    connect(w, &EditorMainWindow::fileOpenRequest, this, [&] { ++requests; });
    QVERIFY(invokeFileOpen(w, path));
    QVERIFY(!api->isFileOpenPending()); // no AutoSync to wait for
    QTest::qWait(300);
    QCOMPARE(api->getString(kFileName), QString());
    // About 20 s^-1 tries, not one per pass of the event loop.
    QVERIFY2(requests >= 2 && requests <= 8, qPrintable(QString::number(requests)));

    QTest::keyClick(about.data(), Qt::Key_Escape);
    QTRY_VERIFY(!about);
    QTRY_COMPARE(api->getString(kFileName), path);
    QCOMPARE(bankMarks(api), (QStringList{QStringLiteral("S later"), QStringLiteral("E later")}));
    QCOMPARE(valueAt(api, kFileEdit), 0);
    // Opened once; nothing goes on asking.
    const int after = requests;
    QTest::qWait(150);
    QCOMPARE(requests, after);
}

void TestMainCommands::fileNamedFromOutside_data()
{
    QTest::addColumn<QString>("how");  // "command line", "handed over" or "during About"
    QTest::addColumn<QString>("file"); // "missing", "present" or "removed during the question"
    QTest::addColumn<int>("fileEdit");
    QTest::addColumn<int>("libraryEdit");

    QTest::newRow("first start naming a missing file") << "command line" << "missing" << 0 << 0;
    QTest::newRow("handed over, missing, unsaved changes: told, no question")
        << "handed over" << "missing" << 1 << 0;
    QTest::newRow("handed over, missing, unsaved changes in the file and the library")
        << "handed over" << "missing" << 1 << 1;
    QTest::newRow("handed over, missing, while About is shown: told once it is closed")
        << "during About" << "missing" << 1 << 0;
    QTest::newRow("handed over, present, unsaved changes: asks, then opens") << "handed over" << "present" << 1 << 0;
    QTest::newRow("handed over, gone while the question is asked: told after it")
        << "handed over" << "removed during the question" << 1 << 0;
}

// A bank file named on a command line, the editor's own or a second
// start's: one that is not there is told about, naming it, before any save
// question, and nothing of the memory or its edit flags changes.
void TestMainCommands::fileNamedFromOutside()
{
    QFETCH(QString, how);
    QFETCH(QString, file);
    QFETCH(int, fileEdit);
    QFETCH(int, libraryEdit);
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start(false);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString named = QDir(folder.path()).filePath(QStringLiteral("sub folder/named bank.Q7E"));
    if (file != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(QFileInfo(named).absolutePath()));
        writeBankFile(named, QStringLiteral("named"));
    }
    QString held;
    if (how != QLatin1String("command line")) {
        // The editor holds a file, and changes of it that are not saved.
        held = QDir(folder.path()).filePath(QStringLiteral("held.Q7E"));
        writeBankFile(held, QStringLiteral("held"));
        QVERIFY(invokeFileOpen(w, held));
        api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("mine"));
        QCOMPARE(valueAt(api, kFileEdit), 1);
        api->setValue(kFileEdit, fileEdit);
        api->setValue(kLibraryEdit, libraryEdit);
    }
    const QStringList marks = bankMarks(api);
    int requests = 0;
    connect(w, &EditorMainWindow::fileOpenRequest, this, [&] { ++requests; });
    QPointer<About> about;
    if (how == QLatin1String("during About")) {
        invoke(w, "helpAbout");
        about = w->aboutPanel();
        QVERIFY(about);
    }

    // As the entry function and the hand-over ask for it: queued, the
    // window shown.
    emit w->fileOpenRequest(named);
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    if (about) {
        // Nothing is said while About is shown: the request waits.
        QTRY_VERIFY(requests >= 3);
        QCOMPARE(rig.dialogs().calls.size(), 0);
        QTest::keyClick(about.data(), Qt::Key_Escape);
        QTRY_VERIFY(!about);
    }
    if (file != QLatin1String("missing")) {
        // Asked first, as always when the changes are not saved.
        QTRY_VERIFY(w->closeConfirmPanel());
        QPointer<CloseConfirm> question = w->closeConfirmPanel();
        QCOMPARE(question->mode(), 2);
        QCOMPARE(rig.dialogs().calls.size(), 0);
        if (file == QLatin1String("removed during the question"))
            QVERIFY(QFile::remove(named));
        QTest::keyClick(question.data(), Qt::Key_N);
        QTRY_VERIFY(!question);
        if (file == QLatin1String("present")) {
            QTRY_COMPARE(api->getString(kFileName), named);
            QCOMPARE(bankMarks(api), (QStringList{QStringLiteral("S named"), QStringLiteral("E named")}));
            QCOMPARE(valueAt(api, kFileEdit), 0);
            QCOMPARE(rig.dialogs().calls.size(), 0);
            return;
        }
    }

    QTRY_COMPARE(rig.dialogs().calls.size(), 1);
    const RecordingUiDialogs::Call told = rig.dialogs().calls.at(0);
    QCOMPARE(told.kind, Kind::Critical);
    QCOMPARE(told.caption, kAppTitle);
    QCOMPARE(told.text, kFileNotFoundMessage.arg(QDir::toNativeSeparators(named)));
    QVERIFY2(told.text.contains(named), qPrintable(told.text));
    QCOMPARE(told.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (file == QLatin1String("missing"))
        QVERIFY(!w->closeConfirmPanel());
    // Nothing changed, nothing waits to be opened, and nothing is asked
    // for again.
    const int after = requests;
    QTest::qWait(150);
    QCOMPARE(requests, after);
    QCOMPARE(rig.dialogs().calls.size(), 1);
    QVERIFY(!w->closeConfirmPanel());
    QCOMPARE(w->pendingOpenFile(), QString());
    QCOMPARE(bankMarks(api), marks);
    QCOMPARE(api->getString(kFileName), held);
    // Answered No, the changes were given up for the file.
    QCOMPARE(valueAt(api, kFileEdit), file == QLatin1String("missing") ? fileEdit : 0);
    QCOMPARE(valueAt(api, kLibraryEdit), libraryEdit);
    QVERIFY(api->isUpdateIdle());
    QCOMPARE(w->currentPage(), 0);
}

void TestMainCommands::storeWhileOnline()
{
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kKeyboardName);
    rig.addKeyboard();
    EditorMainWindow *w = rig.start(false);
    w->show();
    QVERIFY(w->portsOpened());
    RemoteMemAPI *api = rig.api();
    api->setOnline(true);
    const MemAddress editName(0, 4, MemAddress::TemplateName);
    api->setString(editName, QStringLiteral("Pads"));
    QVERIFY(rig.keyboard()->waitIdle());
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    simulator.clearTranscript();

    w->viewStore();
    QPointer<StoreConfirm> question = w->storeConfirmPanel();
    QVERIFY(question);
    QTest::mouseClick(question->btnYes, Qt::LeftButton);
    QTRY_VERIFY(!question);
    QVERIFY(rig.keyboard()->waitIdle());
    // One message: the store command.
    QList<QByteArray> sent;
    for (const KeyboardSimulator::TranscriptEntry &entry : simulator.transcript()) {
        if (entry.direction == KeyboardSimulator::TranscriptEntry::Received)
            sent.append(entry.bytes);
    }
    QCOMPARE(sent, QList<QByteArray>{SysExMessage::storeCommand(SysExMessage::transmitModel())});
    QCOMPARE(simulator.storeCommands(), 1);
    QCOMPARE(api->getString(MemAddress(1, 4, MemAddress::TemplateName)), QStringLiteral("Pads"));
    QCOMPARE(simulator.templatePayloads(KeyboardSimulator::Memory::Stored, 4),
             simulator.templatePayloads(KeyboardSimulator::Memory::EditBuffer, 4));
    QCOMPARE(simulator.problems(), QStringList());
}

void TestMainCommands::databaseCommands()
{
    // "Other": neither command does anything.
    {
        MainWindowRig rig;
        EditorMainWindow *w = startShown(rig);
        QCOMPARE(w->dawName(), kOtherDaw);
        invoke(w, "fileVSTiDatabaseFullScan");
        invoke(w, "fileVSTiDatabaseUpdate");
        QVERIFY(!w->analyzeVSTiPanel());
        QCOMPARE(w->overlayCount(), 0);
    }
    // A real host: each starts the analysis.
    for (const char *slot : {"fileVSTiDatabaseFullScan", "fileVSTiDatabaseUpdate"}) {
        MainWindowRig rig;
        rig.setSetting(kSettingPortName, kNotAssignedPort);
        rig.addHost(MainWindowRig::fixtureHost(), QStringLiteral("Cantor"));
        EditorMainWindow *w = rig.start(false);
        rig.finishHostAnalysis();
        invoke(w, slot);
        QVERIFY2(w->analyzeVSTiPanel(), slot);
        QCOMPARE(w->analyzeVSTiPanel()->dawName(), MainWindowRig::fixtureHost());
    }
}

void TestMainCommands::hostChoice()
{
    MainWindowRig rig;
    rig.setSetting(kSettingPortName, kNotAssignedPort);
    rig.addHost(MainWindowRig::fixtureHost(), QStringLiteral("Cantor"));
    rig.addHost(QStringLiteral("Sequel 7"), QStringLiteral("Sequel"));
    rig.addPluginDatabase();
    EditorMainWindow *w = rig.start(false);
    w->show();
    rig.finishHostAnalysis();
    QCOMPARE(w->dawName(), MainWindowRig::fixtureHost());
    EditorTemplate *page = w->templatePage();
    QVERIFY(page->btnRemote->isVisible());
    QAction *database = action(w->fileMenu(), kMenuVSTiDatabase);

    // The same host again: nothing more.
    w->setDAWName(MainWindowRig::fixtureHost());
    QVERIFY(!w->analyzeVSTiPanel());

    // "Other": both pages shown without the host's parts, no analysis.
    w->setDAWName(kOtherDaw);
    QCOMPARE(w->dawName(), kOtherDaw);
    QCOMPARE(MainWindowRig::setting(kSettingDawName).toString(), kOtherDaw);
    QVERIFY(!w->analyzeVSTiPanel());
    QVERIFY(!page->btnRemote->isVisible());
    QVERIFY(!database->isEnabled());

    // Another real host: its analysis.
    w->setDAWName(QStringLiteral("Sequel 7"));
    QVERIFY(w->analyzeVSTiPanel());
    QCOMPARE(w->analyzeVSTiPanel()->dawName(), QStringLiteral("Sequel 7"));
    QVERIFY(database->isEnabled());
    QCOMPARE(MainWindowRig::setting(kSettingDawName).toString(), QStringLiteral("Sequel 7"));

    // A name that is not installed counts as none.
    rig.finishHostAnalysis();
    w->setDAWName(QStringLiteral("Cantor 99"));
    QCOMPARE(w->dawName(), QString());
    QVERIFY(!database->isEnabled());
}

void TestMainCommands::manual_data()
{
    QTest::addColumn<QString>("folder"); // "build": the executable's; "empty": one without the manual
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<bool>("warned");

    QTest::newRow("opened") << "build" << true << false;
    QTest::newRow("no program for it") << "build" << false << true;
    QTest::newRow("not installed") << "empty" << true << true;
}

void TestMainCommands::manual()
{
    QFETCH(QString, folder);
    QFETCH(bool, desktopOpens);
    QFETCH(bool, warned);
    MainWindowRig rig;
    QTemporaryDir empty;
    const QString executableFolder = folder == QLatin1String("build") ? QStringLiteral(EDITOR_BIN_DIR) : empty.path();
    setExecutableDirForTesting(executableFolder);
    EditorMainWindow *w = startShown(rig);
    rig.dialogs().calls.clear(); // the factory bank's complaint in the empty folder
    QList<QUrl> asked;
    setDocumentOpenerForTesting([&](const QUrl &url) {
        asked.append(url);
        return desktopOpens;
    });

    action(w->helpMenu(), kActionManual)->trigger();
    const QString manual = QDir(executableFolder).absoluteFilePath(kManualFileName);
    if (folder == QLatin1String("build")) {
        // The build puts our manual there, as a PDF.
        QFile pdf(manual);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(manual)});
    } else {
        QVERIFY(asked.isEmpty());
    }
    const auto warnings = rig.dialogs().callsOf(Kind::Warning);
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    if (warned) {
        // The path as this system writes it.
        QCOMPARE(warnings[0].text,
                 QStringLiteral("Failed to load \"%1\" help document.\r\nPlease try re-installing the package.")
                     .arg(QDir::toNativeSeparators(manual)));
        QVERIFY(!warnings[0].text.contains(QLatin1Char('\\')));
        QCOMPARE(warnings[0].caption, kAppTitle);
        QCOMPARE(warnings[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(warnings[0].parent, nullptr);
    }
    QCOMPARE(rig.dialogs().calls.size(), warnings.size());
}

void TestMainCommands::boxLeavesTheTopDuringACommand()
{
    MainWindowRig rig;
    QTemporaryDir empty;
    setExecutableDirForTesting(empty.path()); // no manual there
    EditorMainWindow *w = startShown(rig);
    rig.dialogs().calls.clear(); // the factory bank's complaint
    QTest::mouseClick(w->btnWindowStaysOnTop, Qt::LeftButton);
    QVERIFY(isOnTopNatively(w));
    QList<bool> onTopDuringBox;
    rig.dialogs().onCall = [&](const RecordingUiDialogs::Call &) { onTopDuringBox.append(isOnTopNatively(w)); };

    // The manual's warning, and a broken file's critical box.
    invoke(w, "helpManual");
    const QString broken = QDir(empty.path()).filePath(QStringLiteral("broken.Q7E"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no bank");
    file.close();
    QVERIFY(!invokeFileOpen(w, broken));

    QCOMPARE(onTopDuringBox, (QList<bool>{false, false}));
    QCOMPARE(rig.dialogs().callsOf(Kind::Warning).size(), 1);
    QCOMPARE(rig.dialogs().callsOf(Kind::Critical).size(), 1);
    // Back on top, the button still checked.
    QVERIFY(isOnTopNatively(w));
    QVERIFY(w->isStaysOnTop());
    QVERIFY(w->btnWindowStaysOnTop->isChecked());
}

void TestMainCommands::waitingCostsNoCpu()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("queued.Q7E"));
    writeBankFile(path, QStringLiteral("queued"));
    // Settle what the start-up left to do.
    QTest::qWait(200);

    // A file open waiting for About to close.
    invoke(w, "helpAbout");
    QPointer<About> about = w->aboutPanel();
    QVERIFY(invokeFileOpen(w, path));
    const double waiting = cpuOverOneSecond();
    QVERIFY2(waiting < 0.3, qPrintable(QStringLiteral("%1 s of CPU").arg(waiting)));
    about->close();
    QTRY_COMPARE(api->getString(kFileName), path);

    // The close question, answered after a second.
    api->setValue(kFileEdit, 1);
    double asking = -1;
    const bool closed = closeAnswering(w, [&] {
        const double before = cpuSeconds();
        QTimer::singleShot(1000, w, [&, before] {
            asking = cpuSeconds() - before;
            QTest::keyClick(w->closeConfirmPanel(), Qt::Key_Escape);
        });
    });
    QVERIFY(!closed);
    QVERIFY(asking >= 0);
    QVERIFY2(asking < 0.3, qPrintable(QStringLiteral("%1 s of CPU").arg(asking)));
    qInfo("CPU over 1 s: %.3f s with a waiting file open, %.3f s with the close question", waiting, asking);
}

QTEST_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
