// The template page against the keyboard: the real main window with the
// keyboard simulator on the in-process MIDI driver, online after a receive.
// Every edit made through the page's widgets (a typed name, the CC spin
// button, the CC chooser, a paste, a drag that swaps two knobs, Initialize
// Template) leaves the keyboard's template equal to the editor's; what the
// keyboard changes (a name, a CC number, the template it shows) reaches the
// widgets; offline, Initialize Template sends nothing.

#include "e2e/keyboardfixture.h"
#include "mainwindowrig.h"

#include "ui/autosync.h"
#include "ui/editortemplate.h"

#include "remotemem/sysexmessage.h"
#include "widgets/cpopuplist.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

using S = SysExMessage;
using Sim = KeyboardSimulator;

namespace {

constexpr int ExchangeTimeoutMs = 30000;
// Long enough for a starved GUI or MIDI thread under a sanitizer.
constexpr int ArrivalTimeoutMs = 15000;
const MemAddress CurrentTemplate(0, MemAddress::CurrentTemplateNumber);

// Chooses row `row` of the list chooser that opens while open() runs.
void chooseRow(const std::function<void()> &open, int row)
{
    QTimer::singleShot(0, [row] {
        auto *popup = qobject_cast<CPopupList *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        popup->listWidget->setCurrentRow(row);
        QTest::keyClick(popup->listWidget, Qt::Key_Return);
    });
    open();
}

QString trimmedName(const QByteArray &field) { return QString::fromLatin1(field).trimmed(); }

} // namespace

class TestTemplatePageE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The decoder's and the MIDI layer's debug lines would drown the log.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }
    void init();
    void cleanup();

    void receiveShowsTheKeyboardsTemplate();
    void widgetEditsReachTheKeyboard();
    void keyboardEditsReachTheWidgets();
    void offlineInitializeSendsNothing();

private:
    Sim &sim() { return m_rig->keyboard()->simulator(); }
    // Everything posted has run and the keyboard has taken what was sent.
    bool settle();
    // The editor's template t and the keyboard's edit-buffer template t agree.
    bool sameTemplate(int t);

    std::unique_ptr<MainWindowRig> m_rig;
    EditorTemplate *m_page = nullptr;
    int m_template = -1;
};

void TestTemplatePageE2E::init()
{
    m_rig = std::make_unique<MainWindowRig>();
    m_rig->addKeyboard().simulator().fillWithPattern(3);
    EditorMainWindow *w = m_rig->start();
    QVERIFY(w->portsOpened());
    // The AutoSync panel waits for the keyboard; its exchange is run here,
    // as the panel runs it, with the panel closed.
    QPointer<AutoSync> autoSync = w->autoSyncPanel();
    QVERIFY(autoSync);
    QVERIFY(autoSync->close());
    QTRY_COMPARE(w->overlayCount(), 0);
    m_page = w->templatePage();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    RemoteMemAPI *api = m_rig->api();
    api->beginUpdate();
    const bool received = waitForSignal(
        *api, &RemoteMemAPI::completeBulkReceive,
        [api] {
            api->setBulkReceiveActive(true);
            return api->startBulkReceive(true);
        },
        ExchangeTimeoutMs);
    api->endUpdate();
    QVERIFY(received);
    QVERIFY(m_rig->keyboard()->waitIdle());
    api->setBankAvailableFlag(1, 2);
    api->setBankAvailableFlag(1, 3);
    api->beginUpdate();
    m_template = api->getValue(CurrentTemplate)->value();
    api->copyBank(2, 1);
    api->copyBank(3, 0);
    api->setValue(CurrentTemplate, m_template);
    api->endUpdate();
    QVERIFY(api->setOnline(true));
    QTRY_COMPARE(w->onlineValue(), 1);
    QCOMPARE(m_template, sim().currentTemplateNumber());
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
}

