// The About panel and the question panels on the real main window: each
// form against what it must show, the keys that press their buttons (after
// the 100 ms click), what each answer does to the window and the memory,
// About's texts, and a screenshot of each panel in the editor's style.

#include "common/gallery.h"
#include "common/recordinguidialogs.h"
#include "ui/mainwindowrig.h"

#include "ui/about.h"
#include "ui/closeconfirm.h"
#include "ui/editorlibrary.h"
#include "ui/editormainwindow.h"
#include "ui/editortemplate.h"
#include "ui/exitanywayconfirm.h"
#include "ui/factorysetconfirm.h"
#include "ui/resetstoredconfirm.h"
#include "ui/restorehwconfirm.h"
#include "ui/storeconfirm.h"

#include "remotemem/memaddress.h"
#include "widgets/conoffbutton.h"
#include "widgets/ctext.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QTest>

#include <functional>

namespace {

const MemAddress kFileEdit(MemAddress::FileEditFlag);
const MemAddress kLibraryEdit(MemAddress::LibraryEditFlag);
const MemAddress kFileName(MemAddress::FileName);

// Returns -1 when getValue gives nothing, so a missing value fails a comparison with 0 or 1
// instead of dereferencing null.
int valueAt(RemoteMemAPI *api, const MemAddress &address)
{
    const auto value = api->getValue(address);
    return value ? value->value() : -1;
}

// Each panel as the main window opens it. The library page's exit question
// needs the library page; the restore question needs both received banks.
EditorOverlap *openPanel(EditorMainWindow *w, RemoteMemAPI *api, const QString &name)
{
    // Main-window slots are called by name through the meta-object, so they need not be public. A
    // name outside this chain opens nothing.
    if (name == QLatin1String("About"))
        QMetaObject::invokeMethod(w, "helpAbout");
    else if (name == QLatin1String("CloseConfirm"))
        w->showCloseConfirm(0);
    else if (name == QLatin1String("ResetStoredConfirm"))
        QMetaObject::invokeMethod(w, "editResetStored");
    else if (name == QLatin1String("FactorysetConfirm"))
        QMetaObject::invokeMethod(w, "editResetFactory");
    else if (name == QLatin1String("RestoreHWConfirm")) {
        api->setBankAvailableFlag(1, 2);
        api->setBankAvailableFlag(1, 3);
        QMetaObject::invokeMethod(w, "editRestoreHW");
    } else if (name == QLatin1String("StoreConfirm"))
        w->viewStore();
    else if (name == QLatin1String("ExitAnywayConfirm")) {
        // The page is switched before showCloseConfirm, so the close request is made while the
        // library page is shown.
        w->viewLibrary();
        w->showCloseConfirm(0);
    }
    // Only direct children are searched, by object name, so each name here must equal the panel's
    // objectName. The result is null when the call opened nothing.
    return w->findChild<EditorOverlap *>(name, Qt::FindDirectChildrenOnly);
}

// Both sides are converted to ARGB32 so a resource image and a widget's pixmap compare pixel by
// pixel whatever their stored formats. A pixmap that failed to load gives a null image.
QImage pixels(const QPixmap &pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }
QImage pixels(const QString &path) { return pixels(QPixmap(path)); }

// The window as the user has it: shown and active, so the panels' keys work.
EditorMainWindow *startShown(MainWindowRig &rig, bool withKeyboard = false)
{
    // Both branches run before rig.start, so the window starts with the keyboard or the port
    // setting already in place.
    if (withKeyboard)
        rig.addKeyboard();
    else
        rig.setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *w = rig.start(false);
    w->show();
    // The window is asked to activate and the test then waits for it. A timeout only warns, so a
    // test goes on and a failure shows up later as keys not reaching the panel.
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the main window did not become active");
    return w;
}

// Presses a key on the panel: the button it names shows pressed at once,
// and the click comes about 100 ms later.
void pressKey(EditorOverlap *panel, int key, const QString &buttonName)
{
    auto *button = panel->findChild<COnOffButton *>(buttonName);
    QVERIFY(button);
    // The key goes to the panel widget itself, not to whichever child has focus.
    QTest::keyClick(panel, Qt::Key(key));
    // Checked before the event loop runs again, so the delayed click cannot yet have fired and
    // released the button.
    QVERIFY2(button->isDown(), qPrintable(buttonName + QStringLiteral(" is not shown pressed")));
}

} // namespace

