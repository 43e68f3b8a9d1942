// The in-process box: property requests through the filter reach the emulated chips.
#include "common/propsets.h"
#include "testing/inprocess_box.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

// Sends property requests through the filter's IKsPropertySet and then reads the emulated chips
// directly, so a request is confirmed by what changed in the box as well as by its status. Each
// test builds its own fixture, queries the interface and releases the counted reference at the
// end.
TEST(InProcessBox, RegisterWriteThroughThePropertyInterface)
{
    InProcessBox fixture;
    IKsPropertySet* props = nullptr;
    ASSERT_EQ(fixture.filter()->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)), S_OK);
    HV3310_REG_REQUEST r;
    r.reg = 48;
    r.value = 0x1234;
    EXPECT_EQ(props->Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, &r, sizeof r, &r, sizeof r), S_OK);
    EXPECT_EQ(fixture.box().Register(48), 0x1234);
    props->Release();
}

}  // namespace
}  // namespace quil

namespace quil {
namespace {

TEST(InProcessBox, I2cWriteAndReadReachTheDecoder)
{
    InProcessBox fixture;
    IKsPropertySet* props = nullptr;
    ASSERT_EQ(fixture.filter()->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)), S_OK);
    I2C_REQUEST w;
    w.address = 0x48;
    w.writeCount = 2;
    w.writeData[0] = 0x0A;
    w.writeData[1] = 0x55;
    EXPECT_EQ(props->Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &w, sizeof w, &w, sizeof w), S_OK);
    EXPECT_EQ(fixture.box().Decoder().Register(0x0A), 0x55);

    // The read sends one byte first to select register 0x0A, then fetches one byte, so the 0x55
    // written above comes back in readData of the same record.
    I2C_REQUEST r;
    r.address = 0x48;
    r.writeCount = 1;
    r.writeData[0] = 0x0A;
    r.readCount = 1;
    EXPECT_EQ(props->Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, &r, sizeof r, &r, sizeof r), S_OK);
    EXPECT_EQ(r.readData[0], 0x55);
    DWORD support = 0;
    EXPECT_EQ(props->QuerySupported(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, &support), S_OK);
    // The set is known but id 9 is not, so the answer is the unsupported-id error.
    EXPECT_EQ(props->QuerySupported(PROPSETID_I2C_CUSTOM_PROP, 9, &support), E_PROP_ID_UNSUPPORTED);
    props->Release();
}

}  // namespace
}  // namespace quil
