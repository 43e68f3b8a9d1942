// The desktop of the viewer's whole-program X tests: a private X display
// with a window manager (openbox), the program's application on it and
// GStreamer ready, from before the first test to the end of the program.
#pragma once

#include "testing/qt_app.h"
#include "testing/xvfb_display.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>

namespace quil::viewer_test {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        display = quil::test::StartQtOnXDisplay(quil::test::XvfbDisplay::WindowManager::Openbox);
        // Without a display there is nothing to show a picture on; the tests
        // say why.
        if (display->Name().empty()) return;
        gst_init(nullptr, nullptr);
    }
    void TearDown() override { display.reset(); }
    std::unique_ptr<quil::test::XvfbDisplay> display;
};

// Registers the environment with gtest, which owns it; for a test program's
// one global.
inline DisplayEnvironment* AddDisplayEnvironment()
{
    return static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));
}

}  // namespace quil::viewer_test
