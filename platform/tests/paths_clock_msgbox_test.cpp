/*
 * Tests the folder lookup, the replaceable clock and the replaceable message box, all of which
 * rest on process-wide state. Folders are steered through environment variables, which a scope
 * guard sets and puts back, and point into a temporary folder. The clock and the message box are
 * swapped for test doubles, so time moves and boxes are answered without waiting. Each test has to
 * undo what it replaced, or later tests in the same process would see it.
 */
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using quil::test::TempDir;

// Sets one environment variable for a scope and puts the earlier state back at its end. Only the
// pointer to the name is kept, so the name must outlive the object; string literals do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // Copied before setenv runs, because the pointer from getenv may not survive the change. A
        // variable that was not set leaves this empty, and the destructor then removes it instead
        // of setting it to "".
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Paths, EnvironmentOverridesEveryFolder)
{
    TempDir dir;
    ScopedEnv win("MORVIX_WINDIR", (dir.Path() / "win").string());
    ScopedEnv sys("MORVIX_SYSDIR", (dir.Path() / "sys").string());
    ScopedEnv inst("MORVIX_INSTALLDIR", (dir.Path() / "inst").string());
    ScopedEnv vid("MORVIX_VIDEOS_DIR", (dir.Path() / "vid").string());
    ScopedEnv pic("MORVIX_PICTURES_DIR", (dir.Path() / "pic").string());
    EXPECT_EQ(quil::WindowsDirectory(), dir.Path() / "win");
    EXPECT_TRUE(fs::is_directory(dir.Path() / "win")) << "created on first use";
    EXPECT_EQ(quil::SystemDirectory(), dir.Path() / "sys");
    EXPECT_EQ(quil::InstallDirectory(), dir.Path() / "inst");
    EXPECT_EQ(quil::VideosDirectory(), dir.Path() / "vid");
    EXPECT_EQ(quil::PicturesDirectory(), dir.Path() / "pic");
    // Snapshots are temporary files the album deletes: they never follow the
    // pictures folder.
    ScopedEnv cache("XDG_CACHE_HOME", (dir.Path() / "cache").string());
    EXPECT_EQ(quil::SnapshotDirectory(), dir.Path() / "cache" / "quiltv" / "snapshots");
}

TEST(Paths, DefaultsFollowXdg)
{
    TempDir dir;
    ScopedEnv home("HOME", (dir.Path() / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.Path() / "cfg").string());
    // An empty variable counts as not set, so these five lookups fall back to their defaults
    // whatever the environment of the test run holds.
    ScopedEnv win("MORVIX_WINDIR", "");
    ScopedEnv sys("MORVIX_SYSDIR", "");
    ScopedEnv inst("MORVIX_INSTALLDIR", "");
    ScopedEnv vid("MORVIX_VIDEOS_DIR", "");
    ScopedEnv pic("MORVIX_PICTURES_DIR", "");
    fs::create_directories(dir.Path() / "cfg");
    // Covers a comment line, a path that starts with $HOME and an absolute path that is taken as
    // it stands.
    dir.Write("cfg/user-dirs.dirs", "# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_PICTURES_DIR=\"/abs/pics\"\n");
    EXPECT_EQ(quil::WindowsDirectory(), dir.Path() / "cfg" / "quiltv");
    EXPECT_EQ(quil::SystemDirectory(), dir.Path() / "cfg" / "quiltv" / "system");
    EXPECT_EQ(quil::VideosDirectory(), dir.Path() / "home" / "Filme");
    EXPECT_EQ(quil::PicturesDirectory(), fs::path("/abs/pics"));
    // Without an override the installation folder is the one that holds the running executable,
    // here the test program itself.
    EXPECT_EQ(quil::InstallDirectory(), fs::read_symlink("/proc/self/exe").parent_path());
    fs::remove(dir.Path() / "cfg" / "user-dirs.dirs");
    // With the file gone the plain names under HOME apply at once, so the lookup cannot be holding
    // on to its earlier answer.
    EXPECT_EQ(quil::VideosDirectory(), dir.Path() / "home" / "Videos");
    EXPECT_EQ(quil::PicturesDirectory(), dir.Path() / "home" / "Pictures");
    ScopedEnv cache("XDG_CACHE_HOME", "");
    EXPECT_EQ(quil::SnapshotDirectory(), dir.Path() / "home" / ".cache" / "quiltv" / "snapshots");
}

