#include "wininstance.h"
#include "wininstance_p.h"

#include "winerrors.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wininstance;

namespace {

using Clock = std::chrono::steady_clock;

const char kMessageList[] = "messages";
constexpr UINT kFirstMessage = 0xC000;
constexpr int kMessageCount = 0x4000;
constexpr int kMaxNameCharacters = 255;
constexpr qsizetype kMaxMessageListBytes = 16 << 20;
constexpr int kMaxMutexFileBytes = 200;
// Keeps "/proc/self/fd/<n>/win-<handle>-<class>" inside sun_path.
constexpr int kMaxClassBytes = 64;
constexpr int kBacklog = 16;

class WindowEndpoint;

struct InstanceHandle {
    enum Kind { Mutex, Process } kind;
    int fd = -1;                // Mutex: the lock file
    std::uint64_t delivery = 0; // Process: the delivery it may read from
    DWORD access = 0;
};

// A message whose filter is running: who sent it and what came with it.
struct Delivery {
    pid_t sender = 0;
    std::uint64_t base = 0;
    bool hasBlock = false;
    QByteArray block;
};

struct State {
    std::mutex mutex;
    std::vector<InstanceHandle *> handles;
    std::map<const void *, SIZE_T> blocks;
    std::map<std::uint64_t, Delivery> deliveries;
    std::uint64_t lastDelivery = 0;
    std::map<std::uint64_t, WindowEndpoint *> windows;
    WindowMessageFilter filter;
};

State &state()
{
    static State s;
    return s;
}

std::atomic<std::uint32_t> g_lastWindowSerial{0};

int closeOnExecDup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// The per-user folder, opened for the length of one call. The descriptor
// makes every file operation relative to the folder that was checked, not to
// whatever its path names a moment later.
class Folder
{
public:
    Folder();
    ~Folder() { closeFd(m_fd); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The address of a socket in the folder. Folder paths too long for
    // sun_path go through the descriptor's entry in /proc.
    bool socketAddress(const QByteArray &name, sockaddr_un *address) const;

private:
    int m_fd = -1;
    QByteArray m_path;
};

// A runtime folder we may keep ours in: an absolute path to a folder of the
// user's that nobody else may write to.
bool usableRuntimeFolder(const QByteArray &path)
{
    struct stat status;
    return path.startsWith('/') && ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens (creating when missing) base/name, a folder of the user's alone.
int openPrivateFolder(const QByteArray &base, const QByteArray &name)
{
    const int baseFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return -1;
    const bool created = ::mkdirat(baseFd, name.constData(), 0700) == 0;
    const int fd = ::openat(baseFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(baseFd);
    if (fd < 0)
        return -1;
    // The umask may have taken bits we need; it never adds any.
    if (created)
        ::fchmod(fd, 0700);
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 0077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Folder::Folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray base = "/tmp";
    QByteArray name = "tarv-remote-editor-" + QByteArray::number(::geteuid());
    if (usableRuntimeFolder(runtime)) {
        base = runtime;
        name = "tarv-remote-editor";
    }
    m_fd = openPrivateFolder(base, name);
    if (m_fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return;
    }
    m_path = base + '/' + name;
}

bool Folder::socketAddress(const QByteArray &name, sockaddr_un *address) const
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    QByteArray path = m_path + '/' + name;
    if (path.size() >= qsizetype(sizeof address->sun_path))
        path = "/proc/self/fd/" + QByteArray::number(m_fd) + '/' + name;
    if (path.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Names hold "/" and spaces; files get them percent-encoded.
QByteArray fileSafe(const wchar_t *name) { return QString::fromWCharArray(name).toUtf8().toPercentEncoding(); }

// A window's handle is its process id and a serial number within the
// process, so that no two live windows of the user share one.
std::uint64_t handleValue(HWND window) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(window)); }
pid_t processOf(std::uint64_t window) { return pid_t(window >> 32); }

QByteArray hex16(std::uint64_t value) { return QByteArray::number(qulonglong(value), 16).rightJustified(16, '0'); }

// Sockets are "win-<handle>-<class>" once listening, "new-<handle>" while
// being set up, so that a name of the first kind that refuses connections is
// known to be stale.
QByteArray windowPrefix(std::uint64_t window) { return "win-" + hex16(window) + '-'; }
QByteArray pendingName(std::uint64_t window) { return "new-" + hex16(window); }

bool parseHandle(const QByteArray &digits, std::uint64_t *window)
{
    bool ok = false;
    *window = digits.toULongLong(&ok, 16);
    return ok && digits.size() == 16
           && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

bool parseWindowName(const QByteArray &name, std::uint64_t *window)
{
    return name.startsWith("win-") && name.size() > 21 && name.at(20) == '-' && parseHandle(name.mid(4, 16), window);
}

bool parsePendingName(const QByteArray &name, std::uint64_t *window)
{
    return name.startsWith("new-") && name.size() == 20 && parseHandle(name.mid(4), window);
}

std::vector<QByteArray> folderEntries(const Folder &folder)
{
    std::vector<QByteArray> names;
    const int fd = closeOnExecDup(folder.fd());
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The socket name of the window, empty when it has none.
QByteArray findWindow(const Folder &folder, std::uint64_t window)
{
    const QByteArray prefix = windowPrefix(window);
    for (const QByteArray &name : folderEntries(folder)) {
        if (name.startsWith(prefix))
            return name;
    }
    return {};
}

bool processIsGone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left + 1, 1 << 30));
}

// Waits for events on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Connects to the named socket, retrying while its queue of connections is
// full. Sets the last error on failure.
int connectSocket(const Folder &folder, const QByteArray &name, Clock::time_point deadline)
{
    sockaddr_un address;
    if (!folder.socketAddress(name, &address)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || Clock::now() >= deadline) {
            SetLastError(errno == EAGAIN ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
            ::close(fd);
            return -1;
        }
        ::poll(nullptr, 0, std::min(10, remainingMs(deadline)));
    }
}

// True when the socket is there but nobody listens on it any more.
bool nobodyListens(const Folder &folder, const QByteArray &name)
{
    sockaddr_un address;
    if (!folder.socketAddress(name, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int connected;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    const bool refused = connected != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// Removes the sockets of windows whose process died (unless a child it
// forked still listens on one) and the names a dead process had half set up;
// returns the windows left, in the order of their names.
std::vector<std::uint64_t> pruneWindows(const Folder &folder)
{
    std::vector<std::uint64_t> windows;
    for (const QByteArray &name : folderEntries(folder)) {
        std::uint64_t window = 0;
        if (parseWindowName(name, &window)) {
            if (processIsGone(processOf(window)) && nobodyListens(folder, name)) {
                ::unlinkat(folder.fd(), name.constData(), 0);
                continue;
            }
            windows.push_back(window);
        } else if (parsePendingName(name, &window) && processIsGone(processOf(window))) {
            ::unlinkat(folder.fd(), name.constData(), 0);
        }
    }
    return windows;
}

bool lockExclusive(int fd)
{
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    return locked == 0;
}

bool readAll(int fd, QByteArray *contents, qsizetype limit)
{
    for (;;) {
        char buffer[8192];
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(contents->size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        contents->append(buffer, got);
        if (contents->size() > limit)
            return false;
    }
}

LRESULT deliverMessage(HWND window, const FrameHeader &header, const QByteArray &block, pid_t sender);

// A connection to a window: reads one frame as it comes, never waiting for
// it, and drops it when it is malformed, too large or late.
class Connection : public QObject
{
public:
    Connection(WindowEndpoint *endpoint, int fd, pid_t sender);
    ~Connection() override;

private:
    void readAvailable();
    bool headerAcceptable() const;
    void deliver();
    void drop();

    WindowEndpoint *m_endpoint;
    int m_fd;
    pid_t m_sender;
    QByteArray m_data;
    FrameHeader m_header{};
    QSocketNotifier m_notifier;
    QTimer m_deadline;
};

// A registered window: its listening socket and the connections being read.
class WindowEndpoint : public QObject
{
public:
    WindowEndpoint(std::uint64_t window, int listenFd, int folderFd, QByteArray name);
    ~WindowEndpoint() override;

    std::uint64_t window() const { return m_window; }
    bool isDelivering() const { return m_delivering > 0; }
    // Stops listening and takes the socket out of the folder.
    void withdraw();
    LRESULT deliver(const FrameHeader &header, const QByteArray &block, pid_t sender);

private:
    void acceptPending();

    std::uint64_t m_window;
    int m_listenFd;
    int m_folderFd; // the socket is removed from the folder it was made in
    QByteArray m_name;
    QSocketNotifier m_notifier;
    int m_delivering = 0;
};

WindowEndpoint::WindowEndpoint(std::uint64_t window, int listenFd, int folderFd, QByteArray name)
    : m_window(window), m_listenFd(listenFd), m_folderFd(folderFd), m_name(std::move(name)),
      m_notifier(listenFd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &WindowEndpoint::acceptPending);
}

WindowEndpoint::~WindowEndpoint() { withdraw(); }

void WindowEndpoint::withdraw()
{
    if (m_listenFd < 0)
        return;
    m_notifier.setEnabled(false);
    ::unlinkat(m_folderFd, m_name.constData(), 0);
    ::close(m_listenFd);
    ::close(m_folderFd);
    m_listenFd = -1;
    m_folderFd = -1;
}

void WindowEndpoint::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
            || credentials.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        new Connection(this, fd, credentials.pid);
    }
}

LRESULT WindowEndpoint::deliver(const FrameHeader &header, const QByteArray &block, pid_t sender)
{
    QPointer<WindowEndpoint> alive(this);
    ++m_delivering;
    const LRESULT answer = deliverMessage(reinterpret_cast<HWND>(std::uintptr_t(m_window)), header, block, sender);
    if (alive)
        --m_delivering;
    return answer;
}

Connection::Connection(WindowEndpoint *endpoint, int fd, pid_t sender)
    : QObject(endpoint), m_endpoint(endpoint), m_fd(fd), m_sender(sender), m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &Connection::readAvailable);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &Connection::drop);
    m_deadline.start(kFrameDeadlineMs);
}

