// The data and runtime folders when HOME or XDG_RUNTIME_DIR is unset, with
// another user having prepared folders first. Each case runs in a child
// process with its own mount namespace, a fresh /tmp and a fresh home
// folder, so neither the machine's shared /tmp nor the real home is touched.
#include "platform/paths.h"
#include "platform/profile.h"
#include "testing/forked_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// What a child reports: name=value lines.
using Report = std::map<std::string, std::string>;

std::string PasswdHome()
{
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Runs `body` in a child with private mounts: tmpfs on /tmp and on the home
// folder the password database names. Returns the child's report, or an
// empty optional with `why` set when the machine allows no mount namespace.
std::optional<Report> InPrivateMounts(const std::function<Report()>& body, std::string& why)
{
    const auto prepare = [](const quil::test::CannotInChild& cannot) {
        const std::string home = PasswdHome();
        if (home.empty() || home == "/") cannot("no home folder of our own in the password database");
        if (::unshare(CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) cannot("making / private");
        if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) cannot("tmpfs on /tmp");
        if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0700") != 0) cannot("tmpfs on the home folder");
        for (const char* v : {"MORVIX_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(v);
    };
    const auto lines = [&] {
        std::ostringstream out;
        for (const auto& [k, v] : body()) out << k << '=' << v << '\n';
        return out.str();
    };
    const quil::test::ForkedChildEnd end = quil::test::InForkedChild(prepare, lines);
    if (end.how == quil::test::ForkedChildEnd::How::Cannot) {
        why = "no private mount namespace here (" + end.text + ")";
        return std::nullopt;
    }
    if (end.how == quil::test::ForkedChildEnd::How::Failed) {
        why = "the child failed";
        return Report{{"failed", end.text}};
    }
    Report report;
    std::istringstream in(end.text);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return report;
}

// What another user leaves at a folder's place before we come.
struct Attack {
    const char* name;
    const char* why;      // the words our refusal uses
    const char* dataWhy;  // for a data folder, where a link is judged by the folder it names
    bool needsRoot;       // only root can give a folder away
    void (*make)(const fs::path&);
};

const Attack kAttacks[] = {
    {"owned by another user", "another user", "another user", true,
     [](const fs::path& p) {
         fs::create_directories(p);
         [[maybe_unused]] int r = ::chown(p.c_str(), kOtherUser, kOtherUser);
     }},
    {"world-writable", "open to other users", "open to other users", false,
     [](const fs::path& p) {
         fs::create_directories(p);
         fs::permissions(p, fs::perms::all);
     }},
    {"a symbolic link to a folder every user can write", "not a folder", "open to other users", false,
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_directories("/tmp/planted");
         fs::permissions("/tmp/planted", fs::perms::all);
         fs::create_directory_symlink("/tmp/planted", p);
     }},
};

enum class Unset { Home, RuntimeDir };

struct Row {
    Unset unset;
    const Attack* attack;
    // true: the attack is on the shared folder the old rule used, which must
    // now be ignored; false: on the folder the rule picks, which must be
    // refused by name.
    bool onSharedFolder;
};

std::string RowName(const Row& r)
{
    return std::string(r.unset == Unset::Home ? "HOME unset, " : "XDG_RUNTIME_DIR unset, ") +
           (r.onSharedFolder ? "shared folder " : "our folder ") + r.attack->name;
}

Report RunRow(const Row& row)
{
    const fs::path home = PasswdHome();
    if (row.unset == Unset::Home) {
        ::unsetenv("HOME");
        ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
        if (row.onSharedFolder) {
            row.attack->make("/tmp/.config/quiltv");
            row.attack->make("/tmp/.local/share/quiltv");
        } else {
            row.attack->make(home / ".config" / "quiltv");
        }
        return {{"windows", quil::WindowsDirectory().string()},
                {"data", quil::UserDataDirectory().string()},
                {"problem", quil::DataDirectoryProblem()},
                {"pictures", quil::PicturesDirectory().string()}};
    }
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    if (row.onSharedFolder)
        row.attack->make(fs::path("/tmp") / ("quiltv-" + std::to_string(::getuid())));
    else
        row.attack->make(home / ".cache" / "quiltv" / "run");
    std::string problem;
    const fs::path first = quil::RuntimeDirectory(&problem);
    struct stat st {};
    const bool isPrivate = !first.empty() && ::lstat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                           st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
    return {{"runtime", first.string()},
            {"again", quil::RuntimeDirectory().string()},
            {"problem", problem},
            {"private", isPrivate ? "yes" : "no"}};
}

TEST(PathsWithoutVariables, AnotherUsersFoldersNeitherServeNorBlockUs)
{
    const std::string home = PasswdHome();
    int ran = 0;
    std::string skipped;
    for (Unset unset : {Unset::Home, Unset::RuntimeDir})
        for (const Attack& attack : kAttacks)
            for (bool shared : {true, false}) {
                const Row row{unset, &attack, shared};
                SCOPED_TRACE(RowName(row));
                if (attack.needsRoot && ::getuid() != 0) continue;
                std::string why;
                const auto report = InPrivateMounts([&] { return RunRow(row); }, why);
                if (!report) {
                    skipped = why;
                    continue;
                }
                ++ran;
                auto get = [&](const char* key) { return report->count(key) ? report->at(key) : "(missing)"; };
                ASSERT_EQ(report->count("failed"), 0u) << get("failed");
                if (unset == Unset::Home) {
                    // The home folder comes from the password database, never /tmp.
                    EXPECT_EQ(get("windows"), (fs::path(home) / ".config" / "quiltv").string());
                    EXPECT_EQ(get("data"), (fs::path(home) / ".local" / "share" / "quiltv").string());
                    EXPECT_EQ(get("pictures").rfind(home, 0), 0u) << get("pictures");
                    if (shared) {
                        EXPECT_EQ(get("problem"), "");
                    } else {
                        EXPECT_NE(get("problem").find(get("windows")), std::string::npos) << get("problem");
                        EXPECT_NE(get("problem").find(attack.dataWhy), std::string::npos) << get("problem");
                    }
                } else {
                    const std::string ours = (fs::path(home) / ".cache" / "quiltv" / "run").string();
                    if (shared) {
                        // One rule for the service and its clients: the same
                        // private folder each time, whatever stands in /tmp.
                        EXPECT_EQ(get("runtime"), ours) << get("problem");
                        EXPECT_EQ(get("again"), ours);
                        EXPECT_EQ(get("private"), "yes");
                    } else {
                        // Never taken over, never replaced by another folder.
                        EXPECT_EQ(get("runtime"), "");
                        EXPECT_EQ(get("again"), "");
                        EXPECT_NE(get("problem").find(ours), std::string::npos) << get("problem");
                        EXPECT_NE(get("problem").find(attack.why), std::string::npos) << get("problem");
                    }
                }
            }
    if (ran == 0) GTEST_SKIP() << skipped;
}

// The data folder as a link: accepted when every link on the way is ours
// and the folder it names is ours and only we can write it; refused, naming
// the folder, otherwise. Each row in a child with a fresh home and /tmp.
struct LinkRow {
    const char* name;
    bool needsRoot;
    const char* why;  // nullptr: accepted
    void (*make)(const fs::path& home, const fs::path& data);
};

void OwnFolder(const fs::path& p, fs::perms mode)
{
    fs::create_directories(p);
    fs::permissions(p, mode);
}

void GiveAway(const fs::path& p) { [[maybe_unused]] int r = ::lchown(p.c_str(), kOtherUser, kOtherUser); }

const LinkRow kLinkRows[] = {
    {"our link to our own 0700 folder", false, nullptr,
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all);
         fs::create_directory_symlink(home / "real", data);
     }},
    {"our link to our own 0755 folder", false, nullptr,
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
         fs::create_directory_symlink(home / "real", data);
     }},
    {"our relative link through a second link of ours", false, nullptr,
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all);
         fs::create_directory_symlink("real", home / "alias");
         fs::create_directory_symlink("../alias", data);
     }},
    {"our link to a folder not made yet", false, nullptr,
     [](const fs::path& home, const fs::path& data) { fs::create_directory_symlink(home / "real", data); }},
    {"our link to a folder our group can write", false, "open to other users",
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all | fs::perms::group_all);
         fs::create_directory_symlink(home / "real", data);
     }},
    {"our link to a folder every user can write", false, "open to other users",
     [](const fs::path&, const fs::path& data) {
         OwnFolder("/tmp/open", fs::perms::all);
         fs::create_directory_symlink("/tmp/open", data);
     }},
    {"our link to a file", false, "not a folder",
     [](const fs::path& home, const fs::path& data) {
         std::ofstream(home / "file") << "x";
         fs::create_symlink(home / "file", data);
     }},
    {"a link that names itself", false, "not a folder",
     [](const fs::path&, const fs::path& data) { fs::create_directory_symlink(data, data); }},
    {"our link to another user's folder", true, "another user",
     [](const fs::path&, const fs::path& data) {
         OwnFolder("/tmp/theirs", fs::perms::owner_all);
         GiveAway("/tmp/theirs");
         fs::create_directory_symlink("/tmp/theirs", data);
     }},
    {"another user's link to our folder", true, "another user",
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all);
         fs::create_directory_symlink(home / "real", data);
         GiveAway(data);
     }},
    {"our link to another user's link to our folder", true, "another user",
     [](const fs::path& home, const fs::path& data) {
         OwnFolder(home / "real", fs::perms::owner_all);
         fs::create_directory_symlink(home / "real", "/tmp/their-link");
         GiveAway("/tmp/their-link");
         fs::create_directory_symlink("/tmp/their-link", data);
     }},
};

