// Folder enumeration, path split, 8-bit strings and known folders.

#include "platform/ansistring.h"
#include "platform/winfind.h"
#include "platform/winpath.h"
#include "platform/winshell.h"

#include "plugindb/fixturetree.h"

#include <QStandardPaths>
#include <QTest>

// Tests of the 8-bit Win32 file calls: folder enumeration order and patterns, path splitting, the
// 8-bit string conversion, known-folder lookup and the module file name.
class TestWinFiles : public QObject
{
    Q_OBJECT

private slots:
    void enumerationIsSortedByBytesAndFollowsLinks();
    void enumerationPatterns();
    void enumerationFailures();
    void splitPath_data();
    void splitPath();
    void splitPathReturnsLongPartsWhole();
    void ansiStringsRoundTrip();
    void knownFolders();
    void moduleFileName();
};

namespace {

// One enumerated entry: its 8-bit name, and whether FILE_ATTRIBUTE_DIRECTORY was set.
struct Listed {
    QByteArray name;
    bool folder;
};

// Collects every entry that FindFirstFileA and FindNextFileA return for a pattern, in the order
// returned. The list is empty when FindFirstFileA fails. If the loop ends for any reason other
// than ERROR_NO_MORE_FILES, a "<unexpected error>" entry is appended so that comparisons of the
// list fail visibly.
QList<Listed> listAll(const QByteArray &pattern)
{
    QList<Listed> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.constData(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        entries.append({QByteArray(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    // The reason is read before FindClose so that no later call can change the last error first.
    const DWORD reason = GetLastError();
    FindClose(find);
    if (reason != ERROR_NO_MORE_FILES)
        entries.append({"<unexpected error>", false});
    return entries;
}

} // namespace

void TestWinFiles::enumerationIsSortedByBytesAndFollowsLinks()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("dir/b.dll"));
    QVERIFY(tree.addFile("dir/a.dll"));
    QVERIFY(tree.addFile("dir/C.dll"));
    // A name with non-ASCII bytes, expected to sort after every ASCII name.
    QVERIFY(tree.addFile(QString::fromUtf8("dir/\xc3\xa4.dll")));
    QVERIFY(tree.addFolder("dir/sub"));
    QVERIFY(tree.addFolder("elsewhere"));
    // One link points to a real folder, the other to a path that is never created.
    QVERIFY(tree.addLink("dir/linked", tree.path("elsewhere")));
    QVERIFY(tree.addLink("dir/dangling", tree.path("nothing-here")));

    // "*.*" matches every entry, including names without a dot and the "." and ".." entries.
    const QList<Listed> entries = listAll(tree.path8("dir") + "/*.*");
    QList<QByteArray> names;
    for (const Listed &entry : entries)
        names.append(entry.name);
    // Byte order: upper case before lower case, 8-bit names last.
    const QList<QByteArray> expected{".", "..", "C.dll", "a.dll", "b.dll", "dangling", "linked", "sub", "\xc3\xa4.dll"};
    QCOMPARE(names, expected);
    // Returns false for a name that is not listed, so a missing entry also fails the positive
    // checks.
    auto isFolder = [&](const QByteArray &name) {
        for (const Listed &entry : entries)
            if (entry.name == name)
                return entry.folder;
        return false;
    };
    QVERIFY(isFolder("sub"));
    QVERIFY(isFolder("linked"));    // the link is followed
    QVERIFY(!isFolder("dangling")); // a link to nothing is a plain entry
    QVERIFY(!isFolder("a.dll"));
}

void TestWinFiles::enumerationPatterns()
{
    FixtureTree tree;
    QVERIFY(tree.addFile("x.dll"));
    QVERIFY(tree.addFile("y.vst3"));
    QVERIFY(tree.addFile("noext"));
    // "*" and "*.*" match alike, "noext" included, giving ".", ".." and the three files.
    QCOMPARE(listAll(tree.path8("") + "*").size(), 5); // ".", "..", three files
    QCOMPARE(listAll(tree.path8("") + "*.*").size(), 5);
    // "*.dll" matches only the one file, and not "." or "..".
    const QList<Listed> dlls = listAll(tree.path8("") + "*.dll");
    QCOMPARE(dlls.size(), 1);
    QCOMPARE(dlls.first().name, QByteArray("x.dll"));
}

void TestWinFiles::enumerationFailures()
{
    FixtureTree tree;
    WIN32_FIND_DATAA data;
    // A missing folder and a folder with no match give different errors, so callers can tell them
    // apart.
    QCOMPARE(FindFirstFileA(tree.path8("missing/*.*").constData(), &data), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
    QCOMPARE(FindFirstFileA(tree.path8("*.xyz").constData(), &data), INVALID_HANDLE_VALUE);
    QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Null and empty patterns fail too. The last error is not checked for them.
    QCOMPARE(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
    QCOMPARE(FindFirstFileA("", &data), INVALID_HANDLE_VALUE);

    // INVALID_HANDLE_VALUE is refused by both calls. So is a pointer that FindFirstFileA never
    // returned, and that case sets ERROR_INVALID_HANDLE.
    QCOMPARE(FindNextFileA(INVALID_HANDLE_VALUE, &data), FALSE);
    QCOMPARE(FindClose(INVALID_HANDLE_VALUE), FALSE);
    int notASearch = 0;
    QCOMPARE(FindClose(&notASearch), FALSE);
    QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
}

void TestWinFiles::splitPath_data()
{
    // Rules shown by the rows: only a path starting with '/' splits. The folder keeps its trailing
    // '/', and the extension starts at the last dot of the last part, dot included. A last part
    // that starts with a dot is all extension.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expectedFolder");
    QTest::addColumn<QByteArray>("expectedName");
    QTest::addColumn<QByteArray>("expectedExtension");

    QTest::newRow("plain") << QByteArray("/p/Vendor/Foo.dll") << true << QByteArray("/p/Vendor/") << QByteArray("Foo")
                           << QByteArray(".dll");
    QTest::newRow("last dot") << QByteArray("/p/Foo.x64.dll") << true << QByteArray("/p/") << QByteArray("Foo.x64")
                              << QByteArray(".dll");
    QTest::newRow("no extension") << QByteArray("/p/Foo") << true << QByteArray("/p/") << QByteArray("Foo")
                                  << QByteArray();
    QTest::newRow("dot in folder only") << QByteArray("/p/a.b/Foo") << true << QByteArray("/p/a.b/")
                                        << QByteArray("Foo") << QByteArray();
    QTest::newRow("hidden") << QByteArray("/p/.vst3") << true << QByteArray("/p/") << QByteArray()
                            << QByteArray(".vst3");
    QTest::newRow("trailing dot") << QByteArray("/p/Foo.") << true << QByteArray("/p/") << QByteArray("Foo")
                                  << QByteArray(".");
    QTest::newRow("folder only") << QByteArray("/p/q/") << true << QByteArray("/p/q/") << QByteArray()
                                 << QByteArray();
    QTest::newRow("root file") << QByteArray("/Foo.dll") << true << QByteArray("/") << QByteArray("Foo")
                               << QByteArray(".dll");
    QTest::newRow("relative") << QByteArray("p/Foo.dll") << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray() << QByteArray();
}

void TestWinFiles::splitPath()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expectedFolder);
    QFETCH(QByteArray, expectedName);
    QFETCH(QByteArray, expectedExtension);
    // Every output starts as "x", so each check proves the part was overwritten. The drive always
    // comes back empty, and a failed split empties the other parts as well.
    QByteArray drive = "x", folder = "x", name = "x", extension = "x";
    QCOMPARE(::splitPath(path, &drive, &folder, &name, &extension), ok);
    QCOMPARE(drive, QByteArray());
    QCOMPARE(folder, expectedFolder);
    QCOMPARE(name, expectedName);
    QCOMPARE(extension, expectedExtension);
    // Parts nobody asked for are simply not written.
    QCOMPARE(::splitPath(path, nullptr, nullptr, nullptr, nullptr), ok);
}

void TestWinFiles::splitPathReturnsLongPartsWhole()
{
    // Each part is longer than MAX_PATH's 260 (402, 300 and 301 bytes) and must come back whole,
    // without truncation.
    const QByteArray folder = "/" + QByteArray(400, 'f') + "/";
    const QByteArray name(300, 'n');
    const QByteArray extension = "." + QByteArray(300, 'e');
    QByteArray gotFolder, gotName, gotExtension;
    QVERIFY(::splitPath(folder + name + extension, nullptr, &gotFolder, &gotName, &gotExtension));
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
    QCOMPARE(gotExtension, extension);
}

void TestWinFiles::ansiStringsRoundTrip()
{
    // A path with non-ASCII characters, which must survive the 8-bit round trip.
    const QString text = QString::fromUtf8("/Plug-ins/Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.dll");
    QCOMPARE(fromAnsi(toAnsi(text)), text);
    // The 8-bit form is the same as QFile::encodeName, the local file-name encoding. An empty byte
    // array gives a null QString.
    QCOMPARE(toAnsi(text), QFile::encodeName(text));
    QCOMPARE(fromAnsi(QByteArray()), QString());
}

void TestWinFiles::knownFolders()
{
    wchar_t buffer[MAX_PATH];
    // CSIDL_APPDATA maps to GenericDataLocation and CSIDL_PERSONAL to DocumentsLocation. An id not
    // in that map, or a null buffer, gives E_FAIL.
    QCOMPARE(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer), S_OK);
    QCOMPARE(QString::fromWCharArray(buffer), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QCOMPARE(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, buffer), S_OK);
    QCOMPARE(QString::fromWCharArray(buffer), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(SHGetFolderPathW(nullptr, 0x7f, nullptr, 0, buffer), E_FAIL);
    QCOMPARE(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_FAIL);
}

void TestWinFiles::moduleFileName()
{
    wchar_t buffer[1024];
    // The returned length leaves out the terminating zero, so it cuts the buffer exactly.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 1024);
    QCOMPARE(QString::fromWCharArray(buffer, int(length)), QCoreApplication::applicationFilePath());

    wchar_t small[4];
    // When the buffer is too small, the call returns its full size, sets ERROR_INSUFFICIENT_BUFFER
    // and ends the buffer with a zero. That leaves 3 characters of the path.
    QCOMPARE(GetModuleFileNameW(nullptr, small, 4), DWORD(4));
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    QCOMPARE(small[3], L'\0');
    QCOMPARE(QString::fromWCharArray(small, 3), QCoreApplication::applicationFilePath().left(3));
}

QTEST_GUILESS_MAIN(TestWinFiles)
#include "tst_winfiles.moc"
