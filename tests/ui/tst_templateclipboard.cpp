// The library page's template clipboard, drags and drops, drag auto-scroll
// and context menu, in the real main window: copy and paste of a template
// in its state at the paste, documents that name no template, the drag's
// picture and actions, drops from either list with and without Control,
// the scrolling margins, and the menu's entries.

#include "librarypagerig.h"

#include "common/gallery.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

namespace {

QString templateDump(RemoteMemAPI *api, int bank, int t)
{
    return dumpTemplates(*api, bank).section(QLatin1Char('|'), t * 51, t * 51 + 50);
}

// A copy of the data with the text replaced in its template document.
std::unique_ptr<QMimeData> edited(const QMimeData *data, const QByteArray &from, const QByteArray &to)
{
    auto copy = std::make_unique<QMimeData>();
    QByteArray bytes = data->data(kTemplateMimeType);
    if (!from.isEmpty()) {
        if (!bytes.contains(from))
            qWarning("%s not in the document", from.constData());
        bytes.replace(from, to);
    }
    copy->setData(kTemplateMimeType, bytes);
    return copy;
}

struct DragResult {
    bool enterAccepted = false;
    bool moveAccepted = false;
    Qt::DropAction moveAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Enters, moves and drops the data at a point of the list.
DragResult dragOnto(CListView *list, const QMimeData *data, const QPoint &at, Qt::DropActions actions,
                    Qt::KeyboardModifiers modifiers)
{
    DragResult result;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(list, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(list, &move);
    result.moveAccepted = move.isAccepted();
    result.moveAction = move.dropAction();
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, modifiers);
    drop.setAccepted(false);
    QApplication::sendEvent(list, &drop);
    result.dropAccepted = drop.isAccepted();
    result.dropAction = drop.dropAction();
    return result;
}

} // namespace

class TestTemplateClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }
    void cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

    void copyThenPaste();
    void badDocuments_data();
    void badDocuments();
    void drag_data();
    void drag();
    void noDragWhileImportSelected();
    void drop_data();
    void drop();
    void autoScroll();
    void contextMenu_data();
    void contextMenu();
};

// Copy on row 3, an edit of row 3, Paste on row 10: row 10 is row 3 as it
// is at the paste. Each flashes its row.
void TestTemplateClipboard::copyThenPaste()
{
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 0, 7);
    rig.open(3);
    EditorLibrary *library = rig.library;

    library->copyToClipboard();
    QCOMPARE(rig.flashes(), QList<QRect>{rig.rowFlash(3)});
    QCOMPARE(rig.libraryEditFlag(), 0);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasFormat(kTemplateMimeType));
    // The document: the bank file's template element and where it lies.
    QDomDocument document;
    QVERIFY(document.setContent(data->data(kTemplateMimeType)));
    QCOMPARE(document.doctype().name(), QStringLiteral("TARV3_TARV5RemoteEditorTemplate"));
    const QDomElement element = document.documentElement();
    QCOMPARE(element.tagName(), QStringLiteral("template"));
    QCOMPARE(element.attribute(QStringLiteral("number")), QStringLiteral("3"));
    QCOMPARE(element.attribute(QStringLiteral("banknumber")), QStringLiteral("5"));
    QCOMPARE(element.firstChildElement(QStringLiteral("name")).text(), rig.templateName(5, 3));
    QVERIFY(!element.firstChildElement(QStringLiteral("knobD3")).isNull());
    QTRY_VERIFY(rig.flashes().isEmpty());

    api->setString(MemAddress(5, 3, MemAddress::TemplateName), QStringLiteral("Edited"));
    api->setValue(MemAddress(5, 3, 4, MemAddress::CcNumber), 17);
    library->listTemplate->setValue(10);
    QVERIFY(library->canPaste());
    library->pasteFromClipboard();
    QCOMPARE(templateDump(api, 5, 10), templateDump(api, 5, 3));
    QCOMPARE(rig.templateName(5, 10), QStringLiteral("Edited"));
    QCOMPARE(library->listTemplate->cellText(10, 0), QStringLiteral("11  Edited"));
    QCOMPARE(rig.flashes(), QList<QRect>{rig.rowFlash(10)});
    QCOMPARE(rig.libraryEditFlag(), 1);
    // The edit buffer is not touched before Apply.
    QVERIFY(templateDump(api, 0, 10) != templateDump(api, 5, 10));
    gallery::shoot(rig.window, QStringLiteral("pasted on row 10"));
}

