#include "platform/atomic_file.h"

#include <algorithm>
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
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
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
