#include "service/protocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quil::svc {
namespace {

constexpr GUID kSet = GuidFromString("0D437681-53FE-11D3-954A-0080C8D86876");

std::vector<Message> EveryMessage()
{
    return {
        {1, HelloMsg{}},
        {2, ListDevicesMsg{}},
        {3, SubscribeMsg{}},
        {4, PropertyMsg{7, PropertyOp::Set, kSet, 1, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {5, StreamOpenMsg{7, 23}},
        {6, StreamCloseMsg{}},
        {7, HelloReplyMsg{}},
        {8, DeviceListMsg{{{1, "emulator", "QuilTV USB Capture"}, {2, "usb-1-4", "QuilTV USB Capture"}}}},
        {9, OkMsg{}},
        {10, PropertyReplyMsg{static_cast<HRESULT>(0x80070492u), 8, 3, {9, 9}}},
        {11, StreamOpenedMsg{640, 480, 24, 921600}},
        {12, ErrorMsg{STATUS_INVALID_PARAMETER, "malformed message"}},
        {0, DeviceEventMsg{false, {3, "emulator", "QuilTV USB Capture"}}},
        {0, FrameMsg{33333333, 1, 2, std::vector<std::uint8_t>(1000, 0x5A)}},
        {0, StreamEndedMsg{static_cast<std::int32_t>(STATUS_DEVICE_NOT_CONNECTED)}},
    };
}

bool SameBody(const Body& a, const Body& b) { return Encode({0, a}) == Encode({0, b}); }

TEST(ServiceProtocol, EveryMessageSurvivesTheRoundTripEvenFedByteByByte)
{
    std::vector<std::uint8_t> stream;
    for (const auto& m : EveryMessage()) {
        auto bytes = Encode(m);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    MessageReader reader(kMaxServiceBody);
    std::vector<Message> got;
    for (std::uint8_t b : stream) {
        reader.Feed({&b, 1});
        Message m;
        while (reader.Next(m) == MessageReader::Status::Ready) got.push_back(std::move(m));
    }
    auto want = EveryMessage();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].requestId, want[i].requestId) << i;
        EXPECT_TRUE(SameBody(got[i].body, want[i].body)) << i;
    }
}

TEST(ServiceProtocol, FrameWrittenFromTheDriverBufferMatchesTheMessage)
{
    std::vector<std::uint8_t> pixels(4096, 0x33);
    EXPECT_EQ(EncodeFrame(5, 6, 7, pixels), Encode({0, FrameMsg{5, 6, 7, pixels}}));
}

std::vector<std::uint8_t> Header(std::uint32_t length, std::uint16_t version, std::uint16_t type, std::uint32_t id)
{
    std::vector<std::uint8_t> h(kHeaderSize);
    std::memcpy(h.data(), &length, 4);
    std::memcpy(h.data() + 4, &version, 2);
    std::memcpy(h.data() + 6, &type, 2);
    std::memcpy(h.data() + 8, &id, 4);
    return h;
}

TEST(ServiceProtocol, ReaderVerdictsOnBrokenInput)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        MessageReader::Status first;
    };
    auto halfProperty = Encode({1, PropertyMsg{1, PropertyOp::Get, kSet, 1, {0, 0, 0, 0, 0, 0, 0, 0}}});
    halfProperty.resize(halfProperty.size() / 2);
    auto unknownType = Header(0, kProtocolVersion, 77, 5);
    auto shortBody = Header(2, kProtocolVersion, static_cast<std::uint16_t>(MsgType::StreamOpen), 5);
    shortBody.insert(shortBody.end(), {1, 2});
    auto longData = Encode({1, PropertyMsg{1, PropertyOp::Set, kSet, 1, {}}});
    // A data length field claiming more than the body holds.
    std::uint32_t lie = 100;
    std::memcpy(longData.data() + longData.size() - 4, &lie, 4);
    auto badOp = Encode({1, PropertyMsg{1, PropertyOp::Get, kSet, 1, {}}});
    badOp[kHeaderSize + 4] = 9;
    const Case cases[] = {
        {"half message", halfProperty, MessageReader::Status::NeedMore},
        {"oversized length", Header(kMaxRequestBody + 1, kProtocolVersion, 1, 5), MessageReader::Status::TooLong},
        {"other version", Header(0, 99, 1, 5), MessageReader::Status::BadVersion},
        {"unknown type", unknownType, MessageReader::Status::Malformed},
        {"short body", shortBody, MessageReader::Status::Malformed},
        {"length field past the body", longData, MessageReader::Status::Malformed},
        {"unknown property op", badOp, MessageReader::Status::Malformed},
    };
    for (const auto& c : cases) {
        MessageReader reader(kMaxRequestBody);
        reader.Feed(c.bytes);
        Message m;
        EXPECT_EQ(reader.Next(m), c.first) << c.name;
    }
}

TEST(ServiceProtocol, MalformedMessageCostsOnlyItselfButABadHeaderIsFinal)
{
    auto bad = Header(0, kProtocolVersion, 77, 5);
    auto good = Encode({6, ListDevicesMsg{}});
    MessageReader reader(kMaxRequestBody);
    reader.Feed(bad);
    reader.Feed(good);
    Message m;
    EXPECT_EQ(reader.Next(m), MessageReader::Status::Malformed);
    EXPECT_EQ(reader.FailedRequestId(), 5u);
    ASSERT_EQ(reader.Next(m), MessageReader::Status::Ready);
    EXPECT_EQ(m.requestId, 6u);

    MessageReader broken(kMaxRequestBody);
    broken.Feed(Header(0, 2, 1, 1));
    broken.Feed(good);
    EXPECT_EQ(broken.Next(m), MessageReader::Status::BadVersion);
    EXPECT_EQ(broken.Next(m), MessageReader::Status::BadVersion);
}

TEST(ServiceProtocol, DeviceListCountBeyondItsBytesIsRefused)
{
    auto bytes = Encode({1, DeviceListMsg{}});
    std::uint32_t huge = 0x10000000;
    std::memcpy(bytes.data() + kHeaderSize, &huge, 4);
    MessageReader reader(kMaxServiceBody);
    reader.Feed(bytes);
    Message m;
    EXPECT_EQ(reader.Next(m), MessageReader::Status::Malformed);
}

} // namespace
} // namespace quil::svc
