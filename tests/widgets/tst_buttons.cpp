// The on/off button, the radio button and the spin button: when they
// switch, what they write, what the memory's changes do to them, and which
// cell of their image they show.

#include "widgets/conoffbutton.h"
#include "widgets/cradiobutton.h"
#include "widgets/cspinbutton.h"

#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"

#include <QPainter>
#include <QTest>

#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Every value the memory takes at one address, as a bound control sees it.
class Recorder : public MemProxy
{
public:
    // Registers a second proxy on the named address a test binds its control to. refresh() runs on
    // each change of that address, so values lists every value the memory took after this proxy
    // was built, writes by the control included. Index 1 picks the template and index 2 the knob;
    // both are 0 by default.
    Recorder(MemControllerFactory &factory, const QString &name, int templateIndex = 0, int knob = 0)
    {
        setNamedAddress(name);
        setAddressIndex(templateIndex, 1);
        setAddressIndex(knob, 2);
        setFactory(&factory);
        attach();
    }
    // Leaves the registry before the object goes, so a later change of the address does not reach
    // a destroyed proxy.
    ~Recorder() override { removeFromRegistry(); }
    void refresh() override { values.append(getValue()); }
    QList<int> values;
};

// attach() comes last because it reads the memory through the factory under the name set first;
// the value it reads becomes the control's starting state, as the tests below check.
template <typename Control>
void bind(Control &control, MemControllerFactory &factory, const QString &name)
{
    control.setNamedAddress(name);
    control.setFactory(&factory);
    control.attach();
}

// A combined image whose cells are filled with distinct colours: red grows
// with the column, green with the row.
QPixmap colouredGrid(int columns, int rows, QSize cell)
{
    // Cell (c, r) covers columns c*width to (c+1)*width and rows r*height to (r+1)*height, and
    // gets the colour (40 + 60c, 40 + 60r, 7). For example, column 1, row 2 is (100, 160, 7). Each
    // channel stays within 0 to 255 only while the column and row are at most 3.
    QPixmap image(columns * cell.width(), rows * cell.height());
    QPainter painter(&image);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            painter.fillRect(QRect(QPoint(c * cell.width(), r * cell.height()), cell),
                             QColor(40 + 60 * c, 40 + 60 * r, 7));
    return image;
}

// Uses the same formula as colouredGrid, so a grabbed pixel can be matched to the cell of the
// combined image it was taken from.
QColor cellColour(int column, int row) { return QColor(40 + 60 * column, 40 + 60 * row, 7); }

// Pending events are handled and the widget is repainted before the grab, so the pixel reflects
// the latest press, release or check rather than an earlier paint.
QColor shownColour(QWidget &widget, QPoint at)
{
    QCoreApplication::processEvents();
    widget.repaint();
    return widget.grab().toImage().pixelColor(at);
}

// A wheel turn over the spin button's middle: horizontal, vertical.
void turnWheel(CSpinButton &spin, const QPoint &turn)
{
    // The pixel delta is empty and the angle delta carries the turn, where 120 is one notch. The
    // point (9, 9) lies inside the 19 by 19 spin buttons the tests use.
    QWheelEvent event(QPointF(9, 9), QPointF(9, 9), {}, turn, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&spin, &event);
}

} // namespace

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void triggers_data();
    void triggers();
    void memoryChecksAndUnchecks_data();
    void memoryChecksAndUnchecks();
    void changingOnAndOffValues();
    void arrowKeysDoNothing();
    void theWholeWidgetIsTheClickArea();
    void imageCategoryIsBounded();
    void buttonRowsAsDrawn();
    void radioGroupOnOneAddress();
    void radioCheckedAtPressStaysChecked();

    void spinStepsWithinItsBounds();
    void spinAutoRepeatsToItsBound();
    void spinWheelAndKeysShowTheirHalf();
    void spinWheelTurns_data();
    void spinWheelTurns();
    void spinFollowsTheMemoryWithoutWritingBack();
    void attachWritesNothing();
    void aRefreshNeverWritesBackWhatItRead_data();
    void aRefreshNeverWritesBackWhatItRead();
    void metaCastFindsTheBases();

private:
    // Each test function gets a fresh API and factory through init(), so values written by one
    // test cannot leak into the next.
    std::unique_ptr<RemoteMemAPI> m_api;
    std::unique_ptr<MemControllerFactory> m_factory;
};

