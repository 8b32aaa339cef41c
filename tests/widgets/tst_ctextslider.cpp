// The text slider: what it shows for a value, the in-place editor and what
// typed input does, dragging with the pointer held at the centre, the wheel,
// and the binding that moves the value without writing it back.

#include "widgets/clineedit.h"
#include "widgets/csimplenotifier.h"
#include "widgets/ctextslider.h"
#include "widgets/pointercontrol.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <climits>
#include <memory>

namespace {

// Memory address of knob A1's CC number; every test that reads or writes the bound value goes
// through this one key on the shared RemoteMemAPI.
const MemAddress ccNumberA1(0, 0, 0, MemAddress::CcNumber);

// Stands for the mouse pointer: tests place it, the slider moves it.
class RecordingPointer : public PointerControl
{
public:
    QPoint position() const override { return pos; }
    // Records every attempt, including refused ones, so tests can count how often the slider tried
    // to warp the pointer; when movable is false the position is left where the test put it.
    bool moveTo(const QPoint &global) override
    {
        moves.append(global);
        if (!movable)
            return false;
        pos = global;
        return true;
    }

    QPoint pos;
    // Cleared to refuse warps in the test where the pointer cannot be moved.
    bool movable = true;
    // Targets of each moveTo call in order, for example {centre, centre, pressedAt} for a press,
    // one drag move and a release.
    QList<QPoint> moves;
};

// Tests that type or double-click need keyboard focus, so they fail early here if the window never
// becomes active.
bool showActive(QWidget &widget)
{
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// The local position is derived from the global one, so a single global point drives both the
// slider's view and the recorded pointer; sendEvent delivers synchronously, so the value can be
// checked on the next line.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, widget->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Uses angle delta only, with an empty pixel delta, at the widget's centre; 120 units are one
// conventional wheel notch, which is how the wheel rows are written.
void sendWheel(QWidget *widget, int deltaY, int deltaX = 0)
{
    const QPointF at = QRectF(widget->rect()).center();
    // The trailing false is the event's own inverted flag, which stays independent of the slider's
    // setInvertedControls used in the wheel test.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(deltaX, deltaY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// For the 64 by 16 slider used throughout, (63 / 2, 15 / 2) gives local (31, 7), the point the
// drag holds the pointer at.
QPoint centreOf(const QWidget &widget)
{
    return widget.mapToGlobal(QPoint((widget.width() - 1) / 2, (widget.height() - 1) / 2));
}

// The in-place editor is reached as a child widget; it exists before any double-click, since tests
// check it is hidden before opening it.
CLineEdit *editorOf(const CTextSlider &slider)
{
    return slider.findChild<CLineEdit *>();
}

// A slider bound to knob A1's CC number (0 to 127), which holds 64.
struct BoundSlider
{
    // api, factory, slider, changes and changesSpy are built in declaration order, so the factory
    // gets a live api and the spy a live notifier; the value 64 is stored before the slider is
    // given its name and factory.
    explicit BoundSlider(const QString &name = QStringLiteral("knobA1/ccNumber"))
    {
        api.setValue(ccNumberA1, 64);
        slider.resize(64, 16);
        slider.setNamedAddress(name);
        slider.setFactory(&factory);
        changes.setFactory(&factory);
        changes.attach();
        // Dropped so that whatever attaching the notifier emitted is not counted; each test then
        // sees zero changes until something writes.
        changesSpy.clear();
    }

    // Fake remote memory that both the slider and the notifier read and write through the factory.
    RemoteMemAPI api;
    MemControllerFactory factory{&api};
    CTextSlider slider;
    // Counts the changes of the CC number, whoever makes them.
    CSimpleNotifier changes{QStringLiteral("knobA1/ccNumber")};
    QSignalSpy changesSpy{&changes, &CSimpleNotifier::update};
};

} // namespace

class TestCTextSlider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownText_data();
    void shownText();
    void theEditorsValidator_data();
    void theEditorsValidator();
    void editorInput_data();
    void editorInput();
    void typedNumbersAreWrittenThroughTheInverseFormula();
    void escapeLeavesTheValue();
    void aDoubleClickWithoutDirectEditDoesNothing();
    void drag_data();
    void drag();
    void thePointerIsHiddenDuringADragAndPutBackAfter();
    void aPointerThatCannotMoveCountsFromItsLastPosition();
    void wheel_data();
    void wheel();
    void userChangesAreWrittenOnce();
    void memoryChangesMoveTheValueWithoutWritingBack_data();
    void memoryChangesMoveTheValueWithoutWritingBack();
    void bindingWritesNothing_data();
    void bindingWritesNothing();
    void thePartsAreFoundByMetaCast();

private:
    // One recording pointer per test object, reset before each test so moves from one test never
    // leak into the next.
    RecordingPointer m_pointer;
};

void TestCTextSlider::init()
{
    // Restores pos, movable and moves to their defaults before it is installed as the pointer
    // every slider in the test will use.
    m_pointer = RecordingPointer();
    PointerControl::setInstance(&m_pointer);
}

void TestCTextSlider::cleanup()
{
    // Unset after each test, so no slider outside a test warps through this object.
    PointerControl::setInstance(nullptr);
}

// Shown text is format applied to value times multiplier plus offset, for example 10 x 0.5 + 10 =
// 15, printed by "%.1f" as "15.0".
void TestCTextSlider::shownText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << 64 << 1.0 << 0.0 << "%.0f" << "64";
    QTest::newRow("one decimal, halved and offset") << 10 << 0.5 << 10.0 << "%.1f" << "15.0";
    QTest::newRow("signed pan") << 0 << 1.0 << -64.0 << "%+.0f" << "-64";
    // 64 - 64 = 0; the plus flag prints zero as "+0".
    QTest::newRow("signed zero") << 64 << 1.0 << -64.0 << "%+.0f" << "+0";
    QTest::newRow("width") << 3 << 0.5 << 0.0 << "%5.2f|" << " 1.50|";
    QTest::newRow("left adjusted with unit") << 12 << 1.0 << 0.0 << "%-4.0fdB" << "12  dB";
    // 25 x 0.5 = 12.5, padded with zeros to eight characters including the point and two decimals.
    QTest::newRow("zero padded") << 25 << 0.5 << 0.0 << "%08.2f" << "00012.50";
    QTest::newRow("percent signs") << 50 << 1.0 << 0.0 << "%%%.1f%%" << "%50.0%";
    QTest::newRow("exponent") << 12 << 1.0 << 0.0 << "%e" << "1.200000e+01";
    QTest::newRow("exponent, capital") << 12 << 1.0 << 0.0 << "%.2E" << "1.20E+01";
    // "%g" prints 1 x 0.0001 in its shortest form, with no trailing zeros.
    QTest::newRow("shortest") << 1 << 0.0001 << 0.0 << "%g" << "0.0001";
    QTest::newRow("shortest, capital") << 1 << 1e-7 << 0.0 << "%G" << "1E-07";
    QTest::newRow("capital F") << 7 << 0.25 << 0.0 << "%.2F" << "1.75";
    // The alternate form keeps the decimal point even with no digits after it.
    QTest::newRow("alternate form") << 12 << 1.0 << 0.0 << "%#.0f" << "12.";
    QTest::newRow("blank for the sign") << 5 << 1.0 << 0.0 << "% .1f" << " 5.0";
    QTest::newRow("two-digit width and precision") << 1 << 1.0 << 0.0 << "%12.10f" << "1.0000000000";
    // Halves round away from zero.
    QTest::newRow("half") << 5 << 0.5 << 0.0 << "%.0f" << "3";
    QTest::newRow("negative half") << -5 << 0.5 << 0.0 << "%.0f" << "-3";

