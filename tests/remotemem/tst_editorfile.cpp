/*
 * Tests RemoteMemAPI's editor-file reading and writing against files in a temporary directory that
 * init makes fresh for every test and data row. writeFile saves a bank and returns the bytes
 * actually on disk, or empty bytes when the save reports failure or sets an error. writeText lets
 * a test put any bytes under a name, so a good file can be edited or broken before it is read
 * back. Bank contents are compared as strings from the fixture's dump helpers. Failure cases check
 * that a refused read leaves every bank, the file edit flag and transmission as they were, and
 * that a failed save leaves the old file and no stray files.
 */
#include "bankfixture.h"
#include "common/filesystemfaults.h"
#include "fakememlink.h"

#include "remotemem/remotememapi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

// Each slot writes its files under m_dir only.
class TestEditorFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void goldenOutput();
    void roundTrip_data();
    void roundTrip();
    void brokenFiles_data();
    void brokenFiles();
    void plainReadLeavesTheEditBufferAlone();
    void tolerance_data();
    void tolerance();
    void refusedValuesReadAsTheDefault_data();
    void refusedValuesReadAsTheDefault();
    void controlCharactersBecomeBlanks();
    void failedSaveKeepsWhatWasThere();
    void saveReplacesAnOldFile();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void knobAndTemplateElements();

private:
    // Every file a test touches lies in the per-test temporary directory.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QByteArray writeFile(RemoteMemAPI &api, int bank, const QString &name);
    void writeText(const QString &name, const QByteArray &bytes);

    // Recreated before each test and row, so the directory listings compared below start empty.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEditorFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns empty bytes for any failed save, so callers can test isEmpty() alone.
