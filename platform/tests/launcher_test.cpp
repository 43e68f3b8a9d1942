#include "platform/launcher.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quil::test::TempDir;

// The started program runs on its own; wait (bounded) for what it writes.
std::string WaitForFile(const fs::path& p)
{
    const bool done = quil::test::WaitUntil(
        [&] {
            std::error_code ec;
            return fs::exists(p.string() + ".done", ec);
        },
        std::chrono::seconds(5), "the started program finishes writing");
    if (!done) return "<timed out>";
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MORVIX_INSTALLDIR", dir.Path().c_str(), 1);
        out = dir.Path() / "args.txt";
        // Writes each argument on its own line, then marks itself done.
        WriteProgram("Album", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() +
                                  "\"\ntouch \"" + out.string() + ".done\"\n");
    }
    void TearDown() override { ::unsetenv("MORVIX_INSTALLDIR"); }

    void WriteProgram(const std::string& name, const std::string& text, fs::perms perms = fs::perms::owner_all)
    {
        fs::path p = dir.Write(name, text);
        fs::permissions(p, perms);
    }

    TempDir dir;
    fs::path out;
};

TEST_F(LauncherTest, StartsInstalledProgramByWindowsName)
{
    struct Case {
        const char* commandLine;
        const char* args;
    };
    for (Case c : {Case{"Album.exe", ""}, Case{"ALBUM.EXE one two", "one\ntwo\n"},
                   Case{"C:\\QuilTV USB\\album.exe \"two words\"  x", "two words\nx\n"},
                   Case{"\"Album.exe\" $(touch pwned);ls `id` >x", "$(touch\npwned);ls\n`id`\n>x\n"}}) {
        SCOPED_TRACE(c.commandLine);
        fs::remove(out.string() + ".done");
        ASSERT_EQ(WinExec(c.commandLine, 1), quil::WINEXEC_STARTED);
        EXPECT_EQ(WaitForFile(out), c.args);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "pwned")) << "no shell ever sees the line";
}

TEST_F(LauncherTest, FailuresGiveWindowsCodes)
{
    WriteProgram("NotExec", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    WriteProgram("Junk", std::string("\x01\x02\x03\x04junk", 8));
    fs::create_directory(dir.Path() / "Folder");
    EXPECT_EQ(WinExec("Missing.exe", 1), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("NotExec.exe", 1), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("Folder.exe", 1), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("..\\..\\bin\\sh.exe", 1), quil::WINEXEC_FILE_NOT_FOUND) << "only the installation folder";
    EXPECT_EQ(WinExec("", 1), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec(nullptr, 1), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("Junk.exe", 1), quil::WINEXEC_BAD_FORMAT);
}

// The caller learns when a started program ends, whether it ends at once
// (and is reaped before anyone looks) or only when told to; a program that
// did not start leaves nothing to watch.
TEST_F(LauncherTest, TellsWhenAStartedProgramEnds)
{
    const fs::path running = dir.Path() / "running";
    const fs::path go = dir.Path() / "go";
    WriteProgram("Quick", "#!/bin/sh\nexit 3\n");
    WriteProgram("Waiting", "#!/bin/sh\ntouch \"" + running.string() + "\"\nwhile [ ! -e \"" + go.string() +
                                "\" ]; do sleep 0.05; done\n");

    quil::ProgramEnd quick;
    ASSERT_EQ(WinExec("Quick.exe", 1, quick), quil::WINEXEC_STARTED);
    ASSERT_TRUE(quick.IsValid());
    EXPECT_TRUE(quil::test::WaitUntil([&] { return quick.HasEnded(); }, std::chrono::seconds(10), "Quick ends"));

    quil::ProgramEnd waiting;
    ASSERT_EQ(WinExec("Waiting.exe", 1, waiting), quil::WINEXEC_STARTED);
    ASSERT_TRUE(waiting.IsValid());
    ASSERT_TRUE(quil::test::WaitUntil([&] { return fs::exists(running); }, std::chrono::seconds(10), "Waiting runs"));
    EXPECT_FALSE(waiting.HasEnded()) << "still running";
    std::ofstream(go) << "";
    EXPECT_TRUE(quil::test::WaitUntil([&] { return waiting.HasEnded(); }, std::chrono::seconds(10), "Waiting ends"));

    quil::ProgramEnd moved = std::move(waiting);
    EXPECT_FALSE(waiting.IsValid());
    EXPECT_TRUE(moved.HasEnded());

    quil::ProgramEnd missing(std::move(moved));
    EXPECT_EQ(WinExec("Missing.exe", 1, missing), quil::WINEXEC_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.IsValid()) << "nothing started, nothing to watch";
    EXPECT_FALSE(missing.HasEnded());
}

TEST_F(LauncherTest, ResolvesCaseInsensitively)
{
    EXPECT_EQ(quil::ResolveProgram("album.EXE"), dir.Path() / "Album");
    EXPECT_EQ(quil::ResolveProgram("Album"), dir.Path() / "Album");
    EXPECT_EQ(quil::ResolveProgram("Albu.exe"), fs::path());
}

TEST(CommandLine, Splits)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(quil::SplitCommandLine("  a  b\tc "), (V{"a", "b", "c"}));
    EXPECT_EQ(quil::SplitCommandLine("\"a b\" c\"d e\"f \"\""), (V{"a b", "cd ef", ""}));
    EXPECT_EQ(quil::SplitCommandLine(""), V{});
}

