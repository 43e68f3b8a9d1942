// Saves into a folder that is full or read-only, as a person's data folder
// can be. A file-size limit stands in for a full disk (the write fails with
// EFBIG as it would with ENOSPC); a read-only folder is a read-only bind
// mount in a child process with its own mount namespace, since root writes
// into any folder whatever its mode.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quil::test {

// No file may grow beyond `bytes` while it lives (and SIGXFSZ is ignored,
// so the write fails instead of ending the program).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_previous)(int) = SIG_DFL;
    bool m_ok = false;
};

// Runs `body` in a child process in which `folder` cannot be written, and
// returns what it returned. Empty, with `why` set, when the machine allows
// neither a mount namespace nor (for a user other than root) a folder mode
// that keeps the user out.
inline std::optional<std::string> InReadOnlyFolder(const std::filesystem::path& folder,
                                                   const std::function<std::string()>& body, std::string& why)
{
    constexpr int kCannot = 77;
    int fds[2];
    if (::pipe(fds) != 0) {
        why = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto cannot = [&](const char* what) {
            const std::string text = std::string(what) + ": " + std::strerror(errno);
            [[maybe_unused]] ssize_t n = ::write(fds[1], text.data(), text.size());
            ::_exit(kCannot);
        };
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWNS)");
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) cannot("making / private");
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) cannot("bind mount");
            if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                cannot("read-only remount");
        } else if (::chmod(folder.c_str(), 0500) != 0) {
            cannot("chmod 0500");
        }
        const std::string text = body();
        [[maybe_unused]] ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (::geteuid() != 0) ::chmod(folder.c_str(), 0700);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) {
        why = "no read-only folder here (" + text + ")";
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the child failed";
        ADD_FAILURE() << "the child running in the read-only folder failed: " << text;
        return std::nullopt;
    }
    return text;
}

}  // namespace quil::test