Connection::~Connection()
{
    if (m_fd >= 0) {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }
}

void Connection::drop()
{
    if (m_fd < 0)
        return;
    m_notifier.setEnabled(false);
    m_deadline.stop();
    ::close(m_fd);
    m_fd = -1;
    deleteLater();
}

bool Connection::headerAcceptable() const
{
    return m_header.magic == kFrameMagic && m_header.target == m_endpoint->window()
           && m_header.blockSize <= kMaxMessageBlockBytes && (m_header.blockSize == 0 || m_header.wParam != 0);
}

void Connection::readAvailable()
{
    constexpr qsizetype headerSize = sizeof(FrameHeader);
    for (;;) {
        const qsizetype frameSize =
            m_data.size() < headerSize ? headerSize : headerSize + qsizetype(m_header.blockSize);
        const qsizetype wanted = frameSize - m_data.size();
        if (wanted == 0)
            break;
        char buffer[16384];
        const ssize_t got = ::recv(m_fd, buffer, size_t(std::min<qsizetype>(wanted, sizeof buffer)), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes with a later notification, or the deadline drops it
        if (got <= 0) {
            drop(); // the sender hung up before its frame was whole
            return;
        }
        m_data.append(buffer, got);
        if (m_data.size() == headerSize) {
            std::memcpy(&m_header, m_data.constData(), sizeof m_header);
            if (!headerAcceptable()) {
                drop();
                return;
            }
        }
    }
    deliver();
}

void Connection::deliver()
{
    m_notifier.setEnabled(false);
    m_deadline.stop();
    // A sender that has closed its socket gave up waiting (this process was
    // stopped or busy past its time-out): its message is not acted on late.
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR))) {
        drop();
        return;
    }
    QPointer<Connection> alive(this);
    const LRESULT answer = m_endpoint->deliver(m_header, m_data.mid(sizeof(FrameHeader)), m_sender);
    if (!alive)
        return; // the window went away while its filter ran
    const std::int64_t value = answer;
    // A fresh socket's buffer always has room for the answer; a sender that
    // has gone does not get it.
    [[maybe_unused]] const ssize_t sent = ::send(m_fd, &value, sizeof value, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop();
}

