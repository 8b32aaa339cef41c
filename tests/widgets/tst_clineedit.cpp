// The bound line edit: one edit per focus, ended by Return, Enter, Escape,
// the window or leaving the field; what each ending writes to memory and
// signals; refreshes during an edit; the context menu.

#include "widgets/clineedit.h"
#include "widgets/csimplenotifier.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The names of templates 0 and 1. The second argument is the template index, which
// setAddressIndex(1, 1) changes further down.
const MemAddress templateName0(0, 0, MemAddress::TemplateName);
const MemAddress templateName1(0, 1, MemAddress::TemplateName);

// The window around the field: counts the keys that reach it.
class Window : public QWidget
{
public:
    int keys = 0;

protected:
    // Accepting the event stops it from going further up, and keys counts only the keys that the
    // field let through.
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
};

// A window with the field bound to template 0's name, which holds "Old",
// and a second field to take the focus.
struct Form
{
    Form()
    {
        // Both strings are stored before attach(), so the field starts out showing "Old".
        api.setString(templateName0, QStringLiteral("Old"));
        api.setString(templateName1, QStringLiteral("Second"));
        auto *layout = new QVBoxLayout(&window);
        edit = new CLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setNamedAddress(QStringLiteral("templateName"));
        edit->setFactory(&factory);
        edit->attach();
        QObject::connect(edit, &CLineEdit::started, edit, [this] { seen << QStringLiteral("started"); });
        QObject::connect(edit, &CLineEdit::accepted, edit, [this] { seen << QStringLiteral("accepted"); });
        QObject::connect(edit, &CLineEdit::aborted, edit, [this] { seen << QStringLiteral("aborted"); });
        // Counts the changes of the name, whoever makes them.
        changes.setFactory(&factory);
        changes.attach();
        // Cleared after both attach() calls, so the count covers only writes made by the test and
        // not any made during setup.
        changesSpy.clear();
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        // An active window is needed because the clicks below must give keyboard focus to the
        // field, and focus-out steps move that focus within this window.
        return QTest::qWaitForWindowActive(&window);
    }

    // Clicks into the field and selects its text, as a user starting to
    // type over it.
    void beginEdit()
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        // Selecting everything makes the typed text replace "Old" instead of joining it.
        edit->selectAll();
    }

    void type(const QString &text)
    {
        // Each character is sent as a key click with its Latin-1 code; only the tab is inserted
        // directly, as the next comment explains.
        for (const QChar c : text) {
            if (c == QLatin1Char('\t'))
                edit->insert(QStringLiteral("\t")); // a Tab key would move the focus
            else
                QTest::keyClick(edit, c.toLatin1());
        }
    }

    // The members are declared in dependency order: factory takes &api, and the spy watches
    // changes. Destruction runs in reverse, so the window, which owns edit and other, goes before
    // factory and api.
    RemoteMemAPI api;
    MemControllerFactory factory{&api};
    Window window;
    CLineEdit *edit;
    QLineEdit *other;
    QStringList seen;
    CSimpleNotifier changes{QStringLiteral("templateName")};
    QSignalSpy changesSpy{&changes, &CSimpleNotifier::update};
};

} // namespace

class TestCLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void editCycle_data();
    void editCycle();
    void aRefreshDuringAnEditIsWhatAnAbortRestores_data();
    void aRefreshDuringAnEditIsWhatAnAbortRestores();
    void textSetOutsideAnEditIsWrittenAtOnce();
    void theValidatorIsReplacedAndRemoved();
    void theContextMenuKeepsTheEditOpen();
    void theControlCharacterSubmenuIsTakenOut();
    void theProxyIsFoundByMetaCast();
};

