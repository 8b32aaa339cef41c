// The real editor on a real X server (the test runs under xvfb-run, on the
// xcb platform like the editor it starts): the window appears where its
// settings put it and shows its background, xdotool drags it by the
// background and closes it with its own close button, and the new position
// is in the settings afterwards. The screen is saved to
// gallery/shell/editor-x11.png in the build folder for a person to look at.

#include "common/gallery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kEditor = QStringLiteral(EDITOR_BIN_DIR "/tarv-remote-editor");

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The window's place on the screen, as the X server has it.
QRect windowGeometry(const QString &window)
{
    QRect geometry;
    const QStringList lines = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                  .split(QLatin1Char('\n'));
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString &line : lines) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            x = value.toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = value.toInt();
        else if (line.startsWith(QLatin1String("WIDTH=")))
            width = value.toInt();
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            height = value.toInt();
    }
    return QRect(x, y, width, height);
}

QImage grabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The cell of the editor's images shown in the window's bottom-right corner,
// where the full form's background shows.
QString cornerCell(const QImage &screen, const QRect &window)
{
    const std::optional<assets::CellId> cell =
        gallery::cellShown(screen, QRect(window.topLeft() + QPoint(460, 458), QSize(10, 7)));
    return cell ? QStringLiteral("%1 %2,%3").arg(cell->imageName()).arg(cell->column).arg(cell->row)
                : QStringLiteral("none");
}

void mouse(const QStringList &arguments) { xdotool(arguments); }

} // namespace

class TestEditorX11 : public QObject
{
    Q_OBJECT

private slots:
    void dragAndClose();
};

void TestEditorX11::dragAndClose()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir folders(root.path());
    for (const char *folder : {"runtime", "config/Zorvik", "data", "home"})
        QVERIFY(folders.mkpath(QString::fromLatin1(folder)));
    QVERIFY(QFile::setPermissions(folders.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString settingsFile = folders.filePath("config/Zorvik/TARV3_TARV5RemoteEditor.conf");
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue("PortName", "Not Assigned");
        settings.setValue("WindowX", 200);
        settings.setValue("WindowY", 150);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", folders.filePath("runtime"));
    environment.insert("XDG_CONFIG_HOME", folders.filePath("config"));
    environment.insert("XDG_DATA_HOME", folders.filePath("data"));
    environment.insert("HOME", folders.filePath("home"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("EDITOR_MIDI_DRIVER", "virtual");
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(kEditor);
    QVERIFY(editor.waitForStarted());
    const auto stop = qScopeGuard([&editor] {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished();
        }
    });

    QString window;
    const QString pid = QString::number(editor.processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = xdotool({"search", "--onlyvisible", "--pid", pid}).section(QLatin1Char('\n'), 0, 0)).isEmpty(),
        30000);
    QRect geometry = windowGeometry(window);
    QCOMPARE(geometry, QRect(200, 150, 470, 465));
    QTRY_COMPARE_WITH_TIMEOUT(cornerCell(grabScreen(), geometry), QStringLiteral("tarv_bak_1 0,0"), 10000);

    const QImage screen = grabScreen();
    const QDir gallery(QDir::cleanPath(QStringLiteral(EDITOR_BIN_DIR "/../gallery/shell")));
    QVERIFY(QDir().mkpath(gallery.path()));
    QVERIFY(screen.save(gallery.filePath("editor-x11.png")));

    // Dragged by its background, between the menu bar and the pages.
    const QPoint grip = geometry.topLeft() + QPoint(300, 30);
    const QPoint by(150, 100);
    mouse({"mousemove", "--sync", QString::number(grip.x()), QString::number(grip.y())});
    mouse({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = grip + by * step / 5;
        mouse({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }
    mouse({"mouseup", "1"});
    const QRect moved(geometry.topLeft() + by, geometry.size());
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window), moved, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cornerCell(grabScreen(), moved), QStringLiteral("tarv_bak_1 0,0"), 10000);
    QCOMPARE(cornerCell(grabScreen(), geometry.translated(-by)), QStringLiteral("none"));
    QVERIFY(grabScreen().save(gallery.filePath("editor-x11-moved.png")));

    // Its own close button, top left.
    const QPoint close = moved.topLeft() + QPoint(26, 13);
    mouse({"mousemove", "--sync", QString::number(close.x()), QString::number(close.y())});
    mouse({"click", "1"});
    QVERIFY(editor.waitForFinished(15000));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);

    QSettings saved(settingsFile, QSettings::IniFormat);
    QCOMPARE(saved.value("WindowX").toInt(), moved.x());
    QCOMPARE(saved.value("WindowY").toInt(), moved.y());
}

QTEST_MAIN(TestEditorX11)
#include "tst_editorx11.moc"
