/*
 * Tests the factory bank of fifty templates. It checks that the BankPreset1.Q7E installed beside
 * the executable loads into a RemoteMemAPI bank, and that the copy in the resources directory
 * matches, byte for byte, what fillFactoryTemplates writes today. It also checks that the
 * generated templates keep the naming, controller and control-type rules. Each test builds its own
 * RemoteMemAPI, and banks are added until index 8 exists before anything is read or filled there.
 */
#include "factorybankcontent.h"

#include "remotemem/remotememapi.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestFactoryBank : public QObject
{
    Q_OBJECT

private slots:
    void installedBesideTheExecutableAndReadable();
    void committedFileMatchesTheTool();
    void contentIsSensible();
};

void TestFactoryBank::installedBesideTheExecutableAndReadable()
{
    QFile file(QStringLiteral(EDITOR_BIN_DIR "/BankPreset1.Q7E"));
    QVERIFY2(file.exists(), qPrintable(file.fileName()));
    RemoteMemAPI api;
    // Bank 8 is the target of the load below, so banks are added until at least nine exist.
    while (api.bankCount() < 9)
        api.addBank();
    QString error;
    // Element 13 is the template name, so the two checks that follow test the first template and
    // the fiftieth, index 49.
    QVERIFY2(api.readEditorFile(8, file, false, &error), qPrintable(error));
    QCOMPARE(api.getString(MemAddress(8, 0, 13)), QStringLiteral("Generic Synth"));
    QCOMPARE(api.getString(MemAddress(8, 49, 13)), QStringLiteral("Init"));
    // Also in the form File Open uses.
    QVERIFY2(api.readEditorFile(1, file, true, &error), qPrintable(error));
    // The second load, with bank argument 1 and flag true, is checked through item 52 of bank 0,
    // the current template number, which must read 0.
    QCOMPARE(api.getValue(MemAddress(0, 52))->value(), 0);
}

// The committed file is what the tool writes from today's table.
void TestFactoryBank::committedFileMatchesTheTool()
{
    QTemporaryDir dir;
    RemoteMemAPI api;
    // Banks 1 and 0 are both filled before bank 1 is written, and the byte comparison below fails
    // on any difference from the committed file.
    fillFactoryTemplates(api, 1);
    fillFactoryTemplates(api, 0);
    QFile out(dir.filePath(QStringLiteral("BankPreset1.Q7E")));
    QVERIFY(api.writeEditorFile(1, out, nullptr));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QFile committed(QStringLiteral(EDITOR_RESOURCES_DIR "/BankPreset1.Q7E"));
    QVERIFY(committed.open(QIODevice::ReadOnly));
    QVERIFY2(out.readAll() == committed.readAll(),
             "resources/BankPreset1.Q7E is out of date: build the factorybank_update target");
}

void TestFactoryBank::contentIsSensible()
{
    RemoteMemAPI api;
    while (api.bankCount() < 9)
        api.addBank();
    fillFactoryTemplates(api, 8);
    QSet<QString> names;
    for (int t = 0; t < 50; ++t) {
        const QString name = api.getString(MemAddress(8, t, 13));
        QVERIFY(!name.isEmpty());
        QVERIFY2(name.size() <= 13, qPrintable(name)); // what the keyboard shows
        names.insert(name);
        // Element 14 is controlType, which every factory template sets to 1.
        QCOMPARE(api.getValue(MemAddress(8, t, 14))->value(), 1);
        QSet<int> ccs;
        for (int k = 0; k < 12; ++k) {
            // Attribute 1 is the knob's ccNumber, and it is collected per template so that
            // duplicates shrink the set below 12.
            ccs.insert(api.getValue(MemAddress(8, t, k, 1))->value());
            QCOMPARE(api.getString(MemAddress(8, t, k, 3)), QStringLiteral("204143dff"));
            if (t < 49) // every knob is named (names longer than 15 would be refused)
                QVERIFY2(!api.getString(MemAddress(8, t, k, 0)).isEmpty(), qPrintable(name));
        }
        QCOMPARE(ccs.size(), 12); // no two knobs of a template on one controller
    }
    QCOMPARE(names.size(), 50);

    // The 50th template is the starting point of every initialised one.
    api.loadInitialTemplate();
    // After loadInitialTemplate, initializing template 0 of bank 1 must give an unnamed template
    // with control type 0, and with knobs 0 and 11 on controllers 16 and 27.
    api.initializeTemplate(1, 0);
    QVERIFY(api.getString(MemAddress(1, 0, 13)).isEmpty());
    QCOMPARE(api.getValue(MemAddress(1, 0, 14))->value(), 0);
    QCOMPARE(api.getValue(MemAddress(1, 0, 0, 1))->value(), 16);
    QCOMPARE(api.getValue(MemAddress(1, 0, 11, 1))->value(), 27);
}

QTEST_GUILESS_MAIN(TestFactoryBank)
#include "tst_factorybank.moc"
