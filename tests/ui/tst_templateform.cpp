// The template page's form on a bare frame, before the page adds anything:
// every widget's class, parent, place, picture, font, palette, address,
// validator and creation order, the checked buttons, and the form's own
// connections that switch the template to CC mode.

#include "ui_editortemplate.h"

#include "widgets/editorfonts.h"

#include <QLineEdit>
#include <QTest>
#include <QValidator>

namespace {

// One row of the widget table. The name is the object name that setupUi gives the widget, the
// parent is its direct parent's object name, and the geometry is in that parent's coordinates.
struct Expected {
    const char *name;
    // This is compared with metaObject()->className(), so it must be the most derived class the
    // form creates, not a base class.
    const char *className;
    const char *parent;
    QRect geometry;
};

// The form's widgets in creation order, with their parents and places.
QList<Expected> expectedWidgets()
{
    // The fixed widgets, listed in the order that the depth-first walk in widgets() meets them, so
    // each entry's index is its expected creation rank.
    QList<Expected> list = {
        {"txtFileName", "CText", "EditorTemplate", {63, 2, 234, 13}},
        {"btnTemplate", "COnOffButton", "EditorTemplate", {278, 24, 19, 19}},
        {"btnVSTiName", "COnOffButton", "EditorTemplate", {417, 24, 19, 19}},
        {"btnLibrary", "COnOffButton", "EditorTemplate", {390, 2, 46, 14}},
        {"btnTemplateNumber", "CSpinButton", "EditorTemplate", {258, 24, 19, 19}},
        {"lblStoreFlash", "QLabel", "EditorTemplate", {338, 1, 48, 16}},
        {"editVSTiName", "CLineEdit", "EditorTemplate", {340, 27, 73, 14}},
        {"btnStore", "COnOffButton", "EditorTemplate", {339, 2, 46, 14}},
        {"lblBankEditFlag", "QLabel", "EditorTemplate", {312, 4, 9, 9}},
        {"lblFileEditFlag", "QLabel", "EditorTemplate", {325, 4, 9, 9}},
        {"txtTemplateNumber", "CText", "EditorTemplate", {9, 27, 106, 14}},
        {"editTemplateName", "CLineEdit", "EditorTemplate", {118, 27, 135, 14}},
        {"frameControllerSetting", "QWidget", "EditorTemplate", {0, 266, 442, 136}},
        {"btnRemoteControlParameter", "COnOffButton", "frameControllerSetting", {202, 38, 19, 18}},
        {"txtCCNumber", "CTextSlider", "frameControllerSetting", {278, 40, 44, 15}},
        {"spinCCNumber", "CSpinButton", "frameControllerSetting", {325, 38, 19, 18}},
        {"btnCCNumberAndDisplayName", "COnOffButton", "frameControllerSetting", {413, 38, 19, 18}},
        {"txtRemoteControlParameter", "CLineEdit", "frameControllerSetting", {54, 40, 146, 15}},
        {"lblRemote", "CFrame", "frameControllerSetting", {8, 22, 38, 106}},
        {"btnRemotePanel", "COnOffButton", "frameControllerSetting", {8, 22, 38, 111}},
        {"lblCC", "CFrame", "frameControllerSetting", {230, 22, 38, 106}},
        {"frameDisplayFormat", "QWidget", "frameControllerSetting", {325, 110, 107, 18}},
        {"btnMinus64to63", "CRadioButton", "frameDisplayFormat", {88, 0, 19, 18}},
        {"btn0to127", "CRadioButton", "frameDisplayFormat", {0, 0, 19, 18}},
        {"btnCCPanel", "COnOffButton", "frameControllerSetting", {230, 22, 38, 106}},
        {"editDisplayName", "CLineEdit", "frameControllerSetting", {277, 74, 123, 15}},
        {"frameControllerPanel", "QWidget", "EditorTemplate", {0, 54, 442, 207}},
        {"frameRemoteCC", "QWidget", "frameControllerPanel", {13, 26, 55, 18}},
        {"btnCC", "CRadioButton", "frameRemoteCC", {36, 0, 19, 18}},
        {"btnRemote", "CRadioButton", "frameRemoteCC", {0, 0, 19, 18}},
        {"frameLCD", "QWidget", "frameControllerPanel", {81, 40, 341, 161}},
    };
    // The twelve knob suffixes. The letter picks the LCD column and the digit picks the row, and
    // this order is the creation order the fields and buttons must have.
    static const QByteArray knobs[] = {"A1", "B1", "C1", "D1", "A2", "B2", "C2", "D2", "A3", "B3", "C3", "D3"};
    // This is static because the const char pointers placed in the returned list point into these
    // arrays and must outlive the call. clear() resets it on every call, so a returned list's knob
    // names hold only until the next call.
    static QList<QByteArray> names;
    names.clear();
    // 36 is twelve knobs times three names each (lbl, txt, btn).
    names.reserve(36);
    // The knob's cell in frameLCD. For "C2", 'C' is index 2, giving x = 2*84+1 = 169, and '2' is
    // index 1, giving y = 49+22 = 71, so the result is QRect(169, 71, 71, 23).
    auto cell = [](const QByteArray &k) {
        const int x = QByteArray("ABCD").indexOf(k.at(0)) * 84 + 1;
        const int y = QByteArray("123").indexOf(k.at(1)) * 49 + 22;
        return QRect(x, y, 71, 23);
    };
    for (const QByteArray &k : knobs) {
        // Names are appended in pairs, so names[size-2] is the label frame and last() is its text.
        names << "lblKnob" + k << "txtKnob" + k;
        list.append({names[names.size() - 2].constData(), "CFrame", "frameLCD", cell(k)});
        // The text lies inside its frame, one pixel in at top and bottom. A1's cell (1,22,71,23)
        // gives (1,23,71,21).
        list.append({names.last().constData(), "CText", "frameLCD", cell(k).adjusted(0, 1, 0, -1)});
    }
    // A second loop, so all twelve buttons come after all 24 LCD fields, which is the order
    // checkedButtonsAndGroups() requires.
    for (const QByteArray &k : knobs) {
        names << "btnKnob" + k;
        // D1's button sits one pixel higher than its cell, as the form has it.
        list.append({names.last().constData(), "CRadioButton", "frameLCD",
                     k == "D1" ? cell(k).translated(0, -1) : cell(k)});
    }
    return list;
}

// Reads any palette role, not only text colours; it defaults to Text.
QColor textColour(const QWidget *w, QPalette::ColorGroup group, QPalette::ColorRole role = QPalette::Text)
{
    return w->palette().color(group, role);
}

} // namespace

