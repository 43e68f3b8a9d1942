/*
 * Brings up Qt for test programs: an application on demand, windows on a private X display, or a
 * console application beside a display and a session bus. Qt picks its platform and display when
 * the QApplication is made, so the environment is set before that. The two main functions nest
 * display, application and bus so that they end in reverse order, and the fixture records message
 * boxes through a handler.
 */
#include "testing/qt_app.h"

#include "testing/session_bus.h"
#include "testing/xvfb_display.h"

#include <QApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quil::test {

namespace {

void PointQtAt(const XvfbDisplay& display)
{
    if (display.Name().empty()) return;
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Listing the tests (ctest does before running them) needs no display.
bool OnlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

}  // namespace

std::unique_ptr<XvfbDisplay> StartQtOnXDisplay(XvfbDisplay::WindowManager manager)
{
    auto display = std::make_unique<XvfbDisplay>(manager);
    if (display->Name().empty()) return display;
    PointQtAt(*display);
    EnsureQApplication();
    return display;
}

void EnsureQApplication()
{
    if (QApplication::instance()) return;
    // QApplication keeps the references: both live as long as the program.
    static int argc = 1;
    static std::string name = program_invocation_short_name;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

int RunWindowTestsOnXDisplay(int argc, char** argv, const XvfbDisplay*& display)
{
    // Read before InitGoogleTest, which takes the flags it knows out of argv.
    const bool listing = OnlyListing(argc, argv);
    XvfbDisplay desktop(listing ? XvfbDisplay::WindowManager::None : XvfbDisplay::WindowManager::Openbox);
    display = &desktop;
    PointQtAt(desktop);
    int result = 0;
    {
        // The inner block destroys the application while its X display still exists.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    display = nullptr;
    return result;
}

int RunProgramTestsOnXDisplay(int argc, char** argv, const XvfbDisplay*& display)
{
    const bool listing = OnlyListing(argc, argv);
    XvfbDisplay desktop(listing ? XvfbDisplay::WindowManager::None : XvfbDisplay::WindowManager::Openbox);
    display = &desktop;
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        // Declared after the application, so the bus ends first; it stays empty when listing,
        // which leaves DBUS_SESSION_BUS_ADDRESS as it was.
        std::optional<PrivateSessionBus> bus;
        if (!listing) bus.emplace();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    display = nullptr;
    return result;
}

WindowTest::WindowTest()
{
    // The handler holds this, so the destructor has to remove it; messageAnswer is read at each
    // call, so a test can change it between boxes.
    SetMessageBoxHandler([this](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return messageAnswer;
    });
}

// Members of the test itself are gone by now; a box shown while they went
// was still recorded.
WindowTest::~WindowTest() { SetMessageBoxHandler(nullptr); }

}  // namespace quil::test