TEST(Paths, RuntimeDirectoryIsPrivate)
{
    TempDir dir;
    ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().string());
    fs::path rt = quil::RuntimeDirectory();
    EXPECT_EQ(rt, dir.Path() / "quiltv");
    struct stat st {};
    ASSERT_EQ(::stat(rt.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must give the
    // owner full access and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder that is not ours (here: a link) is never used.
    fs::remove(rt);
    fs::create_directories(dir.Path() / "elsewhere");
    // The link leads to a folder of our own, and still the path must not be used.
    fs::create_directory_symlink(dir.Path() / "elsewhere", rt);
    EXPECT_NE(quil::RuntimeDirectory(), rt);
}

TEST(Paths, RuntimeDirectoryNotOursIsRefusedByNameNeverReplaced)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // puts something at the folder's place
        const char* why;
    };
    // Each entry puts something unusable where the folder belongs, with a piece of the reason the
    // refusal has to give.
    const Case cases[] = {
        {"open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             // Set in a second step, because the umask would take bits away from the mode used at
             // creation.
             fs::permissions(p, fs::perms::all);
         },
         "mode 777"},
        {"another owner",
         [](const fs::path& p) {
             fs::create_directory(p);
             // Fails unless run as root; the loop then skips this case, so the result is not
             // needed.
             [[maybe_unused]] int ignored = ::chown(p.c_str(), 65534, 65534);
         },
         "another user"},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "not a folder"},
        {"a link", [](const fs::path& p) { fs::create_directory_symlink("/tmp", p); }, "not a folder"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().string());
        c.make(dir.Path() / "quiltv");
        if (c.name == std::string("another owner") && ::getuid() != 0) continue;  // only root can give it away
        std::string problem;
        // A refusal gives an empty path, and the text must name both the folder and the reason, so
        // a user can find what is in the way.
        EXPECT_EQ(quil::RuntimeDirectory(&problem), fs::path()) << c.name;
        EXPECT_NE(problem.find((dir.Path() / "quiltv").string()), std::string::npos) << c.name << ": " << problem;
        EXPECT_NE(problem.find(c.why), std::string::npos) << c.name << ": " << problem;
        // Asked again, the same answer: nobody invents a folder of their own.
        EXPECT_EQ(quil::RuntimeDirectory(), fs::path()) << c.name;
    }
}

TEST(Paths, FromWindowsPathAcceptsBackslash)
{
    // Backslashes become slashes; a path that already uses slashes comes through unchanged.
    EXPECT_EQ(quil::FromWindowsPath("Skins\\Blue.rcc"), fs::path("Skins/Blue.rcc"));
    EXPECT_EQ(quil::FromWindowsPath("/a/b"), fs::path("/a/b"));
}

TEST(Clock, FakeClockMovesOnlyWhenTold)
{
    quil::FakeClock fake(1000);
    quil::ScopedClock scoped(fake);
    EXPECT_EQ(timeGetTime(), 1000u);
    fake.Advance(250);
    EXPECT_EQ(timeGetTime(), 1250u);
    EXPECT_EQ(GetTickCount(), 1250u);
    // Sleep returns at once and moves the fake clock instead: 1250 + 5000 = 6250. SleptMs counts
    // the 5000 alone, not the 250 from Advance.
    Sleep(5000);
    EXPECT_EQ(timeGetTime(), 6250u);
    EXPECT_EQ(fake.SleptMs(), 5000u);

    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 9 March 2024.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 30;
    fake.SetLocalTime(t);
    // 45 seconds after 23:59:30 is 00:00:15 on the next day, so the date has to roll over with the
    // time.
    fake.Advance(45000);
    std::tm now = quil::CurrentClock().LocalNow();
    EXPECT_EQ(now.tm_mday, 10);
    EXPECT_EQ(now.tm_hour, 0);
    EXPECT_EQ(now.tm_min, 0);
    EXPECT_EQ(now.tm_sec, 15);
}