// Every slot builds its own fresh form on a bare CFrame, so no slot sees another's changes.
class TestTemplateForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any slot; the result of loadEditorFonts is not checked here.
    void initTestCase() { loadEditorFonts(); }

    void widgets_data();
    void widgets();
    void page();
    void settings();
    void fontsAndPalettes();
    void addressesAndValidators_data();
    void addressesAndValidators();
    void checkedButtonsAndGroups();
    void formConnections_data();
    void formConnections();
    void lineEditLimits();
};

// Adds one row per table entry, tagged with the widget's name. The entry's index becomes the
// expected creation order.
void TestTemplateForm::widgets_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    const QList<Expected> list = expectedWidgets();
    for (int i = 0; i < list.size(); ++i)
        QTest::newRow(list[i].name) << i << list[i].className << list[i].parent << list[i].geometry;
}

void TestTemplateForm::widgets()
{
    QFETCH(int, order);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    // The row tag is the object name. findChild searches recursively, so widgets nested in frames
    // are found too.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto *w = page.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->metaObject()->className(), className);
    // This is the direct parent, so a widget placed under the wrong frame fails even when it sits
    // inside the right page.
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
    // Creation order: the form's widgets depth first, as the table lists
    // them (children() keeps creation order).
    QStringList known;
    // The walk only follows children named in the table. Any other child, and everything below it,
    // is skipped.
    for (const Expected &e : expectedWidgets())
        known << QLatin1String(e.name);
    QStringList names;
    // A std::function is needed because the lambda calls itself. The walk is preorder: a parent is
    // recorded before its children, for example frameControllerSetting before
    // btnRemoteControlParameter.
    std::function<void(QObject *)> walk = [&](QObject *parent) {
        for (QObject *child : parent->children()) {
            if (known.contains(child->objectName())) {
                names << child->objectName();
                walk(child);
            }
        }
    };
    walk(&page);
    // indexOf gives -1 when the walk never reached the widget, which fails against any order.
    QCOMPARE(names.indexOf(name), order);
}

