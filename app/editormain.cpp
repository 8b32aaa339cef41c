#include "app/editorapp.h"

#include "app/applicationarguments.h"
#include "app/capplication.h"
#include "app/displaycheck.h"
#include "app/stopsignals.h"

#include "ui/editormainwindow.h"

#include "platform/winerrors.h"
#include "platform/winkernel.h"
#include "platform/wininstance.h"
#include "remotemem/remotememapi.h"
#include "widgets/editorfonts.h"
#include "widgets/remoteeditorstyle.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const wchar_t kHandOverMessageName[] = L"Zorvik TARV3/TARV5 Remote Editor Message 64bit";
const wchar_t kInstanceMutexName[] = L"Zorvik TARV3/TARV5 Remote Editor Mutex";

// The framework's and the program's debug, warning and critical texts go
// nowhere. A fatal one is the last word before the process aborts: it goes
// to stderr as the framework's own handler would print it.
void discardMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg)
        return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// A file named on the command line, as the path the running editor opens:
// relative names are taken in the folder the editor was started in, which
// is not the running editor's.
QString absoluteFileArgument(const QString &argument) { return QFileInfo(argument).absoluteFilePath(); }

// The block a second start hands over: the count of UTF-16 units with the
// terminating zero, then the units.
HLOCAL makeHandOverBlock(const QString &text)
{
    const std::uint64_t count = std::uint64_t(text.size()) + 1;
    if (count > kMaxHandOverUnits)
        return nullptr;
    auto *block = static_cast<char *>(LocalAlloc(LPTR, sizeof count + count * sizeof(char16_t)));
    if (!block)
        return nullptr;
    std::memcpy(block, &count, sizeof count);
    std::memcpy(block + sizeof count, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return block;
}

BOOL onEnumWindow(HWND window, LPARAM parameter)
{
    wchar_t className[260];
    if (GetClassNameW(window, className, 260) == 0 || std::wcscmp(className, L"QWidget") != 0)
        return TRUE;
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(window, CApplication::handOverMessage(), WPARAM(parameter),
                                             LPARAM(GetCurrentProcessId()), SMTO_NORMAL, 3000, &answer);
    return sent && answer ? FALSE : TRUE;
}

int secondInstance(int argc, char **argv)
{
    HLOCAL block = nullptr;
    if (argc > 1 && argv[1]) {
        // The entry a first start would open, from the argument list its
        // application object would give: without Qt's own options. Read
        // without making that object, which needs a display, so that a
        // start from a shell without one still hands its file over.
        const QStringList arguments = applicationArguments(argc, argv);
        if (arguments.size() >= 2 && !arguments.at(1).isEmpty())
            block = makeHandOverBlock(absoluteFileArgument(arguments.at(1)));
    }
    EnumWindows(onEnumWindow, LPARAM(block));
    LocalFree(block);
    return 0;
}

} // namespace

int editorMain(int argc, char **argv, const EditorHooks &hooks)
{
#if defined(__GLIBC__)
    // One heap for every thread. The editor's threads allocate little, and
    // the memory a thread's own heap once held (the factory bank's parse at
    // start-up) would stay with the process for good.
    mallopt(M_ARENA_MAX, 1);
#endif
    const UINT message = RegisterWindowMessageW(kHandOverMessageName);
    if (message == 0) {
        std::fprintf(stderr, "tarv-remote-editor: cannot register the hand-over message (error %lu); "
                             "is the runtime folder usable?\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    CApplication::setHandOverMessage(message);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    if (!mutex) {
        std::fprintf(stderr, "tarv-remote-editor: cannot create the single-instance lock (error %lu); "
                             "is the runtime folder usable?\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return secondInstance(argc, argv);
    }

    // Without a platform to load, making the application object would end
    // in an abort that advises reinstalling: a start without a display is
    // told so instead. The hand-over above needs no display.
    auto displayCheck = std::make_unique<DisplayCheck>(argc, argv);
    if (!displayCheck->found()) {
        CloseHandle(mutex);
        const QByteArray text = displayCheck->report().toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        return 1;
    }

    qInstallMessageHandler(discardMessage);
    int count = argc;
    auto app = std::make_unique<CApplication>(count, argv);
    // The application's own connection is made: the check's may go.
    displayCheck.reset();
    // Ctrl+C, kill or a closed terminal end the editor as its window does,
    // without the questions nobody is there to answer, so that the MIDI
    // ports are closed on the way out; the status says which it was. Caught
    // from before any port is opened; a request that comes before the event
    // loop runs is taken up as it starts (or, taken up already, skips it).
    int stopSignal = 0;
    auto stopSignals = std::make_unique<StopSignals>();
    QObject::connect(stopSignals.get(), &StopSignals::stopRequested, app.get(), [&stopSignal](int signalNumber) {
        if (stopSignal == 0) {
            stopSignal = signalNumber;
            CApplication::exit(128 + signalNumber);
        }
    });
    auto arguments = std::make_unique<QStringList>(CApplication::arguments());
    loadEditorFonts();
    auto api = std::make_unique<RemoteMemAPI>();
    CApplication::setStyle(new RemoteEditorStyle);

    const bool fileArgument = argc > 1 && argv[1];
    auto window = std::make_unique<EditorMainWindow>(api.get(), !fileArgument);
    // An empty entry names no file, as on a second start.
    if (fileArgument && arguments->size() >= 2 && !arguments->at(1).isEmpty())
        emit window->fileOpenRequest(absoluteFileArgument(arguments->at(1)));
    window->setVisible(true);
    window->applyStaysOnTop();
    CApplication::setMainWindow(window.get());
    if (hooks.windowShown)
        hooks.windowShown(*app, *window);

    QObject::connect(app.get(), &QGuiApplication::lastWindowClosed, app.get(), &QCoreApplication::quit);
    const int result = stopSignal == 0 ? CApplication::exec() : 0;

    CloseHandle(mutex);
    CApplication::setMainWindow(nullptr);
    window.reset();
    api.reset();
    arguments.reset();
    stopSignals.reset();
    app.reset();
    if (stopSignal != 0)
        return 128 + stopSignal;
    return result == 0 ? 0 : 1;
}
