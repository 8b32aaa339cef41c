// Start-up cost of the editor against a bare Qt program with one empty
// window of the editor's size, both on the X server of $DISPLAY (xcb,
// whatever QT_QPA_PLATFORM the caller has):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/default/bin/bench_startup
// 15 launches of each, alternating, each with fresh settings, runtime and
// data folders and the in-process MIDI driver (no ports). A launch is timed
// from just before it is started to the first paint of its window, and its
// resident memory is read at that paint. Prints the medians, then the
// ratios (targets: memory at most 1.5 times, first frame at most 2.5 times
// the bare program's).
//
// The same program is the launched one: "--editor" runs the editor's entry
// and "--bare" the bare window; each prints "painted <monotonic ns> <VmRSS
// kB>" at its first paint and quits.

#include "app/capplication.h"
#include "app/editorapp.h"

#include "ui/editormainwindow.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kLaunches = 15;

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Reports the first paint of a window, once it has been drawn, and quits.
class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("painted %lld %lld\n", static_cast<long long>(monotonicNs()),
                                static_cast<long long>(residentKiB()));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int runEditor(int argc, char **argv)
{
    EditorHooks hooks;
    hooks.windowShown = [](CApplication &, EditorMainWindow &window) {
        window.installEventFilter(new FirstPaint(&window));
    };
    // As started without a file: the mode is not the editor's argument.
    return editorMain(std::min(argc, 1), argv, hooks);
}

int runBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(470, 465);
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}

struct Launch {
    double firstFrameMs = -1;
    double rssMiB = -1;
};

Launch launch(const QString &mode)
{
    QTemporaryDir root;
    QDir folders(root.path());
    for (const char *folder : {"runtime", "config/Zorvik", "data", "home"})
        folders.mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(folders.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No port message over the window.
    QSettings(folders.filePath("config/Zorvik/TARV3_TARV5RemoteEditor.conf"), QSettings::IniFormat)
        .setValue("PortName", "Not Assigned");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("EDITOR_MIDI_DRIVER", "virtual");
    environment.insert("XDG_RUNTIME_DIR", folders.filePath("runtime"));
    environment.insert("XDG_CONFIG_HOME", folders.filePath("config"));
    environment.insert("XDG_DATA_HOME", folders.filePath("data"));
    environment.insert("HOME", folders.filePath("home"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), {mode});
    Launch result;
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return result;
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.value(0) != "painted")
        return result;
    result.firstFrameMs = double(words.value(1).toLongLong() - started) / 1e6;
    result.rssMiB = double(words.value(2).toLongLong()) / 1024.0;
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("bench_startup: no DISPLAY; run it on an X server, e.g. "
                    "xvfb-run -a -s \"-screen 0 1280x1024x24\" %s\n",
                    argv[0]);
        return 1;
    }
    std::vector<double> editorMs, bareMs, editorMiB, bareMiB;
    for (int i = 0; i < kLaunches; ++i) {
        const Launch editor = launch(QStringLiteral("--editor"));
        const Launch bare = launch(QStringLiteral("--bare"));
        if (editor.firstFrameMs < 0 || bare.firstFrameMs < 0) {
            std::printf("bench_startup: a launch failed to paint its window\n");
            return 1;
        }
        editorMs.push_back(editor.firstFrameMs);
        bareMs.push_back(bare.firstFrameMs);
        editorMiB.push_back(editor.rssMiB);
        bareMiB.push_back(bare.rssMiB);
    }
    const double editorFrame = median(editorMs);
    const double bareFrame = median(bareMs);
    const double editorRss = median(editorMiB);
    const double bareRss = median(bareMiB);
    std::printf("launches: %d each\n", kLaunches);
    std::printf("editor_first_frame_ms: %.1f\n", editorFrame);
    std::printf("bare_first_frame_ms: %.1f\n", bareFrame);
    std::printf("editor_rss_mib: %.1f\n", editorRss);
    std::printf("bare_rss_mib: %.1f\n", bareRss);
    std::printf("rss_ratio: %.2f\n", editorRss / bareRss);
    std::printf("first_frame_ratio: %.2f\n", editorFrame / bareFrame);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--editor")
        return runEditor(argc, argv);
    if (mode == "--bare")
        return runBare(argc, argv);
    return runBenchmark(argc, argv);
}