void TestTemplatePageE2E::cleanup()
{
    const QStringList problems = m_rig && m_rig->keyboard() ? sim().problems() : QStringList();
    m_page = nullptr;
    m_rig.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

bool TestTemplatePageE2E::settle()
{
    QCoreApplication::processEvents();
    return m_rig->keyboard()->waitIdle();
}

bool TestTemplatePageE2E::sameTemplate(int t)
{
    return payloadsOf(*m_rig->api(), 0, t) == sim().templatePayloads(Sim::Memory::EditBuffer, t);
}

void TestTemplatePageE2E::receiveShowsTheKeyboardsTemplate()
{
    QTRY_COMPARE(m_page->currentTemplateNumber(), m_template);
    QCOMPARE(m_page->txtTemplateNumber->text(), QStringLiteral("Template No:%1").arg(m_template + 1, 2, 10, QLatin1Char('0')));
    const QByteArray bytes = sim().templateBytes(Sim::Memory::EditBuffer, m_template);
    QCOMPARE(m_page->editTemplateName->text().trimmed(), trimmedName(bytes.left(S::TemplateNameLength)));
    for (int k = 0; k < EditorTemplate::KnobCount; ++k) {
        const int cc = int(bytes.at(S::TemplateBlockLength + k * S::KnobBlockLength + S::CcNumberOffset));
        QVERIFY2(m_page->knobText(k)->text().startsWith(QStringLiteral("CC%1\n").arg(cc, 3, 10, QLatin1Char('0'))),
                 qPrintable(m_page->knobText(k)->text()));
    }
    QVERIFY(sameTemplate(m_template));
}

void TestTemplatePageE2E::widgetEditsReachTheKeyboard()
{
    const int t = m_template;
    RemoteMemAPI *api = m_rig->api();
    auto check = [&](const char *step) {
        QVERIFY2(settle(), step);
        QTRY_VERIFY2_WITH_TIMEOUT(settle() && sameTemplate(t), step, ArrivalTimeoutMs);
    };

    // A name typed into the field.
    m_page->editTemplateName->setFocus();
    m_page->editTemplateName->selectAll();
    QTest::keyClicks(m_page->editTemplateName, QStringLiteral("Typed"));
    QTest::keyClick(m_page->editTemplateName, Qt::Key_Return);
    QCOMPARE(api->getString(MemAddress(0, t, MemAddress::TemplateName)), QStringLiteral("Typed"));
    check("typed name");

    // The CC spin button of knob B1, a step up.
    m_page->btnKnobB1->click();
    const int cc = api->getValue(MemAddress(0, t, 1, MemAddress::CcNumber))->value();
    m_page->spinCCNumber->setFocus();
    QTest::keyClick(m_page->spinCCNumber, cc < 127 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(api->getValue(MemAddress(0, t, 1, MemAddress::CcNumber))->value(), cc < 127 ? cc + 1 : cc - 1);
    check("CC spin");

    // The CC chooser: CC 7 on knob C1.
    m_page->btnKnobC1->click();
    chooseRow([&] { m_page->btnCCNumberAndDisplayName->click(); }, 7);
    QCOMPARE(api->getValue(MemAddress(0, t, 2, MemAddress::CcNumber))->value(), 7);
    QCOMPARE(api->getString(MemAddress(0, t, 2, MemAddress::DisplayName)), QStringLiteral("Volume"));
    check("CC chooser");

    // Knob C1 copied and pasted onto knob A3.
    m_page->copyKnob();
    m_page->btnKnobA3->click();
    m_page->pasteKnob();
    QCOMPARE(api->getValue(MemAddress(0, t, 8, MemAddress::CcNumber))->value(), 7);
    check("paste");

    // Knob B1 dragged onto knob D3: the two swap.
    QList<QPointer<QDrag>> drags;
    m_page->setDragRunner([&](QDrag *d) {
        drags << d;
        return Qt::IgnoreAction;
    });
    const QString nameB1 = api->getString(MemAddress(0, t, 1, MemAddress::DisplayName));
    const QString nameD3 = api->getString(MemAddress(0, t, 11, MemAddress::DisplayName));
    const QPoint press(8, 8);
    QTest::mousePress(m_page->btnKnobB1, Qt::LeftButton, {}, press);
    QMouseEvent move(QEvent::MouseMove, press + QPoint(QApplication::startDragDistance(), 0),
                     m_page->btnKnobB1->mapToGlobal(press), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_page->btnKnobB1, &move);
    QTest::mouseRelease(m_page->btnKnobB1, Qt::LeftButton, {}, press);
    QCOMPARE(drags.size(), 1);
    QVERIFY(drags.first());
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, drags.first()->mimeData(), Qt::LeftButton, {});
    QApplication::sendEvent(m_page->btnKnobD3, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, drags.first()->mimeData(), Qt::LeftButton, {});
    drop.setAccepted(false);
    QApplication::sendEvent(m_page->btnKnobD3, &drop);
    QVERIFY(drop.isAccepted());
    delete drags.first();
    QCOMPARE(api->getString(MemAddress(0, t, 11, MemAddress::DisplayName)), nameB1);
    QCOMPARE(api->getString(MemAddress(0, t, 1, MemAddress::DisplayName)), nameD3);
    check("drag swap");

    // Initialize Template.
    m_page->initializeTemplate();
    check("initialize");
    QVERIFY(api->getString(MemAddress(0, t, MemAddress::TemplateName)) != QLatin1String("Typed"));
    QCOMPARE(m_page->editTemplateName->text(), api->getString(MemAddress(0, t, MemAddress::TemplateName)));
}

void TestTemplatePageE2E::keyboardEditsReachTheWidgets()
{
    const int t = m_template;
    VirtualKeyboard *keyboard = m_rig->keyboard();
    // The name and knob A1's CC number edited on the keyboard.
    keyboard->act([](Sim &s) { return s.editText(0x00, 0, S::TemplateNameLength, QStringLiteral("From Keys")); });
    QTRY_COMPARE_WITH_TIMEOUT(m_page->editTemplateName->text().trimmed(), QStringLiteral("From Keys"),
                              ArrivalTimeoutMs);
    const int cc = m_rig->api()->getValue(MemAddress(0, t, 0, MemAddress::CcNumber))->value() == 42 ? 43 : 42;
    keyboard->act([cc](Sim &s) { return s.editParameter(S::FirstKnobMid, S::CcNumberOffset, QByteArray(1, char(cc))); });
    QTRY_COMPARE_WITH_TIMEOUT(m_page->txtCCNumber->value(), cc, ArrivalTimeoutMs);
    QTRY_VERIFY(m_page->txtKnobA1->text().startsWith(QStringLiteral("CC%1\n").arg(cc, 3, 10, QLatin1Char('0'))));
    // Nothing of it went back.
    QVERIFY(settle());
    QVERIFY(sameTemplate(t));

    // Another template chosen on the keyboard.
    const int other = (t + 17) % MemAddress::TemplateCount;
    keyboard->act([other](Sim &s) { return s.selectTemplate(other); });
    QTRY_COMPARE_WITH_TIMEOUT(m_page->currentTemplateNumber(), other, ArrivalTimeoutMs);
    QTRY_COMPARE(m_page->txtTemplateNumber->text(),
                 QStringLiteral("Template No:%1").arg(other + 1, 2, 10, QLatin1Char('0')));
    const QByteArray bytes = sim().templateBytes(Sim::Memory::EditBuffer, other);
    QCOMPARE(m_page->editTemplateName->text().trimmed(), trimmedName(bytes.left(S::TemplateNameLength)));
    QVERIFY(settle());
    QVERIFY(sameTemplate(other));
}

void TestTemplatePageE2E::offlineInitializeSendsNothing()
{
    RemoteMemAPI *api = m_rig->api();
    QVERIFY(api->setOnline(false));
    QTRY_COMPARE(m_rig->window()->onlineValue(), 0);
    QVERIFY(settle());
    const int received = sim().receivedCount();
    const QList<QByteArray> before = sim().templatePayloads(Sim::Memory::EditBuffer, m_template);
    api->setString(MemAddress(0, m_template, MemAddress::TemplateName), QStringLiteral("Changed"));
    m_page->initializeTemplate();
    QCOMPARE(m_rig->api()->getValue(MemAddress(MemAddress::FileEditFlag))->value(), 1);
    QVERIFY(settle());
    // The encoder sends from a thread of its own: a message it still held
    // would reach the keyboard within this time.
    QTest::qWait(200);
    QVERIFY(settle());
    QCOMPARE(sim().receivedCount(), received);
    QCOMPARE(sim().templatePayloads(Sim::Memory::EditBuffer, m_template), before);
}

QTEST_MAIN(TestTemplatePageE2E)
#include "tst_templatepage_e2e.moc"
