/*
 * Implements three shell calls over Qt: known folders from QStandardPaths, the program's path from
 * QCoreApplication, and opening documents through QDesktopServices or a test opener. The opener
 * lives in one function-local static, so setDocumentOpenerForTesting and ShellExecuteW share it.
 * Results are numbers cast to HINSTANCE.
 */
#include "winshell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

#include <cwchar>

namespace {

QString knownFolder(int folder)
{
    switch (folder) {
    case CSIDL_APPDATA:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    default:
        return {};
    }
}

DocumentOpener &documentOpener()
{
    static DocumentOpener opener;
    return opener;
}

HINSTANCE shellResult(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// What the Windows shell returns for a document it handed to a program.
constexpr std::intptr_t kOpened = 42;

} // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, wchar_t *path)
{
    if (!path)
        return E_FAIL;
    const QString text = knownFolder(folder);
    // The first check counts UTF-16 units; toWCharArray can write fewer wide characters, so the
    // written count is checked again. The caller's buffer must hold MAX_PATH characters.
    if (text.isEmpty() || text.size() >= qsizetype(MAX_PATH))
        return E_FAIL;
    const int written = text.toWCharArray(path);
    if (written < 0 || written >= int(MAX_PATH))
        return E_FAIL;
    path[written] = L'\0';
    return S_OK;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t *fileName, DWORD size)
{
    if (module || !fileName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::wstring wide = path.toStdWString();
    // With size 5 and the path "/usr/bin/x", "/usr" and a NUL are written and 5 is returned.
    if (wide.size() >= size) {
        wide.copy(fileName, size - 1);
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wide.copy(fileName, wide.size());
    fileName[wide.size()] = L'\0';
    return DWORD(wide.size());
}

HINSTANCE ShellExecuteW(HWND, const wchar_t *operation, const wchar_t *file, const wchar_t *, const wchar_t *, int)
{
    if (operation && std::wcscmp(operation, L"open") != 0)
        return shellResult(SE_ERR_NOASSOC);
    if (!file || !*file)
        return shellResult(ERROR_FILE_NOT_FOUND);
    // Backslashes become slashes before the existence check, and a relative path resolves against
    // the current folder.
    const QString path = QString::fromWCharArray(file).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    if (!info.exists())
        return shellResult(ERROR_FILE_NOT_FOUND);
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    const DocumentOpener &opener = documentOpener();
    // An empty opener tests false, so the desktop is used until a test installs an opener.
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    return shellResult(opened ? kOpened : SE_ERR_NOASSOC);
}

void setDocumentOpenerForTesting(DocumentOpener opener) { documentOpener() = std::move(opener); }
