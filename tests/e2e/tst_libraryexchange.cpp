// The library page's Apply and resets in the real main window, online
// against the keyboard simulator on the in-process MIDI driver. After the
// start-up receive each case applies a bank on the library page: the
// editor goes offline, the AutoSync panel waits, and the keyboard's next
// Active Sensing starts the send. The keyboard's two memories are then
// compared with what each case should have left there.

#include "e2e/keyboardfixture.h"
#include "ui/mainwindowrig.h"

#include "remotemem/bankfixture.h"

#include "ui/autosync.h"
#include "ui/editorlibrary.h"
#include "ui/editortemplate.h"

#include "remotemem/memaddress.h"
#include "remotemem/sysexmessage.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

using Memory = KeyboardSimulator::Memory;
constexpr int kPatternSeed = 3;
constexpr int kTemplates = SysExMessage::TemplateCount;

// The first template of a bank that differs from the keyboard's memory,
// -1 when all 50 are equal.
int firstDifference(const RemoteMemAPI *api, int bank, KeyboardSimulator &simulator, Memory memory)
{
    for (int t = 0; t < kTemplates; ++t) {
        if (payloadsOf(*api, bank, t) != simulator.templatePayloads(memory, t))
            return t;
    }
    return -1;
}

// The first template where the keyboard's memory differs from its
// pattern, -1 when it holds the pattern.
int firstDifferenceFromPattern(KeyboardSimulator &simulator, Memory memory)
{
    KeyboardSimulator pattern;
    pattern.fillWithPattern(kPatternSeed);
    for (int t = 0; t < kTemplates; ++t) {
        if (simulator.templatePayloads(memory, t) != pattern.templatePayloads(memory, t))
            return t;
    }
    return -1;
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestLibraryExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(loadEditorFonts());
    }
    void importAndApply();
    void resetToStoredData();
    void restoreBackup();
    void factorySettings();

private:
    // The editor started without a file beside a keyboard holding its
    // pattern with its bank marked edited; the start-up receive done, the
    // editor online on the library page with its Active Sensing going.
    void startOnline(MainWindowRig &rig, EditorMainWindow *&window)
    {
        VirtualKeyboard &keyboard = rig.addKeyboard();
        keyboard.simulator().fillWithPattern(kPatternSeed);
        keyboard.simulator().setBankEditFlag(1);
        EditorMainWindow *w = rig.start(true);
        w->show();
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the main window did not become active");
        QPointer<AutoSync> panel = w->autoSyncPanel();
        QVERIFY(panel);
        keyboard.setSensingInterval(100);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 20000);
        QTRY_VERIFY(rig.api()->isOnline());
        QVERIFY(keyboard.waitIdle());
        QCOMPARE(keyboard.simulator().problems(), QStringList());
        keyboard.simulator().clearTranscript();
        w->viewLibrary();
        window = w;
    }

    // After an apply online: offline at once with the panel waiting; the
    // keyboard's next sensing starts the send, which brings it online.
    void sendOnNextSensing(MainWindowRig &rig, EditorMainWindow *w, bool editBufferOnly)
    {
        const int dumpsBefore = rig.keyboard()->simulator().dumpsTaken();
        QCOMPARE(w->currentPage(), 0);
        QTRY_VERIFY(w->autoSyncPanel());
        QPointer<AutoSync> panel = w->autoSyncPanel();
        QVERIFY(panel->sendAfterReceive());
        QCOMPARE(panel->editBufferOnly(), editBufferOnly);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 30000);
        QTRY_VERIFY(rig.api()->isOnline());
        QVERIFY(rig.keyboard()->waitIdle());
        QVERIFY(!rig.api()->isAutoSyncActive());
        QVERIFY(rig.api()->isUpdateIdle());
        QCOMPARE(rig.keyboard()->simulator().problems(), QStringList());
        // The edit buffer's templates, and the stored bank's unless only
        // the edit buffer was to go.
        QCOMPARE(rig.keyboard()->simulator().dumpsTaken() - dumpsBefore, editBufferOnly ? kTemplates : 2 * kTemplates);
        QCOMPARE(rig.api()->getValue(MemAddress(MemAddress::LibraryEditFlag))->value(), 0);
        QVERIFY(!rig.api()->isStoreAfterTransmit());
        QVERIFY(!rig.api()->isEndMarkerAfterTransmit());
    }

    // One of the Edit menu's resets, answered OK.
    void reset(EditorMainWindow *w, const QString &text)
    {
        QAction *action = menuAction(w->editMenu(), text);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        auto *panel = w->findChild<EditorOverlap *>();
        QVERIFY(panel);
        auto *ok = panel->findChild<QAbstractButton *>(QStringLiteral("btnOK"));
        QVERIFY(ok);
        ok->click();
    }
};

