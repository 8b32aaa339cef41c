#pragma once
// One editor per user: the calls the program entry makes to find out whether
// an editor already runs and to hand it the file named on a second start.
//
// Everything lives in a folder of the user's own (mode 0700) under
// $XDG_RUNTIME_DIR/tarv-remote-editor, or /tmp/tarv-remote-editor-<uid> when
// the runtime folder is missing or not the user's. A folder that is not the
// user's alone is refused, and then every call here fails. Every descriptor is
// close-on-exec, so a program the editor starts keeps neither the lock nor a
// socket.
//
// A named mutex is a lock file held with flock(): the kernel lets go when the
// holding process ends, however it ends. Message numbers come from a list of
// names in the folder, so a name has the same number in every process of the
// user. A top-level window is a listening socket in the folder, named after
// its handle and class; the socket is watched on the registering thread, and
// each message that arrives is one frame (number, parameters and, when wParam
// is a LocalAlloc block, that block's bytes) handed to the process's message
// filter on that thread, whose result is sent back (a frame whose sender has
// already hung up, having given up waiting, is dropped). While the filter runs,
// OpenProcess grants the sender's process (as the socket reports it, never as
// the frame claims it) and ReadProcessMemory reads only inside the block that
// came with the frame.
//
// The lists behind handles, blocks and messages in delivery are guarded by
// one lock; the filter is called without it.

#include "winkernel.h"
#include "wintypes.h"

#include <cstddef>
#include <functional>

using HWND = void *;
using HLOCAL = void *;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using SIZE_T = std::size_t;

constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_PARTIAL_COPY = 299;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TIMEOUT = 1460;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// The largest LocalAlloc block that travels with a message.
constexpr std::size_t kMaxMessageBlockBytes = 128 * 1024;

// A message as the filter sees it: the receiving window, the message number
// and its two parameters.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Returns the same number, from 0xC000 to 0xFFFF, for the same name in every
// process of the user (names compare exactly). 0 on failure.
UINT RegisterWindowMessageW(const wchar_t *name);

// Opens the named mutex. GetLastError() is ERROR_ALREADY_EXISTS when another
// handle, in this process or another, holds it, else ERROR_SUCCESS. Only a
// handle that did not find it existing holds it, until CloseHandle or the end
// of the process. Unnamed mutexes and security attributes are not supported;
// initialOwner is ignored. Null on failure.
HANDLE CreateMutexW(void *securityAttributes, BOOL initialOwner, const wchar_t *name);

// Calls the callback with every registered top-level window of the user,
// ours included, until it returns FALSE (then the result is FALSE too).
// Windows whose process died are skipped and their sockets removed.
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM parameter);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter);

// Copies the window's class name, cut to fit maxCount characters with the
// terminating NUL. Returns the characters copied without the NUL, 0 on
// failure.
int GetClassNameW(HWND window, wchar_t *className, int maxCount);

// Sends one message and waits for the receiver's filter to answer. When
// wParam is the address of a LocalAlloc block of at most
// kMaxMessageBlockBytes, the block's bytes go with it (a larger block fails
// with ERROR_INVALID_PARAMETER). The time-out covers the whole exchange;
// flags are ignored (every send behaves as SMTO_NORMAL). Returns nonzero
// with the answer in *result, or 0 with ERROR_TIMEOUT or
// ERROR_INVALID_WINDOW_HANDLE (no such window, or it dropped the message).
// A window of the calling thread gets the message directly.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR *result);

// Grants the sender of a message that is being delivered on this process
// (its filter is running), and nothing else: null with ERROR_ACCESS_DENIED.
// The handle reads only while that delivery lasts; close it with
// CloseHandle.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

// Copies size bytes at address of the block that came with the message.
// A read that does not lie wholly inside the block copies nothing and fails
// with ERROR_PARTIAL_COPY.
BOOL ReadProcessMemory(HANDLE process, const void *address, void *buffer, SIZE_T size,
                       SIZE_T *bytesRead);

// Fixed memory; LMEM_ZEROINIT clears it. LocalFree returns null on success,
// else the block it was given.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

DWORD GetCurrentProcessId();

// Our own calls, for the windows and the program entry.

// Makes a top-level window others can find and send messages to; the calling
// thread must run a Qt event loop, on which the filter is then called. The
// class name takes at most 64 bytes once made file-safe. The sockets of
// windows whose process died are removed first, as EnumWindows does.
// Returns the window's handle, or null with the reason in GetLastError().
HWND registerWindow(const wchar_t *className);
// Takes the window away; on the thread that registered it.
void unregisterWindow(HWND window);

// The filter every message for this process's windows goes to. *result
// starts at 0; returning true means the filter took the message and *result
// is the answer, false answers 0. Without a filter every message is
// answered 0. Returns the previous filter.
using WindowMessageFilter = std::function<bool(MSG *message, long *result)>;
WindowMessageFilter setWindowMessageFilter(WindowMessageFilter filter);