void TestButtons::init()
{
    m_api = std::make_unique<RemoteMemAPI>();
    m_factory = std::make_unique<MemControllerFactory>(m_api.get());
}

void TestButtons::cleanup()
{
    // The factory is reset first because it was handed the raw m_api.get() and must not outlive
    // the API it points to.
    m_factory.reset();
    m_api.reset();
}

void TestButtons::triggers_data()
{
    QTest::addColumn<bool>("onAtPush");
    QTest::addColumn<bool>("offAtPush");
    QTest::addColumn<bool>("startChecked");
    QTest::addColumn<bool>("whileDown");
    QTest::addColumn<bool>("afterRelease");

    // One switch per click, at the press or the release its trigger names.
    QTest::newRow("release/release, off") << false << false << false << false << true;
    QTest::newRow("release/release, on") << false << false << true << true << false;
    // Example: "on at push, off" starts unchecked, and the press checks it, so whileDown is true;
    // the release then switches nothing more. "both at push, on" starts checked and unchecks at
    // the press instead.
    QTest::newRow("on at push, off") << true << false << false << true << true;
    QTest::newRow("on at push, on") << true << false << true << true << false;
    QTest::newRow("off at push, off") << false << true << false << false << true;
    QTest::newRow("off at push, on") << false << true << true << false << false;
    QTest::newRow("both at push, off") << true << true << false << true << true;
    QTest::newRow("both at push, on") << true << true << true << false << false;
}

void TestButtons::triggers()
{
    QFETCH(bool, onAtPush);
    QFETCH(bool, offAtPush);
    QFETCH(bool, startChecked);
    QFETCH(bool, whileDown);
    QFETCH(bool, afterRelease);

    // Written before the button is bound, so attach() reads it. The test relies on this being the
    // address behind "displayFormat"; the isChecked() check below confirms that the read took
    // place.
    m_api->setValue(MemAddress(0, 0, 0, 2), startChecked ? 1 : 0);
    COnOffButton button;
    button.resize(20, 20);
    button.setCheckable(true);
    button.setOnStateTrigger(onAtPush ? COnOffButton::buttonPush : COnOffButton::buttonRelease);
    button.setOffStateTrigger(offAtPush ? COnOffButton::buttonPush : COnOffButton::buttonRelease);
    bind(button, *m_factory, QStringLiteral("displayFormat"));
    QCOMPARE(button.isChecked(), startChecked);
    // Created after the bind, so values holds only what the click writes. A single entry means
    // exactly one write per click: 1 when the click ends checked, 0 when it ends unchecked.
    Recorder memory(*m_factory, QStringLiteral("displayFormat"));

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(button.isChecked(), whileDown);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(button.isChecked(), afterRelease);
    QCOMPARE(memory.values, QList<int>{afterRelease ? 1 : 0});
}

void TestButtons::memoryChecksAndUnchecks_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("startChecked");
    QTest::addColumn<bool>("checked");
    // The rows rely on 1 and 0 being the on and off values when none is set. The value 5 matches
    // neither, so the checked state stays as it started.
    QTest::newRow("on value checks") << 1 << false << true;
    QTest::newRow("off value unchecks") << 0 << true << false;
    QTest::newRow("another value leaves it checked") << 5 << true << true;
    QTest::newRow("another value leaves it unchecked") << 5 << false << false;
}

void TestButtons::memoryChecksAndUnchecks()
{
    QFETCH(int, value);
    QFETCH(bool, startChecked);
    QFETCH(bool, checked);
    m_api->setValue(MemAddress(0, 0, 0, 1), startChecked ? 1 : 0);
    COnOffButton button;
    button.setCheckable(true);
    bind(button, *m_factory, QStringLiteral("ccNumber"));
    QCOMPARE(button.isChecked(), startChecked);
    // Registered after the starting value was read, so only the test's own change below is
    // recorded.
    Recorder memory(*m_factory, QStringLiteral("ccNumber"));
    m_api->setValue(MemAddress(0, 0, 0, 1), value);
    QCOMPARE(button.isChecked(), checked);
    // In step after the refresh: nothing written back.
    QCOMPARE(memory.values, QList<int>{value});
}