void TestCLineEdit::editCycle_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("endTrim");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<int>("writes");

    const QStringList accepted{QStringLiteral("started"), QStringLiteral("accepted")};
    const QStringList aborted{QStringLiteral("started"), QStringLiteral("aborted")};
    const QString none;
    const QString digits = QStringLiteral("[0-9]{3}");

    // Columns: the validator pattern (empty means none), whether the end is trimmed, the typed
    // text, the steps after typing, then the expected memory, shown text, signals and number of
    // writes.
    QTest::newRow("Return") << none << false << "Pad" << QStringList{"Return", "FocusOut"} << "Pad" << "Pad"
                            << accepted << 1;
    QTest::newRow("Enter") << none << false << "Pad" << QStringList{"Enter"} << "Pad" << "Pad" << accepted << 1;
    QTest::newRow("Escape") << none << false << "Pad" << QStringList{"Escape", "FocusOut"} << "Old" << "Old"
                            << aborted << 0;
    QTest::newRow("focus out") << none << false << "Pad" << QStringList{"FocusOut"} << "Pad" << "Pad" << accepted
                               << 1;
    // Accepting text equal to the memory still emits accepted but writes nothing: 0 writes.
    QTest::newRow("focus out, nothing typed") << none << false << "" << QStringList{"FocusOut"} << "Old" << "Old"
                                              << accepted << 0;
    // Qt reports no editingFinished() for a focus-out when the text has not
    // changed since its last report; the second edit must end all the same.
    QTest::newRow("second edit, nothing typed, focus out")
        << none << false << "Pad" << QStringList{"Return", "Click", "FocusOut"} << "Pad" << "Pad"
        << accepted + accepted << 1;
    // "Pad" followed by two spaces and a tab is trimmed to "Pad".
    QTest::newRow("trimmed") << none << true << "Pad  \t" << QStringList{"Return"} << "Pad" << "Pad" << accepted
                             << 1;
    QTest::newRow("not trimmed") << none << false << "Pad  \t" << QStringList{"Return"} << "Pad  \t"
                                 << "Pad  \t" << accepted << 1;
    // Only the end is trimmed: " P a d " becomes " P a d", and the leading blank is kept.
    QTest::newRow("trim keeps inner blanks") << none << true << " P a d " << QStringList{"Return"} << " P a d"
                                             << " P a d" << accepted << 1;
    QTest::newRow("three digits") << digits << false << "123" << QStringList{"Return"} << "123" << "123" << accepted
                                  << 1;
    // The validator refuses the fourth keystroke, so typing "1234" shows "123".
    QTest::newRow("a fourth digit is refused") << digits << false << "1234" << QStringList{"Return"} << "123"
                                               << "123" << accepted << 1;
    QTest::newRow("letters are refused") << digits << false << "1a2b3" << QStringList{"Enter"} << "123" << "123"
                                         << accepted << 1;
    // "12" is not yet acceptable for three digits, so Return does not end the edit. The focus-out
    // then aborts it and restores "Old".
    QTest::newRow("two digits: Return keeps the edit, focus out aborts")
        << digits << false << "12" << QStringList{"Return", "FocusOut"} << "Old" << "Old" << aborted << 0;
    QTest::newRow("two digits, Escape") << digits << false << "12" << QStringList{"Escape"} << "Old" << "Old"
                                        << aborted << 0;
    QTest::newRow("abort() from the window") << none << false << "Pad" << QStringList{"Abort", "Escape", "FocusOut"}
                                             << "Old" << "Old" << aborted << 0;
    // Accept ends the edit, so the Abort that follows finds no edit and only accepted is seen. The
    // row before checks the same for an abort followed by Escape and a focus-out.
    QTest::newRow("accept() from the window") << none << false << "Pad" << QStringList{"Accept", "Abort"} << "Pad"
                                              << "Pad" << accepted << 1;
    QTest::newRow("one ending per edit") << none << false << "Pad" << QStringList{"Return", "Accept", "Abort", "Escape"}
                                         << "Pad" << "Pad" << accepted << 1;
}

