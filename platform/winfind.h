#pragma once
// Directory enumeration in the manner of FindFirstFileA / FindNextFileA /
// FindClose. A search handle enumerates the entries of one folder that match
// a pattern ("<folder>/*.*" or "<folder>/*" for all of them, "." and ".."
// included as on Windows). Symbolic links are followed: a link to a folder is
// reported as a folder. Entries come sorted by their bytes, so which entry is
// found first, and which are taken before a count limit, never depends on the
// file system's order.

#include "winerrors.h"
#include "winkernel.h"
#include "wintypes.h"

#include <cstdint>

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Only the fields the editor reads.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    char cFileName[MAX_PATH];
};

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

// Returns INVALID_HANDLE_VALUE when the folder cannot be read
// (ERROR_PATH_NOT_FOUND) or nothing matches (ERROR_FILE_NOT_FOUND).
HANDLE FindFirstFileA(const char *pattern, WIN32_FIND_DATAA *data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA *data);
BOOL FindClose(HANDLE search);
