#include "platform/launcher.h"

#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <sstream>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace quil {
namespace fs = std::filesystem;

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::atomic<UiThreadPoster> g_poster{nullptr};

// Runs `work` where the program's user-interface thread runs it, when the
// program has one.
void OnUiThread(std::function<void()> work)
{
    if (UiThreadPoster poster = g_poster.load())
        poster(std::move(work));
    else
        work();
}

// A child nobody waits for stays a zombie; one small thread per started
// program waits for it, and hands its wait status to `ended` when given.
void ReapWhenDone(pid_t pid, std::function<void(int status)> ended = {})
{
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (ended) ended(status);
    }).detach();
}

// posix_spawn's error, or 0 once started; `end`, when given, watches the
// started program, and `ended` hears how it ended.
int Spawn(const fs::path& program, const std::vector<std::string>& args, bool searchPath, ProgramEnd* end = nullptr,
          std::function<void(int status)> ended = {}, bool ownSession = false)
{
    std::vector<std::string> words;
    words.push_back(program.string());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
    if (ownSession) {
        // Out of the caller's session and terminal: a closing terminal's
        // hangup never reaches it, and it neither reads the terminal nor
        // holds open the output a caller's caller may wait to see closed.
        // Its warnings still go where the caller's go.
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    int rc = searchPath ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                        : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) return rc;
    // Opened before the reaper can wait for it: until then the pid cannot
    // name another process, even when the program has already ended.
    if (end) *end = ProgramEnd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ReapWhenDone(pid, std::move(ended));
    return 0;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

fs::path ResolveProgram(std::string_view windowsFileName)
{
    std::string_view name = windowsFileName;
    std::size_t sep = name.find_last_of("\\/");
    if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
    if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
    if (name.empty() || name == "." || name == "..") return {};
    std::error_code ec;
    fs::path exact;
    fs::path other;
    for (const auto& entry : fs::directory_iterator(InstallDirectory(), ec)) {
        std::string file = entry.path().filename().string();
        if (!EqualsNoCase(file, name) || !entry.is_regular_file(ec)) continue;
        if (::access(entry.path().c_str(), X_OK) != 0) continue;
        // Several spellings may exist; the exact one is taken first, the
        // rest in a stable order.
        if (file == name)
            exact = entry.path();
        else if (other.empty() || entry.path() < other)
            other = entry.path();
    }
    return exact.empty() ? other : exact;
}

ProgramEnd::~ProgramEnd()
{
    if (m_fd >= 0) ::close(m_fd);
}

ProgramEnd::ProgramEnd(ProgramEnd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ProgramEnd& ProgramEnd::operator=(ProgramEnd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool ProgramEnd::HasEnded() const
{
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

namespace {

UINT Exec(const char* commandLine, ProgramEnd* end)
{
    std::string_view line = commandLine ? commandLine : "";
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty()) return WINEXEC_FILE_NOT_FOUND;
    // An unquoted program path may hold blanks ("C:\QuilTV USB\Album.exe"):
    // as on Windows, ever longer runs of leading words are tried, shortest
    // first.
    std::size_t first = line.find_first_not_of(" \t");
    std::size_t candidates = line[first] == '"' ? 1 : words.size();
    fs::path program;
    std::size_t used = 0;
    std::string name;
    for (std::size_t n = 1; n <= candidates && program.empty(); ++n) {
        if (n > 1) name.push_back(' ');
        name.append(words[n - 1]);
        program = ResolveProgram(name);
        used = n;
    }
    if (program.empty()) return WINEXEC_FILE_NOT_FOUND;
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));
    switch (Spawn(program, words, false, end)) {
    case 0: return WINEXEC_STARTED;
    case ENOENT:
    case EACCES: return WINEXEC_FILE_NOT_FOUND;
    case ENOEXEC: return WINEXEC_BAD_FORMAT;
    default: return WINEXEC_OUT_OF_RESOURCES;
    }
}

}  // namespace

UINT WinExec(const char* commandLine, int) { return Exec(commandLine, nullptr); }

UINT WinExec(const char* commandLine, int, ProgramEnd& end)
{
    end = ProgramEnd();
    return Exec(commandLine, &end);
}

bool StartProgram(const fs::path& program, const std::vector<std::string>& args)
{
    return Spawn(program, args, false) == 0;
}

void SetUiThreadPoster(UiThreadPoster poster) { g_poster.store(poster); }

bool StartBackgroundProgram(const fs::path& program, const std::vector<std::string>& args)
{
    return Spawn(program, args, false, nullptr, {}, true) == 0;
}

void ShellExecuteOpen(const fs::path& document, OpenDone done)
{
    auto answer = [done = std::move(done)](OpenResult result) {
        if (done) OnUiThread([done, result] { done(result); });
    };
    // An absolute path can never be taken for an option of the opener.
    std::error_code ec;
    const fs::path absolute = document.empty() ? fs::path() : fs::absolute(document, ec);
    if (absolute.empty() || ec) {
        answer(OpenResult::Failed);
        return;
    }
    // xdg-open says whether it found a way to open the file only by its exit
    // status ("no method available" is 3), so a start alone is no success.
    const int rc = Spawn("xdg-open", {absolute.string()}, true, nullptr, [answer](int status) {
        answer(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenResult::Opened : OpenResult::Failed);
    });
    if (rc == ENOENT || rc == EACCES)
        answer(OpenResult::NoOpener);
    else if (rc != 0)
        answer(OpenResult::Failed);
}

std::string DocumentOpenerProblem()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((fs::path(folder) / "xdg-open").c_str(), X_OK) == 0) return {};
    }
    return "Nothing on this system opens documents: install xdg-utils (xdg-open).";
}

}  // namespace quil
