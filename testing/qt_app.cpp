#include "testing/qt_app.h"

#include "testing/xvfb_display.h"

#include <QApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quil::test {

namespace {

void PointQtAt(const XvfbDisplay& display)
{
    if (display.Name().empty()) return;
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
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
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    XvfbDisplay desktop(listing ? XvfbDisplay::WindowManager::None : XvfbDisplay::WindowManager::Openbox);
    display = &desktop;
    PointQtAt(desktop);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    display = nullptr;
    return result;
}

WindowTest::WindowTest()
{
    SetMessageBoxHandler([this](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return messageAnswer;
    });
}

// Members of the test itself are gone by now; a box shown while they went
// was still recorded.
WindowTest::~WindowTest() { SetMessageBoxHandler(nullptr); }

}  // namespace quil::test
