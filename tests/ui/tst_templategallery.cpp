// The template page as a person sees it, in the editor's own style, shot
// into the gallery: remote mode with the fixture host's plug-in, CC mode,
// the page without a host ("Other"), offline and online, each of the four
// choosers, the picture a dragged knob shows and the knob's context menu.
// What the page hides in a state leaves bare panel behind: the background
// pictures no control and no word of its own, and the words that name the
// host's controls come and go with them.

#include "common/gallery.h"
#include "templatepagerig.h"

#include "widgets/cpopuplist.h"
#include "widgets/cpopuptree.h"
#include "widgets/remoteeditorstyle.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace {

QImage shootWindow(EditorMainWindow *w, const QString &state)
{
    QCoreApplication::processEvents();
    w->repaint();
    return gallery::shoot(w, state);
}

// Shoots the popup that opens while open() runs, then closes it.
QImage shootPopup(const std::function<void()> &open, const QString &state)
{
    QImage shot;
    QTimer::singleShot(0, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        QCoreApplication::processEvents();
        shot = gallery::shoot(popup, state);
        popup->close();
    });
    open();
    return shot;
}

// A knob with a plug-in parameter, and one of a long CC name.
void fillTemplate(TemplatePageRig &rig)
{
    RemoteMemAPI *api = rig.api();
    api->setString(MemAddress(0, 0, MemAddress::TemplateName), QStringLiteral("Aurora Pad Ma"));
    api->setString(MemAddress(0, 0, MemAddress::VstiName), QStringLiteral("AuroraPadMac"));
    const QStringList remote{"000001069", "00000106a", "00000106b", "00000106e", "00000106d", "000001070",
                             "000001071", "000001072", "100000401", "100001069", "100000001", "000009999"};
    const QStringList names{"Volume", "Pan", "Cutoff", "Reso", "Attack", "WWWWWWWWWW",
                            "Exp", "Bright", "RevSend", "ChoSend", "ModDpth", ""};
    const QList<int> ccs{7, 10, 74, 71, 73, 20, 11, 74, 91, 93, 1, 127};
    for (int k = 0; k < EditorTemplate::KnobCount; ++k) {
        api->setString(rig.knob(0, k, 3), remote.at(k));
        api->setString(rig.knob(0, k, 0), names.at(k));
        api->setValue(rig.knob(0, k, 1), ccs.at(k));
    }
}

// A rectangle of the page in the window's coordinates.
QRect onWindow(const EditorTemplate *page, const EditorMainWindow *w, const QRect &r)
{
    return QRect(page->mapTo(w, r.topLeft()), r.size());
}

// Parts of the page that only a host fills, in the page's coordinates: the
// control type's switches and their words, the plug-in name with its
// chooser and its word, and the remote half of the selected knob's
// settings with its panel, parameter, chooser and hints.
const QRect kControlType(0, 52, 62, 60);
const QRect kPluginName(299, 19, 143, 29);
const QRect kRemoteSettings(0, 283, 228, 119);
// Where the edit LEDs and Store sit, right of the file name.
const QRect kEditLedsAndStore(300, 0, 87, 19);

// The words that name the host's controls, where each is written on the
// page: they come and go with the control they name.
struct CaptionPlace {
    const char *caption;   // the caption widget's name
    const char *control;   // the control it names
    QRect place;           // in the page's coordinates
    const char *text;
};
const CaptionPlace kCaptions[] = {
    {"captionVSTiName", "editVSTiName", QRect(300, 27, 37, 14), "VSTi"},
    {"captionControlType", "btnRemote", QRect(10, 55, 66, 12), "CONTROL"},
    {"captionControlType", "btnCC", QRect(10, 55, 66, 12), "CONTROL"},
    {"captionRemote", "btnRemote", QRect(6, 67, 33, 12), "Rem"},
    {"captionCC", "btnCC", QRect(42, 67, 33, 12), "CC"},
    {"captionRemoteControlParameter", "txtRemoteControlParameter", QRect(54, 290, 146, 12), "Plug-in parameter"},
};

} // namespace

class TestTemplateGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
        // As the program does, before any window is built.
        QApplication::setStyle(new RemoteEditorStyle);
    }
    void cleanupTestCase() { QVERIFY(!gallery::contactSheet().isEmpty()); }

    void withHost();
    void withoutHost();
    void captions_data();
    void captions();
};