QByteArray TestEditorFile::writeFile(RemoteMemAPI &api, int bank, const QString &name)
{
    QFile file(path(name));
    // Preset to a marker so that a save reporting success while still setting an error message
    // also counts as a failure.
    QString error = QStringLiteral("untouched");
    if (!api.writeEditorFile(bank, file, &error))
        return QByteArray();
    if (error != QStringLiteral("untouched"))
        return QByteArray();
    // A second QFile reads what is really on disk, not anything still held by the QFile the API
    // used.
    QFile in(path(name));
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// Opening WriteOnly truncates, so an existing file is fully replaced by the given bytes.
void TestEditorFile::writeText(const QString &name, const QByteArray &bytes)
{
    QFile out(path(name));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// A small bank: a few values set, the rest defaults. The fixture shows the
// exact form: the document type line, no XML declaration, indentation by 4,
// empty elements, escapes, a non-ASCII name, the final line feed.
void TestEditorFile::goldenOutput()
{
    RemoteMemAPI api;
    // The ampersand, angle brackets and non-ASCII letters test the escapes and encoding the
    // fixture expects.
    api.setString(MemAddress(1, 0, 13), QStringLiteral("Größe & <Co>"));
    api.setString(MemAddress(1, 0, 15), QStringLiteral("Ünïcode"));
    api.setValue(MemAddress(1, 0, 14), 1);
    // Knob 0 of template 0 gets a quoted name, CC 74, display format 1 and an upper-case remote
    // number.
    api.setString(MemAddress(1, 0, 0, 0), QStringLiteral("Cutoff \"x\""));
    api.setValue(MemAddress(1, 0, 0, 1), 74);
    api.setValue(MemAddress(1, 0, 0, 2), 1);
    api.setString(MemAddress(1, 0, 0, 3), QStringLiteral("3ABCDEF01"));
    api.setString(MemAddress(1, 0, 11, 3), QString()); // an empty remote number
    api.setString(MemAddress(1, 49, 13), QStringLiteral("Last"));
    // The edit buffer's name and current template number appear in bank 1's file too.
    api.setString(MemAddress(0, 0, 13), QStringLiteral("Edit"));
    api.setValue(MemAddress(0, 52), 7);

    const QByteArray written = writeFile(api, 1, QStringLiteral("small.Q7E"));
    QFile golden(QStringLiteral(EDITOR_FIXTURES_DIR "/remotemem/small.Q7E"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const QByteArray expected = golden.readAll();
    // On a mismatch each line is compared with its number appended, so the failure names the first
    // differing line; the line counts are compared last.
    if (written != expected) {
        // Show the first line that differs.
        const QList<QByteArray> a = written.split('\n'), b = expected.split('\n');
        for (int i = 0; i < qMin(a.size(), b.size()); ++i)
            QCOMPARE(QString::fromUtf8(a[i]) + QStringLiteral(" @%1").arg(i + 1),
                     QString::fromUtf8(b[i]) + QStringLiteral(" @%1").arg(i + 1));
        QCOMPARE(a.size(), b.size());
    }
    // Holds even when the bytes equal the fixture, so the fixture's own first and last lines are
    // checked as well.
    QVERIFY(written.startsWith("<!DOCTYPE TARV3_TARV5RemoteEditorFile>\n<bank version=\"1.0\">\n"));
    QVERIFY(written.endsWith("    </bankInfo>\n</bank>\n"));
}

void TestEditorFile::roundTrip_data()
{
    QTest::addColumn<int>("bank");
    QTest::addColumn<bool>("backupForm");
    // Bank 0, the edit buffer, and bank 8 are included besides ordinary banks, each in both read
    // forms.
    for (const int bank : {1, 0, 4, 8}) {
        QTest::addRow("plain into %d", bank) << bank << false;
        QTest::addRow("backup form into %d", bank) << bank << true;
    }
}

void TestEditorFile::roundTrip()
{
    QFETCH(int, bank);
    QFETCH(bool, backupForm);
    RemoteMemAPI source;
    // Bank 1 and the edit buffer get different contents, so the test can tell which part of the
    // file ended up where.
    fillBank(source, 1, 3);
    fillBank(source, 0, 4);
    QVERIFY(!writeFile(source, 1, QStringLiteral("bank.Q7E")).isEmpty());

    RemoteMemAPI target;
    while (target.bankCount() < 9)
        target.addBank();
    fillBank(target, 0, 5);
    fillBank(target, 1, 6);
    const QString oldEditBuffer = dumpBank(target, 0);
    const QString oldStored = dumpBank(target, 1);
    // Cleared so the check after the read shows that reading a file does not mark it edited.
    target.setValue(MemAddress(MemAddress::FileEditFlag), 0);

    QFile file(path(QStringLiteral("bank.Q7E")));
    QString error;
    QVERIFY(target.readEditorFile(bank, file, backupForm, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The read closes the file it was given, and leaves transmission enabled.
    QVERIFY(!file.isOpen());
    QVERIFY(target.isTransmitEnabled());
    QCOMPARE(target.getValue(MemAddress(MemAddress::FileEditFlag))->value(), 0);

    // The backup form fills the edit buffer, current template number included, from the file, and
    // the given bank from its templates unless that bank is 0. The plain form puts only the
    // templates into the given bank. So when bank 0 is the target in backup form, the edit-buffer
    // part wins.
    if (backupForm) {
        if (bank != 0)
            QCOMPARE(dumpTemplates(target, bank), dumpTemplates(source, 1));
        QCOMPARE(dumpBank(target, 0), dumpBank(source, 0)); // with its current template number
    } else {
        QCOMPARE(dumpTemplates(target, bank), dumpTemplates(source, 1));
        if (bank != 0)
            QCOMPARE(dumpBank(target, 0), oldEditBuffer);
    }
    // Bank 1 of the target keeps its old contents whenever another bank is read.
    if (bank != 1)
        QCOMPARE(dumpBank(target, 1), oldStored); // the backup form reads into the bank it is given
}

// Each row breaks a good file in one way, reads it in the given form into
// bank 1 or 4, and expects the exact error with every bank as it was.
void TestEditorFile::brokenFiles_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("backupForm");
    QTest::addColumn<int>("bank");
    QTest::addColumn<QString>("error");

    // Messages are compared exactly; parse errors only by prefix and closing parenthesis, since
    // their detail varies.
    const QString notFound = "File was not found.";
    const QString parameter = "Parameter is not found.";
    const QString version = "It doesn't correspond to this version.";
    QTest::newRow("missing file") << "missing" << true << 1 << notFound;
    QTest::newRow("folder") << "folder" << true << 1 << "File could not be opened.";
    QTest::newRow("not XML") << "text:this is not XML" << true << 1 << "Parse error at line 1. (";
    // "replace:from|to" swaps the first occurrence of from in the good file; this one leaves a
    // stray "<" on the file's third line.
    QTest::newRow("parse error on line 3") << "replace:    <template1>\n|    <<template1>\n" << false << 4
                                           << "Parse error at line 3. (";
    QTest::newRow("empty file") << "text:" << true << 1 << "Parse error at line ";
    QTest::newRow("wrong document type")
        << "replace:<!DOCTYPE TARV3_TARV5RemoteEditorFile>|<!DOCTYPE OtherFile>" << true << 1
        << "File is not an editor file.";
    // An empty replacement removes the document type line altogether.
    QTest::newRow("no document type") << "replace:<!DOCTYPE TARV3_TARV5RemoteEditorFile>|" << false << 4
                                      << "File is not an editor file.";
    QTest::newRow("wrong root") << "root:bunk" << true << 1 << "Root tag ID name is different.";
    // Each of these version attributes gets the same refusal, whereas tolerance reads a file
    // marked 0.9.
    QTest::newRow("version 1.1") << "version:1.1" << true << 1 << version;
    QTest::newRow("version abc") << "version:abc" << true << 1 << version;
    QTest::newRow("version nan") << "version:nan" << true << 1 << version;
    QTest::newRow("version inf") << "version:inf" << false << 4 << version;
    QTest::newRow("version empty") << "version:" << true << 1 << version;
    QTest::newRow("version missing") << "noversion" << true << 1 << version;
    // "remove:" takes a slash-separated path of child elements from the root and deletes the
    // element at its end.
    QTest::newRow("template element") << "remove:template17" << true << 1 << parameter;
    QTest::newRow("template element, plain") << "remove:template50" << false << 4 << parameter;
    QTest::newRow("name") << "remove:template17/name" << true << 1 << parameter;
    QTest::newRow("vstiname") << "remove:template1/vstiname" << false << 4 << parameter;
    QTest::newRow("controltype") << "remove:template2/controltype" << true << 1 << parameter;
    QTest::newRow("knob element") << "remove:template17/knobC2" << true << 1 << parameter;
    QTest::newRow("displayname") << "remove:template17/knobC2/displayname" << true << 1 << parameter;
    QTest::newRow("ccnumber") << "remove:template3/knobA1/ccnumber" << false << 4 << parameter;
    QTest::newRow("displayformat") << "remove:template17/knobC2/displayformat" << true << 1 << parameter;
    QTest::newRow("remotenumber") << "remove:template49/knobD3/remotenumber" << true << 1 << parameter;
    QTest::newRow("edit buffer template") << "remove:editBuffTemplate3" << true << 1 << parameter;
    QTest::newRow("edit buffer knob child") << "remove:editBuffTemplate50/knobD3/ccnumber" << true << 4 << parameter;
    QTest::newRow("bankInfo") << "remove:bankInfo" << true << 1 << parameter;
    QTest::newRow("templateNumber") << "remove:bankInfo/templateNumber" << true << 1 << parameter;

    // Files no editor wrote, refused quickly before the DOM builder, which
    // would block the editor for minutes on them or never return.
    QTest::newRow("FIFO") << "fifo" << true << 1 << "File could not be opened.";
    // The good file padded to 16777217 bytes, one byte over 16 MB of 1024×1024 bytes each.
    QTest::newRow("larger than any bank") << "sparse:16777217" << true << 1
                                          << "Parse error at line 1. (The file is larger than 16 MB.)";
    // 100000 nested elements, 1000000 sibling elements, or 100000 attributes, each far beyond what
    // any bank file holds.
    QTest::newRow("nested deeper than any bank")
        << "deep:100000" << true << 1 << "Parse error at line 3. (Elements are nested deeper than 32 levels.)";
    QTest::newRow("more elements than any bank")
        << "elements:1000000" << false << 4 << "Parse error at line 3. (The document has more than 100000 elements.)";
    QTest::newRow("more attributes than any element")
        << "attributes:100000" << true << 1 << "Parse error at line 2. (An element has more than 16 attributes.)";
}

// Follows the first child element with each name in turn; a missing step leaves a null element,
// which fails the check before anything is removed.
static void removePath(QDomDocument &doc, const QString &path)
{
    QDomElement e = doc.documentElement();
    for (const QString &part : path.split(QLatin1Char('/')))
        e = e.firstChildElement(part);
    QVERIFY(!e.isNull());
    e.parentNode().removeChild(e);
}

void TestEditorFile::brokenFiles()
{
    QFETCH(QString, breakage);
    QFETCH(bool, backupForm);
    QFETCH(int, bank);
    QFETCH(QString, error);

    RemoteMemAPI source;
    fillBank(source, 1, 3);
    fillBank(source, 0, 4);
    // Every breakage starts from a good file saved from bank 1.
    QByteArray bytes = writeFile(source, 1, QStringLiteral("good.Q7E"));
    QVERIFY(!bytes.isEmpty());

    // The kind is the text before the first colon; arg is all after it, later colons included.
    const QString kind = breakage.section(QLatin1Char(':'), 0, 0);
    const QString arg = breakage.section(QLatin1Char(':'), 1);
    QString name = QStringLiteral("broken.Q7E");
    if (kind == "missing") {
        name = QStringLiteral("no such file.Q7E");
    } else if (kind == "folder") {
        // A folder takes the file's name.
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (kind == "text") {
        writeText(name, arg.toUtf8());
    } else if (kind == "fifo") {
        // Opening a FIFO for reading blocks until a writer appears, so only a refusal before any
        // such open keeps the read quick.
        QCOMPARE(::mkfifo(QFile::encodeName(path(name)).constData(), 0644), 0);
    } else if (kind == "sparse") {
        QFile sparse(path(name));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.write(bytes));
        // Resizing extends the good contents with zero bytes up to the given size.
        QVERIFY(sparse.resize(arg.toLongLong()));
    } else if (kind == "deep" || kind == "elements" || kind == "attributes") {
        // Inside the first template, on the document's third line; the
        // attributes go on the root, on the second.
        const int n = arg.toInt();
        QByteArray text = bytes;
        // The attributes go onto the root element, right after "<bank".
        if (kind == "attributes") {
            QByteArray many;
            for (int i = 0; i < n; ++i)
                many += " a" + QByteArray::number(i) + "=\"x\"";
            text.replace("<bank ", "<bank" + many + " ");
        } else {
            // "deep" opens n elements and then closes them all; "elements" adds n empty siblings.
            // Either way everything lands on template1's line.
            const QByteArray inner = kind == "deep" ? QByteArray("<g>").repeated(n) + QByteArray("</g>").repeated(n)
                                                    : QByteArray("<e/>").repeated(n);
            text.replace("<template1>\n", "<template1>" + inner + "\n");
        }
        writeText(name, text);
    } else if (kind == "replace") {
        QString text = QString::fromUtf8(bytes);
        const QString from = arg.section(QLatin1Char('|'), 0, 0);
        QVERIFY(text.contains(from));
        text.replace(text.indexOf(from), from.size(), arg.section(QLatin1Char('|'), 1));
        writeText(name, text.toUtf8());
    } else {
        // The DOM breakages edit a parsed copy and write it back indented by 4.
        QDomDocument doc;
        QVERIFY(bool(doc.setContent(bytes)));
        QDomElement root = doc.documentElement();
        if (kind == "root")
            root.setTagName(arg);
        else if (kind == "version")
            root.setAttribute(QStringLiteral("version"), arg);
        else if (kind == "noversion")
            root.removeAttribute(QStringLiteral("version"));
        else if (kind == "remove")
            removePath(doc, arg);
        writeText(name, doc.toByteArray(4));
    }

    // Banks 0, 1 and 4 are filled and dumped, so any partial read into them would show.
    RemoteMemAPI target;
    while (target.bankCount() < 9)
        target.addBank();
    fillBank(target, 0, 5);
    fillBank(target, 1, 6);
    fillBank(target, 4, 7);
    const QString before0 = dumpBank(target, 0), before1 = dumpBank(target, 1), before4 = dumpBank(target, 4);
    target.setValue(MemAddress(MemAddress::FileEditFlag), 0);

    QFile file(path(name));
    QString message;
    // 20 seconds: a refusal that took longer means the file reached a slow path.
    QDeadlineTimer quick(20000);
    QVERIFY(!target.readEditorFile(bank, file, backupForm, &message));
    QVERIFY2(!quick.hasExpired(), "the refusal took longer than any bank file takes to read");
    QVERIFY2(message.startsWith(error), qPrintable(message));
    // A parse error's detail varies, so only its prefix and closing parenthesis are checked.
    if (error.startsWith(QLatin1String("Parse error")))
        QVERIFY(message.endsWith(QLatin1Char(')')));
    else
        QCOMPARE(message, error);
    QCOMPARE(dumpBank(target, 0), before0);
    QCOMPARE(dumpBank(target, 1), before1);
    QCOMPARE(dumpBank(target, 4), before4);
    QCOMPARE(target.getValue(MemAddress(MemAddress::FileEditFlag))->value(), 0);
    QVERIFY(target.isTransmitEnabled());

    // The error text out may be none.
    QVERIFY(!target.readEditorFile(bank, file, backupForm, nullptr));
}

void TestEditorFile::plainReadLeavesTheEditBufferAlone()
{
    RemoteMemAPI source;
    fillBank(source, 1, 3);
    QByteArray bytes = writeFile(source, 1, QStringLiteral("lib.Q7E"));
    // Renaming the last template's element leaves the file without template50.
    bytes.replace("<template50>", "<templateX>"); // incomplete: the read fails

    writeText(QStringLiteral("lib.Q7E"), bytes);
    EventLog log;
    RemoteMemAPI target;
    while (target.bankCount() < 9)
        target.addBank();
    // Bank 7 is filled so the test can show the failed read leaves it untouched.
    fillBank(target, 7, 9);
    const QString bank7 = dumpBank(target, 7);
    // Watches the whole edit buffer.
    AddressedObserver editBuffer(target, log, "bank0", MemAddress(0));
    QFile file(path(QStringLiteral("lib.Q7E")));
    QString message;
    // A plain read into bank 4 that fails on the missing template.
    QVERIFY(!target.readEditorFile(4, file, false, &message));
    // Bank 0 was neither saved nor put back, so nothing told its observers.
    QCOMPARE(editBuffer.observer.calls, 0);
    QCOMPARE(dumpBank(target, 7), bank7);

    // Without enough banks for the backups they are made first.
    RemoteMemAPI small;
    // A new API starts with six banks; one failed plain read leaves it with eight.
    QCOMPARE(small.bankCount(), 6);
    QVERIFY(!small.readEditorFile(1, file, false, &message));
    QCOMPARE(small.bankCount(), 8);
    // A bank past the count gets the same missing-parameter message as the incomplete file.
    QVERIFY(!small.readEditorFile(12, file, false, &message));
    QCOMPARE(message, QStringLiteral("Parameter is not found."));
}

// Each row edits a good file (first occurrence of a text) and reads it in
// backup form into bank 1 of a memory whose template 1 has CC 11 on knob A1
// and current template number 5. The file's first template is "First"
// with knob A1 "Cutoff", CC 74, format 1, remote number 3abcdef01.
void TestEditorFile::tolerance_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("address");
    QTest::addColumn<QVariant>("expected");

    // Addresses as bank, template, knob, field, with -1 for parts left out; "current" is the edit
    // buffer's template number.
    const QList<int> name{1, 0, 13, -1}, cc{1, 0, 0, 1}, remote{1, 0, 0, 3}, current{0, 52, -1, -1};
    QTest::newRow("unchanged") << "" << "" << cc << QVariant(74);
    QTest::newRow("extra element in a template") << "<name>First</name>"
                                                 << "<extra>x</extra><name>First</name><more/>" << name
                                                 << QVariant("First");
    QTest::newRow("extra element in the root") << "<template1>" << "<unknown a=\"1\"/><template1>" << cc << QVariant(74);
    QTest::newRow("extra element in a knob") << "<ccnumber>74" << "<colour>red</colour><ccnumber>74" << cc << QVariant(74);
    QTest::newRow("comments") << "<ccnumber>74</ccnumber>" << "<!-- a --><ccnumber><!-- b -->74</ccnumber>" << cc
                              << QVariant(74);
    QTest::newRow("whitespace around a number") << "<ccnumber>74</ccnumber>" << "<ccnumber>\n  74 \t</ccnumber>"
                                                << cc << QVariant(74);
    QTest::newRow("whitespace around the template number")
        << "<templateNumber>7</templateNumber>" << "<templateNumber> 7\n</templateNumber>" << current << QVariant(7);
    // A refused CC reads as 0, not as the target's earlier 11.
    QTest::newRow("CC 200 refused, reads as the default") << "<ccnumber>74</ccnumber>" << "<ccnumber>200</ccnumber>"
                                                          << cc << QVariant(0);
    // A refused template number keeps the target's 5, unlike the refused CC above.
    QTest::newRow("template number 60 refused") << "<templateNumber>7</templateNumber>"
                                                << "<templateNumber>60</templateNumber>" << current << QVariant(5);
    QTest::newRow("not a number reads 0") << "<ccnumber>74</ccnumber>" << "<ccnumber>lots</ccnumber>" << cc
                                          << QVariant(0);
    // Remote numbers are read in lower case.
    QTest::newRow("upper-case remote number") << "3abcdef01" << "3ABCDEF01" << remote << QVariant("3abcdef01");
    // A ten-character remote number is refused and reads as the default string.
    QTest::newRow("remote number too long refused") << "3abcdef01" << "3abcdef012" << remote
                                                    << QVariant("204143dff");
    QTest::newRow("empty name") << "<name>First</name>" << "<name></name>" << name << QVariant("");
    // Of two equal tags the first is used, and children may come in any order.
    QTest::newRow("first of two equal tags") << "<name>First</name>" << "<name>One</name><name>Two</name>" << name
                                             << QVariant("One");
    QTest::newRow("other order") << "<name>First</name>\n        <vstiname>Plug</vstiname>"
                                 << "<vstiname>Plug</vstiname><name>Moved</name>" << name << QVariant("Moved");
    // The older document type, a lower version and an XML declaration are all accepted.
    QTest::newRow("older document type") << "TARV3_TARV5RemoteEditorFile" << "QEV3_QEV5RemoteEditorFile" << cc
                                         << QVariant(74);
    QTest::newRow("version 0.9") << "version=\"1.0\"" << "version=\"0.9\"" << cc << QVariant(74);
    QTest::newRow("XML declaration") << "<!DOCTYPE" << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE" << cc
                                     << QVariant(74);
    QTest::newRow("blanks kept in texts") << "<name>First</name>" << "<name> Fir st </name>" << name
                                          << QVariant(" Fir st ");
}

void TestEditorFile::tolerance()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, address);
    QFETCH(QVariant, expected);

    RemoteMemAPI source;
    source.setString(MemAddress(1, 0, 13), QStringLiteral("First"));
    source.setString(MemAddress(1, 0, 15), QStringLiteral("Plug"));
    source.setValue(MemAddress(1, 0, 14), 1);
    source.setString(MemAddress(1, 0, 0, 0), QStringLiteral("Cutoff"));
    source.setValue(MemAddress(1, 0, 0, 1), 74);
    source.setValue(MemAddress(1, 0, 0, 2), 1);
    source.setString(MemAddress(1, 0, 0, 3), QStringLiteral("3abcdef01"));
    source.setValue(MemAddress(0, 52), 7);
    // An empty "from" leaves the saved file as it is.
    QString text = QString::fromUtf8(writeFile(source, 1, QStringLiteral("t.Q7E")));
    if (!from.isEmpty()) {
        QVERIFY2(text.contains(from), qPrintable(from));
        text.replace(text.indexOf(from), from.size(), to);
    }
    writeText(QStringLiteral("t.Q7E"), text.toUtf8());

    RemoteMemAPI target;
    // The target holds its own CC and template number first, so a refused value shows whether it
    // reads as the default or as what was there.
    target.setValue(MemAddress(1, 0, 0, 1), 11);
    target.setValue(MemAddress(0, 52), 5);
    QFile file(path(QStringLiteral("t.Q7E")));
    QString error;
    QVERIFY2(target.readEditorFile(1, file, true, &error), qPrintable(error));
    const MemAddress a(address[0], address[1], address[2], address[3]);
    // Integer expectations are compared as values, everything else as strings.
    if (expected.typeId() == QMetaType::Int)
        QCOMPARE(target.getValue(a)->value(), expected.toInt());
    else
        QCOMPARE(target.getString(a), expected.toString());
    // Every row also checks that knob A1's name survived the edit elsewhere in the file.
    QCOMPARE(target.getString(MemAddress(1, 0, 0, 0)), QStringLiteral("Cutoff"));
}

namespace {

// Where the refusals of refusedValuesReadAsTheDefault fall: knob B1's four
// values, and the control type as -1.
MemAddress refusedField(int bank, int field)
{
    return field < 0 ? MemAddress(bank, 0, MemAddress::ControlType) : MemAddress(bank, 0, 1, field);
}

} // namespace

// Bank A's first template has knob B1 "BASE-A1" on CC 33, format 1, remote
// number 3aaaa0001, control type 1; bank B's the same knob "B-KNOB" on CC
// 40, 3bbbb0002, with the edits below in both its parts. Each value the
// store refuses reads as the default template's, never as A's.
void TestEditorFile::refusedValuesReadAsTheDefault_data()
{
    QTest::addColumn<QStringList>("edits");   // text found, text put instead, ...
    QTest::addColumn<QList<int>>("refused");  // knob B1's attributes, -1 the control type

    // Each pair of strings is found and replaced in B's file; a text occurs twice there, in the
    // stored template and in the edit-buffer template.
    QTest::newRow("CC -5 and a name of 16 characters")
        << QStringList{"<ccnumber>40<", "<ccnumber>-5<", "B-KNOB", "B-KNOB-OF-16-CHR"} << QList<int>{1, 0};
    // CC 128, display format 2, a ten-character remote number and control type -1 are each
    // refused.
    QTest::newRow("CC 128") << QStringList{"<ccnumber>40<", "<ccnumber>128<"} << QList<int>{1};
    QTest::newRow("display format 2") << QStringList{"<displayformat>1<", "<displayformat>2<"} << QList<int>{2};
    QTest::newRow("remote number of 10 characters") << QStringList{"3bbbb0002", "3BBBB00022"} << QList<int>{3};
    QTest::newRow("control type -1") << QStringList{"<controltype>1<", "<controltype>-1<"} << QList<int>{-1};
}

void TestEditorFile::refusedValuesReadAsTheDefault()
{
    QFETCH(QStringList, edits);
    QFETCH(QList<int>, refused);
    // A holds every value B's edits refuse, so a refused value that reads as A's would show.
    const QByteArray fileA = knobB1BankFile(QStringLiteral("A"), QStringLiteral("BASE-A1"), 33,
                                            QStringLiteral("3aaaa0001"));
    QByteArray fileB = knobB1BankFile(QStringLiteral("B"), QStringLiteral("B-KNOB"), 40, QStringLiteral("3bbbb0002"));
    // C starts as A and takes B's edits too.
    QByteArray fileC = fileA;
    for (qsizetype i = 0; i + 1 < edits.size(); i += 2) {
        // Both occurrences are replaced, so the refusals hit the stored part and the edit-buffer
        // part alike.
        QCOMPARE(fileB.count(edits[i].toUtf8()), 2);
        fileB.replace(edits[i].toUtf8(), edits[i + 1].toUtf8());
        fileC.replace(edits[i].toUtf8(), edits[i + 1].toUtf8());
    }
    writeText(QStringLiteral("A.Q7E"), fileA);
    writeText(QStringLiteral("B.Q7E"), fileB);
    // C: A's values with the same refusals, and no current template number.
    fileC.replace("templateNumber", "templateNumbr");
    writeText(QStringLiteral("C.Q7E"), fileC);

    // What B reads as: its own values, the refused ones as the defaults.
    RemoteMemAPI expected;
    // Bank 0 for the backup form's edit buffer, and banks 1 and 4 as the two read targets.
    for (int bank : {0, 1, 4}) {
        setKnobB1Template(expected, bank, QStringLiteral("B"), QStringLiteral("B-KNOB"), 40,
                          QStringLiteral("3bbbb0002"));
        for (int field : refused) {
            const MemAddress address = refusedField(bank, field);
            // The defaults: an empty name, the default remote-number string, and 0 for the numbers
            // and the control type.
            if (field == 0)
                expected.setString(address, QString());
            else if (field == 3)
                expected.setString(address, QStringLiteral("204143dff"));
            else
                expected.setValue(address, 0);
        }
    }

    // A, then B: in both forms, no failure and nothing of A.
    RemoteMemAPI memory;
    // Eight banks, so no read has to add any.
    while (memory.bankCount() < 8)
        memory.addBank();
    QString error;
    // Bank 1 in backup form, then bank 4 in plain form, each reading A before B, so any value left
    // from A would show in the comparison.
    for (const auto &[bank, backupForm] : {std::pair{1, true}, std::pair{4, false}}) {
        for (const char *name : {"A.Q7E", "B.Q7E"}) {
            QFile file(path(QString::fromLatin1(name)));
            QVERIFY2(memory.readEditorFile(bank, file, backupForm, &error), qPrintable(error));
        }
        QCOMPARE(dumpTemplates(memory, bank), dumpTemplates(expected, bank));
        if (backupForm)
            QCOMPARE(dumpTemplates(memory, 0), dumpTemplates(expected, 0));
    }

    // Saved, it is B with the defaults.
    const QByteArray saved = writeFile(memory, 1, QStringLiteral("saved.Q7E"));
    QVERIFY(!saved.isEmpty());
    QCOMPARE(saved, writeFile(expected, 1, QStringLiteral("expected.Q7E")));

    // A read that fails still puts back what B left.
    const QString before1 = dumpBank(memory, 1), before0 = dumpBank(memory, 0);
    QFile file(path(QStringLiteral("C.Q7E")));
    // C has no templateNumber element, so the read fails; banks 1 and 0 must still equal what B
    // left.
    QVERIFY(!memory.readEditorFile(1, file, true, &error));
    QCOMPARE(error, QStringLiteral("Parameter is not found."));
    QCOMPARE(dumpBank(memory, 1), before1);
    QCOMPARE(dumpBank(memory, 0), before0);
}

void TestEditorFile::controlCharactersBecomeBlanks()
{
    RemoteMemAPI source;
    // NUL, 0x01, tab, 0x1F, U+FFFE and a lone surrogate each come back as one blank, giving "A  B
    // C   D".
    const QString raw = QStringLiteral("A") + QChar(0) + QChar(1) + QStringLiteral("B\tC\x1f") + QChar(0xFFFE)
                        + QChar(0xD800) + QStringLiteral("D");
    QVERIFY(source.setString(MemAddress(1, 5, 13), raw));
    // Line feed and carriage return in a knob name of the edit buffer become blanks too.
    QVERIFY(source.setString(MemAddress(0, 0, 3, 0), QStringLiteral("x\ny\rz")));
    // Characters outside the basic plane are allowed and kept whole.
    QVERIFY(source.setString(MemAddress(1, 6, 15), QStringLiteral("\U0001F3B9 keys")));
    QVERIFY(!writeFile(source, 1, QStringLiteral("ctl.Q7E")).isEmpty());
    QCOMPARE(source.getString(MemAddress(1, 5, 13)), raw); // the memory itself keeps them

    RemoteMemAPI target;
    QFile file(path(QStringLiteral("ctl.Q7E")));
    QString error;
    // The backup form also reads the edit buffer, which is why bank 0's knob name can be checked.
    QVERIFY2(target.readEditorFile(1, file, true, &error), qPrintable(error));
    QCOMPARE(target.getString(MemAddress(1, 5, 13)), QStringLiteral("A  B C   D"));
    QCOMPARE(target.getString(MemAddress(0, 0, 3, 0)), QStringLiteral("x y z"));
    QCOMPARE(target.getString(MemAddress(1, 6, 15)), QStringLiteral("\U0001F3B9 keys"));
}

void TestEditorFile::failedSaveKeepsWhatWasThere()
{
    RemoteMemAPI api;
    fillBank(api, 1, 2);

    // None of the folders on the path exist, so the save fails and no file appears.
    QFile missingFolder(path(QStringLiteral("no/such/folder/bank.Q7E")));
    QString error;
    QVERIFY(!api.writeEditorFile(1, missingFolder, &error));
    QCOMPARE(error, QStringLiteral("Failed in the file writing."));
    QVERIFY(!QFile::exists(missingFolder.fileName()));

    // A folder where the file should be: it stays, with what it holds.
    QDir(m_dir->path()).mkpath(QStringLiteral("taken.Q7E"));
    writeText(QStringLiteral("taken.Q7E/keep.txt"), "keep");
    QFile folder(path(QStringLiteral("taken.Q7E")));
    error.clear();
    QVERIFY(!api.writeEditorFile(1, folder, &error));
    QCOMPARE(error, QStringLiteral("Failed in the file writing."));
    QVERIFY(QFileInfo(folder.fileName()).isDir());
    QFile kept(path(QStringLiteral("taken.Q7E/keep.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep"));

    // A QFile with no name fails, and the error pointer may be null.
    QFile unnamed;
    QVERIFY(!api.writeEditorFile(1, unnamed, nullptr));
    // Nothing but what the test made is left behind (no temporary files).
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"taken.Q7E"});
}

void TestEditorFile::saveReplacesAnOldFile()
{
    // 300000 bytes of 'x': any leftover run of them would show that the old file was only partly
    // overwritten.
    writeText(QStringLiteral("old.Q7E"), QByteArray(300000, 'x'));
    RemoteMemAPI api;
    fillBank(api, 1, 2);
    const QByteArray bytes = writeFile(api, 1, QStringLiteral("old.Q7E"));
    QVERIFY(bytes.startsWith("<!DOCTYPE"));
    QVERIFY(!bytes.contains("xxx"));
    // The old file is replaced under its own name, and no other file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"old.Q7E"});
}

void TestEditorFile::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("fault");
    // The number after "full:" is the size limit given to FileSizeLimit during the save.
    QTest::newRow("the disk fills up at once") << "full:0";
    QTest::newRow("the disk fills up part way") << "full:100000";
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("a FIFO where the file should be") << "fifo";
}

