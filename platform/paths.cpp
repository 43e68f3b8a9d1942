#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quil {
namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// $HOME, else the home folder the password database names for this user.
// Never a shared folder such as /tmp: another user could make our folders
// there first. Empty when neither says.
fs::path HomeDirectory()
{
    if (const char* home = NonEmptyEnv("HOME")) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
    return {};
}

// A folder under the home folder; empty when there is no home folder, so
// that nothing lands relative to the current folder.
fs::path UnderHome(const char* xdgVariable, const fs::path& fallback)
{
    if (const char* xdg = NonEmptyEnv(xdgVariable)) return xdg;
    const fs::path home = HomeDirectory();
    return home.empty() ? fs::path() : home / fallback;
}

fs::path ConfigHome() { return UnderHome("XDG_CONFIG_HOME", ".config"); }

// Reads XDG_<NAME>_DIR from user-dirs.dirs: lines like
// XDG_VIDEOS_DIR="$HOME/Videos".
fs::path UserDir(const std::string& name, const char* fallback)
{
    const fs::path config = ConfigHome();
    std::ifstream in;
    if (!config.empty()) in.open(config / "user-dirs.dirs");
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

// Makes the folder (only we may enter one we make) and its parents.
fs::path Created(fs::path dir)
{
    if (dir.empty()) return dir;
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

// A folder that must be ours: a real directory (not a link), owned by this
// user, that nobody else may change (`openMask` 022), or not even enter
// (077). Made when missing. Empty when it is; else what is wrong.
std::string PrivateDirectoryProblem(const fs::path& dir, mode_t openMask)
{
    if (dir.empty())
        return "no home folder is known for this user (HOME is not set and the password database has none)";
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return dir.string() + " cannot be made: " + std::strerror(errno);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return dir.string() + " cannot be read: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder";
    if (st.st_uid != ::getuid())
        return dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & openMask) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return dir.string() + " is open to other users (mode " + mode + ")";
    }
    return {};
}

// The data folders may be the user's own link to a folder elsewhere (a
// dotfiles checkout, another disk): what must be private is the folder the
// link names, and every link on the way must be the user's own, since
// another user's link could be turned to another folder at any time.
// Empty when the folder is usable; else what is wrong.
std::string DataFolderProblem(const fs::path& dir)
{
    if (dir.empty()) return PrivateDirectoryProblem(dir, 022);
    fs::path at = dir;
    // As many links as the kernel follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (st.st_uid != ::getuid())
            return dir.string() + " is a link that belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return dir.string() + " cannot be read: " + ec.message();
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    if (at == dir) return PrivateDirectoryProblem(dir, 022);
    std::string wrong = PrivateDirectoryProblem(at, 022);
    if (wrong.empty()) return {};
    return dir.string() + " is a link; " + wrong;
}

fs::path WindowsDirectoryPath()
{
    if (const char* dir = NonEmptyEnv("MORVIX_WINDIR")) return dir;
    const fs::path config = ConfigHome();
    return config.empty() ? fs::path() : config / "quiltv";
}

fs::path UserDataDirectoryPath()
{
    if (const char* dir = NonEmptyEnv("MORVIX_WINDIR")) return dir;
    const fs::path data = UnderHome("XDG_DATA_HOME", fs::path(".local") / "share");
    return data.empty() ? fs::path() : data / "quiltv";
}

}  // namespace

fs::path WindowsDirectory() { return Created(WindowsDirectoryPath()); }

fs::path UserDataDirectory() { return Created(UserDataDirectoryPath()); }

std::string DataDirectoryProblem()
{
    for (const fs::path& dir : {WindowsDirectoryPath(), UserDataDirectoryPath()}) {
        std::string wrong = DataFolderProblem(dir);
        if (!wrong.empty()) return wrong;
    }
    return {};
}

fs::path SystemDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_SYSDIR")) return dir;
    return WindowsDirectory() / "system";
}

fs::path InstallDirectory()
{
    if (const char* dir = NonEmptyEnv("MORVIX_INSTALLDIR")) return dir;
    return ProgramDirectory();
}

fs::path ProgramDirectory()
{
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

fs::path SnapshotDirectory()
{
    const fs::path cache = UnderHome("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? fs::path() : cache / "quiltv" / "snapshots";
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
    if (const char* run = NonEmptyEnv("XDG_RUNTIME_DIR")) {
        dir = fs::path(run) / "quiltv";
    } else {
        // Not a shared folder such as /tmp: a name there that every client
        // can find is a name another user can take first, and in a sticky
        // folder we could not even remove theirs. Only we make folders in
        // our own home.
        const fs::path cache = UnderHome("XDG_CACHE_HOME", ".cache");
        if (!cache.empty()) dir = cache / "quiltv" / "run";
    }
    std::string wrong = PrivateDirectoryProblem(dir, 077);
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
