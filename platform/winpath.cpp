/*
 * Splits an absolute path at its last "/" and at the last dot after that, filling only the parts
 * the caller passed.
 */
#include "winpath.h"

bool splitPath(const QByteArray &path, QByteArray *drive, QByteArray *folder, QByteArray *name,
               QByteArray *extension)
{
    auto set = [](QByteArray *part, const QByteArray &value) {
        if (part)
            *part = value;
    };
    if (path.isEmpty() || path.at(0) != '/') {
        set(drive, {});
        set(folder, {});
        set(name, {});
        set(extension, {});
        return false;
    }
    // For "/a/b.c.txt" the folder is "/a/", the name "b.c" and the extension ".txt"; "/a/.rc"
    // gives an empty name.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf('.');
    set(drive, {});
    set(folder, path.left(slash + 1));
    set(name, dot < 0 ? last : last.left(dot));
    set(extension, dot < 0 ? QByteArray() : last.mid(dot));
    return true;
}