void TestEditorFile::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, fault);
    RemoteMemAPI api;
    fillBank(api, 1, 2);
    QByteArray old;
    if (fault != "fifo") {
        old = writeFile(api, 1, QStringLiteral("bank.Q7E"));
        // The old file must be over 100000 bytes, so the part-way limit is hit partway through the
        // new save.
        QVERIFY(old.size() > 100000);
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(path("bank.Q7E")).constData(), 0644), 0);
    }
    // New contents, so a save that got through would differ from the old file.
    fillBank(api, 1, 3);

    QFile file(path(QStringLiteral("bank.Q7E")));
    QString error;
    bool saved = true;
    if (fault.startsWith("full:")) {
        // The limit lasts only for this block, so the checks below can read files freely.
        FileSizeLimit limit(rlim_t(fault.mid(5).toLongLong()));
        saved = api.writeEditorFile(1, file, &error);
    } else if (fault == "read-only") {
        ReadOnlyFolder readOnly(m_dir->path());
        // If the folder stays writable despite its permissions, this case cannot fail the save and
        // is skipped.
        if (!readOnly.holds())
            QSKIP("this process can write into a folder without write permission");
        saved = api.writeEditorFile(1, file, &error);
    } else {
        saved = api.writeEditorFile(1, file, &error);
    }
    QVERIFY(!saved);
    QCOMPARE(error, QStringLiteral("Failed in the file writing."));
    // Hidden and system entries are listed too, so no temporary file can go unseen.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
             QStringList{"bank.Q7E"});
    // The FIFO must still be a FIFO, not replaced by a regular file.
    if (fault == "fifo") {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file.fileName()).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        return;
    }
    QFile kept(file.fileName());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
}

