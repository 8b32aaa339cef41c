/*
 * Emulates the Windows find-file calls using POSIX directory reading. FindFirstFileA splits the
 * pattern at its last slash, reads the whole folder at once and keeps the matching names. It sorts
 * them and returns a heap-allocated Search as the handle, with the first entry already filled in.
 * FindNextFileA hands out the remaining entries from that snapshot, so later changes to the folder
 * are not seen. FindClose frees the Search.
 */
#include "winfind.h"

#include "winkernel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

constexpr DWORD kSearchMagic = 0x46494E44; // "FIND"

struct Entry {
    std::string name;
    DWORD attributes;
};

// A search handle points at one of these; the magic number lets a stale or
// foreign handle be refused instead of being read as a search.
struct Search {
    DWORD magic = kSearchMagic;
    std::vector<Entry> entries;
    // The index FindNextFileA returns next; it starts at 1 because FindFirstFileA already gave
    // entry 0.
    std::size_t next = 0;
};

Search *asSearch(HANDLE handle)
{
    auto *search = static_cast<Search *>(handle);
    // Null and INVALID_HANDLE_VALUE are tested before magic is read, so neither is dereferenced.
    if (!search || handle == INVALID_HANDLE_VALUE || search->magic != kSearchMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return search;
}

// Only these two exact texts skip fnmatch. Other patterns go to fnmatch with no flags, so a
// leading dot is matched by a wildcard too.
bool matchesAll(const std::string &pattern) { return pattern == "*" || pattern == "*.*"; }

// Works out whether an entry is a folder, following links. Entries whose type
// the folder listing already gives need no stat call.
DWORD attributesOf(int folderFd, const dirent *entry)
{
    // DT_UNKNOWN appears on file systems that do not fill in d_type, and those entries fall
    // through to stat.
    if (entry->d_type == DT_DIR)
        return FILE_ATTRIBUTE_DIRECTORY;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return FILE_ATTRIBUTE_NORMAL;
    struct stat info;
    // Flag 0 makes fstatat follow the link to what it points at.
    if (fstatat(folderFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // A dangling link shows up as a plain entry, as it would on Windows.
    return FILE_ATTRIBUTE_NORMAL;
}

void fill(const Entry &entry, WIN32_FIND_DATAA *data)
{
    data->dwFileAttributes = entry.attributes;
    // The terminating zero is copied too. Names of MAX_PATH bytes or more were skipped, so name
    // and terminator fit in cFileName.
    std::memcpy(data->cFileName, entry.name.c_str(), entry.name.size() + 1);
}

} // namespace

HANDLE FindFirstFileA(const char *pattern, WIN32_FIND_DATAA *data)
{
    if (!pattern || !data || !*pattern) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string text(pattern);
    const std::size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);

    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto *search = new (std::nothrow) Search;
    if (!search) {
        closedir(dir);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    const bool all = matchesAll(namePattern);
    const int fd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length == 0 || length >= MAX_PATH)
            continue;
        if (!all && fnmatch(namePattern.c_str(), entry->d_name, 0) != 0)
            continue;
        search->entries.push_back({std::string(entry->d_name, length), attributesOf(fd, entry)});
    }
    closedir(dir);

    // A readable folder with no matching entry frees the Search and reports ERROR_FILE_NOT_FOUND.
    if (search->entries.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // std::string compares as unsigned bytes.
    std::sort(search->entries.begin(), search->entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    fill(search->entries[0], data);
    search->next = 1;
    // The handle is the Search pointer itself, checked by asSearch on every later call.
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA *data)
{
    Search *search = asSearch(handle);
    if (!search)
        return FALSE;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Once past the end, each further call keeps returning FALSE with the same error.
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(search->entries[search->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    Search *search = asSearch(handle);
    if (!search)
        return FALSE;
    search->magic = 0;
    delete search;
    return TRUE;
}
