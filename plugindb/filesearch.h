#pragma once
// Recursive search for files by extension, leaving out given folders.
//
// The walk is depth first, in the byte order of each folder's entries, and
// bounded: at most 20 folder levels (the start folder is level 0), paths of
// at most 260 characters, and at most 1024 files found since the last reset.
// A folder whose last part has an extension ("Bundle.vst3", "Vendor.Suite")
// is not entered; a hidden folder whose only dot is its first character
// (".vst3") is. Paths are 8-bit strings in the file system's encoding.

#include <QByteArray>
#include <QList>
#include <QSet>

struct SearchFilter {
    QByteArray extension;    // without its dot, lower-cased
    QList<QByteArray> found; // full paths, in the order found
};

class CFileSearch
{
public:
    static constexpr int kMaxDepth = 19;
    static constexpr int kMaxPathLength = 260;
    static constexpr int kMaxFiles = 1024;

    CFileSearch();
    virtual ~CFileSearch();

    // Removes all filters with their found files and all excluded folders.
    void reset();
    // False for a null text or when a filter for the extension exists. A
    // leading dot is dropped and the text lower-cased.
    bool addExtension(const QByteArray &extension);
    // False for a null or empty text. One trailing "/" is dropped; the folder
    // is then compared byte for byte with the folders met during the walk.
    bool addExcludedFolder(const QByteArray &folder);
    // Walks the folder. False for an empty path, and for a start folder that
    // cannot be split (relative) or whose last part has an extension (a
    // leading dot alone is none); true
    // otherwise, also when nothing is found or the path is over the limits.
    bool search(const QByteArray &path, int depth, bool uniqueNames);

    int findFilter(const QByteArray &extension) const;
    // -1 for an index out of range.
    int foundCount(int filter) const;
    // False (out emptied) for an index out of range.
    bool getFound(int filter, int file, QByteArray *out) const;

private:
    bool withinLimits(const QByteArray &path, int depth) const;
    void addFile(const QByteArray &path, bool uniqueNames);

    QList<SearchFilter> m_filters;
    // Per filter, the names (without the last extension) already found, so
    // the unique-name test does not split every found path again.
    QList<QSet<QByteArray>> m_foundNames;
    QList<QByteArray> m_excludedFolders;
    int m_foundTotal = 0;
};

// Lower-cases A to Z; a text holding any byte of 128 or above is left alone.
QByteArray lowerAscii(const QByteArray &text);
