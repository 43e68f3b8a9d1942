#include "driver/transport/libusb_transport.h"

#include <gtest/gtest.h>

namespace quil::usb {
namespace {

// Without a box (and possibly without USB access at all) opening answers
// nothing and nothing crashes.
TEST(LibusbTransport, NoBoxMeansNoTransport)
{
    auto context = LibusbContext::Create();
    if (!context) GTEST_SKIP() << "libusb cannot start here";
    EXPECT_EQ(LibusbTransport::OpenFirst(context), nullptr);
}

}  // namespace
}  // namespace quil::usb
