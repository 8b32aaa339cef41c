#include "platform/safefile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's answer for the file at path, links followed; false when there
// is nothing there (or it cannot be looked at).
bool statPath(const QString &path, struct stat *info)
{
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::stat(name.constData(), info) == 0;
}

} // namespace

FileReadResult readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return FileReadResult::Missing;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come. The check that it is a regular file is made on what was opened,
    // so nothing can be swapped in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? FileReadResult::Missing : FileReadResult::NotOpened;
    struct stat info;
    FileReadResult result = FileReadResult::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = FileReadResult::NotOpened;
    } else if (info.st_size > maxBytes) {
        result = FileReadResult::TooLarge;
    } else {
        bytes->resize(qsizetype(info.st_size));
        qsizetype done = 0;
        // A file that grows meanwhile is read up to the size it had; one that
        // shrinks ends early.
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, std::size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = FileReadResult::NotOpened;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes->truncate(done);
    }
    ::close(fd);
    if (result != FileReadResult::Read)
        bytes->clear();
    return result;
}

bool existsAsNonRegularFile(const QString &path)
{
    struct stat info;
    return statPath(path, &info) && !S_ISREG(info.st_mode);
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty() || existsAsNonRegularFile(path))
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile only notices a failed write while it writes; data that fails
    // in its buffer's last flush is still renamed over the old file. So the
    // flush is made and checked here, and the sync to disk too, where a full
    // disk can show itself last.
    const bool written = out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError;
    if (!written || (::fsync(out.handle()) != 0 && errno != EINVAL && errno != EROFS)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool addFileName(const QString &path, const QString &newName)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(newName);
    if (from.isEmpty() || to.isEmpty())
        return false;
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // A file system without hard links, the kernel's protection of files
    // the user does not own, a file at its most links: a copy will do. A
    // taken name or a folder that takes no new name will not take a copy.
    if (errno != EPERM && errno != EMLINK && errno != EXDEV && errno != EOPNOTSUPP)
        return false;
    return QFile::copy(path, newName);
}