// Each test builds its own MainWindowRig, so every data row starts from a fresh window and a fresh
// memory.
class TestConfirmPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void panelForm_data();
    void panelForm();
    void widgets_data();
    void widgets();
    void aboutTexts();
    void keys_data();
    void keys();
    void closeQuestion_data();
    void closeQuestion();
    void closeQuestionHoldsTheWindow();
    void exitAnyway_data();
    void exitAnyway();
    void storeSendsTheStoreCommand_data();
    void storeSendsTheStoreCommand();
    void gallery();
};

void TestConfirmPanels::initTestCase()
{
    // Turns off default-category debug output so the test log holds only results.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Fonts must be loaded before any widget asks for them. A failure here stops all the tests.
    QVERIFY(loadEditorFonts());
    // As the program does before it builds the window.
    QApplication::setStyle(new RemoteEditorStyle);
}

// Fails the run at the end if gallery::contactSheet returns an empty result.
void TestConfirmPanels::cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

void TestConfirmPanels::panelForm_data()
{
    // The row tag is the panel's object name. A null message means the panel has no txtMessage at
    // all, which differs from an empty one.
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("ownFont");
    QTest::addColumn<QString>("message");
    QTest::newRow("About") << ":/images/tarv_bak_about.png" << false << QString();
    // The leading space is part of the expected text and is compared exactly.
    QTest::newRow("CloseConfirm") << ":/images/qev_bak_save_change.png" << true << " Save changes?";
    QTest::newRow("ResetStoredConfirm") << ":/images/qev_bak_reset_stored.png" << true << QString();
    QTest::newRow("FactorysetConfirm") << ":/images/qev_bak_reset_factoryset.png" << true << QString();
    QTest::newRow("RestoreHWConfirm") << ":/images/qev_bak_reset_original.png" << true << QString();
    // StoreConfirm is expected to show the same background image as ExitAnywayConfirm.
    QTest::newRow("StoreConfirm") << ":/images/qev_bak_exit_anyway.png" << true << "Are you sure?";
    QTest::newRow("ExitAnywayConfirm") << ":/images/qev_bak_exit_anyway.png" << true
                                       << "Unsaved changes. Exit anyway?";
}