LRESULT deliverMessage(HWND window, const FrameHeader &header, const QByteArray &block, pid_t sender)
{
    State &s = state();
    std::uint64_t id;
    WindowMessageFilter filter;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        id = ++s.lastDelivery;
        s.deliveries[id] = Delivery{sender, header.wParam, header.blockSize > 0, block};
        filter = s.filter;
    }
    MSG message{window, UINT(header.message), WPARAM(header.wParam), LPARAM(header.lParam)};
    long result = 0;
    const bool taken = filter && filter(&message, &result);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.deliveries.erase(id);
    }
    return taken ? LRESULT(result) : 0;
}

// This thread's own window with that handle, or null.
WindowEndpoint *ownWindow(std::uint64_t window)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.windows.find(window);
    if (found == s.windows.end() || found->second->thread() != QThread::currentThread())
        return nullptr;
    return found->second;
}

bool sendAll(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                SetLastError(ERROR_TIMEOUT);
                return false;
            }
        } else {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
    }
    return true;
}

bool receiveAll(int fd, void *data, size_t size, Clock::time_point deadline)
{
    auto *bytes = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        if (!waitFor(fd, POLLIN, deadline)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        const ssize_t got = ::recv(fd, bytes + done, size - done, 0);
        if (got > 0) {
            done += size_t(got);
        } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE); // the window dropped the message
            return false;
        }
    }
    return true;
}

