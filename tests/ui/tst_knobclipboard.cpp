// The knob clipboard and knob drag-and-drop on the template page: the
// document a copy makes, what a paste and a drop take from documents of
// any shape (including none at all), and the drag a knob button starts.

#include "templatepagerig.h"

#include "common/gallery.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// The caller owns the returned object. The clipboard takes it over when it is set there.
QMimeData *knobData(const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(kKnobMimeType, bytes);
    return data;
}

// The number argument is pasted raw into the start tag. Pass " number=\"3\"" with its leading
// space, or an empty array for no attribute.
QByteArray document(const QByteArray &number, const QByteArray &children)
{
    return "<!DOCTYPE TARV3_TARV5RemoteEditorKnob>\n<controller" + number + ">\n" + children + "</controller>\n";
}

// All four children a copy writes, in the same order. Most paste rows use them.
const QByteArray kAllChildren = " <displayname>Pasted</displayname>\n <ccnumber>99</ccnumber>\n"
                                " <displayformat>1</displayformat>\n <remotenumber>000004202</remotenumber>\n";

// Equal but for the rounding of a semi-transparent pixel's colour.
bool near(QRgb a, QRgb b)
{
    // Compares red, green and blue within 3 each and ignores alpha.
    return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3;
}

} // namespace

class TestKnobClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }

    void copiedDocument();
    void paste_data();
    void paste();
    void nothingOnTheClipboard();
    void copyThenPaste();
    void drag();
    void drop_data();
    void drop();
};

void TestKnobClipboard::copiedDocument()
{
    TemplatePageRig rig;
    RemoteMemAPI *api = rig.api();
    // Selects template 2, so the knob fields below and the copy refer to that template.
    rig.page->btnTemplateNumber->setValue(2);
    // Field 0 is the display name, 1 the controller number and 2 the display format, in the
    // document's order.
    QVERIFY(api->setString(rig.knob(2, 4, 0), QStringLiteral("Cut & Go")));
    QVERIFY(api->setValue(rig.knob(2, 4, 1), 74));
    QVERIFY(api->setValue(rig.knob(2, 4, 2), 1));
    std::unique_ptr<QMimeData> data(rig.page->knobMimeData(4));
    QCOMPARE(data->formats(), QStringList{kKnobMimeType});
    // The ampersand must come out escaped as &amp;, and the remote number is read from memory
    // rather than fixed.
    const QByteArray expected = "<!DOCTYPE TARV3_TARV5RemoteEditorKnob>\n<controller number=\"4\">\n"
                                " <displayname>Cut &amp; Go</displayname>\n <ccnumber>74</ccnumber>\n"
                                " <displayformat>1</displayformat>\n <remotenumber>"
                                + rig.remoteNumber(2, 4).toUtf8() + "</remotenumber>\n</controller>\n";
    QCOMPARE(data->data(kKnobMimeType), expected);
    // The number written in the start tag reads back as the knob copied.
    QCOMPARE(EditorTemplate::knobNumberOfMimeData(data.get()), 4);
}

