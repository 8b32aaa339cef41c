// The bound controls of a template page against the keyboard: the editor's
// memory online with the keyboard simulator after an exchange, a text slider
// on knob A1's CC number and a line edit on the template name, both bound to
// bank 0's current template. What the keyboard changes reaches the controls
// on the GUI thread and is not sent back; what the user drags and types
// reaches the keyboard once; an edit the user abandons after the keyboard
// renamed the template sends nothing.

#include "e2e/keyboardfixture.h"
#include "platform/virtualmididriver.h"
#include "remotemem/comuportlink.h"
#include "remotemem/memaddress.h"
#include "remotemem/memcontrollerfactory.h"
#include "remotemem/remotememapi.h"
#include "remotemem/sysexmessage.h"
#include "tools/simulator/virtualkeyboard.h"
#include "widgets/clineedit.h"
#include "widgets/ctextslider.h"
#include "widgets/pointercontrol.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QValidator>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {

constexpr int ExchangeTimeoutMs = 30000;
// Long enough for a starved GUI or MIDI thread under a sanitizer.
constexpr int ArrivalTimeoutMs = 15000;
const MemAddress CurrentTemplate(0, MemAddress::CurrentTemplateNumber);
// The device addresses of the two bound fields: block 0 holds the template
// name from its first byte, knob A1's block the CC number.
constexpr quint8 TemplateBlockMid = 0x00;
constexpr quint8 KnobA1Mid = S::FirstKnobMid;

// Stands for the mouse pointer: the test places it, the slider warps it.
class RecordingPointer : public PointerControl
{
public:
    QPoint position() const override { return pos; }
    bool moveTo(const QPoint &global) override
    {
        pos = global;
        return true;
    }

    QPoint pos;
};

// Runs a step inside the first validation after it is armed. QLineEdit
// validates a new text inside setText(), before it reports the change: for
// a bound line edit that is between a refresh's read of the memory and
// whatever the field does with the text it read.
class SteppingValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &, int &) const override
    {
        if (const std::function<void()> step = std::exchange(m_step, nullptr))
            step();
        return Acceptable;
    }
    void arm(std::function<void()> step) { m_step = std::move(step); }
    bool isArmed() const { return bool(m_step); }

private:
    mutable std::function<void()> m_step;
};

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, widget->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

QPoint centreOf(const QWidget &widget)
{
    return widget.mapToGlobal(QPoint((widget.width() - 1) / 2, (widget.height() - 1) / 2));
}

// Waits for a condition without running the event loop, so nothing posted
// to the GUI thread meanwhile is delivered. False on time-out.
bool waitWithoutEvents(const std::function<bool()> &condition, int timeoutMs = ArrivalTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A parameter change as "mid low: data", for lists that print readably
// when they differ.
QString changeText(quint8 mid, quint8 low, const QByteArray &data)
{
    return QStringLiteral("%1 %2: %3")
        .arg(mid, 2, 16, QLatin1Char('0'))
        .arg(low, 2, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(data.toHex(' ')));
}

// The parameter changes that writing the text to a field sends: one per
// character, the field padded with blanks, first character first.
QStringList textChanges(quint8 mid, quint8 firstLow, int length, const QString &text)
{
    const QByteArray field = S::textField(text, length);
    QStringList changes;
    for (int i = 0; i < length; ++i)
        changes << changeText(mid, quint8(firstLow + i), field.mid(i, 1));
    return changes;
}

} // namespace

class TestBoundControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyboardEditsReachTheControls();
    void keyboardRenameDuringARefreshIsNotWrittenBack();
    void userEditsReachTheKeyboardOnce();
    void keyboardRenameDuringAnAbandonedEdit_data();
    void keyboardRenameDuringAnAbandonedEdit();

private:
    Sim &sim() { return m_keyboard->simulator(); }
    bool openPorts();
    void goOnline();
    void buildPage();
    MemAddress ccNumberA1() const { return MemAddress(0, m_template, 0, MemAddress::CcNumber); }
    MemAddress templateName() const { return MemAddress(0, m_template, MemAddress::TemplateName); }
    // Knob A1's CC number and the template name as the keyboard's edit
    // buffer holds them.
    int keyboardCcNumberA1();
    QByteArray keyboardTemplateName();
    // Lets every refresh already posted run and the keyboard take whatever
    // the editor sent meanwhile.
    bool settle();
    // The messages the editor has sent since going online, each a parameter
    // change as changeText() writes it or, for anything else, its bytes.
    QStringList sentSinceOnline();

    std::shared_ptr<VirtualMidiDriver> m_driver;
    std::unique_ptr<VirtualKeyboard> m_keyboard;
    std::unique_ptr<RemoteMemAPI> m_api;
    std::unique_ptr<MemControllerFactory> m_factory;
    std::unique_ptr<QWidget> m_page;
    CTextSlider *m_slider = nullptr;
    CLineEdit *m_name = nullptr;
    RecordingPointer m_pointer;
    int m_template = -1;
    int m_receivedWhenOnline = 0;
    // Changes of what the controls show, made off the GUI thread.
    std::atomic<int> m_shownOffGuiThread{0};
};