Report RunLinkRow(const LinkRow& row)
{
    const fs::path home = PasswdHome();
    ::setenv("HOME", home.c_str(), 1);
    const fs::path data = home / ".config" / "quiltv";
    fs::create_directories(data.parent_path());
    row.make(home, data);
    Report report{{"problem", quil::DataDirectoryProblem()}};
    if (report["problem"].empty()) {
        // The settings land in the folder the link names.
        WritePrivateProfileString("Probe", "Key", "1", "MORVIX2K.ini");
        std::error_code ec;
        report["landed"] = fs::is_regular_file(fs::canonical(data, ec) / "MORVIX2K.ini", ec) ? "yes" : "no";
    }
    return report;
}

TEST(DataFolderLinks, OurOwnLinkToOurOwnFolderServesOthersAreRefused)
{
    int ran = 0;
    std::string skipped;
    for (const LinkRow& row : kLinkRows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && ::getuid() != 0) continue;
        std::string why;
        const auto report = InPrivateMounts([&] { return RunLinkRow(row); }, why);
        if (!report) {
            skipped = why;
            continue;
        }
        ++ran;
        auto get = [&](const char* key) { return report->count(key) ? report->at(key) : "(missing)"; };
        ASSERT_EQ(report->count("failed"), 0u) << get("failed");
        if (!row.why) {
            EXPECT_EQ(get("problem"), "");
            EXPECT_EQ(get("landed"), "yes");
        } else {
            const std::string data = (fs::path(PasswdHome()) / ".config" / "quiltv").string();
            EXPECT_NE(get("problem").find(data), std::string::npos) << get("problem");
            EXPECT_NE(get("problem").find(row.why), std::string::npos) << get("problem");
        }
    }
    if (ran == 0) GTEST_SKIP() << skipped;
}

}  // namespace
