// Runs part of a test in a forked child, where it may change what only that
// process sees (its own mount namespace, a folder's mode, its environment),
// and brings back the text the child wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace quil::test {

struct ForkedChildEnd {
    enum class How {
        Wrote,   // `text` is what the body returned
        Cannot,  // the machine does not allow what the child needed; `text` says what
        Failed,  // the child ended otherwise; `text` is what it wrote before
    };
    How how = How::Failed;
    std::string text;
};

// Ends the child as Cannot, with `what` and the errno's text.
using CannotInChild = std::function<void(const char* what)>;

// In a forked child: `prepare` first, which calls `cannot` (it does not
// return) when the machine does not allow what the test needs; then `body`,
// whose text comes back. The parent waits for the child's end.
inline ForkedChildEnd InForkedChild(const std::function<void(const CannotInChild& cannot)>& prepare,
                                    const std::function<std::string()>& body)
{
    constexpr int kCannot = 77;
    int fds[2];
    if (::pipe(fds) != 0) return {ForkedChildEnd::How::Cannot, std::string("no pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const CannotInChild cannot = [&](const char* what) {
            const std::string text = std::string(what) + ": " + std::strerror(errno);
            [[maybe_unused]] ssize_t n = ::write(fds[1], text.data(), text.size());
            ::_exit(kCannot);
        };
        prepare(cannot);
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
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) return {ForkedChildEnd::How::Cannot, text};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {ForkedChildEnd::How::Failed, text};
    return {ForkedChildEnd::How::Wrote, text};
}

}  // namespace quil::test