void TestTemplateClipboard::badDocuments_data()
{
    QTest::addColumn<QByteArray>("from"); // replaced in a good document of row 3
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("number");      // what the readers answer
    QTest::addColumn<int>("bank");
    QTest::newRow("number abc") << QByteArray("number=\"3\"") << QByteArray("number=\"abc\"") << -1 << 5;
    QTest::newRow("number 3x") << QByteArray("number=\"3\"") << QByteArray("number=\"3x\"") << -1 << 5;
    QTest::newRow("number 50") << QByteArray("number=\"3\"") << QByteArray("number=\"50\"") << 50 << 5;
    QTest::newRow("number -1") << QByteArray("number=\"3\"") << QByteArray("number=\"-1\"") << -1 << 5;
    QTest::newRow("no number") << QByteArray(" number=\"3\"") << QByteArray() << -1 << 5;
    QTest::newRow("banknumber 0") << QByteArray("banknumber=\"5\"") << QByteArray("banknumber=\"0\"") << 3 << 0;
    QTest::newRow("banknumber 8") << QByteArray("banknumber=\"5\"") << QByteArray("banknumber=\"8\"") << 3 << 8;
    QTest::newRow("no banknumber") << QByteArray(" banknumber=\"5\"") << QByteArray() << 3 << -1;
    QTest::newRow("not XML") << QByteArray("<template") << QByteArray("<<template") << -1 << -1;
    QTest::newRow("no template type") << QByteArray() << QByteArray() << -1 << -1;
    QTest::newRow("nothing") << QByteArray() << QByteArray() << -1 << -1;
}

// A document that names no template of the two lists changes nothing:
// not the working bank, not the library's edit flag; a drag of it is
// answered with no action and its drop is not taken.
void TestTemplateClipboard::badDocuments()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, number);
    QFETCH(int, bank);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 0, 9);
    rig.open(3);
    EditorLibrary *library = rig.library;
    std::unique_ptr<QMimeData> good(library->createTemplateMimeData(3));
    std::unique_ptr<QMimeData> data;
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "no template type") {
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("<template number=\"3\" banknumber=\"5\"/>"));
    } else if (tag == "nothing") {
        data = std::make_unique<QMimeData>();
    } else {
        data = edited(good.get(), from, to);
    }
    QCOMPARE(EditorLibrary::clipboardTemplateNumber(data.get()), number);
    QCOMPARE(EditorLibrary::clipboardBankNumber(data.get()), bank);
    // No data at all names nothing either.
    QCOMPARE(EditorLibrary::clipboardTemplateNumber(nullptr), -1);
    QCOMPARE(EditorLibrary::clipboardBankNumber(nullptr), -1);

    library->listTemplate->setValue(8);
    const QString bank5 = dumpBank(*api, 5);
    QCOMPARE(rig.libraryEditFlag(), 0);

    // Paste.
    const bool typed = data->hasFormat(kTemplateMimeType);
    QGuiApplication::clipboard()->setMimeData(data.release());
    QCOMPARE(library->canPaste(), typed);
    library->pasteFromClipboard();
    QCOMPARE(dumpBank(*api, 5), bank5);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QVERIFY(rig.flashes().isEmpty());

    // Drop on row 8.
    const QMimeData *onClipboard = QGuiApplication::clipboard()->mimeData();
    const DragResult result = dragOnto(library->listTemplate, onClipboard, library->listTemplate->rowRect(8).center(),
                                       Qt::CopyAction | Qt::MoveAction, Qt::NoModifier);
    QCOMPARE(result.moveAccepted, typed);
    if (typed)
        QCOMPARE(result.moveAction, Qt::IgnoreAction);
    QVERIFY(!result.dropAccepted);
    QCOMPARE(dumpBank(*api, 5), bank5);
    QCOMPARE(rig.libraryEditFlag(), 0);
    QVERIFY(rig.flashes().isEmpty());
    QCOMPARE(library->listTemplate->value(), 8);

    // An empty clipboard offers nothing.
    QGuiApplication::clipboard()->clear();
    QVERIFY(!library->canPaste());
    library->pasteFromClipboard();
    QCOMPARE(dumpBank(*api, 5), bank5);
}

