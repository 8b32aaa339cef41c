// The App Paths store that stands in for the registry.

#include "platform/winregistry.h"

#include "plugindb/fixturetree.h"

#include <QStandardPaths>
#include <QTest>

// Each test gets a fresh FixtureTree whose root is named in EDITOR_APP_PATHS_DIR, so the registry
// calls below answer from files in that folder: the file named after an App Paths entry holds that
// key's values as "Name=value" lines.
class TestWinRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keysAndValueNamesMatchWithoutCase();
    void sizesAndShortBuffers();
    void valueTypes_data();
    void valueTypes();
    void missingKeysAndValues();
    void otherKeysDoNotExist_data();
    void otherKeysDoNotExist();
    void badHandles();
    void defaultStoreIsUnderTheConfigFolder();

private:
    static QByteArray appPaths(const char *entry)
    {
        // For example, appPaths("Host.exe") gives the key path
        // "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Host.exe", which the tests open
        // under HKEY_LOCAL_MACHINE.
        return QByteArray("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + entry;
    }
    // Reads a value through a buffer of the size the editor uses.
    static LONG readValue(const QByteArray &key, const char *value, DWORD *type, QByteArray *data);

    // Owned by the test: created in init() and deleted in cleanup(), so no entry carries over from
    // one test function or data row to the next.
    FixtureTree *m_store = nullptr;
};

// An open failure is returned unchanged. *data is set only on success, so after a failed read it
// still holds whatever it held before. The key is closed whatever the query returns.
LONG TestWinRegistry::readValue(const QByteArray &keyName, const char *value, DWORD *type, QByteArray *data)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.constData(), 0, KEY_QUERY_VALUE, &key);
    if (result != ERROR_SUCCESS)
        return result;
    // A string value of 259 characters plus its NUL is the longest that fits.
    BYTE buffer[260];
    DWORD size = sizeof buffer;
    result = RegQueryValueExA(key, value, nullptr, type, buffer, &size);
    if (result == ERROR_SUCCESS)
        *data = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    RegCloseKey(key);
    return result;
}

void TestWinRegistry::init()
{
    m_store = new FixtureTree;
    // This must be set before any registry call in the test, since that is how the store finds its
    // folder.
    qputenv("EDITOR_APP_PATHS_DIR", QFile::encodeName(m_store->root()));
}

void TestWinRegistry::cleanup()
{
    // Removed before the folder is deleted, so the next test starts from the default folder until
    // its own init() sets the variable again.
    qunsetenv("EDITOR_APP_PATHS_DIR");
    delete m_store;
    m_store = nullptr;
}

void TestWinRegistry::keysAndValueNamesMatchWithoutCase()
{
    // The comment line and the blank line are skipped, the CRLF endings are not part of the
    // values, and a value after the blank line is still read.
    QVERIFY(m_store->addFile("Cantor 13.exe", "# comment\r\nPath=/opt/Cantor 13/Cantor 13\r\n\r\nOther=x\r\n"));
    DWORD type = REG_NONE;
    QByteArray data;
    QCOMPARE(readValue(appPaths("cantor 13.EXE"), "path", &type, &data), LONG(ERROR_SUCCESS));
    QCOMPARE(type, REG_SZ);
    // The path has 24 characters, plus the NUL the store appends to a string value: 25 bytes.
    QCOMPARE(data, QByteArray("/opt/Cantor 13/Cantor 13\0", 25));
    // The key path itself is matched without case too.
    QCOMPARE(readValue("software\\MICROSOFT\\windows\\currentversion\\app paths\\Cantor 13.exe", "Other", &type,
                       &data),
             LONG(ERROR_SUCCESS));
    QCOMPARE(data, QByteArray("x\0", 2));
}