    // Every format printf could misread falls back to "%.0f": 12 x 1.25 = 15.
    const QStringList rejected{
        QString(),
        QStringLiteral("dB"),
        QStringLiteral("%%"),
        QStringLiteral("%.1f %.1f"),
        QStringLiteral("%s"),
        QStringLiteral("%.1f%s"),
        QStringLiteral("%n%.1f"),
        QStringLiteral("%d"),
        QStringLiteral("%i"),
        QStringLiteral("%x"),
        QStringLiteral("%c"),
        QStringLiteral("%p"),
        QStringLiteral("%a"),
        QStringLiteral("%lf"),
        QStringLiteral("%Lf"),
        QStringLiteral("%hf"),
        QStringLiteral("%qf"),
        QStringLiteral("%*f"),
        QStringLiteral("%.*f"),
        QStringLiteral("%1$f"),
        QStringLiteral("%'.1f"),
        QStringLiteral("%.1f %"),
        QStringLiteral("% %"),
        QStringLiteral("%100f"),
        QStringLiteral("%.100f"),
        QStringLiteral("%.1f") + QChar(0) + QStringLiteral("%s"),
    };
    for (const QString &format : rejected)
        QTest::addRow("rejected \"%s\"", qPrintable(format)) << 12 << 1.25 << 0.0 << format << "15";
}