void TestTemplateClipboard::drag_data()
{
    QTest::addColumn<bool>("fromImport");
    QTest::newRow("library list") << false;
    QTest::newRow("import list") << true;
}

// A drag from a row: its document, a picture of the row as wide as the
// list and one row high, three quarters opaque, held where it was pressed.
void TestTemplateClipboard::drag()
{
    QFETCH(bool, fromImport);
    LibraryPageRig rig;
    rig.open(0);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 91));
    EditorLibrary *library = rig.library;
    CListView *list = fromImport ? library->listImport : library->listTemplate;
    QList<QPointer<QDrag>> drags;
    library->setDragRunner([&](QDrag *d) {
        drags << d;
        return Qt::IgnoreAction;
    });
    const int distance = QApplication::startDragDistance();
    const QPoint press = list->rowRect(2).topLeft() + QPoint(30, 6);
    QTest::mousePress(list, Qt::LeftButton, {}, press);
    QCOMPARE(list->value(), 2);
    QCOMPARE(library->isLibrarySelected(), !fromImport);
    // A short move is part of a click.
    QMouseEvent shortMove(QEvent::MouseMove, press + QPoint(0, distance - 1), list->mapToGlobal(press), Qt::NoButton,
                          Qt::LeftButton, {});
    QApplication::sendEvent(list, &shortMove);
    QVERIFY(drags.isEmpty());
    QMouseEvent move(QEvent::MouseMove, press + QPoint(distance, 0), list->mapToGlobal(press), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(list, &move);
    QTest::mouseRelease(list, Qt::LeftButton, {}, press);
    QCOMPARE(drags.size(), 1);
    QDrag *d = drags.first();
    QVERIFY(d);
    QCOMPARE(d->source(), library);
    QCOMPARE(EditorLibrary::clipboardTemplateNumber(d->mimeData()), 2);
    QCOMPARE(EditorLibrary::clipboardBankNumber(d->mimeData()), fromImport ? 4 : 5);
    QCOMPARE(d->hotSpot(), QPoint(30, 6));
    const QImage image = d->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(198, 15));
    bool textDrawn = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QCOMPARE(qAlpha(pixel), 192);
            // The row's focus colours only: no antialiased shades.
            const QColor colour = QColor(pixel).toRgb();
            const bool background = qAbs(colour.red()) <= 1 && qAbs(colour.green() - 102) <= 1 && colour.blue() <= 1;
            const bool text = qAbs(colour.red() - 178) <= 1 && qAbs(colour.green() - 178) <= 1;
            QVERIFY2(background || text, qPrintable(QString::number(pixel, 16)));
            textDrawn = textDrawn || text;
        }
    }
    QVERIFY(textDrawn);
    // The drag itself: offered as a copy from the import list, as a copy
    // or a move inside the library list.
    library->setDragRunner(nullptr);
    QLabel shot;
    shot.setPixmap(d->pixmap());
    shot.resize(d->pixmap().size());
    gallery::shoot(&shot, QStringLiteral("drag image %1").arg(fromImport ? "import" : "library"));
    Qt::DropActions offered;
    // QDrag reports the actions only from exec(): ask it through exec with
    // the offscreen platform, which ends at once.
    library->setDragRunner([&](QDrag *dd) {
        const Qt::DropAction done = dd->exec(fromImport ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction);
        offered = dd->supportedActions();
        return done;
    });
    QTest::mousePress(list, Qt::LeftButton, {}, press);
    QApplication::sendEvent(list, &move);
    QTest::mouseRelease(list, Qt::LeftButton, {}, press);
    QCOMPARE(offered, fromImport ? Qt::DropActions(Qt::CopyAction) : Qt::DropActions(Qt::CopyAction | Qt::MoveAction));
}

