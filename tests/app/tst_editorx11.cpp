// The real editor on a real X server (the test runs under xvfb-run, on the
// xcb platform like the editor it starts): the window appears where its
// settings put it and shows its background, xdotool drags it by the
// background and closes it with its own close button, and the new position
// is in the settings afterwards. The screen is saved to
// gallery/shell/editor-x11.png in the build folder for a person to look at.

#include "common/editorprocess.h"
#include "common/gallery.h"
#include "common/xdotool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage grabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// Whether the editor's window at `window` shows the full form's
// background, told by the parts of it that no widget covers: the title and
// the frame's right edge.
bool showsBackground(const QImage &screen, const QRect &window)
{
    const QRegion uncovered = QRegion(190, 4, 264, 19) + QRegion(457, 0, 13, 465);
    return bool(gallery::cellShown(screen, window, QStringLiteral("tarv_bak_1"), uncovered));
}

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
    EditorProcess program(root.path());
    QVERIFY(program.ok());
    program.setSetting("PortName", "Not Assigned");
    program.setSetting("WindowX", 200);
    program.setSetting("WindowY", 150);
    QVERIFY(program.start());
    QProcess &editor = program.process();

    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = xdo::findWindow({"--pid", program.pid()})).isEmpty(), 30000);
    QRect geometry = xdo::windowGeometry(window);
    QCOMPARE(geometry, QRect(200, 150, 470, 465));
    QTRY_VERIFY_WITH_TIMEOUT(showsBackground(grabScreen(), geometry), 10000);

    const QImage screen = grabScreen();
    const QDir gallery(QDir::cleanPath(QStringLiteral(EDITOR_BIN_DIR "/../gallery/shell")));
    QVERIFY(QDir().mkpath(gallery.path()));
    QVERIFY(screen.save(gallery.filePath("editor-x11.png")));

    // Dragged by its background, between the menu bar and the pages.
    const QPoint grip = geometry.topLeft() + QPoint(300, 30);
    const QPoint by(150, 100);
    xdo::moveMouse(grip);
    xdo::run({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
        xdo::moveMouse(grip + by * step / 5);
    }
    xdo::run({"mouseup", "1"});
    const QRect moved(geometry.topLeft() + by, geometry.size());
    QTRY_COMPARE_WITH_TIMEOUT(xdo::windowGeometry(window), moved, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(showsBackground(grabScreen(), moved), 10000);
    QVERIFY(!showsBackground(grabScreen(), geometry.translated(-by)));
    QVERIFY(grabScreen().save(gallery.filePath("editor-x11-moved.png")));

    // Its own close button, top left.
    const QPoint close = moved.topLeft() + QPoint(26, 13);
    xdo::click(close);
    QVERIFY(editor.waitForFinished(15000));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);

    QSettings saved(program.settingsFile(), QSettings::IniFormat);
    QCOMPARE(saved.value("WindowX").toInt(), moved.x());
    QCOMPARE(saved.value("WindowY").toInt(), moved.y());
}

QTEST_MAIN(TestEditorX11)
#include "tst_editorx11.moc"