// The answers of an open, as `done` hears them.
struct OpenAnswers {
    std::mutex mutex;
    std::vector<quil::OpenResult> results;
    quil::OpenDone Done()
    {
        return [this](quil::OpenResult r) {
            std::lock_guard lock(mutex);
            results.push_back(r);
        };
    }
    std::vector<quil::OpenResult> Results()
    {
        std::lock_guard lock(mutex);
        return results;
    }
    bool Answered() { return !Results().empty(); }
};

TEST_F(LauncherTest, OpensDocumentsWithTheDesktopOpener)
{
    // A stand-in opener first in PATH records what it was asked to open.
    WriteProgram("xdg-open",
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.string() + "\"\ntouch \"" + out.string() + ".done\"\n");
    std::string path = dir.Path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    fs::path cwd = fs::current_path();
    fs::current_path(dir.Path());
    OpenAnswers answers;
    quil::ShellExecuteOpen("-Help.html", answers.Done());
    fs::current_path(cwd);
    EXPECT_EQ(WaitForFile(out), (dir.Path() / "-Help.html").string() + "\n");
    ASSERT_TRUE(quil::test::WaitUntil([&] { return answers.Answered(); }, std::chrono::seconds(5), "the answer"));
    EXPECT_EQ(answers.Results(), std::vector<quil::OpenResult>{quil::OpenResult::Opened});
}

// The opener's answer is its exit status, heard when it ends: an opener
// that starts and then finds no way to open the file ("no method
// available", 3) is a failure, not a success.
TEST_F(LauncherTest, AnOpenIsAnsweredByTheOpenersExitStatus)
{
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const fs::path release = dir.Path() / "release";
    struct Case {
        const char* name;
        int exitCode;
        quil::OpenResult result;
    };
    const Case cases[] = {{"opened", 0, quil::OpenResult::Opened},
                          {"no method available", 3, quil::OpenResult::Failed},
                          {"action failed", 4, quil::OpenResult::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(release, ec);
        // The opener waits until the test lets it end.
        {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\nwhile [ ! -e '" << release.string()
                                            << "' ]; do sleep 0.01; done\nexit " << c.exitCode << "\n";
        }
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        OpenAnswers answers;
        quil::ShellExecuteOpen(dir.Path() / "movie.avi", answers.Done());
        EXPECT_FALSE(answers.Answered()) << "answered while the opener still runs";
        std::ofstream(release) << "go";
        ASSERT_TRUE(quil::test::WaitUntil([&] { return answers.Answered(); }, std::chrono::seconds(5), "the answer"));
        EXPECT_EQ(answers.Results(), std::vector<quil::OpenResult>{c.result});
    }
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace

namespace {

// Sets PATH for one test and puts it back.
struct ScopedPath {
    explicit ScopedPath(const std::string& value) : saved(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", saved.c_str(), 1); }
    std::string saved;
};

}  // namespace

// A failed open on a system with no document opener is named as such, not
// blamed on the file; an executable opener on the PATH clears it, a file of
// that name that cannot run does not. Folders that are missing or empty in
// PATH are skipped. The new default folders are made with their parents.
TEST_F(LauncherTest, NamesAMissingDocumentOpenerAndMakesFolders)
{
    const fs::path bin = dir.Path() / "bin";
    const fs::path other = dir.Path() / "other";
    fs::create_directories(bin);
    fs::create_directories(other);
    ScopedPath path("::" + (dir.Path() / "missing").string() + ":" + other.string() + ":" + bin.string());
    const std::string problem = quil::DocumentOpenerProblem();
    EXPECT_NE(problem.find("xdg-open"), std::string::npos) << problem;
    OpenAnswers answers;
    quil::ShellExecuteOpen(dir.Path() / "args.txt", answers.Done());
    ASSERT_TRUE(quil::test::WaitUntil([&] { return answers.Answered(); }, std::chrono::seconds(5), "the answer"));
    EXPECT_EQ(answers.Results(), std::vector<quil::OpenResult>{quil::OpenResult::NoOpener});

    {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\n";
    }
    EXPECT_FALSE(quil::DocumentOpenerProblem().empty()) << "not executable";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    EXPECT_EQ(quil::DocumentOpenerProblem(), "");

    const fs::path videos = dir.Path() / "home" / "Videos";
    EXPECT_TRUE(quil::MakeFolder(videos));
    EXPECT_TRUE(fs::is_directory(videos));
    EXPECT_TRUE(quil::MakeFolder(videos)) << "already there";
    {
        std::ofstream(dir.Path() / "file") << "x";
    }
    EXPECT_FALSE(quil::MakeFolder(dir.Path() / "file" / "Pictures"));
}