void TestBoundControls::initTestCase()
{
    // The decoder's and the MIDI layer's debug lines would drown the log.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestBoundControls::init()
{
    m_driver = std::make_shared<VirtualMidiDriver>();
    setMidiDriver(m_driver);
    m_keyboard = std::make_unique<VirtualKeyboard>(m_driver);
    sim().fillWithPattern(1);
    m_api = std::make_unique<RemoteMemAPI>();
    m_factory = std::make_unique<MemControllerFactory>(m_api.get());
    m_pointer = RecordingPointer();
    PointerControl::setInstance(&m_pointer);
    m_shownOffGuiThread = 0;
    QVERIFY(openPorts());
    goOnline();
    if (QTest::currentTestFailed())
        return;
    buildPage();
}

void TestBoundControls::cleanup()
{
    const QStringList problems = m_keyboard ? sim().problems() : QStringList();
    // The controls go before the factory whose address names they use, and
    // both before the memory.
    m_page.reset();
    m_slider = nullptr;
    m_name = nullptr;
    m_factory.reset();
    m_api.reset();
    m_keyboard.reset();
    PointerControl::setInstance(nullptr);
    setMidiDriver(nullptr);
    m_driver.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(m_shownOffGuiThread.load(), 0);
}

bool TestBoundControls::openPorts()
{
    auto link = std::make_unique<ComuPortLink>();
    link->setWatcherPeriod(60000);
    m_api->setPortLink(std::move(link));
    const QStringList inputs = m_api->getInputPortList();
    const int watcher = portNumber(inputs, m_keyboard->portName(1));
    const int decoder = portNumber(inputs, m_keyboard->portName(5));
    const int encoder = portNumber(m_api->getOutputPortList(), m_keyboard->portName(5));
    return watcher > 0 && decoder > 0 && encoder > 0 && m_api->openPorts(watcher, decoder, encoder);
}

// As AutoSync's receive does: both memories into banks 2 and 3, taken as
// the editor's own with bank 0's current template number (which the
// exchange received) kept over the copy, then online.
void TestBoundControls::goOnline()
{
    m_api->beginUpdate();
    const bool received = waitForSignal(
        *m_api, &RemoteMemAPI::completeBulkReceive,
        [this] {
            m_api->setBulkReceiveActive(true);
            return m_api->startBulkReceive(true);
        },
        ExchangeTimeoutMs);
    m_api->endUpdate();
    QVERIFY(received);
    QVERIFY(m_keyboard->waitIdle());
    m_api->setBankAvailableFlag(1, 2);
    m_api->setBankAvailableFlag(1, 3);
    m_api->beginUpdate();
    m_template = m_api->getValue(CurrentTemplate)->value();
    m_api->copyBank(2, 1);
    m_api->copyBank(3, 0);
    m_api->setValue(CurrentTemplate, m_template);
    m_api->endUpdate();
    QVERIFY(m_api->setOnline(true));
    QCOMPARE(m_api->getValue(CurrentTemplate)->value(), sim().currentTemplateNumber());
    QVERIFY(m_template != 0); // a template other than the one a lost number falls back to
    m_receivedWhenOnline = sim().receivedCount();
}

void TestBoundControls::buildPage()
{
    m_page = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_page.get());
    m_slider = new CTextSlider(m_page.get());
    m_slider->setMinimumSize(64, 16);
    m_name = new CLineEdit(m_page.get());
    layout->addWidget(m_slider);
    layout->addWidget(m_name);

    auto bind = [this](MemProxy *control, const QString &name) {
        control->setNamedAddress(name);
        control->setAddressIndex(0, 0);
        control->setAddressIndex(m_template, 1);
        control->setFactory(m_factory.get());
        control->attach();
    };
    bind(m_slider, QStringLiteral("knobA1/ccNumber"));
    bind(m_name, QStringLiteral("templateName"));

    auto countOffGuiThread = [this] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++m_shownOffGuiThread;
    };
    connect(m_slider, &QAbstractSlider::valueChanged, m_slider, countOffGuiThread, Qt::DirectConnection);
    connect(m_name, &QLineEdit::textChanged, m_name, countOffGuiThread, Qt::DirectConnection);

    m_page->show();
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // Bound, they show what the exchange brought.
    QCOMPARE(m_slider->value(), keyboardCcNumberA1());
    QCOMPARE(S::textField(m_name->text(), S::TemplateNameLength), keyboardTemplateName());
    QVERIFY(!m_name->text().isEmpty());
}