TEST(Clock, TickWrapsLikeA32BitCounter)
{
    quil::FakeClock fake(0xFFFFFFF0u);
    quil::ScopedClock scoped(fake);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the low 32 bits, 0x10, remain.
    fake.Advance(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
}

TEST(Clock, SystemClockRestored)
{
    {
        quil::FakeClock fake(5);
        // Declared after the fake and so destroyed before it: the current clock never points at a
        // fake that is gone.
        quil::ScopedClock scoped(fake);
    }
    DWORD a = timeGetTime();
    Sleep(2);
    // Unsigned subtraction gives the right distance even if the tick count wraps between the two
    // reads.
    EXPECT_GE(timeGetTime() - a, 2u);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(quil::CurrentClock().LocalNow().tm_year, local.tm_year);
}

// A whole program's wall clock moved by a test through the offset file,
// read afresh on every look; ticks stay real.
TEST(Clock, OffsetFileShiftsLocalTimeOnly)
{
    TempDir dir;
    const fs::path file = dir.Path() / "offset";
    {
        // The variable is needed only during the call below; the clock goes on using the path
        // after the guard has put it back.
        ScopedEnv env("QUIL_CLOCK_OFFSET_FILE", file.string());
        quil::UseClockOffsetFromEnvironment();
    }
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        long long shift;
    };
    const Case cases[] = {
        {"no file yet", std::nullopt, 0},
        {"a day on", "86400\n", 86400},
        {"an hour back", "-3600", -3600},
        {"not a number", "soon", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last case's file, so a case without contents really finds none.
        fs::remove(file);
        if (c.contents) std::ofstream(file) << *c.contents;
        std::tm shifted = quil::CurrentClock().LocalNow();
        const std::time_t seen = std::mktime(&shifted);
        // With the shift taken out, what is left is the time that passed between the two looks.
        // The real time is read second, so this is 0 or slightly negative: a day on gives 86400 -
        // 86400 = 0, or -1 if a second ticked over in between.
        const long long difference = static_cast<long long>(seen - std::time(nullptr)) - c.shift;
        EXPECT_LE(difference, 0);
        EXPECT_GE(difference, -2);
    }
    const DWORD tick = timeGetTime();
    Sleep(2);
    EXPECT_GE(timeGetTime() - tick, 2u);
    // No guard holds this clock, so it must be removed by hand before other tests run.
    quil::SetClock(nullptr);
}

TEST(MessageBoxSeam, TestsReadTheTextsAndChooseTheAnswer)
{
    quil::MessageBoxRecorder recorder(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Delete the channel?", "TV", MB_YESNO | MB_ICONQUESTION), IDNO);
    recorder.SetAnswer(IDYES);
    // A null caption is accepted, and the answer changed above holds from this box on.
    EXPECT_EQ(MessageBox(nullptr, "Again?", nullptr, MB_YESNO), IDYES);
    ASSERT_EQ(recorder.Calls().size(), 2u);
    EXPECT_EQ(recorder.Calls()[0].caption, "TV");
    EXPECT_EQ(recorder.Calls()[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Delete the channel?", "Again?"}));
}

TEST(MessageBoxSeam, DefaultAnswersTheDefaultButton)
{
    struct Case {
        UINT type;
        int answer;
    };
    // Without a default flag the first button answers; the second and third flags pick No and
    // Cancel here. Icon bits do not matter, and 0xE, which is no known button set, gives OK.
    for (Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDOK}, Case{MB_YESNO, IDYES},
                   Case{MB_YESNO | MB_DEFBUTTON2, IDNO}, Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                   Case{MB_RETRYCANCEL | MB_ICONSTOP, IDRETRY}, Case{0xE, IDOK}}) {
        EXPECT_EQ(quil::DefaultButtonAnswer(c.type), c.answer) << c.type;
    }
    testing::internal::CaptureStderr();
    // With no handler set the text goes to stderr and the default button answers, so nothing waits
    // for a user.
    EXPECT_EQ(MessageBox(nullptr, "No signal", "TV", MB_OK), IDOK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No signal"), std::string::npos);
}

}  // namespace