void TestCLineEdit::editCycle()
{
    QFETCH(QString, pattern);
    QFETCH(bool, endTrim);
    QFETCH(QString, typed);
    QFETCH(QStringList, steps);
    QFETCH(QString, memory);
    QFETCH(QString, shown);
    QFETCH(QStringList, signalsSeen);
    QFETCH(int, writes);

    Form form;
    form.edit->setValidatorRegExp(pattern);
    form.edit->setEndTrim(endTrim);
    QVERIFY(form.show());
    form.beginEdit();
    QVERIFY(form.edit->hasFocus());
    QVERIFY(form.edit->isEditing());
    form.type(typed);
    QCOMPARE(form.changesSpy.count(), 0); // nothing is written while typing

    // Each step name maps to one action. Accept and Abort call the field's slots directly, as the
    // window would.
    for (const QString &step : steps) {
        if (step == QLatin1String("Return"))
            QTest::keyClick(form.edit, Qt::Key_Return);
        else if (step == QLatin1String("Enter"))
            QTest::keyClick(form.edit, Qt::Key_Enter, Qt::KeypadModifier);
        else if (step == QLatin1String("Escape"))
            QTest::keyClick(form.edit, Qt::Key_Escape);
        else if (step == QLatin1String("Click"))
            QTest::mouseClick(form.edit, Qt::LeftButton);
        else if (step == QLatin1String("FocusOut"))
            QTest::mouseClick(form.other, Qt::LeftButton);
        else if (step == QLatin1String("Accept"))
            form.edit->accept();
        else if (step == QLatin1String("Abort"))
            form.edit->abort();
    }

    QCOMPARE(form.api.getString(templateName0), memory);
    QCOMPARE(form.edit->text(), shown);
    QCOMPARE(form.seen, signalsSeen);
    QCOMPARE(form.changesSpy.count(), writes);
    QVERIFY(!form.edit->isEditing());
    QVERIFY(!form.edit->hasFocus());
    // Return, Enter and Escape are all handled by the field, so window.keys stays 0.
    QCOMPARE(form.window.keys, 0); // no key got past the field
}

void TestCLineEdit::aRefreshDuringAnEditIsWhatAnAbortRestores_data()
{
    QTest::addColumn<bool>("moveTemplate");
    QTest::addColumn<QString>("escapeShows");

    // The keyboard renames the template while the user types.
    QTest::newRow("changed in memory") << false << "Remote";
    // The window moves the field to template 1 while the user types.
    QTest::newRow("moved to another template") << true << "Second";
}

void TestCLineEdit::aRefreshDuringAnEditIsWhatAnAbortRestores()
{
    QFETCH(bool, moveTemplate);
    QFETCH(QString, escapeShows);

    Form form;
    QVERIFY(form.show());
    form.beginEdit();
    form.type(QStringLiteral("Typed"));
    if (moveTemplate)
        form.edit->setAddressIndex(1, 1);
    else
        form.api.setString(templateName0, QStringLiteral("Remote"));
    QCOMPARE(form.edit->text(), escapeShows); // the memory's text replaces the typed one
    QVERIFY(form.edit->isEditing());
    // Writes are counted from here, so only a write caused by the Escape would change the count.
    const int writesBefore = form.changesSpy.count();

    QTest::keyClick(form.edit, Qt::Key_Escape);
    QCOMPARE(form.edit->text(), escapeShows);
    QCOMPARE(form.seen, (QStringList{QStringLiteral("started"), QStringLiteral("aborted")}));
    // Nothing stale was written, to either template.
    QCOMPARE(form.changesSpy.count(), writesBefore);
    // When the field moved away, template 0 keeps "Old": the typed text never reached it.
    QCOMPARE(form.api.getString(templateName0), moveTemplate ? QStringLiteral("Old") : QStringLiteral("Remote"));
    QCOMPARE(form.api.getString(templateName1), QStringLiteral("Second"));
}

void TestCLineEdit::textSetOutsideAnEditIsWrittenAtOnce()
{
    Form form;
    QVERIFY(form.show());
    form.edit->setText(QStringLiteral("Strings"));
    QCOMPARE(form.api.getString(templateName0), QStringLiteral("Strings"));
    QCOMPARE(form.changesSpy.count(), 1);
    QVERIFY(form.seen.isEmpty());

    // During an edit the same call only shows the text.
    form.beginEdit();
    form.edit->setText(QStringLiteral("Brass"));
    QCOMPARE(form.api.getString(templateName0), QStringLiteral("Strings"));
    // Return ends the edit that beginEdit started and writes "Brass", the second write.
    QTest::keyClick(form.edit, Qt::Key_Return);
    QCOMPARE(form.api.getString(templateName0), QStringLiteral("Brass"));
    QCOMPARE(form.changesSpy.count(), 2);
}

