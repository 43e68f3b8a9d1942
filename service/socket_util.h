// Unix-socket plumbing shared by the service and its client library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>

namespace quil::svc {

// usbhv3310.sock in the user's runtime folder; empty when that folder is
// refused (`problem` then says why, naming it).
std::filesystem::path DefaultSocketPath(std::string* problem = nullptr);

// A connected stream socket, or -1.
int ConnectUnix(const std::filesystem::path& path);

// The service's listening socket. One service per path, decided by a lock on
// "<path>.lock" beside it, so two services started at once cannot both take
// it; the socket file is removed only while it is still the one this made.
// A socket the user's service manager passed for the path (socket
// activation) is taken as it is and left in place.
class ListeningSocket {
public:
    ListeningSocket() = default;
    ~ListeningSocket() { Close(); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // False with the reason in `why` when another service holds the path or
    // the socket cannot be made. The socket is non-blocking, owner-only.
    bool Open(const std::filesystem::path& path, std::string& why);
    int Fd() const { return m_fd; }
    void Close();

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_lockFd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_passed = false;  // made by the service manager, which keeps it
};

// Writes everything; false when the peer is gone or the write timed out.
// For a blocking socket whose writer may wait (a client's).
bool SendAll(int fd, std::span<const std::uint8_t> bytes);
// `head` then `body` as one write, neither copied into a joint buffer.
bool SendAll(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
// Writes what the socket takes now of `head` then `body`, from `offset`
// bytes in, never waiting: the bytes written, or -1 with errno (EAGAIN when
// the socket is full). For a writer that serves many peers (the service).
ssize_t SendSome(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, std::size_t offset);
// Gives up on a peer that stops reading for this long.
void SetSendTimeout(int fd, int milliseconds);
// The peer runs as this user.
bool PeerIsSameUser(int fd);
// Raises the process's descriptor limit to its hard limit: a service holds
// one descriptor per client, far beyond the usual soft limit of 1024.
void RaiseDescriptorLimit();

}  // namespace quil::svc