void TestConfirmPanels::panelForm()
{
    QFETCH(QString, background);
    QFETCH(bool, ownFont);
    QFETCH(QString, message);
    // The data tag doubles as the panel name, so tags must match both openPanel's names and the
    // panels' object names.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    EditorOverlap *panel = openPanel(w, rig.api(), name);
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    // Every panel, About included, is 442 by 419 pixels and may not be resized by a layout.
    QCOMPARE(panel->size(), QSize(442, 419));
    QCOMPARE(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(panel->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Proves the resource loaded. Otherwise two null images would compare equal and the check
    // below would pass on nothing.
    QVERIFY(!pixels(background).isNull());
    QCOMPARE(pixels(panel->backgroundPixmap()), pixels(background));
    // The form's class answers as a base of the panel.
    QVERIFY(panel->qt_metacast(qPrintable(QStringLiteral("Ui::") + name)));
    // The panels' own font is the small editor font at its pixel size;
    // About shows the window's.
    if (!ownFont) {
        // About is compared as a whole QFont against the window's.
        QCOMPARE(panel->font(), w->font());
    } else {
        QCOMPARE(panel->font().family(), QStringLiteral("Zorvik KQW 8"));
        QCOMPARE(panel->font().pixelSize(), 8);
        // Only the NoAntialias bit is masked out, so other style-strategy bits may differ.
        QCOMPARE(panel->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    }
    auto *text = panel->findChild<CText *>(QStringLiteral("txtMessage"));
    // The widget must exist exactly when a message is expected. For example, About and the three
    // reset panels must have no txtMessage.
    QCOMPARE(bool(text), !message.isNull());
    if (text)
        QCOMPARE(text->text(), message);
    // Every key reaches the main window's filter (which swallows Tab).
    QTest::keyClick(panel, Qt::Key_Tab);
    QVERIFY(panel->isVisible());
}

void TestConfirmPanels::widgets_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("image"); // a button's picture, empty for a text

    // Builds tags of the form "panel widget", for example "CloseConfirm btnYes".
    auto add = [](const char *panel, const char *widget, QRect geometry, const char *image) {
        QTest::addRow("%s %s", panel, widget) << panel << widget << geometry << image;
    };
    // The close button sits at the same place on About, CloseConfirm, StoreConfirm and
    // ExitAnywayConfirm. The reset panels have no close-button row.
    const QRect close(68, 95, 15, 15);
    const char *closeImage = ":/images/wq_nsw_close.png";
    add("About", "txtEditorNameAndVersion", QRect(69, 210, 304, 16), "");
    add("About", "txtCopyright", QRect(69, 227, 304, 16), "");
    add("About", "txtCopyright2", QRect(69, 244, 304, 16), "");
    add("About", "btnClose", close, closeImage);
    add("CloseConfirm", "btnClose", close, closeImage);
    add("CloseConfirm", "btnYes", QRect(194, 287, 51, 15), ":/images/wq_nsw_yes.png");
    add("CloseConfirm", "btnNo", QRect(249, 287, 51, 15), ":/images/wq_nsw_no.png");
    add("CloseConfirm", "btnCancel", QRect(304, 287, 51, 15), ":/images/wq_nsw_cancel.png");
    add("CloseConfirm", "txtMessage", QRect(100, 200, 241, 13), "");
    // The reset panels put OK and Cancel where CloseConfirm has No and Cancel, at x 249 and 304.
    for (const char *reset : {"ResetStoredConfirm", "FactorysetConfirm", "RestoreHWConfirm"}) {
        add(reset, "btnOK", QRect(249, 287, 51, 15), ":/images/wq_nsw_ok.png");
        add(reset, "btnCancel", QRect(304, 287, 51, 15), ":/images/wq_nsw_cancel.png");
    }
    // These two panels put Yes and No one slot to the right of CloseConfirm's Yes and No: 249 is
    // 194 plus 55.
    for (const char *question : {"StoreConfirm", "ExitAnywayConfirm"}) {
        add(question, "btnClose", close, closeImage);
        add(question, "btnYes", QRect(249, 287, 51, 15), ":/images/wq_nsw_yes.png");
        add(question, "btnNo", QRect(304, 287, 51, 15), ":/images/wq_nsw_no.png");
        add(question, "txtMessage", QRect(100, 200, 241, 13), "");
    }
}

void TestConfirmPanels::widgets()
{
    QFETCH(QString, panel);
    QFETCH(QString, widget);
    QFETCH(QRect, geometry);
    QFETCH(QString, image);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    EditorOverlap *p = openPanel(w, rig.api(), panel);
    QVERIFY(p);
    // The lookup is recursive, so the next check is what requires the widget to sit directly on
    // the panel. Its geometry is therefore in panel coordinates.
    QWidget *child = p->findChild<QWidget *>(widget);
    QVERIFY(child);
    QCOMPARE(child->parentWidget(), p);
    QCOMPARE(child->geometry(), geometry);
    QVERIFY(child->isVisible());

    // A non-empty image marks a button row. The button must show the image as a single picture
    // with no separate pressed image. The early return keeps the text checks away from buttons.
    if (!image.isEmpty()) {
        auto *button = qobject_cast<COnOffButton *>(child);
        QVERIFY(button);
        QCOMPARE(pixels(button->combinedImage()), pixels(image));
        QVERIFY(!button->hasDownImage());
        return;
    }
    auto *text = qobject_cast<CText *>(child);
    QVERIFY(text);
    if (widget == QLatin1String("txtMessage")) {
        // The message uses its own 10-pixel font, not the panel's 8-pixel one. It is mid grey when
        // active or inactive and lighter when disabled.
        QCOMPARE(text->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(text->font().family(), QStringLiteral("Zorvik KQW 10"));
        QCOMPARE(text->font().pixelSize(), 10);
        QCOMPARE(text->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
        const QPalette palette = text->palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(152, 152, 152));
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Text), QColor(152, 152, 152));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(179, 179, 179));
        QCOMPARE(palette.brush(QPalette::Active, QPalette::Text).style(), Qt::SolidPattern);
    } else {
        // Only About's three texts reach this branch, because every other text row is a
        // txtMessage.
        QCOMPARE(text->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(text->font(), p->font()); // About's texts take the window's font
    }
    // A text must fit its place: nothing of it may be cut off.
    QVERIFY2(QFontMetrics(text->font()).horizontalAdvance(text->text()) <= geometry.width(),
             qPrintable(text->text()));
}

void TestConfirmPanels::aboutTexts()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    QMetaObject::invokeMethod(w, "helpAbout");
    // A QPointer becomes null when the panel is deleted, which the wait after the click relies on.
    QPointer<About> about = w->aboutPanel();
    QVERIFY(about);
    QCOMPARE(about->txtEditorNameAndVersion->text(),
             QStringLiteral("TARV3/TARV5 Remote Editor Version " EDITOR_VERSION));
    QVERIFY(about->txtCopyright->text().startsWith(QStringLiteral("Copyright (C) ")));
    QVERIFY(!about->txtCopyright2->text().isEmpty());
    // Our own lines: no maker's name in them.
    for (CText *text : {about->txtEditorNameAndVersion, about->txtCopyright, about->txtCopyright2})
        QVERIFY2(!text->text().contains(QStringLiteral("Zorvik"), Qt::CaseInsensitive), qPrintable(text->text()));

    // Its close button closes it, and the library page's keys come back.
    QVERIFY(!w->libraryPage()->shortcutsEnabled());
    // A real mouse click, so the button's own press and release path is exercised, not just its
    // signal.
    QTest::mouseClick(about->btnClose, Qt::LeftButton);
    // Waits until the panel is deleted, not merely hidden.
    QTRY_VERIFY(!about);
    QVERIFY(w->libraryPage()->shortcutsEnabled());
    // No overlay may remain counted once About is gone.
    QCOMPARE(w->overlayCount(), 0);
}

