// The real-box path, unmodified: the libusb transport and the driver over
// the emulated box published at the kernel's USB interface by umockdev.
#include "common/propsets.h"
#include "driver/camframe.h"
#include "driver/hv3310dev.h"
#include "driver/hv3310fmt.h"
#include "driver/transport/libusb_transport.h"
#include "emulator/box.h"
#include "emulator/picture_stream.h"
#include "emulator/usbdevfs/tests/usbdevfs_here.h"
#include "emulator/usbdevfs/usbdevfs_box.h"
#include "testing/wait.h"

#include <gtest/gtest.h>
#include <libusb.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quil::emu {
namespace {

// A missed deadline is recorded as a failure without ending the test, so a caller that cannot go
// on wraps the call in ASSERT_TRUE. The others carry on, and their later checks still run.
[[maybe_unused]] bool WaitUntil(const std::function<bool()>& predicate, const char* what,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto waited = quil::test::WaitUntil(predicate, timeout, what);
    if (!waited) ADD_FAILURE() << waited.message();
    return static_cast<bool>(waited);
}

// The tests reach the box from two ends: through the transport or CamFrame as a host would, and
// directly through box, stream and usbBox to set up states and check results. Members are
// destroyed in reverse order, so box goes after usbBox, which was built on it.
class UsbdevfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream = InstallPictureStream(box);
        usbBox = std::make_unique<UsbdevfsBox>(box, stream);
        if (!UsbdevfsHere()) {
            // When UsbdevfsHere() is false, the empty usbBox tells TearDown that there are no
            // requests to check.
            usbBox.reset();
            return;
        }
        context = usb::LibusbContext::Create();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override
    {
        if (usbBox) {
            std::string unanswered;
            // A request that the emulated interface left unanswered fails the test even if its own
            // checks passed. The names are collected so that the failure says which ones.
            for (unsigned long r : usbBox->RequestsUnanswered())
                unanswered += UsbdevfsBox::RequestName(r) + std::string(" ");
            EXPECT_TRUE(usbBox->RequestsUnanswered().empty()) << "usbdevfs requests left unanswered: " << unanswered;
        }
    }

    std::shared_ptr<usb::LibusbTransport> OpenBox()
    {
        // The box has to be plugged in before OpenFirst looks for it. The result is null when no
        // box is found, so callers assert on it first.
        usbBox->Plug();
        return usb::LibusbTransport::OpenFirst(context);
    }

    Box box;
    std::shared_ptr<PictureStream> stream;
    std::unique_ptr<UsbdevfsBox> usbBox;
    std::shared_ptr<usb::LibusbContext> context;
};

TEST_F(UsbdevfsTest, EnumerationFindsTheBoxWithItsAlternateSettings)
{
    EXPECT_EQ(usb::LibusbTransport::OpenFirst(context), nullptr) << "no box before it is plugged";
    auto transport = OpenBox();
    ASSERT_NE(transport, nullptr);
    libusb_device_descriptor d{};
    ASSERT_EQ(libusb_get_device_descriptor(transport->Device(), &d), 0);
    EXPECT_EQ(d.idVendor, usb::kBoxVendorId);
    EXPECT_EQ(d.idProduct, usb::kBoxProductId);
    for (std::uint8_t setting = 1; setting <= 8; ++setting) {
        std::uint32_t size = 0;
        EXPECT_EQ(transport->SelectAlternateSetting(setting, &size), STATUS_SUCCESS) << int(setting);
        EXPECT_EQ(size, Box::PacketSizeOf(setting));
        EXPECT_EQ(box.AlternateSetting(), setting);
    }
}

KS_DATAFORMAT_VIDEOINFOHEADER FormatOf(const GUID& subtype, int width, int height)
{
    KS_DATAFORMAT_VIDEOINFOHEADER f{};
    // The loop runs to the end, so the last matching entry would win, and with no match the format
    // stays all zeros. FormatSize is replaced because a data format states the size of the whole
    // structure, video header included.
    for (const auto& r : HV3310CAM_StreamFormats())
        if (r.DataRange.SubFormat == subtype && r.VideoInfoHeader.bmiHeader.biWidth == width &&
            r.VideoInfoHeader.bmiHeader.biHeight == height) {
            f.DataFormat = r.DataRange;
            f.DataFormat.FormatSize = sizeof f;
            f.VideoInfoHeader = r.VideoInfoHeader;
        }
    return f;
}