// A fresh slider per row; the range -127 to 127 admits the negative value in the "negative half"
// row, and format() must still return the given string even when the fallback is what gets
// printed.
void TestCTextSlider::shownText()
{
    QFETCH(int, value);
    QFETCH(double, multiplier);
    QFETCH(double, offset);
    QFETCH(QString, format);
    QFETCH(QString, text);

    CTextSlider slider;
    slider.resize(64, 16);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    slider.setRange(-127, 127);
    slider.setMultiplier(multiplier);
    slider.setOffset(offset);
    slider.setFormat(format);
    slider.setValue(value);
    // repaint() paints synchronously, so the text is read after at least one paint with the new
    // settings.
    slider.repaint();
    QCOMPARE(slider.displayText(), text);
    QCOMPARE(slider.format(), format);
}

// The editor accepts only whole numbers when both offset and multiplier are whole, since every
// shown value is then whole; either one fractional calls for a double validator.
void TestCTextSlider::theEditorsValidator_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("integer");

    QTest::newRow("plain") << 0.0 << 1.0 << true;
    QTest::newRow("whole offset") << -64.0 << 1.0 << true;
    QTest::newRow("whole multiplier") << 10.0 << 2.0 << true;
    QTest::newRow("half steps") << 0.0 << 0.5 << false;
    QTest::newRow("half offset") << 0.5 << 1.0 << false;
    QTest::newRow("both fractional") << 0.25 << 0.1 << false;
}

// Opens the editor by double-click and checks that it covers the slider, holds the current shown
// value fully selected, honours the max length and carries the expected kind of validator.
void TestCTextSlider::theEditorsValidator()
{
    QFETCH(double, offset);
    QFETCH(double, multiplier);
    QFETCH(bool, integer);

    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(0, 127);
    slider.setValue(20);
    slider.setOffset(offset);
    slider.setMultiplier(multiplier);
    slider.setFormat(QStringLiteral("%.2f"));
    slider.setDirectEdit(true);
    slider.setEditMaxLength(6);
    QVERIFY(showActive(slider));

    CLineEdit *editor = editorOf(slider);
    QVERIFY(editor);
    QVERIFY(editor->isHidden());
    // Opened twice: each opening brings its own validator and drops the last.
    for (int opening = 0; opening < 2; ++opening) {
        QTest::mouseDClick(&slider, Qt::LeftButton);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->geometry(), slider.rect());
        QCOMPARE(editor->maxLength(), 6);
        // The expected text is built the same way as the display: 20 x 2 + 10 = 50 gives "50.00",
        // 20 - 64 gives "-44.00", which just fits the length of 6.
        const QString shown = QString::asprintf("%.2f", 20 * multiplier + offset).left(6);
        QCOMPARE(editor->text(), shown);
        QCOMPARE(editor->selectedText(), shown);
        // Exactly one of the two casts succeeds, depending on the row.
        QCOMPARE(bool(qobject_cast<const QIntValidator *>(editor->validator())), integer);
        QCOMPARE(bool(qobject_cast<const QDoubleValidator *>(editor->validator())), !integer);
        // Counting validator children after the second opening shows that the validator of the
        // first opening was dropped.
        QCOMPARE(editor->findChildren<QValidator *>().size(), 1);
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(editor->isHidden());
    }
}

// The typed number goes back through the inverse of the display formula, (input - offset) /
// multiplier, truncated and clamped to 0..127; input that cannot be parsed as a finite number
// leaves 64.
void TestCTextSlider::editorInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("value"); // from 64, range 0 to 127

    QTest::newRow("number") << "100" << 1.0 << 0.0 << 100;
    QTest::newRow("blanks around") << " 100 " << 1.0 << 0.0 << 100;
    QTest::newRow("fraction truncates") << "12.9" << 1.0 << 0.0 << 12;
    // (15 - 10) / 0.5 = 10.
    QTest::newRow("inverse formula") << "15" << 0.5 << 10.0 << 10;
    // (12.9 - 10) / 0.5 = 5.8, truncated to 5.
    QTest::newRow("inverse formula truncates") << "12.9" << 0.5 << 10.0 << 5;
    // (-10 + 64) / 1 = 54.
    QTest::newRow("negative offset") << "-10" << 1.0 << -64.0 << 54;
    QTest::newRow("above the range") << "128" << 1.0 << 0.0 << 127;
    QTest::newRow("below the range") << "-1" << 1.0 << 0.0 << 0;
    QTest::newRow("huge") << "1e300" << 1.0 << 0.0 << 127;
    QTest::newRow("huge negative") << "-1e300" << 1.0 << 0.0 << 0;
    // 1e300 / 1e-300 overflows a double, yet the row expects clamping to the maximum rather than
    // refusal, unlike the typed "inf" below.
    QTest::newRow("huge after division") << "1e300" << 1e-300 << 0.0 << 127;
    // "1e999" cannot be held by a double, so the value is left alone.
    QTest::newRow("beyond a double") << "1e999" << 1.0 << 0.0 << 64;
    QTest::newRow("empty") << "" << 1.0 << 0.0 << 64;
    QTest::newRow("letters") << "abc" << 1.0 << 0.0 << 64;
    QTest::newRow("number then letters") << "12abc" << 1.0 << 0.0 << 64;
    QTest::newRow("nan") << "nan" << 1.0 << 0.0 << 64;
    QTest::newRow("inf") << "inf" << 1.0 << 0.0 << 64;
    QTest::newRow("-inf") << "-inf" << 1.0 << 0.0 << 64;
    // With a multiplier of zero there is no inverse, and the value stays 64.
    QTest::newRow("zero multiplier") << "15" << 0.0 << 0.0 << 64;
}