void TestConfirmPanels::keys_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");

    // The key's name is used only for the tag. The integer is the key actually sent.
    auto add = [](const char *panel, const char *keyName, int key, const char *button) {
        QTest::addRow("%s %s", panel, keyName) << panel << key << button;
    };
    // About answers only Escape, with its close button.
    add("About", "Escape", Qt::Key_Escape, "btnClose");
    for (const char *reset : {"ResetStoredConfirm", "FactorysetConfirm", "RestoreHWConfirm"}) {
        // On the reset panels Escape means Cancel, and both Return and keypad Enter mean OK.
        add(reset, "Escape", Qt::Key_Escape, "btnCancel");
        add(reset, "Return", Qt::Key_Return, "btnOK");
        add(reset, "Enter", Qt::Key_Enter, "btnOK");
    }
    // On the three questions Escape goes to the close button, not to CloseConfirm's Cancel. Y and
    // N pick Yes and No.
    for (const char *question : {"StoreConfirm", "ExitAnywayConfirm", "CloseConfirm"}) {
        add(question, "Escape", Qt::Key_Escape, "btnClose");
        add(question, "Return", Qt::Key_Return, "btnYes");
        add(question, "Enter", Qt::Key_Enter, "btnYes");
        add(question, "Y", Qt::Key_Y, "btnYes");
        add(question, "N", Qt::Key_N, "btnNo");
    }
}

// Every key ends with the panel gone, after its button's click was seen.
// What the answers do is tested below.
void TestConfirmPanels::keys()
{
    QFETCH(QString, panel);
    QFETCH(int, key);
    QFETCH(QString, button);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    // A failed save (nothing chosen in Save As) keeps the window open with
    // the changes.
    rig.api()->setValue(kFileEdit, 1);
    // The edit flag is set before the panel opens, so CloseConfirm and ExitAnywayConfirm have
    // changes to ask about.
    QPointer<EditorOverlap> p = openPanel(w, rig.api(), panel);
    QVERIFY(p);
    // Started just before the key, so the elapsed time covers the delayed click and the panel's
    // removal.
    QElapsedTimer clock;
    clock.start();
    pressKey(p, key, button);
    QTRY_VERIFY(!p);
    // Ten milliseconds of slack under the 100 ms delay allows for timer granularity. A click fired
    // at once would fail here.
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w->overlayCount(), 0);
    QVERIFY(w->libraryPage()->shortcutsEnabled());
    // isHidden checks the button's own state only. That state stays meaningful even if an ancestor
    // is not shown.
    QVERIFY(!w->btnWindowClose->isHidden());
}

