#pragma once
// The shell's known folders, the running program's file name, and opening a
// document with the program the desktop has for it.

#include "winerrors.h"
#include "winfind.h"
#include "wintypes.h"

#include <QUrl>

#include <functional>

constexpr int CSIDL_PERSONAL = 0x0005; // the user's documents
constexpr int CSIDL_APPDATA = 0x001a;  // the user's application data

using HWND = void *;
using HMODULE = void *;
using HINSTANCE = void *;

constexpr int SW_SHOWNORMAL = 1;
// ShellExecuteW's own result when no program is registered for the file.
constexpr int SE_ERR_NOASSOC = 31;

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

// Opens a document ("open" is the only operation known; a null operation
// counts as "open") with the desktop's program for it. The path may use
// either separator: "\\" is taken as "/", since callers write paths the way
// the Windows shell wants them. Parameters, folder and show command are
// ignored. The result, as a number, is above 32 on success;
// ERROR_FILE_NOT_FOUND (2) when the file does not exist (or no file is
// named) and SE_ERR_NOASSOC (31) when the desktop refused to open it or the
// operation is not "open".
HINSTANCE ShellExecuteW(HWND window, const wchar_t *operation, const wchar_t *file, const wchar_t *parameters,
                        const wchar_t *directory, int showCommand);

// Tests replace the desktop with their own opener (it gets the file's URL
// and says whether it opened it); an empty function puts the desktop back.
using DocumentOpener = std::function<bool(const QUrl &)>;
void setDocumentOpenerForTesting(DocumentOpener opener);