// Unbound slider from 64; accept() commits whatever setText put in, and the editor must be hidden
// afterwards whether the value moved or not.
void TestCTextSlider::editorInput()
{
    QFETCH(QString, input);
    QFETCH(double, multiplier);
    QFETCH(double, offset);
    QFETCH(int, value);

    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(0, 127);
    slider.setValue(64);
    slider.setMultiplier(multiplier);
    slider.setOffset(offset);
    slider.setDirectEdit(true);
    QVERIFY(showActive(slider));
    QTest::mouseDClick(&slider, Qt::LeftButton);
    CLineEdit *editor = editorOf(slider);
    QVERIFY(editor->isEditing());

    // Past the validator, as a paste or a window could put it there.
    editor->setText(input);
    editor->accept();
    QCOMPARE(slider.value(), value);
    QVERIFY(editor->isHidden());
}

// End to end through a bound slider: typing, committing with Return, writing memory once and
// redrawing the new shown value.
void TestCTextSlider::typedNumbersAreWrittenThroughTheInverseFormula()
{
    BoundSlider bound;
    CTextSlider &slider = bound.slider;
    slider.setFormat(QStringLiteral("%.1f"));
    slider.setMultiplier(0.5);
    slider.setOffset(10.0);
    slider.setDirectEdit(true);
    slider.attach();
    QVERIFY(showActive(slider));
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);

    QTest::mouseDClick(&slider, Qt::LeftButton);
    CLineEdit *editor = editorOf(slider);
    // 64 x 0.5 + 10 = 42, printed with "%.1f".
    QCOMPARE(editor->text(), QStringLiteral("42.0"));
    // The opening selects all the text, so typing replaces it; with the x refused the editor holds
    // "15".
    QTest::keyClicks(editor, QStringLiteral("1x5")); // the letter is refused
    QTest::keyClick(editor, Qt::Key_Return);

    // (15 - 10) / 0.5 = 10, both in the slider and in memory.
    QCOMPARE(slider.value(), 10);
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), 10);
    QCOMPARE(bound.changesSpy.count(), 1);
    QCOMPARE(actions.count(), 1);
    // A committed edit is reported as a single action with no slider action type, not as a step or
    // a move.
    QCOMPARE(actions.first().first().toInt(), int(QAbstractSlider::SliderNoAction));
    QVERIFY(editor->isHidden());
    slider.repaint();
    QCOMPARE(slider.displayText(), QStringLiteral("15.0"));
}

// Escape hides the editor without committing, so neither the slider nor memory sees the typed 55.
void TestCTextSlider::escapeLeavesTheValue()
{
    BoundSlider bound;
    CTextSlider &slider = bound.slider;
    slider.setDirectEdit(true);
    slider.attach();
    QVERIFY(showActive(slider));

    QTest::mouseDClick(&slider, Qt::LeftButton);
    CLineEdit *editor = editorOf(slider);
    QTest::keyClicks(editor, QStringLiteral("55"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(editor->isHidden());
    QCOMPARE(slider.value(), 64);
    QCOMPARE(bound.changesSpy.count(), 0);

    // An accept() arriving after the abort changes nothing either.
    editor->setText(QStringLiteral("55"));
    editor->accept();
    QCOMPARE(slider.value(), 64);
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), 64);
}

// With direct edit left off, a double-click neither opens the editor nor changes or writes
// anything.
void TestCTextSlider::aDoubleClickWithoutDirectEditDoesNothing()
{
    BoundSlider bound;
    CTextSlider &slider = bound.slider;
    slider.attach();
    QVERIFY(showActive(slider));
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);

    QTest::mouseDClick(&slider, Qt::LeftButton);
    QVERIFY(editorOf(slider)->isHidden());
    QVERIFY(!editorOf(slider)->isEditing());
    QCOMPARE(slider.value(), 64);
    QCOMPARE(bound.changesSpy.count(), 0);
    QCOMPARE(actions.count(), 0);
}

