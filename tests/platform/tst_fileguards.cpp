// Reading and replacing files safely, and the look at an XML file before
// the DOM builder sees it.

#include "common/filesystemfaults.h"

#include "platform/safefile.h"
#include "platform/xmlguard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class TestFileGuards : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsOnlyRegularFiles();
    // Tests marked with QFETCH pull their rows from the matching _data slot that QtTest runs
    // first.
    void replaceWritesThroughLinksAndLeavesNothingBehind();
    void replaceRefusesWhatIsNotARegularFile();
    void replaceKeepsTheOldFileWhenTheDiskFills();
    void replaceKeepsTheOldFileInAReadOnlyFolder();
    void addedNameKeepsTheFileInPlace();
    void addedNameIsACopyWhereNoLinkCanBeMade();

    void xmlLimits_data();
    void xmlLimits();
    void xmlLimitsAreQuickOnHostileShapes();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void write(const QString &name, const QByteArray &bytes);
    QByteArray contents(const QString &name) const;
    QStringList entries() const
    {
        // Hidden and system entries are listed too, so a leftover temporary file or FIFO shows up
        // in the tests' final comparisons of what the folder holds.
        return QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden);
    }

    // Replaced by init() before each test; the QTemporaryDir it drops removes its folder, so every
    // test starts in an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileGuards::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileGuards::write(const QString &name, const QByteArray &bytes)
{
    QFile out(path(name));
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

QByteArray TestFileGuards::contents(const QString &name) const
{
    QFile in(path(name));
    // A marker that no test writes, so a file that cannot be opened never compares equal to
    // expected contents, not even to an empty array.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
}

void TestFileGuards::readsOnlyRegularFiles()
{
    write("file", "some bytes");
    QVERIFY(QFile::link(path("file"), path("link")));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);

    // Starts non-empty so the test shows that each read overwrites the buffer rather than
    // appending to it.
    QByteArray bytes = "stale";
    QCOMPARE(readRegularFile(path("file"), 100, &bytes), FileReadResult::Read);
    QCOMPARE(bytes, QByteArray("some bytes"));
    QCOMPARE(readRegularFile(path("link"), 100, &bytes), FileReadResult::Read);
    QCOMPARE(bytes, QByteArray("some bytes"));
    // "some bytes" is exactly 10 bytes: a limit of 10 still reads it, while 9 gives TooLarge and
    // leaves the buffer empty.
    QCOMPARE(readRegularFile(path("file"), 10, &bytes), FileReadResult::Read);
    QCOMPARE(readRegularFile(path("file"), 9, &bytes), FileReadResult::TooLarge);
    QVERIFY(bytes.isEmpty());
    QCOMPARE(readRegularFile(path("nothing"), 100, &bytes), FileReadResult::Missing);
    QCOMPARE(readRegularFile(QString(), 100, &bytes), FileReadResult::Missing);
    QCOMPARE(readRegularFile(path("folder"), 100, &bytes), FileReadResult::NotOpened);
    // A FIFO without a writer: refused at once instead of waiting for one.
    QCOMPARE(readRegularFile(path("fifo"), 100, &bytes), FileReadResult::NotOpened);

    // A link to a regular file and a missing path both count as not non-regular; only the folder
    // and the FIFO do.
    QVERIFY(!existsAsNonRegularFile(path("file")));
    QVERIFY(!existsAsNonRegularFile(path("link")));
    QVERIFY(!existsAsNonRegularFile(path("nothing")));
    QVERIFY(existsAsNonRegularFile(path("folder")));
    QVERIFY(existsAsNonRegularFile(path("fifo")));
}