void TestTemplateGallery::withHost()
{
    TemplatePageRig rig(Host::Fixture);
    EditorTemplate *page = rig.page;
    fillTemplate(rig);
    page->btnRemote->click();
    page->btnKnobA2->click();
    QCOMPARE(page->txtRemoteControlParameter->text(), QStringLiteral("Oscillators - Osc 2 - Detune"));
    QImage shot = shootWindow(rig.window, QStringLiteral("remote mode"));
    // Offline: no strip and no word about being online.
    QVERIFY(!rig.window->lblOnline->isVisible());
    QCOMPARE(gallery::drawnIn(shot, kOnlineStripArea), QString());

    const QImage templates = shootPopup([&] { page->btnTemplate->click(); }, QStringLiteral("template chooser"));
    QCOMPARE(templates.size(), QSize(140, 552));
    const QImage plugins = shootPopup([&] { page->btnVSTiName->click(); }, QStringLiteral("plug-in chooser"));
    QCOMPARE(plugins.size(), QSize(160, 277));
    page->btnKnobB2->click();
    const QImage tree = shootPopup([&] { page->btnRemoteControlParameter->click(); },
                                   QStringLiteral("parameter tree"));
    QCOMPARE(tree.size(), QSize(200, 277));

    page->btnCC->click();
    shot = shootWindow(rig.window, QStringLiteral("CC mode"));
    // The remote side, unselected, shows its parameter but no lit tab.
    QVERIFY(!page->lblRemote->isVisible());
    QCOMPARE(gallery::drawnIn(shot, onWindow(page, rig.window, QRect(0, 283, 50, 119))), QString());
    const QImage ccs = shootPopup([&] { page->btnCCNumberAndDisplayName->click(); }, QStringLiteral("CC chooser"));
    QCOMPARE(ccs.size(), QSize(170, 277));

    // The picture a knob drag shows, twice its size so it can be read.
    const QPixmap dragImage = page->knobDragImage(5);
    QLabel label;
    label.setPixmap(dragImage.scaled(dragImage.size() * 2));
    label.resize(dragImage.size() * 2);
    gallery::shoot(&label, QStringLiteral("drag image"));

    page->copyKnob();
    const QImage menu = shootPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), page->btnKnobC3->mapToGlobal(QPoint(3, 3)));
            QApplication::sendEvent(page->btnKnobC3, &event);
        },
        QStringLiteral("knob context menu"));
    QVERIFY(!menu.isNull());

    // Online with everything stored: the LEDs and Store are hidden and
    // leave nothing behind; the strip is lit with its word.
    RemoteMemAPI *api = rig.api();
    api->setOnline(true);
    api->setValue(MemAddress(MemAddress::FileEditFlag), 0);
    api->setValue(MemAddress(MemAddress::BankEditFlag), 0);
    QTRY_VERIFY(rig.window->lblOnline->isVisible());
    QTRY_VERIFY(!page->btnStore->isVisible());
    QVERIFY(!page->lblBankEditFlag->isVisible() && !page->lblFileEditFlag->isVisible());
    shot = shootWindow(rig.window, QStringLiteral("CC mode, online, all stored"));
    QCOMPARE(gallery::drawnIn(shot, onWindow(page, rig.window, kEditLedsAndStore)), QString());
    QVERIFY(gallery::cellShown(shot, QRect(14, 36, 87, 7), QStringLiteral("t63k_led_online")));

    // Online with the bank edited: the bank LED and the flashing Store.
    api->setValue(MemAddress(MemAddress::BankEditFlag), 1);
    QTRY_VERIFY(page->btnStore->isVisible());
    QVERIFY(page->lblBankEditFlag->isVisible());
    shootWindow(rig.window, QStringLiteral("CC mode, online, bank edited"));
}

void TestTemplateGallery::withoutHost()
{
    TemplatePageRig rig(Host::OtherChosen);
    fillTemplate(rig);
    rig.page->btnKnobB2->click();
    const QImage shot = shootWindow(rig.window, QStringLiteral("Other host"));
    QVERIFY(rig.page->lblCC->isVisible());
    // A double click opens the CC list here, and there is no plug-in: the
    // page shows nothing of a remote side, a plug-in or a control type.
    for (const QRect &hostOnly : {kControlType, kPluginName, kRemoteSettings})
        QCOMPARE(gallery::drawnIn(shot, onWindow(rig.page, rig.window, hostOnly)), QString());
}

void TestTemplateGallery::captions_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<bool>("otherChosenLater");
    QTest::newRow("Other, remote") << Host::OtherChosen << 0 << false;
    QTest::newRow("Other, CC") << Host::OtherChosen << 1 << false;
    QTest::newRow("host, remote") << Host::Fixture << 0 << false;
    QTest::newRow("host, CC") << Host::Fixture << 1 << false;
    QTest::newRow("host, then Other chosen") << Host::Fixture << 0 << true;
}

// Each word beside a control of the host is on screen exactly while that
// control is: in its place with a host, and nothing of it without one.
void TestTemplateGallery::captions()
{
    QFETCH(Host, host);
    QFETCH(int, controlType);
    QFETCH(bool, otherChosenLater);
    TemplatePageRig rig(host);
    fillTemplate(rig);
    rig.api()->setValue(MemAddress(0, 0, MemAddress::ControlType), controlType);
    QCOMPARE(rig.page->btnCC->isChecked(), controlType == 1);
    if (otherChosenLater)
        rig.window->setDAWName(kOtherDaw);
    const bool other = host == Host::OtherChosen || otherChosenLater;
    const QImage shot = shootWindow(rig.window, QStringLiteral("captions, ") + QString::fromLatin1(QTest::currentDataTag()));
    for (const CaptionPlace &c : kCaptions) {
        const auto *caption = rig.page->findChild<CText *>(QLatin1String(c.caption));
        const auto *control = rig.page->findChild<QWidget *>(QLatin1String(c.control));
        QVERIFY2(caption && control, c.caption);
        QCOMPARE(control->isVisible(), !other);
        QCOMPARE(caption->isVisible(), control->isVisible());
        QCOMPARE(caption->text(), QLatin1String(c.text));
        const QString drawn = gallery::drawnIn(shot, onWindow(rig.page, rig.window, c.place));
        QVERIFY2(drawn.isEmpty() == other, qPrintable(QLatin1String(c.caption) + QLatin1Char(' ') + drawn));
    }
}

QTEST_MAIN(TestTemplateGallery)
#include "tst_templategallery.moc"
