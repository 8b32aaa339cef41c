#pragma once
// Reading and replacing the editor's own files (bank files, the plug-in
// database) so that no file can block the editor and no failed save can cost
// the file that was there. Not a Windows interface: the one place for the
// file guards that the bank file and the plug-in database share.
//
// Only regular files (or links to one) are read or replaced. Opening a FIFO
// for reading blocks until a writer comes, a device can be endless, and a
// save renames its new file over whatever stands at the path: a device node
// or a socket would silently become a regular file.

#include <QByteArray>
#include <QString>

enum class FileReadResult {
    Read,      // bytes hold the whole file
    Missing,   // nothing at the path
    NotOpened, // not a regular file, or it cannot be opened or read
    TooLarge,  // larger than the caller's limit; nothing was read
};

// Reads the whole file at path when it is a regular file of at most maxBytes
// bytes. Never blocks on a FIFO or a device.
FileReadResult readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes);

// True when something exists at path (links followed) that is not a regular
// file: a folder, a FIFO, a device, a socket.
bool existsAsNonRegularFile(const QString &path);

// Replaces the file at path by bytes through a temporary file in the same
// folder, renamed over the old one only when every byte reached the disk.
// False, with the old file untouched, when the path is empty or names
// something other than a regular file, when the folder cannot take the
// temporary file (missing, read-only), or when a write, the flush or the
// sync to disk fails (a full disk, a file-size limit). A link to a regular
// file is written through.
bool replaceFile(const QString &path, const QByteArray &bytes);

// Gives the file at path (links followed) a second name, newName: a hard
// link, or a copy where the file system cannot link it. The file at path is
// never moved, so it keeps its place whatever fails later. False when
// something already stands at newName (nothing is replaced) or the name
// cannot be made.
bool addFileName(const QString &path, const QString &newName);