// Each row drags from start and lists the value after each vertical move; down lowers the value,
// up raises it, and Shift divides the speed by four, keeping the rest between moves.
void TestCTextSlider::drag_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QList<int>>("moves");  // pixels down from the centre, one move each
    QTest::addColumn<QList<int>>("values"); // the value after each move

    // In 0..127 one pixel is one step: 64 - 3 = 61.
    QTest::newRow("0-127, 3 down") << 0 << 127 << 64 << false << QList<int>{3} << QList<int>{61};
    QTest::newRow("0-127, up") << 0 << 127 << 64 << false << QList<int>{-1, -1} << QList<int>{65, 66};
    // With Shift four pixels make one step, so the fourth pixel down gives 63.
    QTest::newRow("0-127, Shift: the 4th pixel moves") << 0 << 127 << 64 << true << QList<int>{1, 1, 1, 1, 1}
                                                       << QList<int>{64, 64, 64, 63, 63};
    // Moves add up to 1, 2, 1, 2, 3, 4; only the total of 4 reaches a step.
    QTest::newRow("0-127, Shift, back and forth") << 0 << 127 << 64 << true << QList<int>{1, 1, -1, 1, 1, 1}
                                                  << QList<int>{64, 64, 64, 64, 64, 63};
    // 9 pixels with Shift make two steps and leave 1; that rest plus 3 more makes the third step.
    QTest::newRow("0-127, Shift, a jump keeps its rest") << 0 << 127 << 64 << true << QList<int>{9, 3}
                                                         << QList<int>{62, 61};
    QTest::newRow("0-127, Shift, up") << 0 << 127 << 64 << true << QList<int>{-2, -2} << QList<int>{64, 65};
    // In 0..8 eight pixels make one step, so the second move of 4 gives 3.
    QTest::newRow("0-8") << 0 << 8 << 4 << false << QList<int>{4, 4} << QList<int>{4, 3};
    // In 0..16 four pixels make one step.
    QTest::newRow("0-16") << 0 << 16 << 8 << false << QList<int>{1, 1, 1, 1} << QList<int>{8, 8, 8, 7};
    // Shift on 0..16 makes sixteen pixels per step: 8 + 7 is not enough, the 16th pixel is.
    QTest::newRow("0-16, Shift") << 0 << 16 << 8 << true << QList<int>{8, 7, 1} << QList<int>{8, 8, 7};
    // In 0..32 two pixels make one step.
    QTest::newRow("0-32") << 0 << 32 << 16 << false << QList<int>{1, 1} << QList<int>{16, 15};
    // 0..999 still moves one step per pixel: 500 - 2 = 498.
    QTest::newRow("0-999") << 0 << 999 << 500 << false << QList<int>{2} << QList<int>{498};
    // 0..1000 moves ten steps per pixel: 500 - 10 = 490, then 3 up gives 490 + 30 = 520.
    QTest::newRow("0-1000") << 0 << 1000 << 500 << false << QList<int>{1, -3} << QList<int>{490, 520};
    // Shift brings 0..1000 down to one step per four pixels.
    QTest::newRow("0-1000, Shift") << 0 << 1000 << 500 << true << QList<int>{1, 1, 1, 1} << QList<int>{500, 500, 500, 499};
    // 2 - 5 clamps to 0, and the next pixel down does not go further below.
    QTest::newRow("bounded below") << 0 << 127 << 2 << false << QList<int>{5, 1} << QList<int>{0, 0};
    QTest::newRow("bounded above") << 0 << 127 << 125 << false << QList<int>{-10} << QList<int>{127};
    // From INT_MIN + 5 one pixel in the full int range reaches INT_MIN without wrapping around.
    QTest::newRow("the whole int range") << INT_MIN << INT_MAX << INT_MIN + 5 << false << QList<int>{1}
                                         << QList<int>{INT_MIN};
}

