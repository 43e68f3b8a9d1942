// Every program and tool as started from a terminal: --help answers with the
// usage, an unknown option is refused, and a program started on a fresh
// account puts the installation's defaults in place by itself.
#include "common/inifiles.h"
#include "common/schedule_entry.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

namespace {

// Each test runs real binaries from the build folder as child processes and judges them by exit
// code, captured output and the files they leave. The fixture points every child at a temporary
// data folder and a separate temporary working folder, so a test starts with both empty and can
// look in the data folder afterwards. Most tests go through Run, which waits for the end and fills
// a Result; the editor race calls Start directly to keep many children alive at once.
struct Result {
    // Stays -1 after a timeout or a crash, so a check for 0 or 2 cannot pass by accident.
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // both are static. The application is created by the first test that needs it and shared
        // by later ones in the same process.
        static int argc = 1;
        static char name[] = "program_start_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        ASSERT_TRUE(m_data.isValid() && m_work.isValid());
    }

    bool Built(const char* program) const { return std::filesystem::exists(m_bin / program); }

    // Returns without waiting. The caller owns the process and must keep it alive until the child
    // has ended.
    void Start(QProcess& process, const char* program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Settings and tables land in the folder that Data() names, so the tests never touch the
        // user's own.
        env.insert("MORVIX_WINDIR", m_data.path());
        env.insert("XDG_RUNTIME_DIR", m_data.path());
        // Lets the GUI programs start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_work.path());
        process.start(QString::fromStdString((m_bin / program).string()), args);
    }

    Result Run(const char* program, const QStringList& args)
    {
        QProcess process;
        Start(process, program, args);
        Result r;
        // A program that could not be started comes here too, since the wait then also returns
        // false.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
            ADD_FAILURE() << program << " did not end within 60 s";
            return r;
        }
        // After a crash QProcess has no valid exit code, so -1 stands in.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput().toStdString();
        r.err = process.readAllStandardError().toStdString();
        return r;
    }

    std::filesystem::path Data() const { return m_data.path().toStdString(); }

    std::filesystem::path m_bin;
    QTemporaryDir m_data;
    QTemporaryDir m_work;
};

const char* const kPrograms[] = {"tavrel",        "trobel",    "schedule",       "album",  "rondisc",
                                 "videosettings", "usbhv3310", "quil_chantable", "skingen"};

TEST_F(ProgramStart, HelpAnswersAndUnknownOptionsAreRefused)
{
    int tried = 0;
    for (const char* program : kPrograms) {
        if (!Built(program)) continue;
        ++tried;
        SCOPED_TRACE(program);
        const Result help = Run(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        // rfind from position 0 can match only at the start, so this checks that the output begins
        // with the usage line.
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + program, 0), 0u) << help.out;

        const Result wrong = Run(program, {"--no-such-option"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_NE(wrong.err.find("unknown option '--no-such-option'"), std::string::npos) << wrong.err;
        EXPECT_NE(wrong.err.find("usage:"), std::string::npos) << wrong.err;
    }
    // Programs that are not built are skipped, so without this floor an empty build folder would
    // pass.
    EXPECT_GE(tried, 5);
    // No option ever became a file name.
    EXPECT_TRUE(std::filesystem::is_empty(m_work.path().toStdString()));
}

TEST_F(ProgramStart, AProgramStartedOnAFreshAccountInstallsTheDefaults)
{
    // The album ends at once without a viewer, after the start's own work.
    const Result album = Run("album", {});
    EXPECT_EQ(album.exitCode, 0);
    EXPECT_NE(album.err.find("the TV viewer is not running"), std::string::npos) << album.err;
    ASSERT_TRUE(std::filesystem::exists(m_bin / ini::kChannelTableFile)) << "the build's default table";
    EXPECT_EQ(std::filesystem::file_size(Data() / ini::kChannelTableFile),
              std::filesystem::file_size(m_bin / ini::kChannelTableFile));
    EXPECT_TRUE(std::filesystem::exists(Data() / ini::kBoardFile));
    const std::string settings = (Data() / ini::kSettingsFile).string();
    char value[32] = {};
    // The fallback is an empty string, so a missing file or key fails the comparison with "9".
    GetPrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kFirstTime, "", value, sizeof value, settings.c_str());
    EXPECT_STREQ(value, "9");

    // Present settings stay as they are at the next start.
    WritePrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kFirstTime, "99", settings.c_str());
    Run("album", {});
    GetPrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kFirstTime, "", value, sizeof value, settings.c_str());
    EXPECT_STREQ(value, "99");
}