// The dimensions a JPEG frame declares, or 0 x 0 when it does not decode.
std::pair<int, int> DecodedSize(const std::vector<BYTE>& jpeg)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    std::vector<BYTE> pixels;
    // Reading the header alone would pass a frame whose picture data is damaged, so the whole
    // picture is decoded as well and the size is reset to 0 x 0 if that fails. Pitch 0 means rows
    // packed without padding, which is what the buffer of w * h * 3 bytes is sized for.
    if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub, &cs) == 0) {
        pixels.resize(static_cast<std::size_t>(w) * h * 3);
        if (tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h, TJPF_RGB,
                          0) != 0)
            w = h = 0;
    }
    tjDestroy(tj);
    return {w, h};
}

TEST_F(UsbdevfsTest, RegisterI2cAndPropertyPathsReachTheChip)
{
    auto transport = OpenBox();
    ASSERT_NE(transport, nullptr);
    CamFrame cam(*transport, HV3310CAM_DeviceData);
    ASSERT_EQ(cam.InitializeDevice(), STATUS_SUCCESS);

    HV3310_REG_REQUEST reg;
    reg.reg = 48;
    reg.value = 0x1234;
    EXPECT_EQ(cam.Property(true, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, &reg, sizeof reg, nullptr),
              STATUS_SUCCESS);
    // Each direction is checked against the box itself: a value written by the driver is looked up
    // in box, and a value poked into box is read back by the driver.
    EXPECT_EQ(box.Register(48), 0x1234);
    box.PokeRegister(49, 0x0F0F);
    reg = {};
    reg.reg = 49;
    EXPECT_EQ(cam.Property(true, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &reg, sizeof reg, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(reg.value, 0x0F0F);

    // A fast-path write to the video decoder, then a bit-banged read of it.
    I2C_REQUEST write;
    write.address = 0x48;
    write.writeCount = 2;
    write.writeData[0] = 0x02;
    write.writeData[1] = 0xC5;
    ASSERT_EQ(cam.Property(true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &write, sizeof write, nullptr),
              STATUS_SUCCESS);
    // 0xC5 ends in binary 101, and those low three bits are the input mode, 5. The read below
    // masks with 0x07 for the same reason.
    EXPECT_EQ(box.Decoder().InputMode(), 5);
    I2C_REQUEST read;
    read.address = 0x48;
    read.writeCount = 1;
    read.writeData[0] = 0x02;
    read.readCount = 1;
    ASSERT_EQ(cam.Property(true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, &read, sizeof read, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(read.readData[0] & 0x07, 5);
}

// The driver picks the first alternate setting the bus grants; offering it
// only the bandwidth of one setting makes it stream at that one.
TEST_F(UsbdevfsTest, StreamAtEachAlternateSettingDeliversFramesThatDecode)
{
    auto transport = OpenBox();
    ASSERT_NE(transport, nullptr);
    // One CamFrame serves the eight settings in turn, so opening and starting again after Stop and
    // CloseStream is tested too.
    CamFrame cam(*transport, HV3310CAM_DeviceData);
    ASSERT_EQ(cam.InitializeDevice(), STATUS_SUCCESS);
    for (int setting = 1; setting <= 8; ++setting) {
        SCOPED_TRACE(testing::Message() << "alternate setting " << setting);
        box.SetAvailableBandwidth(Box::PacketSizeOf(setting));
        ASSERT_EQ(cam.OpenStream(FormatOf(FourccSubtype(FOURCC_HJPG), 320, 240)), STATUS_SUCCESS);
        std::mutex mutex;
        std::vector<std::vector<BYTE>> frames;
        // Each frame is copied under the lock, as the callback adds to the list while the test
        // waits on its size. The list is local to this pass, so Stop has to come before it goes
        // out of scope.
        ASSERT_EQ(cam.Start([&](const CapturedFrame& f) {
            std::lock_guard lock(mutex);
            frames.emplace_back(f.data, f.data + f.size);
        }),
                  STATUS_SUCCESS);
        EXPECT_EQ(box.AlternateSetting(), setting);
        WaitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return frames.size() >= 3;
            },
            "three frames");
        cam.Stop();
        cam.CloseStream();
        std::lock_guard lock(mutex);
        for (const auto& f : frames) EXPECT_EQ(DecodedSize(f), std::make_pair(320, 240));
    }
}

TEST_F(UsbdevfsTest, FaultsAreReportedAsTheDriverExpects)
{
    auto transport = OpenBox();
    ASSERT_NE(transport, nullptr);
    BYTE data[2] = {};
    std::uint32_t got = 0;
    // A control transfer that cannot be submitted, one the chip stalls, and
    // one that works.
    usbBox->FailNextControlSubmit(EPROTO);
    EXPECT_EQ(transport->VendorIn(1, 0, 48, data, 2, &got), STATUS_UNSUCCESSFUL);
    box.FailRequests(1);
    EXPECT_EQ(transport->VendorOut(0, 0x55, 48, nullptr, 0), STATUS_UNSUCCESSFUL);
    EXPECT_NE(box.Register(48), 0x55);
    EXPECT_EQ(transport->VendorIn(1, 0, 48, data, 2, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 2u);

    // Isochronous packets with an error status cost their frames, not the stream.
    StreamOptions options;
    options.errorPacketEvery = 7;
    stream->SetOptions(options);
    CamFrame cam(*transport, HV3310CAM_DeviceData);
    ASSERT_EQ(cam.InitializeDevice(), STATUS_SUCCESS);
    ASSERT_EQ(cam.OpenStream(FormatOf(FourccSubtype(FOURCC_I420), 320, 240)), STATUS_SUCCESS);
    std::atomic<int> delivered{0};
    ASSERT_EQ(cam.Start([&](const CapturedFrame&) { ++delivered; }), STATUS_SUCCESS);
    // The count reaching three means that the stream went on receiving after the first lost frame.
    WaitUntil([&] { return cam.DroppedFrames() >= 3; }, "frames dropped for their error packets");
    cam.Stop();
    EXPECT_GE(cam.DroppedFrames(), 3u);
}

TEST_F(UsbdevfsTest, HotPlugSeesArrivalAndUnplugMidStreamEndsTheStream)
{
    usb::LibusbDeviceWatcher watcher(context);
    std::mutex mutex;
    std::vector<std::pair<bool, std::shared_ptr<usb::UsbTransport>>> events;
    ASSERT_TRUE(watcher.Start([&](bool arrived, std::shared_ptr<usb::UsbTransport> t) {
        std::lock_guard lock(mutex);
        events.emplace_back(arrived, t);
    }));
    usbBox->Plug();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !events.empty();
        },
        "the box's arrival"));
    std::shared_ptr<usb::UsbTransport> transport;
    {
        // The lock is held just long enough to copy the transport, since the watcher's callback
        // takes the same mutex.
        std::lock_guard lock(mutex);
        ASSERT_TRUE(events[0].first);
        transport = events[0].second;
    }
    ASSERT_NE(transport, nullptr);
    CamFrame cam(*transport, HV3310CAM_DeviceData);
    ASSERT_EQ(cam.InitializeDevice(), STATUS_SUCCESS);
    ASSERT_EQ(cam.OpenStream(FormatOf(FourccSubtype(FOURCC_HJPG), 320, 240)), STATUS_SUCCESS);
    std::atomic<int> frames{0};
    ASSERT_EQ(cam.Start([&](const CapturedFrame&) { ++frames; }), STATUS_SUCCESS);
    WaitUntil([&] { return frames >= 2; }, "frames before the unplug");

    usbBox->Unplug();
    WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return events.size() >= 2;
        },
        "the box's removal");
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(events.size(), 2u);
        EXPECT_FALSE(events[1].first);
        // The removal carries the same transport object as the arrival, so a listener can tell
        // which box has gone.
        EXPECT_EQ(events[1].second, transport);
    }
    EXPECT_FALSE(transport->IsPresent());
    cam.Stop();  // returns: every transfer came back
    // Taken after Stop, so a frame delivered later, here during the refused control request, would
    // show up as a difference.
    const int seen = frames;
    BYTE data[2] = {};
    EXPECT_EQ(transport->VendorIn(1, 0, 48, data, 2, nullptr), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(frames, seen);
    // The callback refers to mutex and events, which are destroyed before watcher because they
    // were declared after it, so watching is ended here first.
    watcher.Stop();
}

}  // namespace
}  // namespace quil::emu