InstanceHandle *findHandle(State &s, HANDLE handle)
{
    const auto found = std::find(s.handles.begin(), s.handles.end(), static_cast<InstanceHandle *>(handle));
    return found == s.handles.end() ? nullptr : *found;
}

HANDLE addHandle(InstanceHandle *handle)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.handles.push_back(handle);
    return handle;
}

} // namespace

int wininstance::connectToWindow(HWND window, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Folder folder;
    if (!folder.isOpen())
        return -1;
    const QByteArray name = window ? findWindow(folder, handleValue(window)) : QByteArray();
    if (name.isEmpty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    return connectSocket(folder, name, deadline);
}

bool wininstance::closeInstanceHandle(HANDLE handle)
{
    if (!handle)
        return false;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    InstanceHandle *found = findHandle(s, handle);
    if (!found)
        return false;
    s.handles.erase(std::find(s.handles.begin(), s.handles.end(), found));
    closeFd(found->fd);
    delete found;
    return true;
}

UINT RegisterWindowMessageW(const wchar_t *name)
{
    if (!name || !*name || std::wcslen(name) > size_t(kMaxNameCharacters)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Folder folder;
    if (!folder.isOpen())
        return 0;
    const int fd = ::openat(folder.fd(), kMessageList, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The list only grows, so a name keeps its number; the lock keeps two
    // processes from giving one number to two names.
    QByteArray contents;
    UINT number = 0;
    if (lockExclusive(fd) && readAll(fd, &contents, kMaxMessageListBytes)) {
        // A last line without its newline is the remains of a write cut
        // short; it keeps its place so that later lines keep their numbers.
        const bool whole = contents.isEmpty() || contents.endsWith('\n');
        QList<QByteArray> names = contents.split('\n');
        if (whole)
            names.removeLast();
        const QByteArray entry = fileSafe(name);
        qsizetype index = names.indexOf(entry);
        if (index < 0 && names.size() < kMessageCount) {
            const QByteArray line = (whole ? QByteArray() : QByteArray("\n")) + entry + '\n';
            if (::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size()))
                index = names.size() + (whole ? 0 : 1);
        }
        if (index >= 0 && index < kMessageCount)
            number = kFirstMessage + UINT(index);
    }
    ::close(fd);
    SetLastError(number ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return number;
}

HANDLE CreateMutexW(void *, BOOL, const wchar_t *name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const QByteArray fileName = "mutex-" + fileSafe(name);
    if (fileName.size() > kMaxMutexFileBytes) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    Folder folder;
    if (!folder.isOpen())
        return nullptr;
    // The lock file stays: removing it would let two processes lock two
    // different files of the same name.
    const int fd = ::openat(folder.fd(), fileName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto *handle = new InstanceHandle{InstanceHandle::Mutex, fd};
    addHandle(handle);
    SetLastError(locked == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter)
{
    if (!callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::uint64_t> windows;
    {
        Folder folder;
        if (!folder.isOpen())
            return FALSE;
        windows = pruneWindows(folder);
    }
    for (const std::uint64_t window : windows) {
        if (!callback(reinterpret_cast<HWND>(std::uintptr_t(window)), parameter))
            return FALSE;
    }
    return TRUE;
}

int GetClassNameW(HWND window, wchar_t *className, int maxCount)
{
    if (!className || maxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Folder folder;
    if (!folder.isOpen())
        return 0;
    const QByteArray name = window ? findWindow(folder, handleValue(window)) : QByteArray();
    if (name.isEmpty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const std::wstring text =
        QString::fromUtf8(QByteArray::fromPercentEncoding(name.mid(windowPrefix(0).size()))).toStdWString();
    const size_t count = std::min(text.size(), size_t(maxCount - 1));
    text.copy(className, count);
    className[count] = L'\0';
    return int(count);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR *result)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    FrameHeader header{kFrameMagic, message, handleValue(window), std::uint64_t(wParam), std::int64_t(lParam), 0};
    QByteArray frame(reinterpret_cast<const char *>(&header), sizeof header);
    if (wParam) {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto block = s.blocks.find(reinterpret_cast<const void *>(wParam));
        if (block != s.blocks.end()) {
            if (block->second > kMaxMessageBlockBytes) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            // Copied under the lock, so that LocalFree on another thread
            // cannot take the block away half-way.
            frame.append(static_cast<const char *>(block->first), qsizetype(block->second));
            header.blockSize = block->second;
            std::memcpy(frame.data(), &header, sizeof header);
        }
    }

    // Nobody else reads this thread's windows while it waits here.
    if (WindowEndpoint *own = ownWindow(header.target)) {
        const LRESULT answer = own->deliver(header, frame.mid(sizeof header), ::getpid());
        if (result)
            *result = DWORD_PTR(answer);
        return 1;
    }

    const int fd = connectToWindow(window, remainingMs(deadline));
    if (fd < 0)
        return 0;
    std::int64_t answer = 0;
    const bool answered = sendAll(fd, frame, deadline) && receiveAll(fd, &answer, sizeof answer, deadline);
    ::close(fd);
    if (!answered)
        return 0;
    if (result)
        *result = DWORD_PTR(answer);
    return 1;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The innermost delivery from that process, should filters nest.
    for (auto delivery = s.deliveries.rbegin(); delivery != s.deliveries.rend(); ++delivery) {
        if (delivery->second.sender > 0 && DWORD(delivery->second.sender) == processId) {
            auto *handle = new InstanceHandle{InstanceHandle::Process, -1, delivery->first, desiredAccess};
            s.handles.push_back(handle);
            return handle;
        }
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

BOOL ReadProcessMemory(HANDLE process, const void *address, void *buffer, SIZE_T size, SIZE_T *bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!buffer && size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const InstanceHandle *handle = findHandle(s, process);
    if (!handle || handle->kind != InstanceHandle::Process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(handle->access & PROCESS_VM_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto delivery = s.deliveries.find(handle->delivery);
    if (delivery == s.deliveries.end() || !delivery->second.hasBlock) {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    // [at, at + size) must lie inside [base, base + length); written so that
    // no sum can wrap around.
    const std::uint64_t at = std::uint64_t(reinterpret_cast<std::uintptr_t>(address));
    const std::uint64_t base = delivery->second.base;
    const std::uint64_t length = std::uint64_t(delivery->second.block.size());
    if (at < base || at - base > length || std::uint64_t(size) > length - (at - base)) {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    if (size != 0)
        std::memcpy(buffer, delivery->second.block.constData() + (at - base), size);
    if (bytesRead)
        *bytesRead = size;
    return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    if ((flags & ~LMEM_ZEROINIT) != LMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void *memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, std::max<SIZE_T>(bytes, 1))
                                           : std::malloc(std::max<SIZE_T>(bytes, 1));
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.blocks[memory] = bytes;
    return memory;
}

HLOCAL LocalFree(HLOCAL memory)
{
    if (!memory)
        return nullptr;
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto block = s.blocks.find(memory);
        if (block == s.blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
        s.blocks.erase(block);
    }
    std::free(memory);
    return nullptr;
}

DWORD GetCurrentProcessId() { return DWORD(::getpid()); }

HWND registerWindow(const wchar_t *className)
{
    const QByteArray safeClass = className ? fileSafe(className) : QByteArray();
    if (safeClass.isEmpty() || safeClass.size() > kMaxClassBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Folder folder;
    if (!folder.isOpen())
        return nullptr;
    const std::uint64_t window = (std::uint64_t(std::uint32_t(::getpid())) << 32) | ++g_lastWindowSerial;
    const QByteArray pending = pendingName(window);
    const QByteArray name = windowPrefix(window) + safeClass;
    sockaddr_un address;
    if (!folder.socketAddress(pending, &address)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // Names with our process id left by a dead process that had it before us.
    ::unlinkat(folder.fd(), pending.constData(), 0);
    const QByteArray leftOver = findWindow(folder, window);
    if (!leftOver.isEmpty())
        ::unlinkat(folder.fd(), leftOver.constData(), 0);
    // And the sockets every other dead process left: without a second start
    // to find them, they would pile up with each editor that was killed.
    pruneWindows(folder);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int folderFd = closeOnExecDup(folder.fd());
    // Listening before the socket gets its real name: a window name that
    // refuses connections is then always a stale one.
    const bool listening = fd >= 0 && folderFd >= 0
                           && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                           && ::listen(fd, kBacklog) == 0
                           && ::renameat(folder.fd(), pending.constData(), folder.fd(), name.constData()) == 0;
    if (!listening) {
        ::unlinkat(folder.fd(), pending.constData(), 0);
        closeFd(fd);
        closeFd(folderFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto *endpoint = new WindowEndpoint(window, fd, folderFd, name);
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.windows[window] = endpoint;
    return reinterpret_cast<HWND>(std::uintptr_t(window));
}

void unregisterWindow(HWND window)
{
    WindowEndpoint *endpoint = nullptr;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto found = s.windows.find(handleValue(window));
        if (found == s.windows.end())
            return;
        endpoint = found->second;
        s.windows.erase(found);
    }
    endpoint->withdraw();
    // Its filter may be what is taking it away.
    if (endpoint->isDelivering())
        endpoint->deleteLater();
    else
        delete endpoint;
}

WindowMessageFilter setWindowMessageFilter(WindowMessageFilter filter)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    WindowMessageFilter previous = std::move(s.filter);
    s.filter = std::move(filter);
    return previous;
}
