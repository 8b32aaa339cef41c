#pragma once
// The kernel services the MIDI and memory code expects from Windows: auto- or
// manual-reset events with waits, sleeping, a millisecond clock, the calling
// thread's last error, the debugger output and GUID creation.

#include "wintypes.h"

#include <functional>
#include <string>

struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using GUID = _GUID;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Creates an event; the name and security attributes are not supported (pass
// null). Returns null on failure, with the reason in GetLastError().
HANDLE CreateEventW(void *securityAttributes, BOOL manualReset, BOOL initialState,
                    const wchar_t *name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits until the event is signalled or the time-out passes. An auto-reset
// event is reset by the wait that it releases.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);
// Closes an event, mutex or process handle.
BOOL CloseHandle(HANDLE handle);

// Sleep(0) only yields the processor.
void Sleep(DWORD milliseconds);
// Milliseconds of a monotonic clock, wrapping at 2^32 like the real one.
DWORD timeGetTime();

DWORD GetLastError();
void SetLastError(DWORD error);

// Debugger output. Silent unless EDITOR_DEBUG_OUTPUT is set in the
// environment (then it goes to stderr) or a test installed a sink.
void OutputDebugStringW(const wchar_t *text);
using DebugSink = std::function<void(const std::wstring &)>;
// Installs a sink for everything written with OutputDebugStringW; an empty
// function removes it. Returns the previous sink.
DebugSink setDebugSink(DebugSink sink);

HRESULT CoCreateGuid(GUID *guid);