void TestButtons::changingOnAndOffValues()
{
    // While the button is checked and bound, a new on value is written at once, since the checked
    // state stands for it. A new off value is written only when the state becomes unchecked.
    // Before binding, the memory keeps its starting 0.
    COnOffButton button;
    button.setCheckable(true);
    button.setChecked(true);
    button.setOnValue(3); // unbound: writes nothing
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 0, 1))->value(), 0);

    bind(button, *m_factory, QStringLiteral("ccNumber"));
    button.setChecked(true);
    button.setOnValue(7);
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 0, 1))->value(), 7);
    button.setOffValue(9); // checked: the off value waits
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 0, 1))->value(), 7);
    button.setChecked(false);
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 0, 1))->value(), 9);
}

void TestButtons::arrowKeysDoNothing()
{
    // A parent that counts the key presses reaching it, so any key the button ignores and passes
    // up to its parent shows in keys.
    class KeyCounter : public QWidget
    {
    public:
        int keys = 0;

    protected:
        void keyPressEvent(QKeyEvent *) override { ++keys; }
    } parent;
    COnOffButton button(&parent);
    button.setCheckable(true);
    // None of the four arrow keys reaches the parent or toggles the button. Space still toggles
    // it, which shows that keys do reach the button.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(&button, key);
    QCOMPARE(parent.keys, 0);
    QVERIFY(!button.isChecked());
    QTest::keyClick(&button, Qt::Key_Space);
    QVERIFY(button.isChecked());
}

void TestButtons::theWholeWidgetIsTheClickArea()
{
    COnOffButton button;
    button.resize(60, 30);
    // The image is 10 by 30, one column of three 10 by 10 cells, while the widget is 60 by 30, so
    // the click lands well outside the drawn cell.
    button.setCombinedImage(colouredGrid(1, 3, QSize(10, 10)));
    int clicks = 0;
    connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(58, 2)); // far from the centred cell
    QCOMPARE(clicks, 1);
}

void TestButtons::imageCategoryIsBounded()
{
    COnOffButton button;
    // The category is clamped to the range 0 to imageCategories() - 1: with 2 categories, 9
    // becomes 1 and -1 becomes 0. A count of 0 is raised to 1.
    button.setImageCategories(2);
    button.setImageCategory(9);
    QCOMPARE(button.imageCategory(), 1);
    button.setImageCategory(-1);
    QCOMPARE(button.imageCategory(), 0);
    button.setImageCategories(0);
    QCOMPARE(button.imageCategories(), 1);
}

void TestButtons::buttonRowsAsDrawn()
{
    QWidget window;
    window.resize(100, 40);
    COnOffButton button(&window);
    button.setGeometry(0, 0, 20, 20);
    button.setCheckable(true);
    // Two columns, one per category, and three rows: row 0 unchecked, row 1 checked, row 2
    // pressed, as the checks below show. Category 1 selects column 1.
    button.setCombinedImage(colouredGrid(2, 3, QSize(20, 20)));
    button.setImageCategories(2);
    button.setImageCategory(1);
    CRadioButton radio(&window);
    radio.setGeometry(40, 0, 20, 20);
    // Without a down row, the radio's image has only two rows: unchecked and checked.
    radio.setHasDownImage(false);
    radio.setCombinedImage(colouredGrid(1, 2, QSize(20, 20)));
    // Shown and exposed so that grab() returns the widgets' painted pixels.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint centre(10, 10);

    QCOMPARE(shownColour(button, centre), cellColour(1, 0));
    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    QCOMPARE(button.shownRow(), 2);
    QCOMPARE(shownColour(button, centre), cellColour(1, 2));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
    QCOMPARE(shownColour(button, centre), cellColour(1, 1));
    // With no down row, a pressed button that is unchecked draws its checked row, row 1, as the
    // next check shows.
    button.setHasDownImage(false);
    button.setChecked(false);
    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    QCOMPARE(button.shownRow(), 1); // pressed, without a down row
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);

    QCOMPARE(shownColour(radio, centre), cellColour(0, 0));
    QTest::mouseClick(&radio, Qt::LeftButton, {}, centre);
    QCOMPARE(shownColour(radio, centre), cellColour(0, 1));
}

