/*
 * Runs a server with a pipe as its descriptor 3 and reads one line from it before a deadline. The
 * pid is handed back even when no line came, so the caller passes it to EndSpawned in either case;
 * a failed pipe or start leaves it at -1, which EndSpawned ignores.
 */
#include "testing/spawned_report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace quil::test {

SpawnedReport SpawnAndReadReport(std::vector<std::string> args, std::chrono::seconds wait)
{
    SpawnedReport report;
    int ends[2];
    // Close-on-exec keeps the original pipe ends out of the server; the copy dup2 makes on 3 stays
    // open across exec.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        report.error = std::string("pipe: ") + std::strerror(errno);
        return report;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&report.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this end still open here, a server that exits early would give no end of file and the
    // loop would wait out the deadline.
    close(ends[1]);
    if (spawned != 0) {
        report.pid = -1;
        report.error = "cannot start " + args[0] + " (tools/install-deps.sh installs it): " + std::strerror(spawned);
        close(ends[0]);
        return report;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (line.empty() || line.back() != '\n') {
        // Recomputed each round, so a line arriving in pieces shares one deadline: with 60 s
        // allowed and 45 s gone, poll waits at most 15 s.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{ends[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[256];
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (line.empty() || line.back() != '\n') {
        report.error = args[0] + " did not say where it serves within " + std::to_string(wait.count()) + " s";
        return report;
    }
    line.pop_back();
    report.line = line;
    return report;
}

void EndSpawned(pid_t pid)
{
    // kill with -1 would signal every process it may reach, and with 0 the caller's whole process
    // group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace quil::test
