// A camera frame on an emulated box with a private key store and a fake
// clock: packets are fed by the test, time moves only when the test says.
#pragma once

#include "driver/camframe.h"
#include "driver/hv3310dev.h"
#include "driver/hv3310fmt.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"
#include "emulator/picture_stream.h"
#include "platform/clock.h"
#include "platform/keystore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quil::test {

// Runs a camera frame over an emulated box so that a test can push packets by hand and inspect the
// frames that come out. FormatOf and Entry turn a row of the format table into an open request,
// StartWith opens and starts the stream, and Feed or Stream pass packets to OnPacket, whose
// finished frames collect in frames. A device must exist before Feed, Stream or Device is used,
// since they dereference cam unchecked.
inline KS_DATAFORMAT_VIDEOINFOHEADER FormatOf(const KS_DATARANGE_VIDEO& range)
{
    KS_DATAFORMAT_VIDEOINFOHEADER f{};
    f.DataFormat = range.DataRange;
    f.DataFormat.FormatSize = sizeof f;
    f.VideoInfoHeader = range.VideoInfoHeader;
    return f;
}

// The table entry of a subtype and size.
inline const KS_DATARANGE_VIDEO& Entry(const GUID& subtype, int width, int height)
{
    for (const auto& r : HV3310CAM_StreamFormats())
        if (r.DataRange.SubFormat == subtype && r.VideoInfoHeader.bmiHeader.biWidth == width &&
            r.VideoInfoHeader.bmiHeader.biHeight == height)
            return r;
    throw std::runtime_error("no such format");
}

// Owns a copy of the picture, so it stays valid after the callback returns.
struct Delivered {
    std::vector<BYTE> bytes;
    std::uint64_t dropped = 0;
    std::uint64_t timestampNs = 0;
};

class StreamTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs off each other's key file; a leftover file
    // is removed so that the test starts with no keys.
    StreamTest()
        : storeFile(std::filesystem::temp_directory_path() /
                    ("quil-stream-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".keys")),
          store(std::make_shared<KeyStore>(storeFile)), transport(box)
    {
        std::filesystem::remove(storeFile);
    }
    ~StreamTest() override
    {
        // The frame goes first because its callback writes to frames, which is declared after cam
        // and would otherwise be destroyed before it.
        cam.reset();
        std::filesystem::remove(storeFile);
    }

    // A device started afresh (a plug-in), sharing the store.
    CamFrame& NewDevice()
    {
        // Ends the old device before the new one is built on the same transport.
        cam.reset();
        cam = std::make_unique<CamFrame>(transport, HV3310CAM_DeviceData, CamFrameOptions{store, "box-1"});
        EXPECT_EQ(cam->InitializeDevice(), STATUS_SUCCESS);
        return *cam;
    }

    HV3310_DEVICE_CONTEXT& Device() { return HV3310CAM_Context(cam->Device()); }

    NTSTATUS StartWith(const KS_DATARANGE_VIDEO& range)
    {
        if (!cam) NewDevice();
        NTSTATUS s = cam->OpenStream(FormatOf(range));
        if (!NT_SUCCESS(s)) return s;
        return cam->Start(
            [this](const CapturedFrame& f) {
                frames.push_back({std::vector<BYTE>(f.data, f.data + f.size), f.dropped, f.timestampNs});
            },
            PacketFeed::Caller);
    }

    void Feed(const std::vector<BYTE>& bytes, NTSTATUS status = STATUS_SUCCESS)
    {
        usb::IsoPacket p;
        p.status = status;
        p.data = bytes.data();
        p.length = static_cast<std::uint32_t>(bytes.size());
        cam->OnPacket(p);
    }

    // Lets the emulated chip stream for `ms` slots into the frame.
    void Stream(emu::PictureStream& picture, int ms)
    {
        std::vector<BYTE> buffer(1023);
        for (int i = 0; i < ms; ++i) {
            const emu::StreamPacket sp = picture.NextPacket(buffer.data(), 1023);
            usb::IsoPacket p;
            p.status = sp.error ? STATUS_DEVICE_DATA_ERROR : STATUS_SUCCESS;
            p.data = buffer.data();
            p.length = sp.length;
            cam->OnPacket(p);
            // One packet slot is one millisecond, so the clock advances even when the slot's
            // packet is empty or in error.
            clock.Advance(1);
        }
    }

    // Members are built in this order: the clock before its scope, and the box before the
    // transport that refers to it.
    FakeClock clock{1000};
    ScopedClock scopedClock{clock};
    std::filesystem::path storeFile;
    std::shared_ptr<KeyStore> store;
    emu::Box box;
    usb::EmulatorTransport transport;
    std::unique_ptr<CamFrame> cam;
    std::vector<Delivered> frames;
};

}  // namespace quil::test