void TestKnobClipboard::paste_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("changes");     // the values of the document reach knob B3
    QTest::addColumn<int>("knobNumber");   // what a drop would take it for
    // changes means the document's values reach the knob. knobNumber is what knobNumberOfMimeData
    // returns, with -1 for none.
    QTest::newRow("whole") << document(" number=\"3\"", kAllChildren) << true << 3;
    // Without ccnumber the paste still applies the other fields, and the controller number keeps
    // its old value.
    QTest::newRow("ccnumber missing")
        << document(" number=\"3\"", " <displayname>Pasted</displayname>\n <displayformat>1</displayformat>\n"
                                     " <remotenumber>000004202</remotenumber>\n")
        << true << 3;
    // Malformed XML changes nothing and has no knob number.
    QTest::newRow("not XML") << QByteArray("<controller number=\"3\"><displayname>") << false << -1;
    // Numbers out of range, negative, non-decimal, with a leading blank or absent still paste,
    // because a paste ignores the number. Only a drop needs it, so each gives -1.
    QTest::newRow("number 12") << document(" number=\"12\"", kAllChildren) << true << -1;
    QTest::newRow("number -1") << document(" number=\"-1\"", kAllChildren) << true << -1;
    QTest::newRow("number abc") << document(" number=\"abc\"", kAllChildren) << true << -1;
    QTest::newRow("number 0x1") << document(" number=\"0x1\"", kAllChildren) << true << -1;
    QTest::newRow("number blank") << document(" number=\" 1\"", kAllChildren) << true << -1;
    QTest::newRow("number absent") << document("", kAllChildren) << true << -1;
    // 0 is a valid knob number, unlike 12.
    QTest::newRow("number 0") << document(" number=\"0\"", kAllChildren) << true << 0;
    QTest::newRow("empty") << QByteArray() << false << -1;
}

void TestKnobClipboard::paste()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, changes);
    QFETCH(int, knobNumber);
    TemplatePageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorTemplate *page = rig.page;
    // Known values on knob 9 of template 0, so an unchanged knob can be told from a pasted one.
    QVERIFY(api->setValue(rig.knob(0, 9, 1), 5));
    QVERIFY(api->setString(rig.knob(0, 9, 0), QStringLiteral("Before")));
    // The temporary unique_ptr deletes the data at the end of this statement.
    QCOMPARE(EditorTemplate::knobNumberOfMimeData(std::unique_ptr<QMimeData>(knobData(bytes)).get()), knobNumber);

    QGuiApplication::clipboard()->setMimeData(knobData(bytes));
    // canPaste is expected true whenever the knob format is present, even for empty or broken
    // bytes.
    QVERIFY(page->canPaste());
    // Clicking B3 selects knob 9, the knob the paste goes to.
    page->btnKnobB3->click();
    page->pasteKnob();
    QCOMPARE(rig.displayName(0, 9), changes ? QStringLiteral("Pasted") : QStringLiteral("Before"));
    const bool hasCC = bytes.contains("<ccnumber>");
    // The controller number changes only when the paste applies and the document has a ccnumber.
    // Otherwise it stays 5.
    QCOMPARE(rig.ccNumber(0, 9), changes && hasCC ? 99 : 5);
    if (changes)
        QCOMPARE(rig.remoteNumber(0, 9), QStringLiteral("000004202"));
    // The knob's settings on the page show the pasted values.
    QCOMPARE(page->editDisplayName->text(), rig.displayName(0, 9));
}

void TestKnobClipboard::nothingOnTheClipboard()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    QGuiApplication::clipboard()->clear();
    const QString before = rig.displayName(0, 0);
    QVERIFY(!page->canPaste());
    page->pasteKnob();
    // A null document must be ignored without a crash.
    page->pasteKnobMimeData(nullptr, 0);
    QCOMPARE(rig.displayName(0, 0), before);
    // A null document has no knob number either.
    QCOMPARE(EditorTemplate::knobNumberOfMimeData(nullptr), -1);
    // Text of another program is no knob either.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("<controller number=\"1\"/>"));
    QGuiApplication::clipboard()->setMimeData(text);
    QVERIFY(!page->canPaste());
}

