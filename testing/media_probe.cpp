#include "testing/media_probe.h"

#include "testing/wait.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quil::test {

namespace {

// One shell word, whatever the name holds.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Bounds a hang only: a writer on a loaded machine may take long to finish.
constexpr auto kCloseWait = std::chrono::seconds(60);

}  // namespace

bool FileIsOpen(const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::weakly_canonical(file, error);
    if (error) return false;
    // Each process's open descriptors are links to what they hold; another
    // user's processes cannot be read, and one that ends while being read
    // is simply gone.
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), last; !fdError && fd != last;
             fd.increment(fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd->path(), linkError) == target) return true;
        }
    }
    return false;
}

std::map<std::string, std::string> ProbeStream(const std::string& file, const char* stream)
{
    const std::string command = std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                                " -show_streams -show_entries format=format_name -of default=noprint_wrappers=1 " +
                                Quoted(file) + " 2>/dev/null";
    std::map<std::string, std::string> values;
    const auto closed = WaitUntil([&] { return !FileIsOpen(file); }, kCloseWait, "no process holds " + file + " open");
    if (!closed) {
        ADD_FAILURE() << closed.message();
        return values;
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    // The container's line comes whether or not the stream does.
    if (!values.count("codec_type")) values.clear();
    return values;
}

}  // namespace quil::test