// Press, one move per row entry, then release; after each move the test replays the move the warp
// back to the centre would cause, to check that it changes nothing.
void TestCTextSlider::drag()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(bool, shift);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, values);

    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(minimum, maximum);
    slider.setValue(start);
    slider.show();
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const QPoint centre = centreOf(slider);

    // Pressed off centre so that the warp on press and the return on release can both be seen.
    const QPoint pressedAt = centre + QPoint(20, 3);
    m_pointer.pos = pressedAt;
    sendMouse(&slider, QEvent::MouseButtonPress, pressedAt, Qt::LeftButton, Qt::LeftButton, modifiers);
    // The press warps the pointer to the slider's centre, from where each move is measured.
    QCOMPARE(m_pointer.pos, centre);

    int changes = 0;
    int last = start;
    for (int i = 0; i < moves.size(); ++i) {
        const QPoint at = centre + QPoint(0, moves[i]);
        m_pointer.pos = at;
        sendMouse(&slider, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
        QCOMPARE(slider.value(), values[i]);
        QCOMPARE(m_pointer.pos, centre); // held in place
        // The move the warp itself causes counts for nothing.
        sendMouse(&slider, QEvent::MouseMove, centre, Qt::NoButton, Qt::LeftButton, modifiers);
        QCOMPARE(slider.value(), values[i]);
        changes += values[i] != last ? 1 : 0;
        last = values[i];
    }
    // One SliderMove action per move that changed the value; moves below a whole step trigger
    // none.
    QCOMPARE(actions.count(), changes);
    for (const QList<QVariant> &action : actions)
        QCOMPARE(action.first().toInt(), int(QAbstractSlider::SliderMove));

    sendMouse(&slider, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, modifiers);
    // On release the pointer is put back where the press happened.
    QCOMPARE(m_pointer.pos, pressedAt);
    // Once released, moving changes nothing.
    sendMouse(&slider, QEvent::MouseMove, centre + QPoint(0, 40), Qt::NoButton, Qt::LeftButton, modifiers);
    QCOMPARE(slider.value(), values.last());
}