void TestWinRegistry::sizesAndShortBuffers()
{
    // 259 characters and the NUL fill the editor's 260-byte buffer exactly;
    // one more does not fit.
    const QByteArray fits = "/" + QByteArray(258, 'a');
    // fits is 1 + 258 = 259 characters, so 260 bytes with its NUL; tooLong is 260 characters and
    // needs 261.
    const QByteArray tooLong = "/" + QByteArray(259, 'a');
    QVERIFY(m_store->addFile("Fits.exe", "Path=" + fits + "\n"));
    QVERIFY(m_store->addFile("TooLong.exe", "Path=" + tooLong + "\n"));

    DWORD type = REG_NONE;
    QByteArray data;
    QCOMPARE(readValue(appPaths("Fits.exe"), "Path", &type, &data), LONG(ERROR_SUCCESS));
    QCOMPARE(data.size(), 260);
    // The read fails, so data keeps the 260 bytes from the Fits read.
    QCOMPARE(readValue(appPaths("TooLong.exe"), "Path", &type, &data), LONG(ERROR_MORE_DATA));

    HKEY key = nullptr;
    QCOMPARE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, appPaths("TooLong.exe").constData(), 0, KEY_QUERY_VALUE, &key),
             LONG(ERROR_SUCCESS));
    DWORD size = 0;
    // A null data pointer asks only for the size: 260 characters plus the NUL gives 261.
    QCOMPARE(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
    QCOMPARE(size, DWORD(261));
    BYTE small[8];
    size = sizeof small;
    // With a buffer that is too short, the query reports the size it needs rather than the size it
    // was given.
    QCOMPARE(RegQueryValueExA(key, "Path", nullptr, &type, small, &size), LONG(ERROR_MORE_DATA));
    QCOMPARE(size, DWORD(261));
    QCOMPARE(RegCloseKey(key), LONG(ERROR_SUCCESS));
}

// An optional ":TYPE" after the value name picks the type, matched without case. REG_DWORD takes a
// hex number and yields its four bytes low byte first, so 0x01020304 gives 04 03 02 01. REG_BINARY
// takes hex byte pairs, so 2f78 gives "/x". Only the string types get a NUL appended.
void TestWinRegistry::valueTypes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<LONG>("result");
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("string") << QByteArray("Path=/x") << LONG(ERROR_SUCCESS) << REG_SZ << QByteArray("/x\0", 3);
    QTest::newRow("typed string") << QByteArray("Path:REG_SZ=/x") << LONG(ERROR_SUCCESS) << REG_SZ
                                  << QByteArray("/x\0", 3);
    QTest::newRow("expandable") << QByteArray("Path:reg_expand_sz=%X%") << LONG(ERROR_SUCCESS) << REG_EXPAND_SZ
                                << QByteArray("%X%\0", 4);
    QTest::newRow("dword") << QByteArray("Path:REG_DWORD=0x01020304") << LONG(ERROR_SUCCESS) << REG_DWORD
                           << QByteArray("\x04\x03\x02\x01", 4);
    QTest::newRow("binary") << QByteArray("Path:REG_BINARY=2f78") << LONG(ERROR_SUCCESS) << REG_BINARY
                            << QByteArray("/x");
    QTest::newRow("empty string") << QByteArray("Path=") << LONG(ERROR_SUCCESS) << REG_SZ << QByteArray("\0", 1);
    // Lines that do not parse are left out: the value is missing.
    QTest::newRow("unknown type") << QByteArray("Path:REG_FOO=/x") << LONG(ERROR_FILE_NOT_FOUND) << REG_NONE
                                  << QByteArray();
    QTest::newRow("bad dword") << QByteArray("Path:REG_DWORD=abc") << LONG(ERROR_FILE_NOT_FOUND) << REG_NONE
                               << QByteArray();
    QTest::newRow("no equals sign") << QByteArray("Path") << LONG(ERROR_FILE_NOT_FOUND) << REG_NONE
                                    << QByteArray();
}

