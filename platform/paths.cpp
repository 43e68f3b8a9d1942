#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {
namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

fs::path HomeDirectory()
{
    if (const char* home = NonEmptyEnv("HOME")) return home;
    return "/tmp";
}

fs::path ConfigHome()
{
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME")) return xdg;
    return HomeDirectory() / ".config";
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs: lines like
// XDG_VIDEOS_DIR="$HOME/Videos".
fs::path UserDir(const std::string& name, const char* fallback)
{
    std::ifstream in(ConfigHome() / "user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + name + "_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) return HomeDirectory() / fs::path(v.substr(5)).relative_path();
        if (!v.empty() && v.front() == '/') return v;
    }
    return HomeDirectory() / fallback;
}

fs::path Created(fs::path dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// A folder that must be ours alone: a real directory (not a link), owned by
// this user, open to nobody else. Empty when it is; else what is wrong.
std::string PrivateDirectoryProblem(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return dir.string() + " cannot be made: " + std::strerror(errno);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return dir.string() + " cannot be read: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder";
    if (st.st_uid != ::getuid())
        return dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return dir.string() + " is open to other users (mode " + mode + ")";
    }
    return {};
}

}  // namespace

fs::path WindowsDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_WINDIR")) return Created(dir);
    return Created(ConfigHome() / "quiltv");
}

fs::path UserDataDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_WINDIR")) return Created(dir);
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) return Created(fs::path(xdg) / "quiltv");
    return Created(HomeDirectory() / ".local" / "share" / "quiltv");
}

fs::path SystemDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_SYSDIR")) return dir;
    return WindowsDirectory() / "system";
}

fs::path InstallDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_INSTALLDIR")) return dir;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

fs::path VideosDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_VIDEOS_DIR")) return dir;
    return UserDir("VIDEOS", "Videos");
}

fs::path PicturesDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_PICTURES_DIR")) return dir;
    return UserDir("PICTURES", "Pictures");
}

bool MakeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

fs::path RuntimeDirectory(std::string* problem)
{
    fs::path dir;
    if (const char* run = NonEmptyEnv("XDG_RUNTIME_DIR"))
        dir = fs::path(run) / "quiltv";
    else
        dir = fs::path("/tmp") / ("quiltv-" + std::to_string(::getuid()));
    std::string wrong = PrivateDirectoryProblem(dir);
    if (wrong.empty()) return dir;
    // Never a folder of our own invention instead: the service and its
    // clients would each pick a different one and never meet.
    if (problem) *problem = wrong + "; remove it or set XDG_RUNTIME_DIR";
    return {};
}

fs::path FromWindowsPath(std::string_view path)
{
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace quil