int TestBoundControls::keyboardCcNumberA1()
{
    const QByteArray t = sim().templateBytes(Sim::Memory::EditBuffer, m_template);
    return int(t.at(S::TemplateBlockLength + S::CcNumberOffset));
}

QByteArray TestBoundControls::keyboardTemplateName()
{
    return sim().templateBytes(Sim::Memory::EditBuffer, m_template).left(S::TemplateNameLength);
}

bool TestBoundControls::settle()
{
    QCoreApplication::processEvents();
    return m_keyboard->waitIdle();
}

QStringList TestBoundControls::sentSinceOnline()
{
    QStringList sent;
    int received = 0;
    for (const Sim::TranscriptEntry &e : sim().transcript()) {
        if (e.direction != Sim::TranscriptEntry::Received || received++ < m_receivedWhenOnline)
            continue;
        const QByteArray &b = e.bytes;
        const bool parameterChange = b.size() >= 10 && (quint8(b.at(2)) & 0xF0) == S::ParameterChangeKind
                                     && quint8(b.at(6)) == S::ParameterArea;
        if (parameterChange)
            sent << changeText(quint8(b.at(7)), quint8(b.at(8)), b.mid(9, b.size() - 10));
        else
            sent << QString::fromLatin1(b.toHex(' '));
    }
    return sent;
}

void TestBoundControls::keyboardEditsReachTheControls()
{
    const int cc = (keyboardCcNumberA1() + 40) % 128;
    const QString name = QStringLiteral("Keys Lead");
    m_keyboard->act([cc](Sim &s) { return s.editParameter(KnobA1Mid, S::CcNumberOffset, QByteArray(1, char(cc))); });
    m_keyboard->act([name](Sim &s) { return s.editText(TemplateBlockMid, 0, S::TemplateNameLength, name); });

    QTRY_COMPARE_WITH_TIMEOUT(m_slider->value(), cc, ArrivalTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_name->text(), name, ArrivalTimeoutMs);
    QVERIFY(settle());
    QCOMPARE(m_slider->value(), cc);
    QCOMPARE(m_name->text(), name);
    m_slider->repaint();
    QCOMPARE(m_slider->displayText(), QString::number(cc));
    QVERIFY(!m_name->isEditing());
    QCOMPARE(m_shownOffGuiThread.load(), 0);

    // Both sides hold the keyboard's values, and nothing went back.
    QCOMPARE(m_api->getValue(ccNumberA1())->value(), cc);
    QCOMPARE(m_api->getString(templateName()), name);
    QCOMPARE(keyboardCcNumberA1(), cc);
    QCOMPARE(keyboardTemplateName(), S::textField(name, S::TemplateNameLength));
    QCOMPARE(sentSinceOnline(), QStringList());
}

// The keyboard's next rename lands while the line edit is showing a text
// of the one before, stale by the time the field has it.
void TestBoundControls::keyboardRenameDuringARefreshIsNotWrittenBack()
{
    const QString first = QStringLiteral("First Name");
    const QString second = QStringLiteral("Second Name");
    auto *validator = new SteppingValidator(m_name);
    m_name->setValidator(validator);
    bool secondLanded = false;
    validator->arm([&] {
        m_keyboard->act([second](Sim &s) { return s.editText(TemplateBlockMid, 0, S::TemplateNameLength, second); });
        secondLanded = waitWithoutEvents([&] { return m_api->getString(templateName()) == second; });
    });
    m_keyboard->act([first](Sim &s) { return s.editText(TemplateBlockMid, 0, S::TemplateNameLength, first); });

    QTRY_VERIFY_WITH_TIMEOUT(!validator->isArmed(), ArrivalTimeoutMs);
    QVERIFY(secondLanded);
    QTRY_COMPARE_WITH_TIMEOUT(m_name->text(), second, ArrivalTimeoutMs);
    QVERIFY(settle());
    QCOMPARE(m_name->text(), second);
    QCOMPARE(m_api->getString(templateName()), second);
    QCOMPARE(keyboardTemplateName(), S::textField(second, S::TemplateNameLength));
    QCOMPARE(sentSinceOnline(), QStringList());
}

