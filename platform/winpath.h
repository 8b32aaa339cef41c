#pragma once
// Splitting a path into its parts in the manner of the C runtime's path split,
// for Linux paths: drive, folder (up to and including the last "/"), name (the
// rest up to its last dot) and extension (from the last dot on, dot included).

#include <QByteArray>

// Linux has no drive letters; the root plays the drive's part. The split
// fails (returns false, parts emptied) when the path is empty or relative, so
// callers treat a relative path as they would treat one without a drive.
// The drive part is always empty. Pass null for the parts you don't need.
// Parts of any length are returned whole.
bool splitPath(const QByteArray &path, QByteArray *drive, QByteArray *folder, QByteArray *name,
               QByteArray *extension);
