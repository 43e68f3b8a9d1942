#include "platform/atomic_file.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {
namespace {

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

FileRead ReadFileChecked(const std::filesystem::path& path, std::size_t maxSize, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileRead::Missing : FileRead::Damaged;
    struct stat st {};
    // Checked before anything is read: a huge (or sparse) file costs nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return FileRead::Damaged;
    }
    // One spare byte shows whether the file grew since fstat.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return FileRead::Damaged;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got == out.size()) {
            if (out.size() > maxSize) break;
            out.resize(std::min(out.size() * 2, maxSize + 1));
        }
    }
    ::close(fd);
    if (got > maxSize) {
        out.clear();
        return FileRead::Damaged;
    }
    out.resize(got);
    return FileRead::Ok;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out)
{
    return ReadFileChecked(path, kMaxDataFileSize, out) == FileRead::Ok;
}

std::filesystem::path MoveDamagedFileAside(const std::filesystem::path& path)
{
    std::filesystem::path aside = path;
    aside += ".corrupt-" + std::to_string(std::time(nullptr));
    // Never over an earlier copy: each damaged file is kept.
    for (int n = 1; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n) {
        aside = path;
        aside += ".corrupt-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) return {};
    return aside;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data)
{
    return WriteFileAtomically(path, std::span<const std::string_view>(&data, 1));
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces)
{
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Held until the file is renamed or removed: a start that finds the
    // temporary file locked knows its writer is alive (RemoveLeftoverTempFiles).
    ::flock(fd, LOCK_EX | LOCK_NB);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::string_view piece : pieces) ok = ok && WriteAll(fd, piece);
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        // The caller reports why the save failed, not why the clean-up did.
        errno = error;
        return false;
    }
    // The rename itself reaches the disk with the directory.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool IsAtomicWriteTempName(std::string_view name)
{
    // "." + the file's name + "." + the six letters or digits mkstemp picks.
    constexpr std::size_t kSuffix = 7;
    if (name.size() < 1 + 1 + kSuffix || name.front() != '.' || name[name.size() - kSuffix] != '.') return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

int RemoveLeftoverTempFiles(const std::filesystem::path& folder, std::chrono::seconds minimumAge)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    int removed = 0;
    const auto now = std::chrono::system_clock::now();
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!IsAtomicWriteTempName(name)) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
        // A writer holds its temporary file locked from its first moment to
        // its rename; the age covers the instant between making and locking.
        const bool old = ours && now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) >= minimumAge;
        if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry.path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

FileLock::FileLock(const std::filesystem::path& path)
{
    std::filesystem::path lockPath = path.parent_path() / ("." + path.filename().string() + ".lock");
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

}  // namespace quil
