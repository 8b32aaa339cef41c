// Every control of the kit in each of its states, with the editor's own
// images and fonts, shot into the gallery for a person to look at; for the
// image buttons the shot is also read back: its pixels name the cell of the
// button's image that the state must show.

#include "common/gallery.h"

#include "widgets/cframe.h"
#include "widgets/clineedit.h"
#include "widgets/conoffbutton.h"
#include "widgets/cradiobutton.h"
#include "widgets/cspinbutton.h"
#include "widgets/ctext.h"
#include "widgets/ctextslider.h"
#include "widgets/editorfonts.h"

#include <QTest>

namespace {

// As the windows set them up: the size in the name is the pixel size.
QFont editorFont(int size)
{
    // The family name carries the size as well, so editorFont(8) asks for the family ending in "8"
    // at 8 pixels. With antialiasing off, the glyphs are drawn without blended edge pixels.
    QFont font(QStringLiteral("Zorvik KQW %1").arg(size));
    font.setPixelSize(size);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Loads a PNG from the Qt resource tree, for example "wq_nsw_ok" becomes ":/images/wq_nsw_ok.png".
// A name with no such resource gives a null pixmap.
QPixmap image(const char *name) { return QPixmap(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))); }

// The shot of a control on a dark panel, as the pages show them.
QImage shootOn(QWidget &panel, const QString &state)
{
    // Pending events, such as those from show, mouse presses and posted updates, are handled
    // first. Then repaint paints the panel at once, so the shot shows the control's current state
    // rather than an earlier frame.
    QCoreApplication::processEvents();
    panel.repaint();
    return gallery::shoot(&panel, state);
}

// Shared dark backdrop for every test: the auto-filled Window colour paints behind the controls,
// and the text is light. The 120x40 size fits the button tests; textControls enlarges it.
class Panel : public QWidget
{
public:
    Panel()
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 42, 46));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        setPalette(p);
        resize(120, 40);
    }
};

} // namespace

// QtTest runs each private slot as a test, with initTestCase before all of them and
// cleanupTestCase after the last.
class TestWidgetGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void onOffButtons();
    void radioButtons();
    void spinButton();
    void textControls();
};

void TestWidgetGallery::initTestCase()
{
    // If initTestCase fails, QtTest runs none of the tests, so no shot is taken with fallback
    // fonts.
    QVERIFY(loadEditorFonts());
}

void TestWidgetGallery::cleanupTestCase()
{
    // Checked once after every test has run: the run fails if gallery::contactSheet() comes back
    // empty.
    QVERIFY(!gallery::contactSheet().isEmpty());
}

void TestWidgetGallery::onOffButtons()
{
    Panel panel;
    panel.show();
    // Shots taken before the window is exposed could capture nothing, so each test waits here
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    COnOffButton ok(&panel);
    ok.setGeometry(10, 10, 51, 15);
    ok.setHasDownImage(false);
    ok.setCombinedImage(image("wq_nsw_ok"));
    ok.show();
    // cellText names the image cell as "category,state": the released OK button shows "0,0" and
    // pressed shows "0,1".
    QCOMPARE(gallery::cellText(shootOn(panel, "OK"), ok.geometry(), "wq_nsw_ok"), QStringLiteral("0,0"));
    QTest::mousePress(&ok, Qt::LeftButton, {}, QPoint(25, 7));
    QCOMPARE(gallery::cellText(shootOn(panel, "OK pressed"), ok.geometry(), "wq_nsw_ok"), QStringLiteral("0,1"));
    QTest::mouseRelease(&ok, Qt::LeftButton, {}, QPoint(25, 7));
    QCOMPARE(gallery::cellText(shootOn(panel, "OK released"), ok.geometry(), "wq_nsw_ok"), QStringLiteral("0,0"));

    // The window-size key: two looks, each normal and checked.
    COnOffButton size(&panel);
    size.setGeometry(80, 10, 19, 10);
    size.setCheckable(true);
    size.setHasDownImage(false);
    // With two categories, each loop pass expects the cell "category,checked". For example,
    // category 1 checked must show "1,1", and category 0 unchecked "0,0".
    size.setImageCategories(2);
    size.setCombinedImage(image("t63k_tsw_size"));
    size.show();
    for (int category : {0, 1}) {
        size.setImageCategory(category);
        for (bool checked : {false, true}) {
            size.setChecked(checked);
            // Gives state names such as "size key look 1 checked", or "size key look 0" with no
            // suffix.
            const QString state = QStringLiteral("size key look %1%2").arg(category).arg(checked ? " checked" : "");
            QCOMPARE(gallery::cellText(shootOn(panel, state), size.geometry(), "t63k_tsw_size"),
                     QStringLiteral("%1,%2").arg(category).arg(checked ? 1 : 0));
        }
    }
}

