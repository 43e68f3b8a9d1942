// Saves into a folder that is full or read-only, as a person's data folder
// can be. A file-size limit stands in for a full disk (the write fails with
// EFBIG as it would with ENOSPC); a read-only folder is a read-only bind
// mount in a child process with its own mount namespace, since root writes
// into any folder whatever its mode.
#pragma once

#include "testing/forked_child.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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
    const auto prepare = [&](const CannotInChild& cannot) {
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWNS)");
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) cannot("making / private");
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) cannot("bind mount");
            if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                cannot("read-only remount");
        } else if (::chmod(folder.c_str(), 0500) != 0) {
            cannot("chmod 0500");
        }
    };
    const ForkedChildEnd end = InForkedChild(prepare, body);
    if (::geteuid() != 0) ::chmod(folder.c_str(), 0700);
    switch (end.how) {
    case ForkedChildEnd::How::Wrote: return end.text;
    case ForkedChildEnd::How::Cannot: why = "no read-only folder here (" + end.text + ")"; return std::nullopt;
    case ForkedChildEnd::How::Failed: break;
    }
    why = "the child failed";
    ADD_FAILURE() << "the child running in the read-only folder failed: " << end.text;
    return std::nullopt;
}

}  // namespace quil::test