void TestTemplateForm::page()
{
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    QCOMPARE(page.objectName(), QStringLiteral("EditorTemplate"));
    QCOMPARE(page.size(), QSize(442, 402));
    QCOMPARE(page.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(page.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(page.font().family(), QStringLiteral("Zorvik KQW 8"));
    QCOMPARE(page.font().pointSize(), 8);
    QCOMPARE(page.font().styleStrategy(), QFont::NoAntialias);
    QCOMPARE(page.windowTitle(), QStringLiteral("Template"));
    // QPixmap has no equality operator, so both sides are turned into QImages, which compare pixel
    // by pixel.
    QCOMPARE(page.backgroundPixmap().toImage(), QPixmap(":/images/qev_bak_main.png").toImage());

    // A name of its own is kept.
    CFrame named;
    named.setObjectName(QStringLiteral("mine"));
    Ui::EditorTemplate other;
    other.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("mine"));
}

void TestTemplateForm::settings()
{
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    auto image = [](const QString &name) { return QPixmap(QStringLiteral(":/images/%1.png").arg(name)).toImage(); };
    // A null image here would mean the image resources are missing, and every image comparison
    // below would then be between null images.
    QVERIFY(!image(QStringLiteral("t63k_btn_back_store")).isNull());

    const QList<QPair<COnOffButton *, QString>> buttons = {
        {ui.btnTemplate, "wq_nsw_popup_s"},   {ui.btnVSTiName, "wq_nsw_popup_s"},
        {ui.btnLibrary, "wq_tsw_lib_open"},   {ui.btnStore, "t63k_nsw_store"},
        {ui.btnRemoteControlParameter, "wq_nsw_popup"}, {ui.btnCCNumberAndDisplayName, "wq_nsw_popup"}};
    for (const auto &[button, name] : buttons) {
        // QPixmap gives a null image for an unknown name, which would let a button without an
        // image pass the comparison below.
        QVERIFY2(!image(name).isNull(), qPrintable(name));
        QCOMPARE(button->combinedImage().toImage(), image(name));
        QVERIFY(!button->hasDownImage());
    }
    QVERIFY(ui.btnStore->isEnabled());
    QVERIFY(ui.btnRemotePanel->combinedImage().isNull());
    QVERIFY(ui.btnCCPanel->combinedImage().isNull());
    QCOMPARE(ui.btnTemplateNumber->orientation(), Qt::Horizontal);
    QCOMPARE(ui.btnTemplateNumber->combinedImage().toImage(), image("wq_nsw_inc_dec_l"));
    QCOMPARE(ui.spinCCNumber->orientation(), Qt::Horizontal);
    QCOMPARE(ui.spinCCNumber->combinedImage().toImage(), image("wq_nsw_inc_dec_s"));
    QCOMPARE(ui.lblBankEditFlag->pixmap().toImage(), image("qev_led_edit_t"));
    QCOMPARE(ui.lblFileEditFlag->pixmap().toImage(), image("t63k_led_edit_f"));
    for (QLabel *label : {ui.lblStoreFlash, ui.lblBankEditFlag, ui.lblFileEditFlag})
        QVERIFY(label->text().isEmpty());
    QCOMPARE(ui.lblRemote->backgroundPixmap().toImage(), image("t63k_bak_remote"));
    QCOMPARE(ui.lblCC->backgroundPixmap().toImage(), image("t63k_bak_cc"));
    QCOMPARE(ui.lblRemote->focusPolicy(), Qt::NoFocus);
    QCOMPARE(ui.lblCC->focusPolicy(), Qt::NoFocus);
    for (CRadioButton *b : {ui.btnMinus64to63, ui.btn0to127})
        QCOMPARE(b->combinedImage().toImage(), image("qev_tsw_radiobtn"));
    for (CRadioButton *b : {ui.btnCC, ui.btnRemote})
        QCOMPARE(b->combinedImage().toImage(), image("qev_tsw_radiobtn_cc_rem"));
    // Paired radios share one address and differ by onValue: displayFormat is 1 for −64..63 and 0
    // for 0..127, and controlType is 1 for CC and 0 for Remote.
    QCOMPARE(ui.btnMinus64to63->onValue(), 1);
    QCOMPARE(ui.btn0to127->onValue(), 0);
    QCOMPARE(ui.btnCC->onValue(), 1);
    QCOMPARE(ui.btnRemote->onValue(), 0);
    QCOMPARE(ui.txtCCNumber->orientation(), Qt::Horizontal);
    QCOMPARE(ui.txtCCNumber->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QVERIFY(ui.txtCCNumber->directEdit());
    QCOMPARE(ui.txtCCNumber->editMaxLength(), 3);
    QCOMPARE(ui.txtRemoteControlParameter->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(ui.txtRemoteControlParameter->isReadOnly());
    QVERIFY(ui.txtRemoteControlParameter->namedAddress().isEmpty());

    // Every CFrame under frameLCD, found recursively. Each one must carry the LCD panel picture
    // and take no focus.
    for (QWidget *frame : page.findChild<QWidget *>("frameLCD")->findChildren<CFrame *>()) {
        auto *f = static_cast<CFrame *>(frame);
        QCOMPARE(f->focusPolicy(), Qt::NoFocus);
        QCOMPARE(f->backgroundPixmap().toImage(), image("t63k_lcd_panel"));
    }
    const QList<CText *> texts = ui.frameLCD->findChildren<CText *>();
    // One text field per knob.
    QCOMPARE(texts.size(), 12);
    for (CText *text : texts) {
        QVERIFY(!text->isEnabled());
        QCOMPARE(text->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }
    const QList<CRadioButton *> knobs = ui.frameLCD->findChildren<CRadioButton *>();
    QCOMPARE(knobs.size(), 12);
    for (CRadioButton *knob : knobs) {
        QCOMPARE(knob->radioStateTrigger(), CRadioButton::buttonPush);
        QVERIFY(knob->acceptDrops());
        QVERIFY(knob->combinedImage().isNull());
        QVERIFY(knob->namedAddress().isEmpty());
    }
}

void TestTemplateForm::fontsAndPalettes()
{
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    using G = QPalette;
    // The same colour in all three groups, so the file name keeps its colour when the widget is
    // disabled.
    QCOMPARE(textColour(ui.txtFileName, G::Active), QColor(32, 18, 0));
    QCOMPARE(textColour(ui.txtFileName, G::Inactive), QColor(32, 18, 0));
    QCOMPARE(textColour(ui.txtFileName, G::Disabled), QColor(32, 18, 0));
    for (auto group : {G::Active, G::Inactive, G::Disabled})
        QCOMPARE(textColour(ui.txtTemplateNumber, group), QColor(180, 198, 231));
    for (QWidget *w : {static_cast<QWidget *>(ui.txtTemplateNumber), static_cast<QWidget *>(ui.editTemplateName)}) {
        QCOMPARE(w->font().family(), QStringLiteral("Zorvik KQW 10"));
        QCOMPARE(w->font().pointSize(), 10);
        QCOMPARE(w->font().styleStrategy(), QFont::NoAntialias);
    }
    for (auto group : {G::Active, G::Inactive}) {
        QCOMPARE(textColour(ui.editTemplateName, group), QColor(0, 77, 177));
        QCOMPARE(textColour(ui.editTemplateName, group, G::Highlight), QColor(0, 77, 177));
        QCOMPARE(textColour(ui.editTemplateName, group, G::HighlightedText), QColor(192, 209, 236));
    }
    for (auto role : {G::Text, G::Highlight, G::HighlightedText})
        QCOMPARE(textColour(ui.editTemplateName, G::Disabled, role), QColor(18, 38, 142));
    for (CText *text : ui.frameLCD->findChildren<CText *>()) {
        QCOMPARE(textColour(text, G::Active), QColor(18, 38, 142));
        QCOMPARE(textColour(text, G::Inactive), QColor(18, 38, 142));
        // settings() shows these texts start disabled, so this Disabled colour is the one in
        // effect until the page enables them.
        QCOMPARE(textColour(text, G::Disabled), QColor(0, 0, 0));
    }
}

void TestTemplateForm::addressesAndValidators_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("validator");
    QTest::newRow("btnTemplateNumber") << "btnTemplateNumber" << "currentTemplateNumber" << QString();
    // [!-}] is the ASCII range from '!' to '}', so space and '~' are out. [ -}] also admits space,
    // and lineEditLimits() relies on this difference.
    QTest::newRow("editVSTiName") << "editVSTiName" << "vstiName" << "[!-}]*";
    QTest::newRow("editTemplateName") << "editTemplateName" << "templateName" << "[ -}]*";
    QTest::newRow("txtCCNumber") << "txtCCNumber" << "knobA1/ccNumber" << QString();
    QTest::newRow("spinCCNumber") << "spinCCNumber" << "knobA1/ccNumber" << QString();
    QTest::newRow("btnMinus64to63") << "btnMinus64to63" << "knobA1/displayFormat" << QString();
    QTest::newRow("btn0to127") << "btn0to127" << "knobA1/displayFormat" << QString();
    QTest::newRow("editDisplayName") << "editDisplayName" << "knobA1/displayName" << "[ -}]*";
    QTest::newRow("btnCC") << "btnCC" << "controlType" << QString();
    QTest::newRow("btnRemote") << "btnRemote" << "controlType" << QString();
}

void TestTemplateForm::addressesAndValidators()
{
    QFETCH(QString, widget);
    QFETCH(QString, address);
    QFETCH(QString, validator);
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    QObject *w = page.findChild<QObject *>(widget);
    QVERIFY(w);
    // Read through the meta-object, so it works for any widget class that declares the property.
    // An undeclared property gives an invalid QVariant, whose empty string fails the comparison.
    QCOMPARE(w->property("namedAddress").toString(), address);
    if (!validator.isNull())
        QCOMPARE(w->property("validatorRegExp").toString(), validator);
}

void TestTemplateForm::checkedButtonsAndGroups()
{
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    QVERIFY(ui.btnRemote->isChecked());
    QVERIFY(!ui.btnCC->isChecked());
    QVERIFY(ui.btn0to127->isChecked());
    QVERIFY(!ui.btnMinus64to63->isChecked());
    for (CRadioButton *knob : ui.frameLCD->findChildren<CRadioButton *>())
        QCOMPARE(knob->isChecked(), knob == ui.btnKnobA1);
    // One exclusive group: checking another knob unchecks A1.
    ui.btnKnobC3->setChecked(true);
    QVERIFY(!ui.btnKnobA1->isChecked());
    // The knob buttons lie above every LCD field.
    const QObjectList children = ui.frameLCD->children();
    qsizetype lastField = -1;
    qsizetype firstButton = children.size();
    // firstButton ends as the lowest index of any radio button and lastField as the highest index
    // of anything else. With no children, -1 < 0 passes.
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (qobject_cast<CRadioButton *>(children[i]))
            firstButton = qMin(firstButton, i);
        else
            lastField = i;
    }
    QVERIFY(lastField < firstButton);
}

// Each row names a sender whose user action must, through the form's own connections, check the
// receiver radio.
void TestTemplateForm::formConnections_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("receiver");
    QTest::newRow("btnRemotePanel clicked") << "btnRemotePanel" << "btnRemote";
    QTest::newRow("btnCCPanel clicked") << "btnCCPanel" << "btnCC";
    QTest::newRow("btn0to127 clicked") << "btn0to127" << "btnCC";
    QTest::newRow("btnMinus64to63 clicked") << "btnMinus64to63" << "btnCC";
    QTest::newRow("txtCCNumber action") << "txtCCNumber" << "btnCC";
    QTest::newRow("spinCCNumber action") << "spinCCNumber" << "btnCC";
    QTest::newRow("editDisplayName accepted") << "editDisplayName" << "btnCC";
}

void TestTemplateForm::formConnections()
{
    QFETCH(QString, sender);
    QFETCH(QString, receiver);
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    auto *target = page.findChild<QAbstractButton *>(receiver);
    // Start from the other side, so the click is seen as a change.
    (receiver == QLatin1String("btnCC") ? ui.btnRemote : ui.btnCC)->setChecked(true);
    QVERIFY(!target->isChecked());
    QObject *from = page.findChild<QObject *>(sender);
    // CTextSlider and CSpinButton are taken as sliders when the cast succeeds. triggerAction emits
    // actionTriggered, which setValue does not emit.
    if (auto *slider = qobject_cast<QAbstractSlider *>(from)) {
        // A value set by program is no user action.
        slider->setValue(5);
        QVERIFY(!target->isChecked());
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (auto *edit = qobject_cast<CLineEdit *>(from)) {
        edit->setText(QStringLiteral("abc"));
        QVERIFY(!target->isChecked());
        // The call is made by name through the meta-object. If no "accepted" member is registered,
        // nothing is emitted and the final check fails.
        QMetaObject::invokeMethod(edit, "accepted");
    } else {
        // The remaining senders are buttons, and click() emits clicked as a user press would.
        static_cast<QAbstractButton *>(from)->click();
    }
    QVERIFY(target->isChecked());
}

void TestTemplateForm::lineEditLimits()
{
    CFrame page;
    Ui::EditorTemplate ui;
    ui.setupUi(&page);
    // The three name fields have different limits: 13, 12 and 15 characters.
    QCOMPARE(ui.editTemplateName->maxLength(), 13);
    QCOMPARE(ui.editVSTiName->maxLength(), 12);
    QCOMPARE(ui.editDisplayName->maxLength(), 15);
    for (CLineEdit *edit : {ui.editTemplateName, ui.editVSTiName, ui.editDisplayName})
        QVERIFY(edit->endTrim());
    struct Case {
        CLineEdit *edit;
        QString text;
        bool acceptable;
    };
    const QList<Case> cases = {
        {ui.editTemplateName, QStringLiteral("My Synth 1"), true},
        {ui.editTemplateName, QStringLiteral("a~b"), false},
        {ui.editTemplateName, QStringLiteral("caf\u00e9"), false},
        {ui.editTemplateName, QStringLiteral("{x}|"), true},
        {ui.editVSTiName, QStringLiteral("Synth!"), true},
        {ui.editVSTiName, QStringLiteral("My Synth"), false},
        {ui.editVSTiName, QStringLiteral("tab\there"), false},
        {ui.editDisplayName, QStringLiteral("Cut Off"), true},
        {ui.editDisplayName, QStringLiteral("Cut~Off"), false},
    };
    for (const Case &c : cases) {
        QString text = c.text;
        int pos = 0;
        // validate() takes the text and position by reference and may change them, so copies are
        // passed. Only Acceptable counts as accepted; Intermediate counts as rejected.
        const bool ok = c.edit->validator()->validate(text, pos) == QValidator::Acceptable;
        QVERIFY2(ok == c.acceptable, qPrintable(c.edit->objectName() + ": " + c.text));
    }
}

// Creates the application object and runs the private slots in declaration order, each data row in
// turn.
QTEST_MAIN(TestTemplateForm)
#include "tst_templateform.moc"