void TestEditorFile::knobAndTemplateElements()
{
    RemoteMemAPI api;
    fillBank(api, 1, 2);
    QDomDocument doc;
    // An empty tag name gives the default "controller" tag.
    const QDomElement knob = api.writeKnobElement(doc, 1, 4, 7, QString());
    QCOMPARE(knob.tagName(), QStringLiteral("controller"));
    QStringList children;
    for (QDomElement c = knob.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // A knob element holds exactly these four children in this order.
    QCOMPARE(children, (QStringList{"displayname", "ccnumber", "displayformat", "remotenumber"}));
    QCOMPARE(api.writeKnobElement(doc, 1, 4, 7, QStringLiteral("knobD2")).tagName(), QStringLiteral("knobD2"));

    const QDomElement templ = api.writeTemplateElement(doc, 1, 4, QString());
    QCOMPARE(templ.tagName(), QStringLiteral("template"));
    children.clear();
    for (QDomElement c = templ.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // Name, vstiname and control type come first, then twelve knob elements from knobA1 to knobD3:
    // fifteen children in all.
    QCOMPARE(children.mid(0, 4), (QStringList{"name", "vstiname", "controltype", "knobA1"}));
    QCOMPARE(children.size(), 15);
    QCOMPARE(children.last(), QStringLiteral("knobD3"));

    // Read back elsewhere: a knob into another knob, a template into bank 0.
    QVERIFY(api.readKnobElement(knob, 0, 0, 2, QString()));
    QCOMPARE(api.getValue(MemAddress(0, 0, 2, 1))->value(), api.getValue(MemAddress(1, 4, 7, 1))->value());
    QCOMPARE(api.getString(MemAddress(0, 0, 2, 3)), api.getString(MemAddress(1, 4, 7, 3)));
    // A knob element is refused when its tag differs from the expected one, or when it is null.
    QVERIFY(!api.readKnobElement(knob, 0, 0, 2, QStringLiteral("knobA1"))); // the expected tag differs
    QVERIFY(!api.readKnobElement(QDomElement(), 0, 0, 2, QString())); // nothing parsed
    // A template element read back into template 9 of the edit buffer takes its name from template
    // 4 of bank 1.
    QVERIFY(api.readTemplateElement(templ, 0, 9, QStringLiteral("template")));
    QCOMPARE(api.getString(MemAddress(0, 9, 13)), api.getString(MemAddress(1, 4, 13)));

    // An incomplete knob still writes what it has.
    QDomElement partial = doc.createElement(QStringLiteral("controller"));
    QDomElement cc = doc.createElement(QStringLiteral("ccnumber"));
    cc.appendChild(doc.createTextNode(QStringLiteral("99")));
    partial.appendChild(cc);
    // A knob with only a CC is reported as incomplete, yet its CC of 99 is still written into
    // memory.
    QVERIFY(!api.readKnobElement(partial, 0, 1, 1, QString()));
    QCOMPARE(api.getValue(MemAddress(0, 1, 1, 1))->value(), 99);
}

QTEST_GUILESS_MAIN(TestEditorFile)
#include "tst_editorfile.moc"
