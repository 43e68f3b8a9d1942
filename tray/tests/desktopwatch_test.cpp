// The tray companion following the desktop: a notification area that comes
// after the program started, and the screen's usable area as it changes.
#include "tray/launcherframe.h"
#include "tray/trayiconwatch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace quil::tray {
namespace {

class DesktopWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tray_desktop_" + std::to_string(::getpid()));
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        std::filesystem::create_directories(folder);
        ::setenv("MORVIX_WINDIR", folder.c_str(), 1);
        static int argc = 1;
        static char name[] = "desktopwatch_test";
        static char* argv[] = {name, nullptr};
        // Qt refers to argc and argv for as long as the application lives, so they are static and
        // the object is never deleted.
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }

    // Runs the event loop in slices of about 10 ms, so that this thread's timers can fire. The
    // condition is asked once more after the limit: one that came true in the last slice still
    // counts.
    static bool WaitUntil(const std::function<bool()>& done, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(DesktopWatchTest, TheIconComesWhenANotificationAreaDoes)
{
    struct Case {
        int looksWithout;  // how many looks find no notification area
        bool waitsAfterStart;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
        int looks = 0;
        int shown = 0;
        // The look compares before it counts: with looksWithout 1, the first tests 0 >= 1 and
        // fails, the second tests 1 >= 1 and succeeds, leaving looks at 2.
        TrayIconWatch watch([&] { return looks++ >= c.looksWithout; }, [&] { ++shown; }, 5);
        watch.Start();
        EXPECT_EQ(watch.Waiting(), c.waitsAfterStart) << c.looksWithout;
        ASSERT_TRUE(WaitUntil([&] { return shown > 0; }, 5000))
            << "no icon after " << c.looksWithout << " looks without an area";
        // Once shown, it stops looking: one icon.
        EXPECT_FALSE(watch.Waiting());
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(looks, c.looksWithout + 1);
    }
}

TEST_F(DesktopWatchTest, MouseModeFollowsTheScreensUsableArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    CLauncherFrame frame(1280, 1023);
    EXPECT_EQ(frame.Keys().Step1(), 8);
    frame.FollowScreen(*screen);
    // Emitted by hand, as the real screen keeps its size. A width of 1024 gives 1024 / 160 = 6 and
    // 1024 / 80 = 12, fractions dropped.
    emit screen->availableGeometryChanged(QRect(0, 0, 1024, 768));
    EXPECT_EQ(frame.Keys().Step1(), 6);
    EXPECT_EQ(frame.Keys().Step2(), 12);
    emit screen->availableGeometryChanged(QRect(0, 0, 1280, 1023));
    EXPECT_EQ(frame.Keys().Step1(), 8);
}

}  // namespace
}  // namespace quil::tray