void TestFileGuards::replaceWritesThroughLinksAndLeavesNothingBehind()
{
    QVERIFY(replaceFile(path("new"), "first"));
    QCOMPARE(contents("new"), QByteArray("first"));
    // The second content is far longer than the first, so a replace that kept stale trailing bytes
    // or truncated would fail the comparison.
    QVERIFY(replaceFile(path("new"), QByteArray(100000, 'x')));
    QCOMPARE(contents("new"), QByteArray(100000, 'x'));

    QVERIFY(QFile::link(path("new"), path("link")));
    QVERIFY(replaceFile(path("link"), "through"));
    // Replacing through the link keeps the link itself a symlink and changes the file it points
    // to.
    QVERIFY(QFileInfo(path("link")).isSymLink());
    QCOMPARE(contents("new"), QByteArray("through"));

    QVERIFY(!replaceFile(QString(), "x"));
    QVERIFY(!replaceFile(path("no/such/folder/file"), "x"));
    // Only the two names made above remain: neither the failed calls nor the successful replaces
    // left a temporary file behind.
    QCOMPARE(entries(), (QStringList{"link", "new"}));
}

void TestFileGuards::replaceRefusesWhatIsNotARegularFile()
{
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QVERIFY(QFile::link(path("fifo"), path("link to fifo")));

    for (const char *name : {"fifo", "folder", "link to fifo"})
        QVERIFY2(!replaceFile(path(name), "x"), name);
    struct stat info;
    // ::stat follows links, so this checks that the FIFO itself was not swapped for a regular
    // file.
    QCOMPARE(::stat(QFile::encodeName(path("fifo")).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QVERIFY(QFileInfo(path("link to fifo")).isSymLink());
    QVERIFY(QFileInfo(path("folder")).isDir());
    QCOMPARE(entries(), (QStringList{"fifo", "folder", "link to fifo"}));
}

void TestFileGuards::replaceKeepsTheOldFileWhenTheDiskFills()
{
    const QByteArray old(50000, 'o');
    write("file", old);
    // Room for nothing at all, and room for part of the new file.
    for (rlim_t room : {rlim_t(0), rlim_t(20000)}) {
        bool replaced = true;
        {
            FileSizeLimit limit(room);
            replaced = replaceFile(path("file"), QByteArray(80000, 'n'));
        }
        QVERIFY2(!replaced, qPrintable(QString::number(room)));
        QCOMPARE(contents("file"), old);
        QCOMPARE(entries(), QStringList{"file"});
    }
}

void TestFileGuards::replaceKeepsTheOldFileInAReadOnlyFolder()
{
    write("file", "old");
    bool replaced = true;
    {
        ReadOnlyFolder readOnly(m_dir->path());
        // Where the process ignores folder permissions the refusal cannot be provoked, so the test
        // is skipped instead of failing.
        if (!readOnly.holds())
            QSKIP("this process can write into a folder without write permission");
        replaced = replaceFile(path("file"), "new");
    }
    QVERIFY(!replaced);
    QCOMPARE(contents("file"), QByteArray("old"));
    QCOMPARE(entries(), QStringList{"file"});
}

// A second name for a file leaves the file where it is and replaces
// nothing; through a link it names the file the link leads to.
void TestFileGuards::addedNameKeepsTheFileInPlace()
{
    write("file", "old");
    QVERIFY(addFileName(path("file"), path("second")));
    // After the replace the two names part: "file" has the new content while "second" keeps the
    // old, so the replace puts a new file under the name instead of writing into the shared one.
    QVERIFY(replaceFile(path("file"), "new"));
    QCOMPARE(contents("file"), QByteArray("new"));
    QCOMPARE(contents("second"), QByteArray("old"));

    // An existing second name is refused and left as it was.
    QVERIFY(!addFileName(path("file"), path("second")));
    QCOMPARE(contents("second"), QByteArray("old"));
    QVERIFY(QFile::link(path("file"), path("link")));
    QVERIFY(addFileName(path("link"), path("third")));
    // Through a link the new name is a plain file whose content follows the link's target.
    QVERIFY(!QFileInfo(path("third")).isSymLink());
    QCOMPARE(contents("third"), QByteArray("new"));
    QVERIFY(!addFileName(path("nothing"), path("fourth")));
    QVERIFY(!addFileName(QString(), path("fourth")));
    QVERIFY(!addFileName(path("file"), QString()));
    QCOMPARE(entries(), (QStringList{"file", "link", "second", "third"}));
}

// Where the kernel refuses a link (here its protection of a file that the
// user neither owns nor may write), the second name is a copy.
void TestFileGuards::addedNameIsACopyWhereNoLinkCanBeMade()
{
    write("file", "theirs");
    const QByteArray file = QFile::encodeName(path("file"));
    // If ownership cannot be handed to another user, the kernel's link protection cannot be
    // provoked, and the test is skipped.
    if (::chown(file.constData(), 65534, 65534) != 0)
        QSKIP("this process cannot give a file away");
    QCOMPARE(::chmod(file.constData(), 0444), 0);
    bool added = false;
    {
        const FilePermissionsHold asAnyUser;
        const QByteArray probe = QFile::encodeName(path("probe"));
        // A direct probe: the test goes on only if the kernel refuses this link with EPERM; a
        // probe that succeeded is removed first.
        if (::link(file.constData(), probe.constData()) == 0 || errno != EPERM) {
            ::unlink(probe.constData());
            QSKIP("the kernel links files the user does not own");
        }
        added = addFileName(path("file"), path("second"));
    }
    QVERIFY(added);
    QCOMPARE(contents("second"), QByteArray("theirs"));
    struct stat first;
    struct stat second;
    QCOMPARE(::stat(file.constData(), &first), 0);
    QCOMPARE(::stat(QFile::encodeName(path("second")).constData(), &second), 0);
    // Different inode numbers prove "second" is a copy, not a hard link.
    QVERIFY(first.st_ino != second.st_ino);
    QCOMPARE(entries(), (QStringList{"file", "second"}));
}

// A document in UTF-16 with its byte order mark, as Qt reads it.
static QByteArray utf16(const char *xml)
{
    const QString text = QString::fromLatin1(xml);
    // The FF FE mark, followed by the text's 16-bit code units in host byte order; each Latin-1
    // character is one unit, hence size() * 2 bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

void TestFileGuards::xmlLimits_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The line on which the checker refuses; the limits in xmlLimits() are depth 4, 10 elements, 3
    // attributes.
    QTest::addColumn<qint64>("line");   // 0: accepted
    QTest::addColumn<QString>("message");

    QTest::newRow("inside every limit")
        << QByteArray("<!DOCTYPE d>\n<a x='1' y=\"2\" z='3'><b><c><d/></c></b></a>\n") << qint64(0) << QString();
    QTest::newRow("too deep") << QByteArray("<a>\n<b>\n<c>\n<d>\n<e/></d></c></b></a>") << qint64(5)
                              << "Elements are nested deeper than 4 levels.";
    QTest::newRow("too many elements")
        << QByteArray("<a>\n") + QByteArray("<b/>").repeated(9) + "\n<c/>\n</a>" << qint64(3)
        << "The document has more than 10 elements.";
    QTest::newRow("too many attributes") << QByteArray("<a>\n<b\n p='1' q='2' r='3' s='4'/></a>") << qint64(2)
                                         << "An element has more than 3 attributes.";
    // xmlns, xmlns:p, p:x and y make four attributes on one element.
    QTest::newRow("namespace declarations count")
        << QByteArray("<a xmlns='u' xmlns:p='v' p:x='1' y='2'/>") << qint64(1) << "An element has more than 3 attributes.";
    QTest::newRow("equals signs in values, comments, CDATA and PIs are not attributes")
        << QByteArray("<?xml version='1.0' encoding='UTF-8'?><!-- a=1 b=2 c=3 d=4 --><a x='=' y=\"==>==\">"
                      "<![CDATA[ <b p=1 q=2 r=3 s=4> ]]><?pi e=1 f=2 g=3 h=4?></a>")
        << qint64(0) << QString();
    QTest::newRow("each declaration of an internal subset on its own")
        << QByteArray("<!DOCTYPE a [<!ENTITY e1 'v'><!ENTITY e2 'v'><!ENTITY e3 'v'>\n"
                      "<!ENTITY e4 'v'>]><a>&e1;</a>")
        << qint64(0) << QString();
    // The < before b ends a's count at two attributes, and b starts its own count at zero.
    QTest::newRow("a stray < ends the count of a broken tag")
        << QByteArray("<a p=1 q=2 <b r=3 s=4/></a>") << qint64(0) << QString();
    QTest::newRow("self-closing tags and > in values")
        << QByteArray("<a x='>'><b/><b y=\"/\"></b><c></c><d/></a>") << qint64(0) << QString();
    QTest::newRow("elements that entities make count")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"<b/><b/><b/><b/>\">]>\n<a>&e;&e;&e;</a>") << qint64(2)
        << "The document has more than 10 elements.";
    QTest::newRow("UTF-16 inside every limit") << utf16("<a x='1'><b><c/></b></a>") << qint64(0) << QString();
    QTest::newRow("UTF-16 too deep") << utf16("<a>\n<b>\n<c>\n<d>\n<e/></d></c></b></a>") << qint64(5)
                                     << "Elements are nested deeper than 4 levels.";
    QTest::newRow("UTF-16 too many attributes")
        << utf16("<a p='1' q='2' r='3' s='4'/>") << qint64(1) << "An element has more than 3 attributes.";
    // Only limits are checked here; the mismatched </a> is for the DOM parser to report.
    QTest::newRow("not well-formed is left to the parser") << QByteArray("<a><b></a>") << qint64(0) << QString();
    QTest::newRow("empty") << QByteArray() << qint64(0) << QString();
}

void TestFileGuards::xmlLimits()
{
    QFETCH(QByteArray, xml);
    QFETCH(qint64, line);
    QFETCH(QString, message);

    const std::optional<XmlRefusal> refusal = checkXmlLimits(xml, XmlLimits{4, 10, 3});
    if (line == 0) {
        // A refusal where none was expected prints its message.
        QVERIFY2(!refusal, refusal ? qPrintable(refusal->message) : "");
        return;
    }
    QVERIFY(refusal);
    QCOMPARE(refusal->line, line);
    QCOMPARE(refusal->message, message);
}

// The shapes that take Qt's DOM builder minutes are refused in well under a
// second each (a generous bound, so a loaded machine does not fail it).
void TestFileGuards::xmlLimitsAreQuickOnHostileShapes()
{
    // Each document below breaks exactly one limit by far: 100000 levels against 64, 100000
    // attributes against 64, 4000001 elements and, through the entity, 1000 × 1000 elements
    // against 200000.
    const XmlLimits limits{64, 200000, 64};
    const QByteArray deep = QByteArray("<g>").repeated(100000) + QByteArray("</g>").repeated(100000);
    QByteArray attributes = "<a";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "='x'";
    attributes += "/>";
    const QByteArray many = "<a>" + QByteArray("<b/>").repeated(4000000) + "</a>";
    const QByteArray expanded = "<!DOCTYPE a [<!ENTITY e \"" + QByteArray("<b/>").repeated(1000) + "\">]><a>"
                                + QByteArray("&e;").repeated(1000000) + "</a>";

    for (const QByteArray *xml : std::initializer_list<const QByteArray *>{&deep, &attributes, &many, &expanded}) {
        QDeadlineTimer deadline(10000);
        // Here a refusal is expected for each document, and the timer checks it came within 10
        // seconds.
        QVERIFY(checkXmlLimits(*xml, limits));
        QVERIFY(!deadline.hasExpired());
    }
}

// Runs the tests with a QCoreApplication, without starting a GUI.
QTEST_GUILESS_MAIN(TestFileGuards)
#include "tst_fileguards.moc"