void TestKnobClipboard::copyThenPaste()
{
    TemplatePageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorTemplate *page = rig.page;
    QVERIFY(api->setString(rig.knob(0, 2, 0), QStringLiteral("Resonance")));
    QVERIFY(api->setValue(rig.knob(0, 2, 1), 71));
    QVERIFY(api->setValue(rig.knob(0, 2, 2), 1));
    // The edit flag is cleared so the two checks below can tell copying from pasting.
    QVERIFY(api->setValue(MemAddress(MemAddress::FileEditFlag), 0));
    // C1 is knob 2 and D3 is knob 11.
    page->btnKnobC1->click();
    page->copyKnob();
    QVERIFY(page->canPaste());
    // Copying is no edit.
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 0);
    page->btnKnobD3->click();
    page->pasteKnob();
    QCOMPARE(rig.displayName(0, 11), QStringLiteral("Resonance"));
    QCOMPARE(rig.ccNumber(0, 11), 71);
    QCOMPARE(rig.displayFormat(0, 11), 1);
    QCOMPARE(rig.remoteNumber(0, 11), rig.remoteNumber(0, 2));
    // The paste, unlike the copy, marks the file edited.
    QCOMPARE(rig.flag(MemAddress::FileEditFlag), 1);
    // The pasted cell lights up.
    QVERIFY(page->frameLCD->findChild<QLabel *>());
}

void TestKnobClipboard::drag()
{
    TemplatePageRig rig;
    EditorTemplate *page = rig.page;
    QList<QPointer<QDrag>> drags;
    // Replaces running the drag with a recorder that returns at once. QPointer entries become null
    // if a drag object is deleted.
    page->setDragRunner([&](QDrag *d) {
        drags << d;
        return Qt::IgnoreAction;
    });
    const int distance = QApplication::startDragDistance();
    for (CRadioButton *button : {page->btnKnobB2, page->btnKnobD1}) {
        // B2 is knob 5 and D1 is knob 3.
        const int knob = button == page->btnKnobB2 ? 5 : 3;
        const QPoint press(10, 8);
        // A short move is part of a click.
        QTest::mousePress(button, Qt::LeftButton, {}, press);
        // One pixel short of the drag distance.
        QMouseEvent shortMove(QEvent::MouseMove, press + QPoint(distance - 1, 0), button->mapToGlobal(press),
                              Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(button, &shortMove);
        // Counts accumulate over the loop: B2 runs first with none, so D1 starts with one already
        // recorded.
        QCOMPARE(drags.size(), knob == 5 ? 0 : 1);
        // Exactly the drag distance starts the drag.
        QMouseEvent move(QEvent::MouseMove, press + QPoint(distance, 0), button->mapToGlobal(press), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(button, &move);
        QTest::mouseRelease(button, Qt::LeftButton, {}, press);
        QCOMPARE(drags.size(), knob == 5 ? 1 : 2);
        // The recorded drag must still exist after the release.
        QDrag *d = drags.last();
        QVERIFY(d);
        QCOMPARE(d->source(), page);
        QCOMPARE(EditorTemplate::knobNumberOfMimeData(d->mimeData()), knob);
        // The pressed point in the LCD frame: one pixel lower for D1,
        // whose button sits a pixel above its frame.
        QCOMPARE(d->hotSpot(), knob == 3 ? QPoint(10, 7) : press);
        const QImage image = d->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QPixmap(QStringLiteral(":/images/t63k_lcd_panel.png")).size());
        // Three points of the panel image are about three quarters opaque, 192 of 255 alpha.
        for (const QPoint p : {QPoint(0, 0), QPoint(35, 11), QPoint(70, 22)})
            QCOMPARE(qAlpha(image.pixel(p)), 192);
        // The LCD text in its own colour, and only that colour or the panel:
        // no antialiased in-between shades.
        bool textDrawn = false;
        const QImage panel = QImage(QStringLiteral(":/images/t63k_lcd_panel.png")).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Every pixel that differs from the plain panel must be the text colour. This way
                // an antialiased edge fails the check.
                if (!near(pixel, panel.pixel(x, y))) {
                    QVERIFY2(near(pixel, QColor(18, 38, 142).rgb()), qPrintable(QString::number(pixel, 16)));
                    textDrawn = true;
                }
            }
        // At least one text pixel must differ, so a blank panel fails.
        QVERIFY(textDrawn);
        gallery::shoot(page, QStringLiteral("page-before-drag"));
        QLabel shot;
        shot.setPixmap(d->pixmap());
        shot.resize(d->pixmap().size());
        gallery::shoot(&shot, QStringLiteral("drag-image-%1").arg(knob));
    }
}

