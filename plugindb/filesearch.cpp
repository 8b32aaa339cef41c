/*
 * Finds files by extension in a folder tree. Each filter holds an ASCII-lowercased extension
 * without its dot, plus the paths found for it; m_foundNames holds, at the same index, the file
 * names found for that filter. search walks the folders with FindFirstFileA and FindNextFileA,
 * skips excluded folders and folders whose name has an extension, and hands each file to addFile,
 * which adds it to the filter with its extension. Limits on depth, path length and the number of
 * files found stop the walk early; reset clears filters, names and exclusions.
 */
#include "filesearch.h"

#include "platform/winfind.h"
#include "platform/winpath.h"

namespace {

QByteArray normalisedExtension(const QByteArray &extension)
{
    // ".VST3" and "vst3" both become "vst3".
    return lowerAscii(extension.startsWith('.') ? extension.mid(1) : extension);
}

} // namespace

QByteArray lowerAscii(const QByteArray &text)
{
    // Any byte of 128 or above leaves the whole text as it is: "DLL" becomes "dll", but a name
    // with a non-ASCII byte is not lowered at all.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 128)
            return text;
    }
    return text.toLower();
}

CFileSearch::CFileSearch() = default;

CFileSearch::~CFileSearch() = default;

void CFileSearch::reset()
{
    m_filters.clear();
    m_foundNames.clear();
    m_excludedFolders.clear();
    m_foundTotal = 0;
}

bool CFileSearch::addExtension(const QByteArray &extension)
{
    // A null extension is refused. So is a duplicate once the dot and ASCII case are dropped:
    // "DLL" after ".dll" returns false.
    if (extension.isNull())
        return false;
    const QByteArray normalised = normalisedExtension(extension);
    if (findFilter(normalised) >= 0)
        return false;
    // The two lists grow together, so a filter's index also finds its names.
    m_filters.append({normalised, {}});
    m_foundNames.append(QSet<QByteArray>());
    return true;
}

bool CFileSearch::addExcludedFolder(const QByteArray &folder)
{
    if (folder.isEmpty())
        return false;
    // Without a trailing slash, the folder compares equal to the paths search builds as folder +
    // '/' + name; the comparison is exact, case included.
    m_excludedFolders.append(folder.endsWith('/') ? folder.chopped(1) : folder);
    return true;
}

int CFileSearch::findFilter(const QByteArray &extension) const
{
    const QByteArray normalised = normalisedExtension(extension);
    for (int i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i].extension == normalised)
            return i;
    }
    return -1;
}

int CFileSearch::foundCount(int filter) const
{
    // Gives -1 for a filter that does not exist, unlike 0 for one with no file yet.
    if (filter < 0 || filter >= m_filters.size())
        return -1;
    return int(m_filters[filter].found.size());
}

bool CFileSearch::getFound(int filter, int file, QByteArray *out) const
{
    if (!out)
        return false;
    // Cleared first, so a false return with a non-null out leaves it empty.
    out->clear();
    if (filter < 0 || filter >= m_filters.size() || file < 0 || file >= m_filters[filter].found.size())
        return false;
    *out = m_filters[filter].found[file];
    return true;
}

bool CFileSearch::withinLimits(const QByteArray &path, int depth) const
{
    // Depths 0 up to kMaxDepth are allowed, both ends included; once kMaxFiles files are found,
    // every further entry is skipped.
    return depth >= 0 && depth <= kMaxDepth && path.size() <= kMaxPathLength && m_foundTotal < kMaxFiles;
}

bool CFileSearch::search(const QByteArray &path, int depth, bool uniqueNames)
{
    if (path.isEmpty())
        return false;
    // Beyond the limits nothing is searched, but that counts as no failure.
    if (!withinLimits(path, depth))
        return true;
    const QByteArray folder = path.endsWith('/') ? path.chopped(1) : path;
    // A folder whose last part has an extension ("Bundle.vst3") is a bundle
    // or a suite, not a plug-in folder. A leading dot alone is no extension:
    // it marks a hidden folder, and "~/.vst" and "~/.vst3" are where plug-ins
    // live on Linux.
    QByteArray name;
    QByteArray extension;
    if (!splitPath(folder, nullptr, nullptr, &name, &extension) || (!extension.isEmpty() && !name.isEmpty()))
        return false;

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "/*.*").constData(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    do {
        const QByteArray name(data.cFileName);
        // Following "." and ".." would make the walk go round forever.
        if (name.isEmpty() || name == "." || name == "..")
            continue;
        const QByteArray full = folder + '/' + name;
        // Each entry is checked at the parent's depth; a folder is checked again at depth + 1 when
        // it is searched.
        if (!withinLimits(full, depth))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The result is ignored, so a subfolder with an extension returns false and is simply
            // passed over.
            if (!m_excludedFolders.contains(full))
                search(full, depth + 1, uniqueNames);
        } else {
            addFile(full, uniqueNames);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

void CFileSearch::addFile(const QByteArray &path, bool uniqueNames)
{
    QByteArray name;
    QByteArray extension;
    if (!splitPath(path, nullptr, nullptr, &name, &extension))
        return;
    // The first character of the extension from splitPath is dropped, and the rest is lowered like
    // a filter's.
    const QByteArray wanted = lowerAscii(extension.mid(1));
    for (int i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i].extension != wanted)
            continue;
        // With uniqueNames, a name found once for this filter, in any folder, is not added again;
        // names are recorded either way.
        if (uniqueNames && m_foundNames[i].contains(name))
            continue;
        m_filters[i].found.append(path);
        m_foundNames[i].insert(name);
        // Every file added counts toward kMaxFiles.
        ++m_foundTotal;
    }
}
