/*
 * Makes, finds and connects Unix stream sockets, and sends bytes over them. Opening a listener
 * first takes an exclusive lock on a file beside the socket path, then either adopts a socket
 * passed in by the service manager or binds a new one; closing undoes this in reverse, giving up
 * the lock last. Both connecting and listening build their address through one helper, so they
 * accept the same paths. The two-part senders share one routine that works out from a byte count
 * what is still to go, so a caller can resume a partial send by passing back how far it got.
 */
#include "service/socket_util.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::svc {

namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    // The path must fit with its terminating null. On Linux sun_path holds 108 bytes, so 107
    // characters pass and 108 are refused rather than cut short.
    if (s.empty() || s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

std::filesystem::path DefaultSocketPath(std::string* problem)
{
    std::filesystem::path folder = RuntimeDirectory(problem);
    // An empty path means failure, and ConnectUnix and Open both refuse it.
    if (folder.empty()) return {};
    return folder / "usbhv3310.sock";
}

// Returns a blocking descriptor the caller must close, or -1.
int ConnectUnix(const std::filesystem::path& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// The listening socket the service manager passed for `path` (socket
// activation: LISTEN_PID names this process, the first passed descriptor is
// 3), made non-blocking; -1 when none was passed for that path.
int SocketPassedFor(const std::filesystem::path& path)
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    // The pid check keeps a process that merely inherited these variables from taking its own
    // descriptor 3 for a passed socket.
    if (!pid || !fds || std::strtol(pid, nullptr, 10) != ::getpid() || std::strtol(fds, nullptr, 10) < 1) return -1;
    constexpr int kFirstPassed = 3;
    sockaddr_un bound{};
    socklen_t length = sizeof bound;
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof type;
    socklen_t listeningSize = sizeof listening;
    if (::getsockname(kFirstPassed, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sun_family != AF_UNIX ||
        ::getsockopt(kFirstPassed, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
        ::getsockopt(kFirstPassed, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningSize) != 0 || !listening)
        return -1;
    // The kernel's length covers the family field too. The path may lack a null within that
    // length, so strnlen bounds the read; an unnamed socket gives an empty string, which cannot
    // match.
    const std::size_t pathLength = length - offsetof(sockaddr_un, sun_path);
    if (std::string(bound.sun_path, ::strnlen(bound.sun_path, pathLength)) != path.string()) return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    const int flags = ::fcntl(kFirstPassed, F_GETFL);
    if (flags < 0 || ::fcntl(kFirstPassed, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(kFirstPassed, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return kFirstPassed;
}

}  // namespace

bool ListeningSocket::Open(const std::filesystem::path& path, std::string& why)
{
    // An earlier lock must go first: flock treats a second open of the same file as a rival, even
    // within one process.
    Close();
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        why = path.empty() ? "no socket path" : "socket path too long: " + path.string();
        return false;
    }
    const std::string lockPath = path.string() + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        why = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    // The kernel drops the lock when its holder dies, so a leftover lock file alone does not block
    // a start.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "another device service already serves " + path.string()
                                   : "cannot lock " + lockPath + ": " + std::strerror(errno);
        ::close(lockFd);
        return false;
    }
    // Checked before the unlink below, which would otherwise remove the passed socket's file and
    // leave clients unable to reach it.
    if (int passed = SocketPassedFor(path); passed >= 0) {
        // The user's service manager made the socket and keeps it: it stays
        // when this service ends, so the next program's connection starts
        // the service again.
        m_path = path;
        m_fd = passed;
        m_lockFd = lockFd;
        m_passed = true;
        return true;
    }
    // Holding the lock, any socket file there is left from a service that
    // died.
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat st {};
    // Connections are refused until listen, so the mode is already 0600 when the first can
    // succeed. The stat records which file is ours, for Close to compare.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 || ::stat(path.c_str(), &st) != 0) {
        why = "cannot listen on " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        ::close(lockFd);
        return false;
    }
    m_path = path;
    m_fd = fd;
    m_lockFd = lockFd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

void ListeningSocket::Close()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    struct stat st {};
    // Unlinks only the file this object bound, known by device and inode, not one since put at the
    // same path. The lock is still held here, so another service cannot be between its bind and
    // our unlink.
    if (!m_passed && ::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
    m_passed = false;
    // The lock file stays: removing it would let a third service lock a new
    // file while a second still holds the old one.
    ::close(m_lockFd);
    m_lockFd = -1;
}

// False can follow a partial send, including when a send timeout expires, so the stream may then
// end in mid-message.
bool SendAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// One sendmsg of what is left of `head` then `body` after `sent` bytes.
ssize_t SendRest(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, std::size_t sent,
                 int flags)
{
    iovec parts[2];
    int count = 0;
    if (sent < head.size()) parts[count++] = {const_cast<std::uint8_t*>(head.data() + sent), head.size() - sent};
    // With a head of 8 bytes, a body of 100 and 20 sent, the head is skipped and the body resumes
    // at 12 with 88 left. With 3 sent, both parts go: 5 and 100.
    const std::size_t bodySent = sent > head.size() ? sent - head.size() : 0;
    if (bodySent < body.size())
        parts[count++] = {const_cast<std::uint8_t*>(body.data() + bodySent), body.size() - bodySent};
    if (count == 0) return 0;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    return ::sendmsg(fd, &message, flags | MSG_NOSIGNAL);
}

}  // namespace

bool SendAll(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body)
{
    std::size_t sent = 0;
    const std::size_t total = head.size() + body.size();
    while (sent < total) {
        ssize_t n = SendRest(fd, head, body, sent, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes one attempt without waiting, whatever the descriptor's mode. The result may be short, -1
// with EAGAIN when the socket is full, or 0 when offset already covers both parts.
ssize_t SendSome(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, std::size_t offset)
{
    return SendRest(fd, head, body, offset, MSG_DONTWAIT);
}

void SetSendTimeout(int fd, int milliseconds)
{
    // 2500 becomes 2 seconds and 500000 microseconds. Zero means no timeout.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool PeerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, so the peer cannot choose them; a failed query counts
    // as a different user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privilege.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace quil::svc