// The library list starts no drag while the import list has the selection.
void TestTemplateClipboard::noDragWhileImportSelected()
{
    LibraryPageRig rig;
    rig.open(0);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 92));
    EditorLibrary *library = rig.library;
    int drags = 0;
    library->setDragRunner([&](QDrag *) {
        ++drags;
        return Qt::IgnoreAction;
    });
    QTest::mouseClick(library->listImport, Qt::LeftButton, {}, library->listImport->rowRect(1).center());
    QVERIFY(!library->isLibrarySelected());
    // A move with the button held but no press on the list (a press would
    // give it the focus and the selection).
    const QPoint press = library->listTemplate->rowRect(2).center();
    QMouseEvent move(QEvent::MouseMove, press + QPoint(20, 0), library->listTemplate->mapToGlobal(press),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(library->listTemplate, &move);
    QCOMPARE(drags, 0);
}

void TestTemplateClipboard::drop_data()
{
    QTest::addColumn<QString>("source"); // import, library or text
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("outcome"); // copy, swap or refused
    QTest::newRow("import 3 onto 10") << "import" << 3 << 10 << false << "copy";
    QTest::newRow("import 3 onto 10 with Control") << "import" << 3 << 10 << true << "copy";
    QTest::newRow("import 10 onto 10") << "import" << 10 << 10 << false << "copy";
    QTest::newRow("library 3 onto 10") << "library" << 3 << 10 << false << "swap";
    QTest::newRow("library 3 onto 10 with Control") << "library" << 3 << 10 << true << "copy";
    QTest::newRow("library 4 onto itself") << "library" << 4 << 4 << false << "refused";
    QTest::newRow("no template type") << "text" << 3 << 10 << false << "refused";
}

void TestTemplateClipboard::drop()
{
    QFETCH(QString, source);
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(bool, control);
    QFETCH(QString, outcome);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 0, 13);
    rig.open(0);
    rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 93));
    EditorLibrary *library = rig.library;
    std::unique_ptr<QMimeData> data;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (source == "import") {
        // Dragged from the import list, which has the selection and focus.
        library->listImport->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!library->isLibrarySelected());
        data.reset(library->createTemplateMimeData(from));
        actions = Qt::CopyAction;
    } else if (source == "library") {
        data.reset(library->createTemplateMimeData(from));
    } else {
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("hello"));
    }
    const QString fromBefore = templateDump(api, source == "import" ? 4 : 5, from);
    const QString ontoBefore = templateDump(api, 5, onto);
    const QString bank5 = dumpBank(*api, 5);
    const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;

    const QPoint at = library->listTemplate->rowRect(onto).center();
    const DragResult result = dragOnto(library->listTemplate, data.get(), at, actions, modifiers);
    const QList<QRect> flashes = rig.flashes();
    if (outcome == "refused") {
        QCOMPARE(result.moveAccepted, source != "text");
        if (source != "text")
            QCOMPARE(result.moveAction, Qt::IgnoreAction);
        QVERIFY(!result.dropAccepted);
        QCOMPARE(dumpBank(*api, 5), bank5);
        QCOMPARE(rig.libraryEditFlag(), 0);
        QVERIFY(flashes.isEmpty());
        return;
    }
    QVERIFY(result.enterAccepted);
    QVERIFY(result.moveAccepted);
    const Qt::DropAction expected = source == "import" || control ? Qt::CopyAction : Qt::MoveAction;
    QCOMPARE(result.moveAction, expected);
    QVERIFY(result.dropAccepted);
    QCOMPARE(result.dropAction, expected);
    QCOMPARE(templateDump(api, 5, onto), fromBefore);
    if (outcome == "swap") {
        QCOMPARE(templateDump(api, 5, from), ontoBefore);
        QCOMPARE(flashes, (QList<QRect>{rig.rowFlash(from), rig.rowFlash(onto)}));
    } else {
        QCOMPARE(flashes, QList<QRect>{rig.rowFlash(onto)});
        if (source == "library")
            QCOMPARE(templateDump(api, 5, from), fromBefore);
    }
    QCOMPARE(rig.libraryEditFlag(), 1);
    // The library list stands on the row, with the selection.
    QCOMPARE(library->listTemplate->value(), onto);
    QTRY_VERIFY(library->isLibrarySelected());
    QVERIFY(library->listTemplate->hasFocus());
    QVERIFY(!library->isAutoScrolling());
}

