#pragma once
// The registry's App Paths entries, which say where installed programs live.
//
// On Linux they are a folder store: one file per key, named like the key
// (for example "Cantor 13.exe"), with one value a line:
//
//     Path=/opt/cantor/Cantor 13
//     Path:REG_DWORD=7          (an optional type after a colon)
//
// Types: REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD (decimal or 0x...)
// and REG_BINARY (hexadecimal bytes). Blank lines and lines starting with "#"
// are skipped. Key and value names match without regard to case, as in the
// registry. The store lives in "App Paths" under the user's config folder;
// EDITOR_APP_PATHS_DIR names another folder (read at every open).
//
// Only the keys under "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths"
// of HKEY_LOCAL_MACHINE exist; every other key reports ERROR_FILE_NOT_FOUND.

#include "winerrors.h"
#include "winkernel.h"
#include "wintypes.h"

#include <QString>

#include <cstdint>

struct RegistryKey;
using HKEY = RegistryKey *;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t(0x80000002u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

LONG RegOpenKeyExA(HKEY root, const char *subKey, DWORD options, REGSAM access, HKEY *result);
// Reads one value. A string's data includes its terminating NUL. With data
// null only the size is reported; with a buffer that is too small the needed
// size is reported with ERROR_MORE_DATA and nothing is copied.
LONG RegQueryValueExA(HKEY key, const char *valueName, DWORD *reserved, DWORD *type, BYTE *data,
                      DWORD *dataSize);
LONG RegCloseKey(HKEY key);

// The folder the App Paths store is read from.
QString appPathsStoreFolder();
