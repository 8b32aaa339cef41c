#pragma once
// Faults of the file system that a test can make for itself, without a real
// full disk or a read-only mount: a file-size limit stands in for a disk that
// fills up (a write past it fails with EFBIG instead of killing the process),
// a folder without write permission for a read-only one, and a limit of open
// files for a passing failure to open a file that is there. As root, the
// permission check is skipped by the capabilities that override it, so this
// thread drops them while the folder is read-only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every file this process writes is cut off at limit bytes while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit cut = m_old;
        cut.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

// No file opens in this process while this lives: every open fails with
// EMFILE, as when the process has run out of file descriptors for a while.
// The files already open stay open; the limit is the lowest free descriptor,
// so none is closed by another thread meanwhile.
class OpenFileLimit
{
public:
    OpenFileLimit()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0)
            return;
        ::close(lowestFree);
        rlimit cut = m_old;
        cut.rlim_cur = rlim_t(lowestFree);
        m_holds = ::setrlimit(RLIMIT_NOFILE, &cut) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;

    // Whether opens really fail; a test skips when not.
    bool holds() const
    {
        if (!m_holds)
            return false;
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        ::close(fd);
        return false;
    }

private:
    rlimit m_old{};
    bool m_holds = false;
};

// While this lives, this thread is held to file permissions as any user
// is: the capabilities that let root pass them are dropped.
class FilePermissionsHold
{
public:
    FilePermissionsHold()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0; // this thread only
        if (::syscall(SYS_capget, &m_header, m_saved) == 0) {
            __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                reduced[cap / 32].effective &= ~(1u << (cap % 32));
            m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
        }
    }
    ~FilePermissionsHold()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsHold(const FilePermissionsHold &) = delete;
    FilePermissionsHold &operator=(const FilePermissionsHold &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// The folder takes no new entries while this lives (on this thread).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0555);
    }
    ~ReadOnlyFolder() { ::chmod(m_folder.constData(), 0755); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether the folder really refuses a new file here; a test skips when not.
    bool holds() const
    {
        const QByteArray probe = m_folder + "/.probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QByteArray m_folder;
    FilePermissionsHold m_permissions;
};
