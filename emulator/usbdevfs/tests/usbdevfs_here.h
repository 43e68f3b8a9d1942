// Whether a test of the box at the kernel's USB interface can run here.
// Without umockdev's preload libusb would reach the machine's real devices,
// so such a test is skipped; a run that must not skip (the CI's normal
// build) fails with the same reason, so a broken preload cannot pass as
// "nothing to test".
#pragma once

#include "emulator/usbdevfs/usbdevfs_box.h"

#include <gtest/gtest.h>

#include <string>

namespace quil::emu {

// True when the test can go on. Otherwise the test has been skipped or
// failed, with the reason, and the caller returns at once.
[[nodiscard]] inline bool UsbdevfsHere()
{
    const std::string why = UsbdevfsBox::WhyNotHere();
    if (why.empty()) return true;
    // Both macros return from the function they stand in, hence the lambdas;
    // a fatal failure in SetUp keeps gtest from running the test's body.
    if (UsbdevfsBox::MustRun()) {
        [&] { FAIL() << why; }();
    } else {
        [&] { GTEST_SKIP() << why; }();
    }
    return false;
}

}  // namespace quil::emu
