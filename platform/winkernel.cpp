/*
 * Emulates the Windows kernel calls declared in winkernel.h with the C++ standard library and Qt.
 * An event handle is a heap Event, and asEvent checks its magic on every call. SetEvent and
 * ResetEvent change its flag under the Event's mutex, and WaitForSingleObject spins briefly on the
 * atomic hint before it blocks on the condition variable. CloseHandle offers the handle to the
 * single-instance layer first and only then treats it as an event. The last error is kept per
 * thread, and debug text goes to an installed sink or to stderr.
 */
#include "winkernel.h"
#include "wininstance_p.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr DWORD kEventMagic = 0x45564E54; // "EVNT"

// An event handle points at one of these; the magic number lets a stale or
// foreign handle be refused instead of being dereferenced as an event.
struct Event {
    DWORD magic = kEventMagic;
    bool manualReset = false;
    bool signalled = false;
    // Mirrors signalled for a look without the mutex.
    std::atomic<bool> signalledHint{false};
    std::mutex mutex;
    std::condition_variable changed;
};

// Kept per thread, so an error set on one thread is never seen by another. Only failure paths
// write it, and a call that succeeds leaves the earlier value in place.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Every event call passes through here. A null pointer, or one whose first field is not
// kEventMagic, yields null and sets ERROR_INVALID_HANDLE, so the caller returns FALSE or
// WAIT_FAILED.
Event *asEvent(HANDLE handle)
{
    auto *event = static_cast<Event *>(handle);
    if (!event || event->magic != kEventMagic) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return event;
}

// Events often come in quick succession (a MIDI input's records): watching
// the flag for a few microseconds before sleeping saves the setter a
// wake-up system call each time.
void spinUntilSignalled(Event *event)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (int i = 0; !event->signalledHint.load(std::memory_order_acquire); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        // The clock is read only on every 64th turn (i & 63 == 63), which keeps the loop free of
        // system calls. The 50 µs bound can therefore be overrun by at most 63 pauses.
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
            return;
    }
}

std::mutex g_sinkMutex;
DebugSink g_sink;

} // namespace

HANDLE CreateEventW(void *, BOOL manualReset, BOOL initialState, const wchar_t *)
{
    auto *event = new (std::nothrow) Event;
    if (!event) {
        t_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    event->signalledHint = event->signalled;
    return event;
}

BOOL SetEvent(HANDLE handle)
{
    Event *event = asEvent(handle);
    if (!event)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        if (event->signalled)
            return TRUE; // nobody waits on a signalled event: no one to wake
        event->signalled = true;
        event->signalledHint = true;
    }
    // An auto-reset event wakes a single waiter, because that waiter resets it again. A
    // manual-reset event stays signalled, so every waiter is woken. The notify comes after the
    // lock is released, so the woken thread can take the mutex at once.
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    Event *event = asEvent(handle);
    if (!event)
        return FALSE;
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = false;
    event->signalledHint = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Event *event = asEvent(handle);
    if (!event)
        return WAIT_FAILED;
    // A zero time-out is a pure poll and does not spin. Any other time-out, INFINITE included,
    // spins for up to 50 µs first. The spin only shortens the path; the result is decided under
    // the lock below.
    if (milliseconds != 0)
        spinUntilSignalled(event);
    std::unique_lock<std::mutex> lock(event->mutex);
    auto isSignalled = [event] { return event->signalled; };
    if (milliseconds == INFINITE) {
        event->changed.wait(lock, isSignalled);
    } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled)) {
        return WAIT_TIMEOUT;
    }
    // The signal is consumed while the mutex is still held. Two waiters can therefore never both
    // return WAIT_OBJECT_0 for a single SetEvent on an auto-reset event.
    if (!event->manualReset) {
        event->signalled = false;
        event->signalledHint = false;
    }
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle)
{
    // Mutexes and process handles belong to the single-instance layer.
    if (wininstance::closeInstanceHandle(handle))
        return TRUE;
    Event *event = asEvent(handle);
    if (!event)
        return FALSE;
    event->magic = 0;
    delete event;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD timeGetTime()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Casting through uint64_t keeps the low 32 bits, so the count wraps to 0 after 2^32 ms.
    // Callers must compare readings by unsigned subtraction.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

void OutputDebugStringW(const wchar_t *text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(std::wstring(text));
        return;
    }
    // The variable is read once, on the first call made without a sink. Setting it later has no
    // effect.
    static const bool toStderr = std::getenv("EDITOR_DEBUG_OUTPUT") != nullptr;
    if (toStderr)
        std::fprintf(stderr, "%ls", text);
}

DebugSink setDebugSink(DebugSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    DebugSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

HRESULT CoCreateGuid(GUID *guid)
{
    if (!guid)
        return E_FAIL;
    // Each field is copied from a freshly generated QUuid. A null guid returns E_FAIL without
    // generating anything.
    const QUuid uuid = QUuid::createUuid();
    guid->Data1 = uuid.data1;
    guid->Data2 = uuid.data2;
    guid->Data3 = uuid.data3;
    std::memcpy(guid->Data4, uuid.data4, sizeof guid->Data4);
    return S_OK;
}