void TestBoundControls::userEditsReachTheKeyboardOnce()
{
    // A drag of five pixels, towards the middle of the range: five steps.
    const int before = m_slider->value();
    const int down = before >= 64 ? 5 : -5;
    const int cc = before - down;
    const QPoint centre = centreOf(*m_slider);
    const QPoint pressedAt = centre + QPoint(4, 2);
    m_pointer.pos = pressedAt;
    sendMouse(m_slider, QEvent::MouseButtonPress, pressedAt, Qt::LeftButton, Qt::LeftButton);
    m_pointer.pos = centre + QPoint(0, down);
    sendMouse(m_slider, QEvent::MouseMove, m_pointer.pos, Qt::NoButton, Qt::LeftButton);
    // The move the warp back to the centre causes.
    sendMouse(m_slider, QEvent::MouseMove, centre, Qt::NoButton, Qt::LeftButton);
    sendMouse(m_slider, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_slider->value(), cc);
    QCOMPARE(m_pointer.pos, pressedAt);

    const QString name = QStringLiteral("Brass 2");
    QTest::mouseClick(m_name, Qt::LeftButton);
    QVERIFY(m_name->isEditing());
    m_name->selectAll();
    QTest::keyClicks(m_name, name);
    QTest::keyClick(m_name, Qt::Key_Return);
    QVERIFY(!m_name->isEditing());

    QTRY_COMPARE_WITH_TIMEOUT(keyboardCcNumberA1(), cc, ArrivalTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(keyboardTemplateName(), S::textField(name, S::TemplateNameLength),
                              ArrivalTimeoutMs);
    QVERIFY(settle());
    QCOMPARE(sentSinceOnline(), QStringList{changeText(KnobA1Mid, S::CcNumberOffset, QByteArray(1, char(cc)))}
                                    + textChanges(TemplateBlockMid, 0, S::TemplateNameLength, name));
    QCOMPARE(m_api->getValue(ccNumberA1())->value(), cc);
    QCOMPARE(m_api->getString(templateName()), name);
    QCOMPARE(m_slider->value(), cc);
    QCOMPARE(m_name->text(), name);
}

void TestBoundControls::keyboardRenameDuringAnAbandonedEdit_data()
{
    QTest::addColumn<bool>("escapeBeforeTheRefresh");

    // The line edit shows the keyboard's name before the user gives up.
    QTest::newRow("rename shown, then Escape") << false;
    // The user's Escape is handled before the refreshes the rename posted:
    // the memory holds the keyboard's name, the field still the typed text.
    QTest::newRow("Escape before the rename is shown") << true;
}

void TestBoundControls::keyboardRenameDuringAnAbandonedEdit()
{
    QFETCH(bool, escapeBeforeTheRefresh);
    const QString keyboardName = QStringLiteral("Pad Keyboard");
    const QString typed = QStringLiteral("Typed");
    QVERIFY(m_name->text() != keyboardName);

    QTest::mouseClick(m_name, Qt::LeftButton);
    QVERIFY(m_name->isEditing());
    m_name->selectAll();
    QTest::keyClicks(m_name, typed);
    QCOMPARE(m_name->text(), typed);

    m_keyboard->act([keyboardName](Sim &s) {
        return s.editText(TemplateBlockMid, 0, S::TemplateNameLength, keyboardName);
    });
    if (escapeBeforeTheRefresh) {
        QVERIFY(waitWithoutEvents([&] { return m_api->getString(templateName()) == keyboardName; }));
        QCOMPARE(m_name->text(), typed);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_name->text(), keyboardName, ArrivalTimeoutMs);
    }
    QVERIFY(m_name->isEditing());

    QTest::keyClick(m_name, Qt::Key_Escape);
    QVERIFY(!m_name->isEditing());
    QTRY_COMPARE_WITH_TIMEOUT(m_name->text(), keyboardName, ArrivalTimeoutMs);
    QVERIFY(settle());
    QCOMPARE(m_name->text(), keyboardName);

    // The keyboard's name stays on both sides; nothing was sent, least of
    // all the name from before the edit.
    QCOMPARE(m_api->getString(templateName()), keyboardName);
    QCOMPARE(keyboardTemplateName(), S::textField(keyboardName, S::TemplateNameLength));
    QCOMPARE(sentSinceOnline(), QStringList());
}

QTEST_MAIN(TestBoundControls)
#include "tst_boundcontrols.moc"
