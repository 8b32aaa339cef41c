#include "app/capplication.h"

#include "ui/editormainwindow.h"

#include "platform/winkernel.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

std::atomic<UINT> g_handOverMessage{0};
EditorMainWindow *g_mainWindow = nullptr;

// The file named in the sender's block, or nothing. The count is checked
// before anything is allocated for it: a block never holds more than the
// layer carries, and a count of 0 has not even the terminating zero.
bool readHandOverText(HANDLE process, WPARAM address, QString *text)
{
    std::uint64_t count = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const void *>(address), &count, sizeof count, nullptr))
        return false;
    if (count == 0 || count > kMaxHandOverUnits)
        return false;
    std::vector<char16_t> units;
    try {
        units.resize(size_t(count));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ReadProcessMemory(process, reinterpret_cast<const void *>(address + sizeof count), units.data(),
                           units.size() * sizeof(char16_t), nullptr))
        return false;
    const auto end = std::find(units.begin(), units.end(), u'\0');
    *text = QString::fromUtf16(units.data(), end - units.begin());
    return true;
}

} // namespace

CApplication::CApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setWindowMessageFilter([this](MSG *message, long *result) { return winEventFilter(message, result); });
}

CApplication::~CApplication() { setWindowMessageFilter({}); }

UINT CApplication::handOverMessage() { return g_handOverMessage; }
void CApplication::setHandOverMessage(UINT message) { g_handOverMessage = message; }
void CApplication::setMainWindow(EditorMainWindow *window) { g_mainWindow = window; }

bool CApplication::winEventFilter(MSG *message, long *)
{
    EditorMainWindow *window = g_mainWindow;
    if (!window || message->message != g_handOverMessage)
        return false;
    // Every "QWidget" window of the user is offered the message; only the
    // main window acts, and not while a modal box waits for an answer.
    if (message->hwnd != window->nativeHandle() || QApplication::activeModalWidget())
        return true;

    if (window->isMinimized())
        window->showNormal();
    window->bringToFront();
    if (!message->wParam)
        return true;

    HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, DWORD(message->lParam));
    if (!process)
        return true;
    QString fileName;
    const bool read = readHandOverText(process, message->wParam, &fileName);
    CloseHandle(process);
    // An empty name only raised the window, as a start with "" does.
    if (read && !fileName.isEmpty())
        emit window->fileOpenRequest(fileName);
    return true;
}