void TestKnobClipboard::drop_data()
{
    QTest::addColumn<int>("source");     // the document's knob number
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("outcome"); // swap, copy or refused
    // Source and target are knob numbers: A1 is 0, C3 is 10, D3 is 11 and B1 is 1. Control turns a
    // swap into a copy.
    QTest::newRow("A1 onto C3") << 0 << 10 << false << "swap";
    QTest::newRow("A1 onto C3 with Control") << 0 << 10 << true << "copy";
    QTest::newRow("D3 onto B1") << 11 << 1 << false << "swap";
    QTest::newRow("onto itself") << 4 << 4 << false << "refused";
    // 12 is past the last knob, so the document is refused.
    QTest::newRow("number 12") << 12 << 1 << false << "refused";
}

void TestKnobClipboard::drop()
{
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(bool, control);
    QFETCH(QString, outcome);
    TemplatePageRig rig;
    RemoteMemAPI *api = rig.api();
    EditorTemplate *page = rig.page;
    // Template 7 gets names "Knob 0" to "Knob 11", so every move shows in the names.
    page->btnTemplateNumber->setValue(7);
    for (int k = 0; k < EditorTemplate::KnobCount; ++k)
        QVERIFY(api->setString(rig.knob(7, k, 0), QStringLiteral("Knob %1").arg(k)));
    std::unique_ptr<QMimeData> data;
    if (source < EditorTemplate::KnobCount) {
        data.reset(page->knobMimeData(source));
    } else {
        // No knob 12 exists to copy, so knob 0's document has its number rewritten to 12.
        data.reset(page->knobMimeData(0));
        data->setData(kKnobMimeType, data->data(kKnobMimeType).replace("number=\"0\"", "number=\"12\""));
    }
    const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
    CRadioButton *button = page->knobButton(target);
    const QPoint at(20, 10);

    // Enter and move events go to the target button. Both must be accepted unless the drop is
    // refused.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(button, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(button, &move);
    const bool accepted = outcome != QLatin1String("refused");
    QCOMPARE(enter.isAccepted(), accepted);
    QCOMPARE(move.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(move.dropAction(), control ? Qt::CopyAction : Qt::MoveAction);

    QDropEvent drop(QPointF(at), control ? Qt::CopyAction : Qt::MoveAction, data.get(), Qt::LeftButton, modifiers);
    // Cleared before sending, so acceptance afterwards can only come from the handler.
    drop.setAccepted(false);
    QApplication::sendEvent(button, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    if (outcome == QLatin1String("refused")) {
        for (int k = 0; k < EditorTemplate::KnobCount; ++k)
            QCOMPARE(rig.displayName(7, k), QStringLiteral("Knob %1").arg(k));
        // A refused drop leaves the selection on knob 0.
        QCOMPARE(page->currentKnob(), 0);
        return;
    }
    // The target shows the source's name. With "A1 onto C3", knob 10 becomes "Knob 0". On a swap
    // knob 0 becomes "Knob 10", and on a copy it stays "Knob 0".
    QCOMPARE(rig.displayName(7, target), QStringLiteral("Knob %1").arg(source));
    QCOMPARE(rig.displayName(7, source),
             QStringLiteral("Knob %1").arg(outcome == QLatin1String("swap") ? target : source));
    QCOMPARE(page->currentKnob(), target);
    // Other templates are untouched.
    QCOMPARE(rig.displayName(6, target), rig.displayName(5, target));
    // The cells involved light up: both for a swap.
    QTRY_COMPARE(page->frameLCD->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).size(),
                 outcome == QLatin1String("swap") ? 2 : 1);
}

QTEST_MAIN(TestKnobClipboard)
#include "tst_knobclipboard.moc"