void TestConfirmPanels::closeQuestion_data()
{
    // mode 0 is the close request, 1 is New and 2 is Open, as the row names say. fileEditAfter is
    // the file's edit flag once the question is answered.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveAsAnswered"); // a file name given to Save As
    QTest::addColumn<int>("fileEditAfter");
    QTest::addColumn<bool>("windowOpenAfter");
    QTest::addColumn<QStringList>("dialogs"); // captions of the file dialogs, in order
    QTest::addColumn<bool>("bankCleared");

    const QStringList saveAs{QStringLiteral("Save As")};
    const QStringList open{QStringLiteral("Open")};
    // With "close, Yes, saved", Save As gets a file name, the flag drops to 0 and the window
    // closes. If Save As gets nothing, the flag stays 1 and the window stays open.
    QTest::newRow("close, Yes, saved") << 0 << "btnYes" << true << 0 << false << saveAs << false;
    QTest::newRow("close, Yes, Save As cancelled") << 0 << "btnYes" << false << 1 << true << saveAs << false;
    QTest::newRow("close, No") << 0 << "btnNo" << false << 0 << false << QStringList() << false;
    QTest::newRow("close, Cancel") << 0 << "btnCancel" << false << 1 << true << QStringList() << false;
    QTest::newRow("close, close button") << 0 << "btnClose" << false << 1 << true << QStringList() << false;
    // For New, a successful answer clears the edit buffer, so the file name read afterwards is
    // empty and the template name is gone.
    QTest::newRow("new, Yes, saved") << 1 << "btnYes" << true << 0 << true << saveAs << true;
    QTest::newRow("new, Yes, Save As cancelled") << 1 << "btnYes" << false << 1 << true << saveAs << false;
    QTest::newRow("new, No") << 1 << "btnNo" << false << 0 << true << QStringList() << true;
    QTest::newRow("new, Cancel") << 1 << "btnCancel" << false << 1 << true << QStringList() << false;
    QTest::newRow("open, Yes, Save As cancelled") << 2 << "btnYes" << false << 1 << true << saveAs << false;
    // For Open, No skips saving and goes straight to the Open dialog. With no answer to that
    // dialog the changes stay.
    QTest::newRow("open, No, Open cancelled") << 2 << "btnNo" << false << 1 << true << open << false;
    QTest::newRow("open, Cancel") << 2 << "btnCancel" << false << 1 << true << QStringList() << false;
}

void TestConfirmPanels::closeQuestion()
{
    QFETCH(int, mode);
    QFETCH(QString, button);
    QFETCH(bool, saveAsAnswered);
    QFETCH(int, fileEditAfter);
    QFETCH(bool, windowOpenAfter);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, bankCleared);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    const QString templateName = QStringLiteral("Strings");
    // Writing a template name in bank 0 is what marks the file edited, as the next check confirms.
    api->setString(MemAddress(0, 3, MemAddress::TemplateName), templateName);
    QCOMPARE(valueAt(api, kFileEdit), 1);
    const QString saved = rig.path(QStringLiteral("saved.Q7E"));
    // The recording dialogs answer Save As with this path. Rows with no queued answer are the ones
    // named as Save As cancelled.
    if (saveAsAnswered)
        rig.dialogs().fileAnswers << saved;

    QPointer<CloseConfirm> question;
    // The same answering steps serve both paths. They run inside closeAnswering for mode 0 and
    // directly after showCloseConfirm otherwise.
    auto answer = [&] {
        question = w->closeConfirmPanel();
        QVERIFY(question);
        QCOMPARE(question->mode(), mode);
        // While it is asked the window's close button is hidden and the
        // panel cannot be closed but by its answers.
        QVERIFY(!w->btnWindowClose->isVisible());
        // close() must be refused while the question is asked. It returns false and the panel
        // stays shown.
        QVERIFY(!question->close());
        QVERIFY(question->isVisible());
        QTest::mouseClick(question->findChild<COnOffButton *>(button), Qt::LeftButton);
    };
    // closeAnswering returns whether the window closed, which must be the opposite of the expected
    // openness.
    if (mode == 0) {
        // The window waits for the answer and closes only when nothing is
        // left unsaved.
        QCOMPARE(closeAnswering(w, answer), !windowOpenAfter);
    } else {
        w->showCloseConfirm(mode);
        answer();
    }
    // Waits until the question is deleted before any after-state is read.
    QTRY_VERIFY(!question);
    QCOMPARE(valueAt(api, kFileEdit), fileEditAfter);
    QCOMPARE(w->isVisible(), windowOpenAfter);
    if (windowOpenAfter)
        QVERIFY(w->btnWindowClose->isVisible());
    // Captions are taken in call order, so a Save As followed by an Open would differ from an Open
    // alone.
    QStringList captions;
    for (const RecordingUiDialogs::Call &call : rig.dialogs().calls)
        captions << call.caption;
    QCOMPARE(captions, dialogs);
    // Only the Open row also checks the kind of the dialog, its starting folder and its file
    // filter.
    if (dialogs == QStringList{QStringLiteral("Open")}) {
        const RecordingUiDialogs::Call &call = rig.dialogs().calls.first();
        QCOMPARE(call.kind, RecordingUiDialogs::Kind::OpenFile);
        QCOMPARE(call.folder, w->workingFolder());
        QCOMPARE(call.filter, kOpenFileFilter);
    }
    // The file exists only when Save As was given its name.
    QCOMPARE(QFileInfo::exists(saved), saveAsAnswered);
    if (saveAsAnswered)
        QCOMPARE(api->getString(kFileName), bankCleared ? QString() : saved);
    // New clears the edit buffer; the other answers keep it.
    QCOMPARE(api->getString(MemAddress(0, 3, MemAddress::TemplateName)) == templateName, !bankCleared);
    QCOMPARE(w->overlayCount(), 0);
}