// A save killed midway leaves its temporary file; the next start of any
// program removes it, and leaves what a live writer holds or just made.
TEST_F(ProgramStart, AStartRemovesWhatKilledSavesLeftBehind)
{
    // The first start fills the data folder, leaving the second with only the leftovers to deal
    // with.
    Run("album", {});
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {".MORVIX2K.ini.k1LLed", ".MORVIX2K.tbl.Ab12Cd"}) {
        // The stream is a temporary that closes at the end of the statement; a later flush would
        // undo the old time set next.
        std::ofstream(Data() / name) << "half a save";
        std::filesystem::last_write_time(Data() / name, old);
    }
    // Named like the leftovers but with a current time, so only its age can spare it.
    std::ofstream(Data() / ".MORVIX2K.ini.N0wNow") << "a save going on now";
    std::ofstream(Data() / "notes.txt") << "the user's own";
    // As old as the leftovers but named differently, so removal by age alone would be caught.
    std::filesystem::last_write_time(Data() / "notes.txt", old);

    const Result album = Run("album", {});
    EXPECT_EQ(album.exitCode, 0) << album.err;
    EXPECT_FALSE(std::filesystem::exists(Data() / ".MORVIX2K.ini.k1LLed"));
    EXPECT_FALSE(std::filesystem::exists(Data() / ".MORVIX2K.tbl.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(Data() / ".MORVIX2K.ini.N0wNow"));
    EXPECT_TRUE(std::filesystem::exists(Data() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(Data() / ini::kSettingsFile));
}

// Twenty editors started at the same instant, with no schedule file yet:
// one editor runs, every other start ends at once.
TEST_F(ProgramStart, SimultaneousScheduleEditorsGiveOne)
{
    constexpr int kStarts = 20;
    std::vector<std::unique_ptr<QProcess>> editors;
    for (int i = 0; i < kStarts; ++i) {
        editors.push_back(std::make_unique<QProcess>());
        Start(*editors.back(), "schedule", {});
    }
    // Every start but one ends by itself; the one left is the editor.
    QElapsedTimer clock;
    clock.start();
    int ended = 0;
    while (clock.elapsed() < 60000) {
        // Counted afresh on each pass, or an ended editor would be added again every time.
        ended = 0;
        for (auto& editor : editors) {
            // No event loop runs here, so this zero wait is what lets QProcess notice that a child
            // has ended.
            editor->waitForFinished(0);
            if (editor->state() == QProcess::NotRunning) ++ended;
        }
        // With 20 starts this stops at 19. If all 20 have ended it stops too, and the equality
        // check below fails.
        if (ended >= kStarts - 1) break;
        editors.front()->waitForFinished(50);
    }
    EXPECT_EQ(ended, kStarts - 1) << "editors still running after 60 s: " << kStarts - ended;
    int running = 0;
    for (auto& editor : editors) {
        if (editor->state() != QProcess::NotRunning) {
            ++running;
            editor->terminate();
            if (!editor->waitForFinished(10000)) {
                editor->kill();
                editor->waitForFinished(10000);
            }
        } else {
            // Giving way to the running editor counts as success, not as an error.
            EXPECT_EQ(editor->exitCode(), 0);
        }
    }
    EXPECT_EQ(running, 1);
    // Checked after the last editor has been ended, so it covers its shutdown as well.
    EXPECT_FALSE(std::filesystem::exists(Data() / kScheduleFileName)) << "no editor saved anything";
}

}  // namespace