// Cursor shape and warps through a single drag: blank and held at the centre while the left button
// is down, arrow and back at the press point afterwards.
void TestCTextSlider::thePointerIsHiddenDuringADragAndPutBackAfter()
{
    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(0, 127);
    slider.setValue(64);
    slider.show();
    const QPoint centre = centreOf(slider);
    const QPoint pressedAt = centre + QPoint(-7, 2);
    m_pointer.pos = pressedAt;

    // Only the left button drags.
    sendMouse(&slider, QEvent::MouseButtonPress, pressedAt, Qt::RightButton, Qt::RightButton);
    QCOMPARE(slider.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(m_pointer.moves.isEmpty());
    sendMouse(&slider, QEvent::MouseButtonRelease, pressedAt, Qt::RightButton, Qt::NoButton);

    sendMouse(&slider, QEvent::MouseButtonPress, pressedAt, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(slider.cursor().shape(), Qt::BlankCursor);
    // The press tried one warp, to the centre.
    QCOMPARE(m_pointer.moves, QList<QPoint>{centre});

    m_pointer.pos = centre + QPoint(0, 5);
    sendMouse(&slider, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(slider.cursor().shape(), Qt::BlankCursor);
    // Five pixels down from the centre: 64 - 5 = 59.
    QCOMPARE(slider.value(), 59);

    // A release of another button does not end the drag.
    sendMouse(&slider, QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::LeftButton);
    QCOMPARE(slider.cursor().shape(), Qt::BlankCursor);

    sendMouse(&slider, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(slider.cursor().shape(), Qt::ArrowCursor);
    // One warp on press, one back to the centre after the move and one home on release.
    QCOMPARE(m_pointer.moves, (QList<QPoint>{centre, centre, pressedAt}));
    QCOMPARE(m_pointer.pos, pressedAt);
}

// When warps fail, each move is measured from the previous pointer position rather than from the
// centre.
void TestCTextSlider::aPointerThatCannotMoveCountsFromItsLastPosition()
{
    m_pointer.movable = false;
    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(0, 127);
    slider.setValue(64);
    slider.show();
    const QPoint pressedAt = centreOf(slider) + QPoint(10, 4);
    m_pointer.pos = pressedAt;
    sendMouse(&slider, QEvent::MouseButtonPress, pressedAt, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(slider.cursor().shape(), Qt::BlankCursor);

    const QList<int> downFromPress{3, 5, 5, 4, -20};
    // 64 - 3 = 61, 2 more gives 59, no change stays 59, 1 up gives 60, 24 up gives 84.
    const QList<int> values{61, 59, 59, 60, 84};
    for (int i = 0; i < downFromPress.size(); ++i) {
        m_pointer.pos = pressedAt + QPoint(0, downFromPress[i]);
        sendMouse(&slider, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(slider.value(), values[i]);
    }
    sendMouse(&slider, QEvent::MouseButtonRelease, m_pointer.pos, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(slider.cursor().shape(), Qt::ArrowCursor);
    // One try at the press; none after it failed.
    QCOMPARE(m_pointer.moves.size(), 1);
}

// 120 units of angle delta are one step; rests of smaller deltas are carried until they add up to
// a notch, in either direction of the wheel.
void TestCTextSlider::wheel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("values"); // after each event; range 0 to 127
    QTest::addColumn<QList<int>>("across");  // the horizontal turns, none when empty

    QTest::newRow("a notch up") << 64 << false << QList<int>{120} << QList<int>{65} << QList<int>{};
    QTest::newRow("a notch down") << 64 << false << QList<int>{-120} << QList<int>{63} << QList<int>{};
    QTest::newRow("two notches at once") << 64 << false << QList<int>{240} << QList<int>{66} << QList<int>{};
    // 60 + 60 makes a notch on the second event; the third starts a new rest.
    QTest::newRow("halves") << 64 << false << QList<int>{60, 60, 60} << QList<int>{64, 65, 65} << QList<int>{};
    QTest::newRow("thirds") << 64 << false << QList<int>{-40, -40, -40} << QList<int>{64, 64, 63} << QList<int>{};
    // 100 gives no step and leaves 100, 200 gives one and leaves 80, 80 + 40 gives another.
    QTest::newRow("rest carried") << 64 << false << QList<int>{100, 100, 40} << QList<int>{64, 65, 66} << QList<int>{};
    // Turning the other way drops the 60 held up; the two turns down then make a notch of their
    // own.
    QTest::newRow("a turn back starts afresh")
        << 64 << false << QList<int>{60, -60, -60} << QList<int>{64, 64, 63} << QList<int>{};
    // Inverted controls turn a notch up into a step down, and two notches down into two steps up.
    QTest::newRow("inverted") << 64 << true << QList<int>{120, -240} << QList<int>{63, 65} << QList<int>{};
    QTest::newRow("at the maximum") << 127 << false << QList<int>{120} << QList<int>{127} << QList<int>{};
    QTest::newRow("at the minimum") << 0 << false << QList<int>{-120} << QList<int>{0} << QList<int>{};
    // Extreme deltas clamp to the range and do not overflow, even when two come in a row.
    QTest::newRow("a huge turn") << 64 << false << QList<int>{INT_MAX, INT_MAX} << QList<int>{127, 127} << QList<int>{};
    QTest::newRow("a huge turn down") << 64 << false << QList<int>{INT_MIN} << QList<int>{0} << QList<int>{};
    QTest::newRow("no turn at all") << 64 << false << QList<int>{0} << QList<int>{64} << QList<int>{};
    // A wheel turned sideways: left counts as up, as Qt gives it.
    QTest::newRow("a notch left") << 64 << false << QList<int>{0} << QList<int>{65} << QList<int>{120};
    QTest::newRow("a notch right") << 64 << false << QList<int>{0} << QList<int>{63} << QList<int>{-120};
    QTest::newRow("sideways halves") << 64 << false << QList<int>{0, 0} << QList<int>{64, 65} << QList<int>{60, 60};
    QTest::newRow("sideways inverted") << 64 << true << QList<int>{0} << QList<int>{63} << QList<int>{120};
    QTest::newRow("sideways at the maximum") << 127 << false << QList<int>{0} << QList<int>{127} << QList<int>{120};
    // The vertical -120 decides the step; the horizontal 240 alongside it is ignored.
    QTest::newRow("the vertical turn counts when both come")
        << 64 << false << QList<int>{-120} << QList<int>{63} << QList<int>{240};
}

// A fresh unbound slider per row; across.value(i) gives 0 when the row lists no horizontal turns.
void TestCTextSlider::wheel()
{
    QFETCH(int, start);
    QFETCH(bool, inverted);
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, across);

    CTextSlider slider;
    slider.resize(64, 16);
    slider.setRange(0, 127);
    slider.setValue(start);
    slider.setInvertedControls(inverted);
    for (int i = 0; i < deltas.size(); ++i) {
        // Each event is checked on its own, so carried rests show up as values that do not move.
        sendWheel(&slider, deltas[i], across.value(i));
        QCOMPARE(slider.value(), values[i]);
    }
}

// A wheel step and a whole drag are each written to memory as exactly one change.
void TestCTextSlider::userChangesAreWrittenOnce()
{
    BoundSlider bound;
    CTextSlider &slider = bound.slider;
    slider.attach();
    slider.show();

    sendWheel(&slider, 120);
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), 65);
    QCOMPARE(bound.changesSpy.count(), 1);

    const QPoint centre = centreOf(slider);
    m_pointer.pos = centre;
    sendMouse(&slider, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&slider, QEvent::MouseMove, centre + QPoint(0, 5), Qt::NoButton, Qt::LeftButton);
    sendMouse(&slider, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    // 65 after the wheel, five pixels down gives 60.
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), 60);
    QCOMPARE(bound.changesSpy.count(), 2);
    // Pressed at the centre and released there: only the warp after the move.
    QCOMPARE(m_pointer.moves, QList<QPoint>{centre});
}

// Memory written outside the slider moves the slider but never triggers an action or a write back,
// whichever thread writes.
void TestCTextSlider::memoryChangesMoveTheValueWithoutWritingBack_data()
{
    QTest::addColumn<bool>("fromAnotherThread");
    QTest::addColumn<int>("sliderMaximum"); // the range a window may have narrowed after binding
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("shown");

    QTest::newRow("GUI thread") << false << 127 << 40 << 40;
    QTest::newRow("another thread") << true << 127 << 40 << 40;
    // Memory holds 120 while the slider, narrowed to 0..100, shows 100; the memory value stays
    // 120.
    QTest::newRow("beyond the slider's range") << false << 100 << 120 << 100;
}

// The slider is bound first, and its maximum is narrowed after binding.
void TestCTextSlider::memoryChangesMoveTheValueWithoutWritingBack()
{
    QFETCH(bool, fromAnotherThread);
    QFETCH(int, sliderMaximum);
    QFETCH(int, written);
    QFETCH(int, shown);

    BoundSlider bound;
    CTextSlider &slider = bound.slider;
    slider.attach();
    slider.setMaximum(sliderMaximum);
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);

    if (fromAnotherThread) {
        // The writer thread finishes before the first check, so any update it caused is still
        // waiting to be delivered.
        std::unique_ptr<QThread> writer(QThread::create([&] { bound.api.setValue(ccNumberA1, written); }));
        writer->start();
        writer->wait();
        // Until the GUI thread handles its events the slider has not moved.
        QCOMPARE(slider.value(), 64);
        QCoreApplication::processEvents();
    } else {
        bound.api.setValue(ccNumberA1, written);
    }
    QCOMPARE(slider.value(), shown);
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), written);
    QCOMPARE(bound.changesSpy.count(), 1); // the write itself, nothing after it
    QCOMPARE(actions.count(), 0);
}