// Hovering a template in the list's top or bottom margin scrolls it a row
// every 100 ms, until the drag leaves, comes back between the margins or
// drops.
namespace {

// Every step the auto-scroll takes: the timer that made it and the scroll
// bar's position after it. The test counts these steps instead of sampling
// the scroll bar, which goes on moving while a busy machine holds the test
// back.
class ScrollSteps : public QObject
{
public:
    ScrollSteps(QWidget *page, QAbstractSlider *bar)
        : m_bar(bar)
    {
        page->installEventFilter(this);
        QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            timers.append(m_timer);
            positions.append(m_bar->sliderPosition());
        });
    }

    QList<int> timers;
    QList<int> positions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            m_timer = static_cast<QTimerEvent *>(event)->timerId();
        return false;
    }

private:
    QAbstractSlider *m_bar;
    int m_timer = 0;
};

} // namespace

void TestTemplateClipboard::autoScroll()
{
    LibraryPageRig rig;
    rig.open(25);
    EditorLibrary *library = rig.library;
    CListView *list = library->listTemplate;
    QCOMPARE(list->marginHeight(), 5);
    std::unique_ptr<QMimeData> data(library->createTemplateMimeData(25));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    library->scrollTemplate->setValue(20);
    ScrollSteps steps(library, library->scrollTemplate);

    // The drag comes in over a row, as every drag enters before it moves.
    QDragEnterEvent enter(list->rowRect(3).center(), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QVERIFY(enter.isAccepted());
    // Whether the move was accepted, and its action.
    auto hover = [&](int y) {
        QDragMoveEvent move(QPoint(50, y), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        return std::make_pair(move.isAccepted(), move.dropAction());
    };
    // In the top margin the list scrolls up one row per 100 ms tick.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(hover(4), std::make_pair(true, Qt::IgnoreAction));
    QVERIFY(library->isAutoScrolling());
    QTRY_VERIFY(steps.positions.size() >= 3);
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(steps.positions.mid(0, 3), (QList<int>{19, 18, 17}));
    // Hovering on in the margin keeps the one timer going.
    const qsizetype before = steps.positions.size();
    hover(0);
    QTRY_VERIFY(steps.positions.size() >= before + 2);
    QCOMPARE(QSet<int>(steps.timers.cbegin(), steps.timers.cend()).size(), 1);
    for (qsizetype i = 0; i < steps.positions.size(); ++i)
        QCOMPARE(steps.positions[i], std::max(19 - int(i), 0));
    QDragLeaveEvent leave;
    QApplication::sendEvent(list, &leave);
    QVERIFY(!library->isAutoScrolling());
    const qsizetype stopped = steps.positions.size();
    const int stoppedAt = library->scrollTemplate->value();
    QTest::qWait(250);
    QCOMPARE(steps.positions.size(), stopped);
    QCOMPARE(library->scrollTemplate->value(), stoppedAt);

    // Back in, the bottom margin scrolls down; between the margins it stops.
    QApplication::sendEvent(list, &enter);
    hover(list->height() - 5);
    QTRY_VERIFY(steps.positions.size() >= stopped + 2);
    QCOMPARE(steps.positions.mid(stopped, 2), (QList<int>{stoppedAt + 1, stoppedAt + 2}));
    hover(list->height() / 2);
    QVERIFY(!library->isAutoScrolling());
    const qsizetype between = steps.positions.size();
    const int betweenAt = library->scrollTemplate->value();
    QTest::qWait(250);
    QCOMPARE(steps.positions.size(), between);
    QCOMPARE(library->scrollTemplate->value(), betweenAt);

    // A drop ends it too.
    hover(list->height() - 1);
    QVERIFY(library->isAutoScrolling());
    QDropEvent drop(QPointF(50, list->height() - 1), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    QVERIFY(!library->isAutoScrolling());
}

void TestTemplateClipboard::contextMenu_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<bool>("importSelected");
    QTest::addColumn<bool>("templateOnClipboard");
    QTest::newRow("mouse") << false << false << false;
    QTest::newRow("mouse, template on the clipboard") << false << false << true;
    QTest::newRow("keyboard, template on the clipboard") << true << false << true;
    QTest::newRow("import list selected") << false << true << true;
}

void TestTemplateClipboard::contextMenu()
{
    QFETCH(bool, byKeyboard);
    QFETCH(bool, importSelected);
    QFETCH(bool, templateOnClipboard);
    LibraryPageRig rig;
    RemoteMemAPI *api = rig.api();
    fillBank(*api, 0, 17);
    rig.open(4);
    EditorLibrary *library = rig.library;
    CListView *list = library->listTemplate;
    QGuiApplication::clipboard()->clear();
    if (templateOnClipboard)
        library->copyToClipboard();
    if (importSelected) {
        rig.importFile(rig.writeBankFile(QStringLiteral("import.Q7E"), 94));
        library->listImport->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!library->isLibrarySelected());
    }

    QStringList texts;
    QList<bool> enabled;
    QPoint menuAt;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        menuAt = menu->pos();
        if (QTest::currentDataTag() == QByteArray("mouse, template on the clipboard"))
            gallery::shoot(menu, QStringLiteral("context menu"));
        for (QAction *action : menu->actions()) {
            texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
            enabled << action->isEnabled();
        }
        // Initialize Template from the menu is the main window's command.
        if (!importSelected && !byKeyboard && !templateOnClipboard)
            menu->actions().at(2)->trigger();
        menu->close();
    });
    // The mouse on row 7; the keyboard at the current row's middle.
    const QPoint point = byKeyboard ? list->rowRect(4).center() : list->rowRect(7).topLeft() + QPoint(12, 3);
    QContextMenuEvent event(byKeyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, point,
                            list->mapToGlobal(point));
    QApplication::sendEvent(list, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(texts, (QStringList{"&Copy|Ctrl+C", "&Paste|Ctrl+V", "Initialize Template|"}));
    const bool library5 = !importSelected;
    QCOMPARE(enabled, (QList<bool>{library5, library5 && templateOnClipboard, library5}));
    QCOMPARE(list->value(), byKeyboard ? 4 : 7);
    QCOMPARE(menuAt, list->mapToGlobal(point));
    QVERIFY(library->findChildren<QMenu *>().isEmpty());
    if (!importSelected && !byKeyboard && !templateOnClipboard) {
        api->initializeTemplate(7, 0);
        QCOMPARE(templateDump(api, 5, 7), templateDump(api, 7, 0));
        QCOMPARE(rig.libraryEditFlag(), 1);
    }

    // Below the last row there is no menu.
    const QPoint below(20, list->height() - 2);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, below, list->mapToGlobal(below));
    outside.setAccepted(false);
    QApplication::sendEvent(list, &outside);
    QVERIFY(!QApplication::activePopupWidget());
}

QTEST_MAIN(TestTemplateClipboard)
#include "tst_templateclipboard.moc"
