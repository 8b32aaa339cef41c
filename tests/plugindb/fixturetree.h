#pragma once
// A folder tree built for one test in a temporary folder: files with their
// contents and modification times, folders and symbolic links, all given by
// paths relative to the tree's root. Removed with the object.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FixtureTree
{
public:
    FixtureTree() = default;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    QByteArray path8(const QString &relative) const { return QFile::encodeName(path(relative)); }

    // Creates the file (and its folders) with the contents; sets its
    // modification time when one is given.
    bool addFile(const QString &relative, const QByteArray &contents = {}, const QDateTime &modified = {})
    {
        const QString full = path(relative);
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()
            || !file.flush())
            return false;
        if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
            return false;
        return true;
    }

    bool addFolder(const QString &relative) { return QDir().mkpath(path(relative)); }

    // A FIFO (named pipe) at relative; opening it for reading waits for a
    // writer. Pair it with a FifoRescue so that a reader that blocks on it
    // fails the test instead of hanging it.
    bool addFifo(const QString &relative)
    {
        const QString full = path(relative);
        return QDir().mkpath(QFileInfo(full).absolutePath())
               && ::mkfifo(QFile::encodeName(full).constData(), 0644) == 0;
    }

    // A symbolic link at relative pointing to target (taken as given, so a
    // relative target is relative to the link's folder).
    bool addLink(const QString &relative, const QString &target)
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return QFile::link(target, full);
    }

    bool setModified(const QString &relative, const QDateTime &modified)
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    bool makeExecutable(const QString &relative)
    {
        QFile file(path(relative));
        return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

// Watches a FIFO while it lives: once the grace time is over, a reader still
// waiting on it is let go (a writer opens and closes the FIFO, so the reader
// sees an empty file) and rescued() turns true. A test asserts !rescued().
class FifoRescue
{
public:
    explicit FifoRescue(const QString &fifo, std::chrono::milliseconds grace = std::chrono::milliseconds(5000))
        : m_path(QFile::encodeName(fifo))
        , m_thread([this, grace] {
            const auto deadline = std::chrono::steady_clock::now() + grace;
            while (!m_stop.load()) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    // Opens without waiting, and only while a reader waits.
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        m_rescued = true;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~FifoRescue()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoRescue(const FifoRescue &) = delete;
    FifoRescue &operator=(const FifoRescue &) = delete;

    bool rescued() const { return m_rescued.load(); }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};