void TestWidgetGallery::radioButtons()
{
    Panel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CRadioButton rem(&panel);
    CRadioButton cc(&panel);
    rem.setGeometry(10, 10, 19, 18);
    cc.setGeometry(40, 10, 19, 18);
    // Both radios share one image, whose state cells are 0 for off, 1 for on and 2 for held down.
    for (CRadioButton *radio : {&rem, &cc}) {
        radio->setCombinedImage(image("qev_tsw_radiobtn"));
        radio->show();
    }
    rem.setChecked(true);
    QImage shot = shootOn(panel, "radios, first on");
    QCOMPARE(gallery::cellText(shot, rem.geometry(), "qev_tsw_radiobtn"), QStringLiteral("0,1"));
    QCOMPARE(gallery::cellText(shot, cc.geometry(), "qev_tsw_radiobtn"), QStringLiteral("0,0"));
    QTest::mousePress(&cc, Qt::LeftButton, {}, QPoint(9, 9));
    QCOMPARE(gallery::cellText(shootOn(panel, "radios, second down"), cc.geometry(), "qev_tsw_radiobtn"),
             QStringLiteral("0,2"));
    QTest::mouseRelease(&cc, Qt::LeftButton, {}, QPoint(9, 9));
    shot = shootOn(panel, "radios, second on");
    QCOMPARE(gallery::cellText(shot, cc.geometry(), "qev_tsw_radiobtn"), QStringLiteral("0,1"));
    // After cc is clicked, rem is expected back at the off cell, so checking one radio must
    // uncheck its sibling.
    QCOMPARE(gallery::cellText(shot, rem.geometry(), "qev_tsw_radiobtn"), QStringLiteral("0,0"));
}

void TestWidgetGallery::spinButton()
{
    Panel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CSpinButton spin(&panel);
    spin.setGeometry(10, 10, 19, 19);
    spin.setCombinedImage(image("wq_nsw_inc_dec_l"));
    // A mid-range value of 64 lets either half respond to a press, unlike the later value of 127.
    spin.setRange(0, 127);
    spin.setValue(64);
    spin.show();
    QCOMPARE(gallery::cellText(shootOn(panel, "spin idle"), spin.geometry(), "wq_nsw_inc_dec_l"), QStringLiteral("0,0"));
    // Each half is pressed on its own widget, and the whole button's geometry is read: the upper
    // half shows cell 1 and the lower half cell 2.
    QTest::mousePress(spin.upperHalf(), Qt::LeftButton);
    QCOMPARE(gallery::cellText(shootOn(panel, "spin upper pressed"), spin.geometry(), "wq_nsw_inc_dec_l"),
             QStringLiteral("0,1"));
    QTest::mouseRelease(spin.upperHalf(), Qt::LeftButton);
    QTest::mousePress(spin.lowerHalf(), Qt::LeftButton);
    QCOMPARE(gallery::cellText(shootOn(panel, "spin lower pressed"), spin.geometry(), "wq_nsw_inc_dec_l"),
             QStringLiteral("0,2"));
    QTest::mouseRelease(spin.lowerHalf(), Qt::LeftButton);
    spin.setValue(127);
    QTest::mouseClick(spin.upperHalf(), Qt::LeftButton); // at the top: shows nothing pressed
    QCOMPARE(gallery::cellText(shootOn(panel, "spin at its maximum"), spin.geometry(), "wq_nsw_inc_dec_l"),
             QStringLiteral("0,0"));
}

void TestWidgetGallery::textControls()
{
    Panel panel;
    // Enlarged so that the LCD (x 10–81), the slider (x 100–164) and the line edit (y 50–66) all
    // fit.
    panel.resize(220, 90);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    CFrame lcd(&panel);
    lcd.setGeometry(10, 10, 71, 23);
    lcd.setBackgroundPixmap(image("t63k_lcd_panel"));
    CText number(&lcd);
    // Covers the frame exactly, so the centred text sits over the LCD background pixmap.
    number.setGeometry(0, 0, 71, 23);
    number.setFont(editorFont(10));
    number.setAlignment(Qt::AlignCenter);
    number.setText(QStringLiteral("Cutoff"));
    QPalette lcdText = number.palette();
    lcdText.setColor(QPalette::Text, QColor(20, 40, 90));
    number.setPalette(lcdText);

    CTextSlider slider(&panel);
    slider.setGeometry(100, 10, 64, 16);
    slider.setFont(editorFont(8));
    slider.setRange(0, 127);
    slider.setValue(64);
    slider.setDirectEdit(true);

    CLineEdit name(&panel);
    name.setGeometry(10, 50, 120, 16);
    name.setFont(editorFont(8));
    name.setText(QStringLiteral("Analog Lead"));
    // The explicit initializer_list type is needed because a plain braced list of different widget
    // pointer types cannot deduce one element type.
    for (QWidget *w : std::initializer_list<QWidget *>{&lcd, &number, &slider, &name})
        w->show();
    // This shot and the two after it are only for viewing; nothing is read back from them.
    shootOn(panel, "text controls");

    // The shot's name records the expected edit text: 64 times 0.5 plus 10 is 42, which %.1f
    // prints as 42.0.
    slider.setFormat(QStringLiteral("%.1f"));
    slider.setMultiplier(0.5);
    slider.setOffset(10);
    QTest::mouseDClick(&slider, Qt::LeftButton, {}, QPoint(20, 8));
    shootOn(panel, "slider editing 42.0");
    // The editor opened by the double click is reached only through the focus widget, so Escape is
    // sent there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    name.setFocus();
    QTest::keyClicks(&name, QStringLiteral(" 2"));
    shootOn(panel, "name being edited");
    QTest::keyClick(&name, Qt::Key_Escape);
    // Escape must throw away the typed " 2" and restore the text the line edit had before.
    QCOMPARE(name.text(), QStringLiteral("Analog Lead"));
}

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWidgetGallery)
#include "tst_widgetgallery.moc"