void TestConfirmPanels::closeQuestionHoldsTheWindow()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    rig.api()->setValue(kFileEdit, 1);
    QPointer<CloseConfirm> question;
    // The nested close below runs while the first close still waits for its answer.
    const bool closed = closeAnswering(w, [&] {
        question = w->closeConfirmPanel();
        QVERIFY(question);
        // Asked again while it is up: no second question, the window stays.
        w->close();
        QVERIFY(w->isVisible());
        // The pointer must be the same panel, proving no second question replaced it.
        QCOMPARE(w->closeConfirmPanel(), question.data());
        QCOMPARE(w->overlayCount(), 1);
        // The window's own close button is out of reach until the answer.
        QVERIFY(!w->btnWindowClose->isVisible());
        // Escape answers with the close button, which keeps the changes.
        QTest::keyClick(question.data(), Qt::Key_Escape);
    });
    // The outer close reports failure, and the edit flag below is still 1.
    QVERIFY(!closed);
    QTRY_VERIFY(!question);
    QVERIFY(w->isVisible());
    QVERIFY(w->btnWindowClose->isVisible());
    QCOMPARE(valueAt(rig.api(), kFileEdit), 1);
}

void TestConfirmPanels::exitAnyway_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("exits");
    QTest::newRow("Yes") << "btnYes" << true;
    QTest::newRow("No") << "btnNo" << false;
    QTest::newRow("close button") << "btnClose" << false;
}

void TestConfirmPanels::exitAnyway()
{
    QFETCH(QString, button);
    QFETCH(bool, exits);
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    RemoteMemAPI *api = rig.api();
    // The library page must be shown for a close to ask "Exit anyway" instead of the close
    // question.
    w->viewLibrary();
    api->setValue(kFileEdit, 1);
    // Both flags are set, so the check at close can tell whether Yes cleared both.
    api->setValue(kLibraryEdit, 1);
    QPointer<ExitAnywayConfirm> question;

    // What the flags are when the window goes.
    QList<QPair<int, int>> flagsAtClose;
    // An event filter that records the two flags each time the window is hidden. Returning false
    // lets the Hide event go on to the window.
    struct Spy : QObject {
        std::function<void()> onHide;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Hide)
                onHide();
            return false;
        }
    } spy;
    // Set before the filter is installed, because calling an empty std::function throws.
    spy.onHide = [&] { flagsAtClose.append(qMakePair(valueAt(api, kFileEdit), valueAt(api, kLibraryEdit))); };

    // The window waits for the answer.
    const bool closed = closeAnswering(w, [&] {
        question = w->exitAnywayConfirmPanel();
        QVERIFY(question);
        QVERIFY(!w->closeConfirmPanel());
        QVERIFY(!w->libraryPage()->shortcutsEnabled());
        // Installed only once the question is up, so any hide before the answer is not recorded.
        w->installEventFilter(&spy);
        QTest::mouseClick(question->findChild<COnOffButton *>(button), Qt::LeftButton);
    });
    QCOMPARE(closed, exits);
    QTRY_VERIFY(!question);
    w->removeEventFilter(&spy);
    QCOMPARE(w->isVisible(), !exits);
    if (exits) {
        // Yes must clear both flags before the window hides, and the window must hide exactly
        // once.
        QCOMPARE(flagsAtClose, (QList<QPair<int, int>>{{0, 0}}));
    } else {
        // No and the close button never hide the window, and both flags stay set.
        QVERIFY(flagsAtClose.isEmpty());
        QCOMPARE(valueAt(api, kFileEdit), 1);
        QCOMPARE(valueAt(api, kLibraryEdit), 1);
        QVERIFY(w->libraryPage()->shortcutsEnabled());
    }
    QCOMPARE(w->overlayCount(), 0);
}

