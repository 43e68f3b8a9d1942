#include "cdpanel/cdiodevice.h"

#include <gtest/gtest.h>

namespace {

// A machine without a drive (the usual build machine) must give clear
// errors, never a crash; with a drive only the open is checked.
TEST(CdioDeviceTest, WithoutADriveEveryCommandFailsWithText)
{
    CdioDevice device;
    if (device.Open() == MCI_NO_ERROR) {
        device.Close();
        GTEST_SKIP() << "this machine has a CD drive";
    }
    DWORD value = 0;
    EXPECT_NE(device.Status(CdStatusItem::TrackCount, 0, &value), MCI_NO_ERROR);
    EXPECT_NE(device.Status(CdStatusItem::MediaPresent, 0, &value), MCI_NO_ERROR);
    EXPECT_NE(device.Play(std::nullopt), MCI_NO_ERROR);
    EXPECT_NE(device.Seek(MakeTmsf(1, 0, 0, 0)), MCI_NO_ERROR);
    MciError error = device.SetDoor(true);
    EXPECT_NE(error, MCI_NO_ERROR);
    EXPECT_FALSE(device.ErrorText(error).empty());
}

}  // namespace