void TestWinRegistry::valueTypes()
{
    QFETCH(QByteArray, line);
    QFETCH(LONG, result);
    QVERIFY(m_store->addFile("Host.exe", line + "\n"));
    DWORD type = REG_NONE;
    QByteArray data;
    // type and data are checked only on success, because a failed read leaves them unset.
    QCOMPARE(readValue(appPaths("Host.exe"), "Path", &type, &data), result);
    if (result == LONG(ERROR_SUCCESS)) {
        QTEST(type, "type");
        QTEST(data, "data");
    }
}

void TestWinRegistry::missingKeysAndValues()
{
    QVERIFY(m_store->addFile("Host.exe", "Path=/x\n"));
    DWORD type = REG_NONE;
    QByteArray data;
    QCOMPARE(readValue(appPaths("Other.exe"), "Path", &type, &data), LONG(ERROR_FILE_NOT_FOUND));
    QCOMPARE(readValue(appPaths("Host.exe"), "Missing", &type, &data), LONG(ERROR_FILE_NOT_FOUND));

    // A key opened without the right to read values answers no query.
    HKEY key = nullptr;
    // Opening with no access rights succeeds; the missing KEY_QUERY_VALUE right shows up only at
    // the query.
    QCOMPARE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, appPaths("Host.exe").constData(), 0, 0, &key), LONG(ERROR_SUCCESS));
    DWORD size = 0;
    QCOMPARE(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), LONG(ERROR_ACCESS_DENIED));
    RegCloseKey(key);
}

// Only a direct child of the App Paths key is a key. The key itself, other paths, a subkey, and
// names that climb out with ".." are all not found.
void TestWinRegistry::otherKeysDoNotExist_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("the App Paths key itself") << QByteArray("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
    QTest::newRow("another key") << QByteArray("SOFTWARE\\Vendor\\Host.exe");
    QTest::newRow("one level too deep") << appPaths("Host.exe\\Sub");
    QTest::newRow("leaves the store") << appPaths("../Host.exe");
    QTest::newRow("parent") << appPaths("..");
}

void TestWinRegistry::otherKeysDoNotExist()
{
    QFETCH(QByteArray, key);
    QVERIFY(m_store->addFile("Host.exe", "Path=/x\n"));
    HKEY handle = nullptr;
    QCOMPARE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.constData(), 0, KEY_QUERY_VALUE, &handle),
             LONG(ERROR_FILE_NOT_FOUND));
    // A failed open leaves the handle null.
    QVERIFY(!handle);
    // The same entry under HKEY_CURRENT_USER is not found: the store answers only under
    // HKEY_LOCAL_MACHINE.
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, appPaths("Host.exe").constData(), 0, KEY_QUERY_VALUE, &handle),
             LONG(ERROR_FILE_NOT_FOUND));
}

void TestWinRegistry::badHandles()
{
    DWORD size = 0;
    // Neither a null handle nor a predefined root key is an opened key, so querying or closing one
    // fails. A null output pointer makes the open itself fail.
    QCOMPARE(RegQueryValueExA(nullptr, "Path", nullptr, nullptr, nullptr, &size), LONG(ERROR_INVALID_HANDLE));
    QCOMPARE(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Path", nullptr, nullptr, nullptr, &size),
             LONG(ERROR_INVALID_HANDLE));
    QCOMPARE(RegCloseKey(HKEY_LOCAL_MACHINE), LONG(ERROR_INVALID_HANDLE));
    QCOMPARE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, appPaths("Host.exe").constData(), 0, KEY_QUERY_VALUE, nullptr),
             LONG(ERROR_INVALID_PARAMETER));
}

void TestWinRegistry::defaultStoreIsUnderTheConfigFolder()
{
    // Without the variable the store lies under the generic config location; with it, the folder
    // is exactly the variable's value. cleanup() unsets the variable again afterwards.
    qunsetenv("EDITOR_APP_PATHS_DIR");
    QVERIFY(appPathsStoreFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
    qputenv("EDITOR_APP_PATHS_DIR", "/somewhere/else");
    QCOMPARE(appPathsStoreFolder(), QStringLiteral("/somewhere/else"));
}

// The store and registry calls need no GUI, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestWinRegistry)
#include "tst_winregistry.moc"