void TestButtons::radioGroupOnOneAddress()
{
    QWidget group;
    // The group is declared first, so it outlives its three children. Sharing the parent makes the
    // buttons exclusive: checking one unchecks the others.
    CRadioButton buttons[3] = {CRadioButton(&group), CRadioButton(&group), CRadioButton(&group)};
    for (int i = 0; i < 3; ++i) {
        buttons[i].resize(20, 20);
        // Button i stands for value i, so the memory's starting 0 checks button 0 when it is
        // attached.
        buttons[i].setOnValue(i);
        bind(buttons[i], *m_factory, QStringLiteral("ccNumber"));
    }
    QVERIFY(buttons[0].isChecked()); // the memory holds 0
    Recorder memory(*m_factory, QStringLiteral("ccNumber"));

    QTest::mouseClick(&buttons[2], Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(buttons[2].isChecked());
    QVERIFY(!buttons[0].isChecked());
    QCOMPARE(memory.values, QList<int>{2}); // the unchecked one wrote nothing

    // A value that matches a button checks that button and unchecks the rest. The value 7 matches
    // none, so button 1 stays checked. The recorder sees 2 from the click and then 1 and 7 from
    // the test, with no write back from any refresh.
    m_api->setValue(MemAddress(0, 0, 0, 1), 1);
    QVERIFY(buttons[1].isChecked());
    QVERIFY(!buttons[2].isChecked());
    m_api->setValue(MemAddress(0, 0, 0, 1), 7);
    QVERIFY(buttons[1].isChecked());
    QCOMPARE(memory.values, (QList<int>{2, 1, 7}));
}

void TestButtons::radioCheckedAtPressStaysChecked()
{
    QWidget group;
    CRadioButton first(&group);
    CRadioButton second(&group);
    second.resize(20, 20);
    // With the push trigger the radio switches at the press. The release must not switch it again
    // or give the check back to first.
    second.setRadioStateTrigger(CRadioButton::buttonPush);
    first.setChecked(true);
    QTest::mousePress(&second, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(second.isChecked());
    QVERIFY(!first.isChecked());
    QTest::mouseRelease(&second, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(second.isChecked());
}

void TestButtons::spinStepsWithinItsBounds()
{
    CSpinButton spin;
    spin.resize(19, 19);
    // At the maximum of 3 the upper half is disabled. The 19 pixels split into 9 for the upper
    // half and 10 for the lower half.
    spin.setRange(0, 3);
    spin.setValue(3);
    spin.show(); // the halves follow the size it is shown with
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    QVERIFY(!spin.upperHalf()->isEnabled());
    QVERIFY(spin.lowerHalf()->isEnabled());
    QCOMPARE(spin.upperHalf()->geometry(), QRect(0, 0, 19, 9));
    QCOMPARE(spin.lowerHalf()->geometry(), QRect(0, 9, 19, 10));

    QTest::mouseClick(spin.upperHalf(), Qt::LeftButton); // disabled: nothing
    QCOMPARE(spin.value(), 3);
    QTest::mouseClick(spin.lowerHalf(), Qt::LeftButton);
    QCOMPARE(spin.value(), 2);
    QVERIFY(spin.upperHalf()->isEnabled());
    // Inverted controls swap the halves' directions: the lower half now adds 1, taking 2 to 3.
    spin.setInvertedControls(true);
    QTest::mouseClick(spin.lowerHalf(), Qt::LeftButton);
    QCOMPARE(spin.value(), 3);
}

void TestButtons::spinAutoRepeatsToItsBound()
{
    CSpinButton spin;
    spin.resize(19, 19);
    spin.setRange(0, 127);
    spin.setValue(4);
    // A held press repeats steps with no further events. Four steps take 4 down to 0, where the
    // lower half disables itself, and the release adds no further step. The 10-second timeout
    // allows for the repeat delay.
    QTest::mousePress(spin.lowerHalf(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(spin.value(), 0, 10000);
    QVERIFY(!spin.lowerHalf()->isEnabled());
    QTest::mouseRelease(spin.lowerHalf(), Qt::LeftButton);
    QCOMPARE(spin.value(), 0);
}

void TestButtons::spinWheelAndKeysShowTheirHalf()
{
    CSpinButton spin;
    spin.resize(19, 19);
    spin.setRange(0, 10);
    spin.setValue(10);
    // shownRow is 0 at rest, 1 for the upper half's pressed image and 2 for the lower half's. A
    // step shows its half for a moment and then returns to 0.
    auto wheel = [&spin](int delta) { turnWheel(spin, QPoint(0, delta)); };
    wheel(120); // at the maximum: nothing, nothing shown
    QCOMPARE(spin.value(), 10);
    QCOMPARE(spin.shownRow(), 0);
    wheel(-120);
    QCOMPARE(spin.value(), 9);
    QCOMPARE(spin.shownRow(), 2);
    QTRY_COMPARE(spin.shownRow(), 0); // after the moment it is shown
    wheel(60); // half a notch: not yet a step
    QCOMPARE(spin.value(), 9);
    // Partial turns add up: 60 + 60 = 120, one full notch, so 9 becomes 10.
    wheel(60);
    QCOMPARE(spin.value(), 10);
    QCOMPARE(spin.shownRow(), 1);

    QTest::keyClick(&spin, Qt::Key_Down);
    QCOMPARE(spin.value(), 9);
    QCOMPARE(spin.shownRow(), 2);
    // End jumps to the maximum, which counts as an upward step and shows row 1.
    QTest::keyClick(&spin, Qt::Key_End);
    QCOMPARE(spin.value(), 10);
    QCOMPARE(spin.shownRow(), 1);
    QTRY_COMPARE(spin.shownRow(), 0);
}

void TestButtons::spinWheelTurns_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QPoint>("turn"); // horizontal, vertical; range 0 to 10
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shownRow");
    QTest::addColumn<int>("times"); // the turn, given this many times

    QTest::newRow("up") << 5 << QPoint(0, 120) << 6 << 1 << 1;
    QTest::newRow("down") << 5 << QPoint(0, -120) << 4 << 2 << 1;
    // Sideways: left counts as up, as Qt gives it.
    QTest::newRow("left") << 5 << QPoint(120, 0) << 6 << 1 << 1;
    QTest::newRow("right") << 5 << QPoint(-120, 0) << 4 << 2 << 1;
    // 240 is two notches, so one event takes 5 to 7.
    QTest::newRow("two notches left") << 5 << QPoint(240, 0) << 7 << 1 << 1;
    QTest::newRow("right at the minimum") << 0 << QPoint(-120, 0) << 0 << 0 << 1;
    QTest::newRow("left at the maximum") << 10 << QPoint(120, 0) << 10 << 0 << 1;
    // When both deltas come, only the vertical one is used: -120 steps down to 4, and the
    // horizontal 120 is ignored.
    QTest::newRow("the vertical turn counts when both come") << 5 << QPoint(120, -120) << 4 << 2 << 1;
    // What is left of one turn and the next must not overflow.
    QTest::newRow("an int's worth of turn, twice") << 5 << QPoint(0, INT_MAX) << 10 << 1 << 2;
}

// In the last row, INT_MAX is 17895697 notches with 7 left over. The first turn runs 5 up to the
// maximum of 10. Adding the second turn's INT_MAX to what is left over from the first is more than
// an int holds, so the expected 10 shows that nothing wrapped.
void TestButtons::spinWheelTurns()
{
    QFETCH(int, start);
    QFETCH(QPoint, turn);
    QFETCH(int, value);
    QFETCH(int, shownRow);
    QFETCH(int, times);
    CSpinButton spin;
    spin.resize(19, 19);
    spin.setRange(0, 10);
    spin.setValue(start);
    for (int i = 0; i < times; ++i)
        turnWheel(spin, turn);
    QCOMPARE(spin.value(), value);
    QCOMPARE(spin.shownRow(), shownRow);
}

void TestButtons::spinFollowsTheMemoryWithoutWritingBack()
{
    // Set before the bind, so attach() takes both the range, 0 to 127, and the value 20 from the
    // bound address.
    m_api->setValue(MemAddress(0, 0, 0, 1), 20);
    CSpinButton spin;
    bind(spin, *m_factory, QStringLiteral("ccNumber"));
    QCOMPARE(spin.minimum(), 0);
    QCOMPARE(spin.maximum(), 127);
    QCOMPARE(spin.value(), 20);
    Recorder memory(*m_factory, QStringLiteral("ccNumber"));
    m_api->setValue(MemAddress(0, 0, 0, 1), 30);
    QCOMPARE(spin.value(), 30);
    QCOMPARE(memory.values, QList<int>{30});
    // A step by the user is written at once: 30 + 1 = 31.
    spin.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(m_api->getValue(MemAddress(0, 0, 0, 1))->value(), 31);
}

void TestButtons::attachWritesNothing()
{
    // The old range held 150; the new one bounds it to 127 on the way.
    m_api->setValue(MemAddress(0, 0, 0, 1), 10);
    // Registered before the bind, so any write made by attach() would appear in values. That
    // includes clamping 150 to the new maximum of 127 before reading 10.
    Recorder memory(*m_factory, QStringLiteral("ccNumber"));
    CSpinButton spin;
    spin.setRange(0, 200);
    spin.setValue(150);
    bind(spin, *m_factory, QStringLiteral("ccNumber"));
    QCOMPARE(spin.value(), 10);
    QCOMPARE(memory.values, QList<int>{});
}

// The memory moves on while a control shows what it read: the MIDI thread
// writes between the refresh's read and its show, and that write's own
// refresh is still queued. Each control below lets such a write land at the
// one place in between; the stale value must not be written back over it.
namespace {

// A write on a thread of its own, as the MIDI input's decoder makes it.
void writeFromAnotherThread(RemoteMemAPI &api, const MemAddress &address, int value)
{
    // The lambda captures api, address and value by reference. This holds because join() waits for
    // the thread before the function returns.
    std::thread([&] { api.setValue(address, value); }).join();
}

class LateSpin : public CSpinButton
{
public:
    // A one-shot hook, run after the control has taken the value it read and before the base class
    // shows it.
    std::function<void()> meanwhile;

protected:
    void sliderChange(SliderChange change) override
    {
        // std::exchange clears the hook before calling it, so a value change caused from inside
        // the hook cannot run it a second time.
        if (change == SliderValueChange && meanwhile)
            std::exchange(meanwhile, nullptr)();
        CSpinButton::sliderChange(change);
    }
};

template <typename Button>
class LateButton : public Button
{
public:
    std::function<void()> meanwhile;

protected:
    // Runs the hook between a refresh setting the checked state and the button's own handling of
    // that state; it is cleared the same way as in LateSpin.
    void checkStateSet() override
    {
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        Button::checkStateSet();
    }
};

} // namespace

void TestButtons::aRefreshNeverWritesBackWhatItRead_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("spin button") << "spin";
    QTest::newRow("on/off button") << "toggle";
    QTest::newRow("radio button") << "radio";
}

void TestButtons::aRefreshNeverWritesBackWhatItRead()
{
    QFETCH(QString, control);
    const MemAddress cc(0, 0, 0, 1);
    QWidget group;
    LateSpin spin;
    // All three controls exist in every row, but only the one the row names is bound; meanwhile
    // ends up pointing at that control's hook.
    LateButton<COnOffButton> toggle;
    toggle.setCheckable(true);
    toggle.setOnValue(5);
    // With an off value of 6 as well, the 9 written meanwhile matches neither value, so the toggle
    // keeps the state that 5 gave it.
    toggle.setOffValue(6);
    LateButton<CRadioButton> radio;
    radio.setParent(&group);
    radio.setOnValue(5);
    std::function<void()> *meanwhile = &spin.meanwhile;
    if (control == "spin") {
        bind(spin, *m_factory, QStringLiteral("ccNumber"));
    } else if (control == "toggle") {
        bind(toggle, *m_factory, QStringLiteral("ccNumber"));
        meanwhile = &toggle.meanwhile;
    } else {
        bind(radio, *m_factory, QStringLiteral("ccNumber"));
        meanwhile = &radio.meanwhile;
    }

    // The control reads 5 and, while it shows it, the memory becomes 9.
    *meanwhile = [&] { writeFromAnotherThread(*m_api, cc, 9); };
    writeFromAnotherThread(*m_api, cc, 5);
    // Two passes: the first delivers the refresh for 5, during which 9 is written from the other
    // thread, and the second delivers the refresh for 9. Had the control written its 5 back, the
    // memory would end at 5.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_api->getValue(cc)->value(), 9);
    // Only the spin displays the 9. For the buttons, 9 matches no on value, so only the memory is
    // checked.
    if (control == "spin")
        QCOMPARE(spin.value(), 9);
}

void TestButtons::metaCastFindsTheBases()
{
    COnOffButton onOff;
    CRadioButton radio;
    CSpinButton spin;
    // qt_metacast matches the class names through the meta-object, so a non-null result for each
    // name means each control class lists both as bases.
    for (QObject *object : std::initializer_list<QObject *>{&onOff, &radio, &spin}) {
        QVERIFY(object->qt_metacast("MemProxy"));
        QVERIFY(object->qt_metacast("DoubleBuffer"));
    }
    // Both sides are cast to MemProxy*, so the comparison takes the base's offset into account:
    // qt_metacast must return the MemProxy subobject, not the start of the spin.
    QCOMPARE(static_cast<MemProxy *>(spin.qt_metacast("MemProxy")), static_cast<MemProxy *>(&spin));
}

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
