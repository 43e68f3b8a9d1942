// What every test of windows repeats: the program's one QApplication, and a
// recorder for the message boxes the code under test shows, so that no box
// waits for a click and the test can read what the user was told.
#pragma once

#include "platform/msgbox.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quil::test {

// Makes the program's QApplication on first use, named after the test
// program; a later call finds it. It lives until the program ends, as the
// windows' static state may still reach it from other suites.
void EnsureQApplication();

// A private X display for the program's windows from now on: started,
// Qt's X platform pointed at it, then the QApplication made there. When it
// did not start (its Error() says why) Qt is left as it was and no
// application is made.
std::unique_ptr<XvfbDisplay> StartQtOnXDisplay(XvfbDisplay::WindowManager manager);

// The whole main of a test program whose windows need a desktop: a private
// X display with a window manager (none while ctest only lists the tests),
// the program's QApplication on it, then every test. `display` points at the
// display while the tests run; it outlives the application.
int RunWindowTestsOnXDisplay(int argc, char** argv, const XvfbDisplay*& display);

// The whole main of a test program that starts the programs themselves on a
// desktop: a private X display with a window manager (none, and no bus,
// while ctest only lists the tests), the test's own QCoreApplication, and
// one session bus of its own for the whole program, as the bus connection
// is made once per process; then every test. Qt in the test itself is not
// pointed at the display: the test hands it to the programs it starts.
// `display` points at the display while the tests run; it outlives the
// application and the bus.
int RunProgramTestsOnXDisplay(int argc, char** argv, const XvfbDisplay*& display);

// A fixture for tests of windows: the application exists before the first
// test, and while each test lives every message box records its text in
// `messages` and answers `messageAnswer` without showing anything.
class WindowTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { EnsureQApplication(); }

protected:
    WindowTest();
    ~WindowTest() override;

    std::vector<std::string> messages;
    int messageAnswer = IDOK;
};

}  // namespace quil::test
