// The camera-class frame driven through a small fake chip: where frames
// begin and end, the overrun and discard rules, and the order in which the
// frame calls the chip's callbacks.
#include "driver/camframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace quil::test {
namespace {

// A chip whose packets carry a one-byte kind ('F' first, 'I' inter, 'L'
// last) before their payload; an error packet is a discard. Its raw frame
// output is the frame's bytes as they are, except that a frame beginning
// with '!' does not decode.
// The fake's callbacks in the order they came, kept past the device's end.
std::vector<std::string>& Calls()
{
    // Static, because the device's destructor writes its own entry here and a log inside the
    // device would die with it. The log is shared by all tests, so each one has to clear it.
    static std::vector<std::string> calls;
    return calls;
}

// State the callbacks of the fake chip reach through the CamDevice they are given. Tests change it
// through Chip() before the run.
struct FakeDevice final : CamDevice {
    ~FakeDevice() override { Calls().emplace_back("device gone"); }

    // Payload bytes the raw buffer holds, without the kind bytes: "Fabcd" and "Lefgh" fill it
    // exactly.
    DWORD rawFrameLength = 8;
    std::string failing;  // the callback that answers STATUS_UNSUCCESSFUL
    std::vector<DWORD> packetsPerFrame;

    NTSTATUS Call(const char* name)
    {
        // Logged before the failure is decided, so a failing callback still shows in the order of
        // calls. An empty `failing` matches no name, so nothing fails.
        Calls().emplace_back(name);
        return failing == name ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
    }
};

// The cast is unchecked. It holds because the fake chip's createDevice makes nothing but a
// FakeDevice.
FakeDevice& Fake(CamDevice& d) { return static_cast<FakeDevice&>(d); }

std::span<const KS_DATARANGE_VIDEO> FakeFormats()
{
    // Static, since the returned span points at it and must stay valid after the call.
    static const KS_DATARANGE_VIDEO range = [] {
        KS_DATARANGE_VIDEO r{};
        r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
        r.DataRange.SubFormat = FourccSubtype(MakeFourcc('F', 'A', 'K', 'E'));
        r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
        // 4 by 4 at one byte per pixel makes the 16 bytes of biSizeImage, twice the default raw
        // buffer, so a raw frame fits the output.
        r.VideoInfoHeader.bmiHeader.biWidth = 4;
        r.VideoInfoHeader.bmiHeader.biHeight = 4;
        r.VideoInfoHeader.bmiHeader.biSizeImage = 16;
        return r;
    }();
    return {&range, 1};
}

// Callbacks not named here keep their default, and WhatTheChipLeavesOutIsAnsweredAsUnsupported
// depends on that: adding a property or interface callback would change its answers.
const CamDeviceData kFakeChip{
    .name = "fake",
    .createDevice = [](usb::UsbTransport&, const CamFrameOptions&) -> std::unique_ptr<CamDevice> {
        return std::make_unique<FakeDevice>();
    },
    .initialize = [](CamDevice& d) { return Fake(d).Call("initialize"); },
    .configure = [](CamDevice& d) { return Fake(d).Call("configure"); },
    .unInitialize = [](CamDevice& d) { return Fake(d).Call("unInitialize"); },
    .allocateBandwidth =
        [](CamDevice& d, DWORD* rawFrameLength, const KS_DATAFORMAT_VIDEOINFOHEADER&) {
            *rawFrameLength = Fake(d).rawFrameLength;
            return Fake(d).Call("allocateBandwidth");
        },
    .startCapture = [](CamDevice& d) { return Fake(d).Call("startCapture"); },
    .processPacket =
        [](CamDevice&, const usb::IsoPacket& packet) {
            CamPacketPart part;
            // The untouched part is what the frame takes as a discard. Leaving here also keeps
            // data[0] from being read in a packet without bytes.
            if (!NT_SUCCESS(packet.status) || packet.length == 0) return part;
            // A kind other than 'F' or 'L' counts as an inter packet.
            part.kind = packet.data[0] == 'F'   ? PacketKind::First
                        : packet.data[0] == 'L' ? PacketKind::Last
                                                : PacketKind::Inter;
            // Points into the packet itself, so the frame has to copy the payload before the
            // packet goes away. A bare "F" or "I" gives length 0.
            part.data = packet.data + 1;
            part.length = packet.length - 1;
            return part;
        },
    .processRawFrame =
        [](CamDevice& d, const CamRawFrame& raw, BYTE* out, DWORD outLength, DWORD* bytesReturned) {
            // Recorded before the checks below, so a frame that does not decode is counted as
            // well.
            Fake(d).packetsPerFrame.push_back(raw.packets);
            *bytesReturned = 0;
            // Success with zero bytes returned means there is no picture in this frame, and the
            // frame class then counts it as dropped. The length check keeps the copy inside the
            // output buffer.
            if (raw.length > outLength || raw.data[0] == '!') return STATUS_SUCCESS;
            std::memcpy(out, raw.data, raw.length);
            *bytesReturned = raw.length;
            return STATUS_SUCCESS;
        },
    .stopCapture = [](CamDevice& d) { return Fake(d).Call("stopCapture"); },
    .freeBandwidth = [](CamDevice& d) { return Fake(d).Call("freeBandwidth"); },
    .formats = &FakeFormats,
};

// Only the packet stream matters to the frame; the chip's requests never
// reach this transport.
class FakeTransport : public usb::UsbTransport {
public:
    NTSTATUS VendorIn(std::uint8_t, std::uint16_t, std::uint16_t, std::uint8_t*, std::uint16_t, std::uint32_t*) override
    {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS VendorOut(std::uint8_t, std::uint16_t, std::uint16_t, const std::uint8_t*, std::uint16_t) override
    {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS SelectAlternateSetting(std::uint8_t, std::uint32_t*) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS StartIsoStream(PacketHandler handler) override
    {
        // A refused start keeps no handler, as with a device that never began streaming.
        if (!NT_SUCCESS(startStatus)) return startStatus;
        m_handler = std::move(handler);
        return STATUS_SUCCESS;
    }
    void StopIsoStream() override { m_handler = nullptr; }
    bool IsPresent() const override { return true; }

    // Set by a test to make the stream start fail after the chip has already begun capturing.
    NTSTATUS startStatus = STATUS_SUCCESS;

private:
    PacketHandler m_handler;
};

KS_DATAFORMAT_VIDEOINFOHEADER FakeFormat()
{
    KS_DATAFORMAT_VIDEOINFOHEADER f{};
    // A range and a format begin with the same structure in kernel streaming, so the offered range
    // can be copied as the chosen format. The caller gets its own copy and may change it to ask
    // for something not offered.
    f.DataFormat = FakeFormats()[0].DataRange;
    f.VideoInfoHeader = FakeFormats()[0].VideoInfoHeader;
    return f;
}

class CamFrameTest : public ::testing::Test {
protected:
    // The log still holds the end of the previous test's device, so it is emptied before this test
    // looks at it.
    CamFrameTest() { Calls().clear(); }

    FakeDevice& Chip() { return Fake(cam->Device()); }

    // Takes the device through the required order: initialise, open the stream, start. With the
    // Caller feed the test itself passes packets to OnPacket; with Transport the frame asks the
    // transport for its stream.
    NTSTATUS Start(PacketFeed feed = PacketFeed::Caller)
    {
        EXPECT_EQ(cam->InitializeDevice(), STATUS_SUCCESS);
        EXPECT_EQ(cam->OpenStream(FakeFormat()), STATUS_SUCCESS);
        // The bytes are copied into `frames` during the callback, so later frames cannot change
        // what a test compares.
        return cam->Start([this](const CapturedFrame& f) { frames.emplace_back(f.data, f.data + f.size); }, feed);
    }

    // "F..." "I..." "L..." are packets as the fake chip reads them; "X" is a
    // packet with an error status.
    void Feed(const std::vector<std::string>& packets)
    {
        for (const std::string& p : packets) {
            usb::IsoPacket packet;
            // "X" still has one data byte; its status alone makes it a discard.
            packet.status = p == "X" ? STATUS_DEVICE_DATA_ERROR : STATUS_SUCCESS;
            // Borrowed from the string, which lives only as long as the caller's list. The frame
            // must take what it needs within OnPacket.
            packet.data = reinterpret_cast<const BYTE*>(p.data());
            packet.length = static_cast<std::uint32_t>(p.size());
            cam->OnPacket(packet);
        }
    }

    FakeTransport transport;
    // Declared after the transport it is built on, so it is destroyed first and can still stop the
    // stream.
    std::unique_ptr<CamFrame> cam = std::make_unique<CamFrame>(transport, kFakeChip);
    std::vector<std::string> frames;
};

TEST_F(CamFrameTest, PacketKindsCutTheStreamIntoFrames)
{
    struct Case {
        const char* what;
        std::vector<std::string> packets;
        std::vector<std::string> delivered;
        // Frames lost to a discard, an overrun or a failed decode. A frame still open at the end
        // counts neither here nor as delivered.
        std::uint64_t dropped;
    };
    // In the first row "Fef" closes "abcd" and opens a frame that stays open, so "ef" is not
    // delivered. In the overrun row 4 + 4 bytes fill the buffer and the ninth, "i", spoils the
    // whole frame until "Fj" starts anew. Inter packets are ignored only after a last packet:
    // before any frame start, "Iab" does open a frame.
    const Case cases[] = {
        {"a first packet closes the frame before opening its own", {"Fab", "Icd", "Fef"}, {"abcd"}, 0},
        {"a last packet closes its frame at once", {"Fab", "Lcd"}, {"abcd"}, 0},
        {"packets after a last one wait for a first", {"Fab", "Lcd", "Izz", "Fx", "Ly"}, {"abcd", "xy"}, 0},
        {"bytes before the first frame start form a frame", {"Iab", "Fcd"}, {"ab"}, 0},
        {"empty packets add nothing", {"Fab", "I", "F", "Icd", "L"}, {"ab", "cd"}, 0},
        {"a discard drops only its frame", {"Fab", "X", "Icd", "Fef", "L"}, {"ef"}, 1},
        {"a discard between frames drops nothing", {"Fa", "Lb", "X", "Fc", "Ld"}, {"ab", "cd"}, 0},
        {"a discard before any byte drops nothing", {"X", "Fab", "L"}, {"ab"}, 0},
        {"a frame filling the raw buffer is delivered", {"Fabcd", "Lefgh"}, {"abcdefgh"}, 0},
        {"a frame overrunning the raw buffer is dropped whole", {"Fabcd", "Iefgh", "Ii", "Fj", "L"}, {"j"}, 1},
        {"a frame the chip cannot output is dropped", {"F!ab", "L", "Fok", "L"}, {"ok"}, 1},
    };
    for (const Case& c : cases) {
        // A new frame object for each row, so the counters start at zero and no open frame carries
        // over.
        cam = std::make_unique<CamFrame>(transport, kFakeChip);
        frames.clear();
        ASSERT_EQ(Start(), STATUS_SUCCESS) << c.what;
        Feed(c.packets);
        EXPECT_EQ(frames, c.delivered) << c.what;
        EXPECT_EQ(cam->DroppedFrames(), c.dropped) << c.what;
        EXPECT_EQ(cam->DeliveredFrames(), c.delivered.size()) << c.what;
    }
}

TEST_F(CamFrameTest, RawFrameCountsThePacketsThatCarriedBytes)
{
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    // The bare "I" and "L" carry only their kind byte, so of five packets three count: "a", "b"
    // and "c".
    Feed({"Fa", "I", "Ib", "Ic", "L"});
    EXPECT_EQ(Chip().packetsPerFrame, std::vector<DWORD>{3});
}

TEST_F(CamFrameTest, StopNeitherDeliversTheOpenFrameNorTakesMorePackets)
{
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Feed({"Fab", "Icd"});
    cam->Stop();
    // If these packets were still accepted, "L" would close and deliver "ef".
    Feed({"Fef", "L"});
    EXPECT_TRUE(frames.empty());
    // A frame cut off by Stop is thrown away without being counted as lost.
    EXPECT_EQ(cam->DroppedFrames(), 0u);
}

TEST_F(CamFrameTest, CallsTheChipInTheClassOrder)
{
    struct Case {
        const char* failing;
        NTSTATUS isoStart;
        std::vector<std::string> calls;  // from allocateBandwidth to the end of the run
    };
    // freeBandwidth follows even a failed allocateBandwidth, while stopCapture is called only if
    // startCapture succeeded. When the stream itself fails to start, both steps are undone in
    // reverse order.
    const Case cases[] = {
        {"", STATUS_SUCCESS, {"allocateBandwidth", "startCapture", "stopCapture", "freeBandwidth"}},
        {"allocateBandwidth", STATUS_SUCCESS, {"allocateBandwidth", "freeBandwidth"}},
        {"startCapture", STATUS_SUCCESS, {"allocateBandwidth", "startCapture", "freeBandwidth"}},
        {"", STATUS_INSUFFICIENT_RESOURCES, {"allocateBandwidth", "startCapture", "stopCapture", "freeBandwidth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        cam = std::make_unique<CamFrame>(transport, kFakeChip);
        // Comes after the new object is made, because replacing the old one logs its unInitialize
        // and "device gone".
        Calls().clear();
        transport.startStatus = c.isoStart;
        Chip().failing = c.failing;
        const bool succeeds = std::string(c.failing).empty() && NT_SUCCESS(c.isoStart);
        // The Transport feed is needed for the last row: the status set in the transport matters
        // only when the frame starts the stream there.
        EXPECT_EQ(Start(PacketFeed::Transport) == STATUS_SUCCESS, succeeds);
        EXPECT_EQ(cam->IsRunning(), succeeds);
        // After a failed start the run is already undone, so this Stop must add no calls. The
        // comparison below would show a second freeBandwidth.
        cam->Stop();
        std::vector<std::string> expected{"initialize", "configure"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(Calls(), expected);
    }
}

TEST_F(CamFrameTest, RemovalEndsTheRunThenUninitialises)
{
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    // Drops the entries of the start, leaving only those of the teardown.
    Calls().clear();
    // Destroyed while running, without a Stop: the destructor has to end the capture, then
    // uninitialise the chip while its device still exists.
    cam.reset();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stopCapture", "freeBandwidth", "unInitialize", "device gone"}));
}

TEST_F(CamFrameTest, WhatTheChipLeavesOutIsAnsweredAsUnsupported)
{
    GUID set = KSDATAFORMAT_TYPE_VIDEO;
    BYTE data[8] = {};
    // Any value but 0 would do: the check below has to see that the refused call wrote 0.
    DWORD returned = 7;
    EXPECT_EQ(cam->Property(false, set, 0, data, sizeof data, &returned), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(cam->PropertySupport(set, 0), 0u);
    EXPECT_FALSE(cam->IsPropertySetDeclared(set));
    CamInterfaceQuery query;
    EXPECT_EQ(cam->QueryInterface(query), STATUS_NOT_SUPPORTED);
    KS_DATAFORMAT_VIDEOINFOHEADER out{};
    EXPECT_EQ(cam->DataIntersection(&FakeFormats()[0], sizeof(KS_DATARANGE_VIDEO), &out, sizeof out, &returned),
              STATUS_NO_MATCH);
    ASSERT_EQ(cam->Formats().size(), 1u);

    // The device has to be ready first, so that OpenStream is refused for the format and not for
    // its state.
    ASSERT_EQ(cam->InitializeDevice(), STATUS_SUCCESS);
    auto otherSize = FakeFormat();
    // Only a width of 4 is offered.
    otherSize.VideoInfoHeader.bmiHeader.biWidth = 8;
    EXPECT_EQ(cam->OpenStream(otherSize), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(cam->IsOpen());
}

// A consumer may keep a frame's buffer past the callback (the service queues
// frames for its clients without copying them): what it keeps must never be
// written over by later frames, and a steady stream must not allocate a
// buffer per frame however many the consumer holds at once.
TEST_F(CamFrameTest, KeptFramesStayIntactAndBuffersAreReused)
{
    struct Case {
        std::size_t held;                                  // frames the consumer keeps at once
        std::uint64_t fewestAllocations, mostAllocations;  // output buffers for 40 frames
    };
    // Beyond the eight kept buffers a hoarding consumer costs allocations,
    // still never a kept frame.
    const Case cases[] = {{0, 1, 1}, {1, 2, 2}, {3, 4, 4}, {7, 8, 8}, {12, 9, 40}};
    for (const Case& c : cases) {
        cam = std::make_unique<CamFrame>(transport, kFakeChip);
        // Each entry pairs a copy of the frame's bytes with the shared buffer they came from; a
        // difference between the two later means the buffer was reused too early.
        std::deque<std::pair<std::string, FrameBuffer>> kept;
        std::size_t intact = 0;
        ASSERT_EQ(cam->InitializeDevice(), STATUS_SUCCESS);
        ASSERT_EQ(cam->OpenStream(FakeFormat()), STATUS_SUCCESS);
        ASSERT_EQ(cam->Start(
                      [&](const CapturedFrame& f) {
                          // A consumer keeps `buffer` but reads `data`, so both must point at the
                          // same bytes.
                          ASSERT_EQ(f.buffer->data(), f.data);
                          // With nothing to hold, the next line would otherwise pop from an empty
                          // queue.
                          if (c.held == 0) return;
                          // The oldest is let go before the new one is added, so the count never
                          // passes `held` and a buffer becomes free for a later frame.
                          if (kept.size() == c.held) kept.pop_front();
                          kept.emplace_back(std::string(f.data, f.data + f.size), f.buffer);
                          // All kept frames are compared again on each delivery, so an overwrite
                          // is caught even if that frame is released later.
                          for (const auto& [bytes, buffer] : kept)
                              intact += std::string(buffer->data(), buffer->data() + bytes.size()) == bytes;
                      },
                      PacketFeed::Caller),
                  STATUS_SUCCESS);
        std::size_t checks = 0;
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            // The payload differs from frame to frame, so reuse shows. Frame 39 is "39#39", 5
            // bytes, and fits the raw buffer of 8.
            Feed({"F" + n, "L#" + n});
            // Comparisons the callback should have made: while the queue fills they grow by one a
            // frame, then stay at `held`. For 3 held that is 1 + 2 + 38 * 3 = 117.
            checks += std::min<std::size_t>(static_cast<std::size_t>(i) + 1, c.held);
        }
        EXPECT_EQ(cam->DeliveredFrames(), 40u) << c.held;
        EXPECT_EQ(intact, checks) << "a kept frame was written over, holding " << c.held;
        EXPECT_GE(cam->OutputAllocations(), c.fewestAllocations) << c.held;
        EXPECT_LE(cam->OutputAllocations(), c.mostAllocations) << c.held;
        cam->Stop();
        // Buffers still held outlive the stream.
        for (const auto& [bytes, buffer] : kept)
            EXPECT_EQ(std::string(buffer->data(), buffer->data() + bytes.size()), bytes);
    }
}

}  // namespace
}  // namespace quil::test
