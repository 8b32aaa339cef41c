// Opening a document the way the Windows shell does: the result codes the
// help command tells failures by, the separators the caller writes, and the
// opener the desktop provides.

#include "platform/winshell.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::intptr_t code(HINSTANCE result) { return reinterpret_cast<std::intptr_t>(result); }

std::wstring wide(const QString &text) { return text.toStdWString(); }

// The path as Windows code writes it.
QString backslashed(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

} // namespace

class TestWinShell : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setDocumentOpenerForTesting({}); }
    void results_data();
    void results();
    void desktopWithoutProgram();
};

void TestWinShell::results_data()
{
    QTest::addColumn<QString>("operation"); // null for no operation
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("openerAgrees");
    QTest::addColumn<int>("expected"); // 33 stands for "any success"
    QTest::addColumn<bool>("openerAsked");

    QTest::newRow("opened") << "open" << true << true << 33 << true;
    QTest::newRow("no operation is open") << QString() << true << true << 33 << true;
    QTest::newRow("refused") << "open" << true << false << SE_ERR_NOASSOC << true;
    QTest::newRow("missing file") << "open" << false << true << int(ERROR_FILE_NOT_FOUND) << false;
    QTest::newRow("other operation") << "print" << true << true << SE_ERR_NOASSOC << false;
}

void TestWinShell::results()
{
    QFETCH(QString, operation);
    QFETCH(bool, exists);
    QFETCH(bool, openerAgrees);
    QFETCH(int, expected);
    QFETCH(bool, openerAsked);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Some Manual.pdf"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    QList<QUrl> asked;
    setDocumentOpenerForTesting([&](const QUrl &url) {
        asked.append(url);
        return openerAgrees;
    });

    const std::wstring file = wide(backslashed(path));
    const std::wstring verb = wide(operation);
    const HINSTANCE result = ShellExecuteW(nullptr, operation.isNull() ? nullptr : verb.c_str(), file.c_str(),
                                           nullptr, nullptr, SW_SHOWNORMAL);
    if (expected > 32)
        QVERIFY2(code(result) > 32, qPrintable(QString::number(code(result))));
    else
        QCOMPARE(code(result), std::intptr_t(expected));
    // The opener gets the file itself: the backslashes are separators again.
    QCOMPARE(asked, openerAsked ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
}

void TestWinShell::desktopWithoutProgram()
{
    QCOMPARE(code(ShellExecuteW(nullptr, L"open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)),
             std::intptr_t(ERROR_FILE_NOT_FOUND));
    QCOMPARE(code(ShellExecuteW(nullptr, L"open", L"", nullptr, nullptr, SW_SHOWNORMAL)),
             std::intptr_t(ERROR_FILE_NOT_FOUND));
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is known to have no program for documents");
    // Without a test opener the desktop is asked; the offscreen platform
    // has no program for any document.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(code(ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
             std::intptr_t(SE_ERR_NOASSOC));
}

QTEST_MAIN(TestWinShell)
#include "tst_winshell.moc"
