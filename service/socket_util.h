// Unix-socket plumbing shared by the service and its client library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace quil::svc {

// $XDG_RUNTIME_DIR/quiltv/usbhv3310.sock (the folder is private to the user).
std::filesystem::path DefaultSocketPath();

// A connected stream socket, or -1.
int ConnectUnix(const std::filesystem::path& path);
// A listening socket with owner-only permissions, or -1 (also when another
// service already answers on that path).
int ListenUnix(const std::filesystem::path& path);

// Writes everything; false when the peer is gone or the write timed out.
bool SendAll(int fd, std::span<const std::uint8_t> bytes);
// Gives up on a peer that stops reading for this long.
void SetSendTimeout(int fd, int milliseconds);
// The peer runs as this user.
bool PeerIsSameUser(int fd);

} // namespace quil::svc
