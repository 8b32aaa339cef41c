#pragma once
// The shell's known folders and the running program's file name.

#include "winerrors.h"
#include "winfind.h"
#include "wintypes.h"

constexpr int CSIDL_PERSONAL = 0x0005; // the user's documents
constexpr int CSIDL_APPDATA = 0x001a;  // the user's application data

using HWND = void *;
using HMODULE = void *;

// Writes the folder's path (at most MAX_PATH characters with the terminating
// NUL) to path. Application data is Qt's generic data location, documents its
// documents location; E_FAIL when Qt has no answer (an empty path), the
// folder is not one of these or the path does not fit.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, wchar_t *path);

// The running program's full path, for the null module only. Returns the
// number of characters written without the NUL; when the buffer is too small
// the path is cut, size is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, wchar_t *fileName, DWORD size);