void TestConfirmPanels::storeSendsTheStoreCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stores");
    QTest::newRow("Yes") << "btnYes" << true;
    QTest::newRow("No") << "btnNo" << false;
    QTest::newRow("close button") << "btnClose" << false;
}

void TestConfirmPanels::storeSendsTheStoreCommand()
{
    QFETCH(QString, button);
    QFETCH(bool, stores);
    MainWindowRig rig;
    // This is the only test that starts with a keyboard, so the store command has somewhere to go.
    EditorMainWindow *w = startShown(rig, true);
    QVERIFY(w->portsOpened());
    RemoteMemAPI *api = rig.api();
    // Bank 0 holds the edit copy of template 7 and bank 1 its stored copy.
    const MemAddress editName(0, 7, MemAddress::TemplateName);
    const MemAddress storedName(1, 7, MemAddress::TemplateName);
    api->setString(editName, QStringLiteral("Brass"));
    // Makes sure the stored name differs beforehand, so a match afterwards proves the store
    // happened.
    QVERIFY(api->getString(storedName) != QStringLiteral("Brass"));

    w->viewStore();
    QPointer<StoreConfirm> question = w->storeConfirmPanel();
    QVERIFY(question);
    QTest::mouseClick(question->findChild<COnOffButton *>(button), Qt::LeftButton);
    QTRY_VERIFY(!question);
    // Waits for the keyboard to finish its traffic before its simulator is read.
    QVERIFY(rig.keyboard()->waitIdle());
    // Yes sends exactly one store command. The other answers send none.
    QCOMPARE(rig.keyboard()->simulator().storeCommands(), stores ? 1 : 0);
    QCOMPARE(api->getString(storedName) == QStringLiteral("Brass"), stores);
    // The simulator must have seen no malformed or unexpected traffic.
    QVERIFY(rig.keyboard()->simulator().problems().isEmpty());
}

void TestConfirmPanels::gallery()
{
    MainWindowRig rig;
    EditorMainWindow *w = startShown(rig);
    const QStringList names{QStringLiteral("About"),
                            QStringLiteral("CloseConfirm"),
                            QStringLiteral("ResetStoredConfirm"),
                            QStringLiteral("FactorysetConfirm"),
                            QStringLiteral("RestoreHWConfirm"),
                            QStringLiteral("StoreConfirm"),
                            QStringLiteral("ExitAnywayConfirm")};
    for (const QString &name : names) {
        // All panels open in turn on one window. Each must be gone before the next opens.
        QPointer<EditorOverlap> panel = openPanel(w, rig.api(), name);
        QVERIFY(panel);
        // Lets pending layout and paint events run so the shot shows the panel finished.
        QCoreApplication::processEvents();
        const QImage shot = gallery::shoot(panel, name);
        QCOMPARE(shot.size(), QSize(442, 419));
        // About and CloseConfirm are also shot over the whole window. The window is repainted
        // first so the shot shows the panel as the user sees it.
        if (name == QLatin1String("About") || name == QLatin1String("CloseConfirm")) {
            // Over the whole window too, as the user sees it.
            w->repaint();
            gallery::shoot(w, name + QStringLiteral(", on the window"));
        }
        panel->showMainCloseButton();
        // close() must succeed here, unlike in closeQuestion, where a question still asked refuses
        // it.
        QVERIFY(panel->close());
        QTRY_VERIFY(!panel);
        // A panel that left the window on page 1 is followed by a switch back with viewTemplate,
        // so the next panel opens from the template view.
        if (w->currentPage() == 1)
            w->viewTemplate();
    }
}

// QTEST_MAIN provides main and the application object, then runs each private slot in declared
// order. Data slots feed the test of the same name.
QTEST_MAIN(TestConfirmPanels)
#include "tst_confirmpanels.moc"