void TestCLineEdit::theValidatorIsReplacedAndRemoved()
{
    CLineEdit edit;
    edit.setValidatorRegExp(QStringLiteral("[a-z]*"));
    edit.setValidatorRegExp(QStringLiteral("[0-9]{2}"));
    // Only one validator child remains, so the replaced one was removed.
    QCOMPARE(edit.findChildren<QValidator *>().size(), 1);
    QVERIFY(edit.validator());
    QString text = QStringLiteral("12");
    int pos = 0;
    QCOMPARE(edit.validator()->validate(text, pos), QValidator::Acceptable);
    text = QStringLiteral("ab12");
    // pos is not checked here. The pattern must match the whole text, so "ab12" is Invalid while
    // "12" is Acceptable.
    QCOMPARE(edit.validator()->validate(text, pos), QValidator::Invalid);

    edit.setValidatorRegExp(QString());
    // An empty pattern removes the validator and its child object, and validatorRegExp() then
    // returns an empty string.
    QVERIFY(!edit.validator());
    QVERIFY(edit.findChildren<QValidator *>().isEmpty());
    QCOMPARE(edit.validatorRegExp(), QString());
}

void TestCLineEdit::theContextMenuKeepsTheEditOpen()
{
    Form form;
    QFont windowFont = form.window.font();
    windowFont.setPixelSize(17);
    form.window.setFont(windowFont);
    // The field's font differs from the window's, so the menu's 17-pixel font shows that the menu
    // takes the window's font rather than the field's.
    form.edit->setFont(QFont(windowFont.family(), 5));
    form.edit->setValidatorRegExp(QStringLiteral("[0-9]{3}"));
    QVERIFY(form.show());
    form.beginEdit();
    form.type(QStringLiteral("12")); // not yet acceptable

    QFont menuFont;
    int submenus = -1;
    bool sawMenu = false;
    bool editingWhileOpen = false;
    QStringList seenWhileOpen;
    QString textWhileOpen;
    // The zero-delay timer fires while the sendEvent below has not yet returned, with the menu
    // open, so the checks see the edit during the menu. If no popup is active, sawMenu stays false
    // and the test fails.
    QTimer::singleShot(0, form.edit, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        sawMenu = true;
        menuFont = menu->font();
        submenus = 0;
        for (QAction *action : menu->actions())
            submenus += action->menu() ? 1 : 0;
        // The menu has the focus now; the edit is still under way.
        editingWhileOpen = form.edit->isEditing();
        seenWhileOpen = form.seen;
        textWhileOpen = form.edit->text();
        menu->close();
    });
    const QPoint at = form.edit->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, form.edit->mapToGlobal(at));
    QCoreApplication::sendEvent(form.edit, &event);

    QVERIFY(sawMenu);
    QCOMPARE(menuFont.pixelSize(), 17);
    // No submenu is left: the control character submenu was removed.
    QCOMPARE(submenus, 0);
    // Not acceptable yet, and still not aborted: the menu is part of the
    // field. (What follows the menu's close is left out: the offscreen
    // platform deactivates the window then, which ends the edit as leaving
    // the window would.)
    QVERIFY(editingWhileOpen);
    QCOMPARE(seenWhileOpen, QStringList{QStringLiteral("started")});
    QCOMPARE(textWhileOpen, QStringLiteral("12"));
}

void TestCLineEdit::theControlCharacterSubmenuIsTakenOut()
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select All"));
    menu.addSeparator();
    menu.addMenu(QStringLiteral("Insert Unicode control character"))->addAction(QStringLiteral("LRM"));
    // The submenu is removed together with the separator before it: "Copy", separator, "Select
    // All", separator, submenu becomes "Copy", separator, "Select All".
    CLineEdit::removeControlCharacterMenu(&menu);
    QStringList left;
    for (QAction *action : menu.actions())
        left << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(left, (QStringList{QStringLiteral("Copy"), QStringLiteral("-"), QStringLiteral("Select All")}));
}

void TestCLineEdit::theProxyIsFoundByMetaCast()
{
    CLineEdit edit;
    QObject *object = &edit;
    // Both sides are cast to MemProxy*, so the comparison takes the base's offset into account;
    // qt_metacast must return the MemProxy subobject.
    QCOMPARE(static_cast<MemProxy *>(object->qt_metacast("MemProxy")), static_cast<MemProxy *>(&edit));
    QCOMPARE(qobject_cast<QLineEdit *>(object), static_cast<QLineEdit *>(&edit));
}

QTEST_MAIN(TestCLineEdit)
#include "tst_clineedit.moc"