// Binding takes range and value from memory without writing anything, whatever the slider held
// before or whether that old value fits the new range.
void TestCTextSlider::bindingWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("oldMinimum");
    QTest::addColumn<int>("oldMaximum");
    QTest::addColumn<int>("oldValue");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // Knob A1 holds CC number 64 and display format 0.
    QTest::newRow("old value above the new range") << "knobA1/ccNumber" << 0 << 1000 << 500 << 0 << 127 << 64;
    QTest::newRow("old value below the new range") << "knobA1/ccNumber" << -100 << 100 << -50 << 0 << 127 << 64;
    // Bound to the display format, the range becomes 0..1 and the value the stored 0.
    QTest::newRow("a flag") << "knobA1/displayFormat" << 0 << 127 << 100 << 0 << 1 << 0;
    QTest::newRow("old value inside") << "knobA1/ccNumber" << 0 << 99 << 10 << 0 << 127 << 64;
}

// A notifier on the display format is added so that a write to either address would be counted.
void TestCTextSlider::bindingWritesNothing()
{
    QFETCH(QString, name);
    QFETCH(int, oldMinimum);
    QFETCH(int, oldMaximum);
    QFETCH(int, oldValue);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);

    BoundSlider bound(name);
    CSimpleNotifier format(QStringLiteral("knobA1/displayFormat"));
    format.setFactory(&bound.factory);
    format.attach();
    QSignalSpy formatChanges(&format, &CSimpleNotifier::update);
    CTextSlider &slider = bound.slider;
    slider.setRange(oldMinimum, oldMaximum);
    slider.setValue(oldValue);

    // attach() is the binding step; range and value are checked right after it.
    slider.attach();
    QVERIFY(slider.isActive());
    QCOMPARE(slider.minimum(), minimum);
    QCOMPARE(slider.maximum(), maximum);
    QCOMPARE(slider.value(), value);
    QCOMPARE(bound.changesSpy.count(), 0);
    QCOMPARE(formatChanges.count(), 0);
    QCOMPARE(bound.api.getValue(ccNumberA1)->value(), 64);

    // Bound, the user's changes are written again.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One step up through the slider writes exactly one change, to whichever address is bound.
    QCOMPARE(bound.changesSpy.count() + formatChanges.count(), 1);
}

// The slider's other bases, MemProxy and DoubleBuffer, are found by class name through qt_metacast
// and yield the same pointer as a static cast.
void TestCTextSlider::thePartsAreFoundByMetaCast()
{
    CTextSlider slider;
    QObject *object = &slider;
    QCOMPARE(static_cast<MemProxy *>(object->qt_metacast("MemProxy")), static_cast<MemProxy *>(&slider));
    QCOMPARE(static_cast<DoubleBuffer *>(object->qt_metacast("DoubleBuffer")), static_cast<DoubleBuffer *>(&slider));
    QCOMPARE(qobject_cast<QAbstractSlider *>(object), static_cast<QAbstractSlider *>(&slider));
}

// Builds a Qt application and runs every private slot of the test class as a test.
QTEST_MAIN(TestCTextSlider)
#include "tst_ctextslider.moc"