// An imported template applied with OK: the keyboard's edit buffer becomes
// the editor's, its stored memory is left alone, and neither the store
// command nor the end marker is sent.
void TestLibraryExchange::importAndApply()
{
    MainWindowRig rig;
    EditorMainWindow *w = nullptr;
    startOnline(rig, w);
    QVERIFY(w);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    EditorLibrary *library = w->libraryPage();

    RemoteMemAPI source;
    fillBank(source, 1, 17);
    QFile file(rig.path(QStringLiteral("import.Q7E")));
    QString error;
    QVERIFY(source.writeEditorFile(1, file, &error));
    rig.dialogs().fileAnswers << file.fileName();
    library->btnFileOpen->click();
    QVERIFY(library->isImportLoaded());
    library->listImport->setValue(5);
    library->listTemplate->setValue(8);
    library->btnImport->click();
    QCOMPARE(payloadsOf(*rig.api(), 5, 8), payloadsOf(source, 1, 5));

    library->btnOK->click();
    QVERIFY(!rig.api()->isOnline());
    sendOnNextSensing(rig, w, true);

    QCOMPARE(firstDifference(rig.api(), 0, simulator, Memory::EditBuffer), -1);
    QCOMPARE(simulator.templatePayloads(Memory::EditBuffer, 8), payloadsOf(source, 1, 5));
    QCOMPARE(simulator.currentTemplateNumber(), 8);
    QCOMPARE(firstDifferenceFromPattern(simulator, Memory::Stored), -1);
    QCOMPARE(simulator.storeCommands(), 0);
    QCOMPARE(simulator.endMarkers(), 0);
}

// Reset to Stored Data: the editor's stored bank goes to the keyboard's
// edit buffer, which the keyboard then stores.
void TestLibraryExchange::resetToStoredData()
{
    MainWindowRig rig;
    EditorMainWindow *w = nullptr;
    startOnline(rig, w);
    QVERIFY(w);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    // The editor's stored bank, made different from the keyboard's.
    rig.api()->copyTemplate(0, 4, 1, 9);
    QList<QList<QByteArray>> stored;
    for (int t = 0; t < kTemplates; ++t)
        stored << payloadsOf(*rig.api(), 1, t);

    reset(w, kActionResetToStoredData);
    // The keyboard's sensing may come before the question has gone: the
    // exchange the apply asked for is the one it starts.
    QVERIFY(w->findChild<EditorOverlap *>());
    QVERIFY(QMetaObject::invokeMethod(w, "activePort"));
    sendOnNextSensing(rig, w, true);

    for (int t = 0; t < kTemplates; ++t) {
        QCOMPARE(simulator.templatePayloads(Memory::EditBuffer, t), stored[t]);
        QCOMPARE(simulator.templatePayloads(Memory::Stored, t), stored[t]);
    }
    QCOMPARE(simulator.storeCommands(), 1);
    QCOMPARE(simulator.endMarkers(), 0);
}

// Reset to Original Data at Startup: both banks as received go back, and
// the bulk end marker follows; the keyboard holds its pattern again.
void TestLibraryExchange::restoreBackup()
{
    MainWindowRig rig;
    EditorMainWindow *w = nullptr;
    startOnline(rig, w);
    QVERIFY(w);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();
    // Both of the keyboard's memories changed since the start-up.
    const QList<QByteArray> other = payloadsOf(*rig.api(), 8, 0);
    rig.keyboard()->act([other](KeyboardSimulator &keyboard) {
        keyboard.setTemplatePayloads(Memory::Stored, 2, other);
        keyboard.setTemplatePayloads(Memory::EditBuffer, 3, other);
        return QList<KeyboardSimulator::Outgoing>();
    });
    QVERIFY(rig.keyboard()->waitIdle());
    QVERIFY(firstDifferenceFromPattern(simulator, Memory::Stored) == 2);

    reset(w, kActionResetToOriginalData);
    sendOnNextSensing(rig, w, false);

    QCOMPARE(firstDifferenceFromPattern(simulator, Memory::Stored), -1);
    QCOMPARE(firstDifferenceFromPattern(simulator, Memory::EditBuffer), -1);
    QCOMPARE(firstDifference(rig.api(), 1, simulator, Memory::Stored), -1);
    QCOMPARE(firstDifference(rig.api(), 0, simulator, Memory::EditBuffer), -1);
    QCOMPARE(simulator.endMarkers(), 1);
    QCOMPARE(simulator.storeCommands(), 0);
}

// Reset to Factory Settings: the factory templates go to the keyboard and
// are stored there.
void TestLibraryExchange::factorySettings()
{
    MainWindowRig rig;
    EditorMainWindow *w = nullptr;
    startOnline(rig, w);
    QVERIFY(w);
    KeyboardSimulator &simulator = rig.keyboard()->simulator();

    reset(w, kActionResetToFactorySettings);
    sendOnNextSensing(rig, w, true);

    QCOMPARE(firstDifference(rig.api(), 8, simulator, Memory::EditBuffer), -1);
    QCOMPARE(firstDifference(rig.api(), 8, simulator, Memory::Stored), -1);
    QCOMPARE(simulator.storeCommands(), 1);
    QCOMPARE(simulator.endMarkers(), 0);
}

QTEST_MAIN(TestLibraryExchange)
#include "tst_libraryexchange.moc"
