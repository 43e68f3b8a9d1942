/*
 * Checks the service's wire format and the client's reading of answers without a socket. One list
 * holding a message of each kind is encoded, fed back through a reader and compared with fixed
 * hex, so a change to a message's layout shows up in two tests. Hand-built headers and patched
 * encodings then drive the reader to each of its refusals. The last tests pass ready-made frames
 * and answers to the client's checks, which decide what a program gets to see of a reply that is
 * missing, of the wrong kind or out of range.
 */
#include "service/client.h"
#include "service/protocol.h"
#include "service/stream_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quil::svc {
namespace {

constexpr GUID kSet = GuidFromString("0D437681-53FE-11D3-954A-0080C8D86876");

// The order is part of the contract. The wire test pairs each entry with the hex string at the
// same index and takes entry 13 as the frame, where std::get would throw on any other kind. A new
// message goes at the end, with its string added there too.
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
        {13, StreamDeliverMsg{false}},
        {14, StreamDeliverMsg{true}},
        {15, StreamFormatQueryMsg{7}},
        {16, StreamFormatReplyMsg{true, 9}},
    };
}

// Both bodies are encoded under request id 0, so only type and content count, and the message
// structs need no comparison operators of their own.
bool SameBody(const Body& a, const Body& b) { return Encode({0, a}) == Encode({0, b}); }

TEST(ServiceProtocol, EveryMessageSurvivesTheRoundTripEvenFedByteByByte)
{
    std::vector<std::uint8_t> stream;
    for (const auto& m : EveryMessage()) {
        auto bytes = Encode(m);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    // The list mixes requests with service messages, so the reader takes the service's body limit;
    // the 1000-byte frame and the device list travel in the same stream.
    MessageReader reader(kMaxServiceBody);
    std::vector<Message> got;
    for (std::uint8_t b : stream) {
        // One byte per call means the reader has to hold a partial header or body across calls,
        // and find the next message right behind the last one.
        reader.Feed({&b, 1});
        Message m;
        while (reader.Next(m) == MessageReader::Status::Ready) got.push_back(std::move(m));
    }
    auto want = EveryMessage();
    // A message refused on the way ends the inner loop without being stored, so it shows up here
    // as a wrong count. The check must stop the test, because the loop below indexes got by want's
    // size.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].requestId, want[i].requestId) << i;
        EXPECT_TRUE(SameBody(got[i].body, want[i].body)) << i;
    }
}

// Two lowercase digits a byte, high half first: 0x5A gives 5 and then 10, which is "5a".
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The bytes on the wire, fixed: clients and services built apart must keep
// understanding each other.
TEST(ServiceProtocol, EveryMessageKeepsItsWireBytes)
{
    auto messages = EveryMessage();
    // Five pixels instead of 1000 keep the expected string short. Its body is then three 8-byte
    // numbers, a 4-byte length and 5 bytes: 33, the 0x21 that opens the string.
    std::get<FrameMsg>(messages[13].body).data.resize(5);
    // Each string starts with the 12-byte header: length, version, type and request id, low byte
    // first. The fifth reads 08000000 for eight body bytes, 0100 for version 1, 0500 for type 5,
    // 05000000 for request 5, then device 7 and format 0x17, which is 23.
    const char* const expected[] = {
        "000000000100010001000000",
        "000000000100020002000000",
        "000000000100030003000000",
        "25000000010004000400000007000000018176430dfe53d311954a0080c8d8687601000000080000000102030405060708",
        "0800000001000500050000000700000017000000",
        "000000000100060006000000",
        "0200000001006500070000000100",
        "47000000010066000800000002000000010000000800656d756c61746f7212005175696c54562055534220436170747572650200"
        "000007007573622d312d3412005175696c5456205553422043617074757265",
        "000000000100670009000000",
        "12000000010068000a000000920407800800000003000000020000000909",
        "10000000010069000b00000080020000e00100001800000000100e00",
        "1700000001006a000c0000000d0000c011006d616c666f726d6564206d657373616765",
        "23000000010078000000000000030000000800656d756c61746f7212005175696c5456205553422043617074757265",
        "21000000010079000000000055a0fc010000000001000000000000000200000000000000050000005a5a5a5a5a",
        "0400000001007a00000000009d0000c0",
        "01000000010007000d00000000",
        "01000000010007000e00000001",
        "04000000010008000f00000007000000",
        "0500000001006b00100000000109000000",
    };
    // Stops here when a message was added without its bytes, before the loop reads past the end of
    // expected.
    ASSERT_EQ(std::size(expected), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(Hex(Encode(messages[i])), expected[i]) << i;
}

TEST(ServiceProtocol, FrameWrittenFromTheDriverBufferMatchesTheMessage)
{
    std::vector<std::uint8_t> pixels(4096, 0x33);
    EXPECT_EQ(EncodeFrame(5, 6, 7, pixels), Encode({0, FrameMsg{5, 6, 7, pixels}}));
    // The head sent before the driver's own buffer, for sizes up to the largest frame.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{640 * 480 * 3}}) {
        std::vector<std::uint8_t> data(size);
        // Multiplying by 7 runs through all 256 byte values before repeating, so a shifted or
        // missing byte changes the comparison; index 37 gives 259, stored as 3.
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        const FrameHead head =
            EncodeFrameHead(0x0102030405060708ull, 9, 0xFFFFFFFFFull, static_cast<std::uint32_t>(size));
        // Sized once and filled: GCC 12 at -O3 takes an insert that grows the
        // head's vector for an out-of-bounds copy that cannot happen.
        std::vector<std::uint8_t> joined(head.size() + data.size());
        // The inner copy returns the position just behind the head, and that is where the pixel
        // data has to start.
        std::copy(data.begin(), data.end(), std::copy(head.begin(), head.end(), joined.begin()));
        EXPECT_EQ(joined, Encode({0, FrameMsg{0x0102030405060708ull, 9, 0xFFFFFFFFFull, data}})) << size;
    }
}

// Builds a header field by field, at offsets 0, 4, 6 and 8, so that a test can set lengths,
// versions and types that Encode would not produce. The memcpy calls match the wire's byte order
// on a little-endian machine.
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
        // The status of the first Next call after all the bytes were fed at once.
        MessageReader::Status first;
    };
    auto halfProperty = Encode({1, PropertyMsg{1, PropertyOp::Get, kSet, 1, {0, 0, 0, 0, 0, 0, 0, 0}}});
    // What is left still holds the whole header, so the reader knows how many body bytes to expect
    // and has to ask for more instead of refusing.
    halfProperty.resize(halfProperty.size() / 2);
    auto unknownType = Header(0, kProtocolVersion, 77, 5);
    // Two bytes are promised and two arrive, so the message is complete by its header, yet
    // StreamOpen needs two 4-byte fields.
    auto shortBody = Header(2, kProtocolVersion, static_cast<std::uint16_t>(MsgType::StreamOpen), 5);
    shortBody.insert(shortBody.end(), {1, 2});
    auto longData = Encode({1, PropertyMsg{1, PropertyOp::Set, kSet, 1, {}}});
    // A data length field claiming more than the body holds.
    std::uint32_t lie = 100;
    // With no data behind it, the data length is the last four bytes of the encoding.
    std::memcpy(longData.data() + longData.size() - 4, &lie, 4);
    auto badOp = Encode({1, PropertyMsg{1, PropertyOp::Get, kSet, 1, {}}});
    // The op byte follows the 4-byte device id at the start of the body.
    badOp[kHeaderSize + 4] = 9;
    auto badDeliver = Encode({1, StreamDeliverMsg{true}});
    badDeliver[kHeaderSize] = 2;
    // The oversized case feeds a header alone: the reader must refuse on the length itself, or it
    // would sit waiting for a body it will not take.
    const Case cases[] = {
        {"half message", halfProperty, MessageReader::Status::NeedMore},
        {"oversized length", Header(kMaxRequestBody + 1, kProtocolVersion, 1, 5), MessageReader::Status::TooLong},
        {"other version", Header(0, 99, 1, 5), MessageReader::Status::BadVersion},
        {"unknown type", unknownType, MessageReader::Status::Malformed},
        {"short body", shortBody, MessageReader::Status::Malformed},
        {"length field past the body", longData, MessageReader::Status::Malformed},
        {"unknown property op", badOp, MessageReader::Status::Malformed},
        {"delivery flag neither on nor off", badDeliver, MessageReader::Status::Malformed},
    };
    for (const auto& c : cases) {
        // A new reader for each case, since a bad header leaves a reader refusing for good.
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
    // The id comes from the header, which was readable, so an error reply can still name the
    // request it answers.
    EXPECT_EQ(reader.FailedRequestId(), 5u);
    ASSERT_EQ(reader.Next(m), MessageReader::Status::Ready);
    EXPECT_EQ(m.requestId, 6u);

    MessageReader broken(kMaxRequestBody);
    // Version 2 differs from the 1 this protocol writes. With the header not understood, its
    // length cannot be relied on to find the next message, so the good one behind it is not
    // reached.
    broken.Feed(Header(0, 2, 1, 1));
    broken.Feed(good);
    EXPECT_EQ(broken.Next(m), MessageReader::Status::BadVersion);
    EXPECT_EQ(broken.Next(m), MessageReader::Status::BadVersion);
}

TEST(ServiceProtocol, DeviceListCountBeyondItsBytesIsRefused)
{
    auto bytes = Encode({1, DeviceListMsg{}});
    // An empty list is just its 4-byte count. The patched count claims 268435456 devices with no
    // bytes behind it.
    std::uint32_t huge = 0x10000000;
    std::memcpy(bytes.data() + kHeaderSize, &huge, 4);
    MessageReader reader(kMaxServiceBody);
    reader.Feed(bytes);
    Message m;
    EXPECT_EQ(reader.Next(m), MessageReader::Status::Malformed);
}

TEST(ServiceClientAnswers, FrameThatDoesNotMatchItsFormatIsRefused)
{
    struct Case {
        std::uint32_t formatIndex;
        std::size_t size;
        bool fits;
    };
    const std::size_t i420Small = RawFrameSize(kStreamFormats[5]);  // 160x120
    // Raw formats must match to the byte: 640x480 at three bytes a pixel is 921600, and 614400 is
    // refused. Format 0 is compressed, so its size varies: 1000 bytes pass, while nothing at all
    // or 230401, one more than three bytes a pixel, does not. Index 24 is past the table's end.
    const Case cases[] = {
        {5, i420Small, true},          {5, i420Small - 1, false},  {5, i420Small + 1, false}, {5, 0, false},
        {23, 640 * 480 * 3, true},     {23, 640 * 480 * 2, false}, {0, 1000, true},           {0, 0, false},
        {0, 320 * 240 * 3 + 1, false}, {24, 1000, false},
    };
    for (const auto& c : cases) {
        FrameMsg frame;
        frame.data.resize(c.size);
        EXPECT_EQ(FrameFitsFormat(frame, c.formatIndex), c.fits) << c.formatIndex << " with " << c.size << " bytes";
    }
}

TEST(ServiceClientAnswers, RepliesAreReadWithinWhatWasAsked)
{
    // A property answer never reports more bytes than the caller's record,
    // and brings back only a record of the caller's length.
    std::uint8_t record[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    DWORD returned = 0;
    EXPECT_EQ(ReadPropertyAnswer(Body{PropertyReplyMsg{S_OK, 4096, 0, std::vector<std::uint8_t>(4096, 7)}}, record,
                                 sizeof record, &returned, nullptr),
              S_OK);
    EXPECT_EQ(returned, sizeof record);
    // The answer's 4096 bytes do not fit a record of 8, so none are copied, not even the first
    // eight.
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(ReadPropertyAnswer(Body{OkMsg{}}, record, sizeof record, &returned, nullptr),
              HresultFromNtStatus(STATUS_DEVICE_NOT_CONNECTED));

    struct Case {
        const char* name;
        std::optional<Body> answer;
        NTSTATUS status;
    };
    // Every answer is read as a reply to format 9. An error carrying the success code 0 must still
    // come out as a failure, or the caller would take a refused stream for an open one.
    const Case opens[] = {
        {"the format asked", Body{StreamOpenedMsg{320, 240, 16, 0}}, STATUS_SUCCESS},
        {"another size", Body{StreamOpenedMsg{640, 480, 16, 0}}, STATUS_DEVICE_DATA_ERROR},
        {"busy", Body{ErrorMsg{kStatusBoxBusy, "The box is busy"}}, kStatusBoxBusy},
        {"an error with a success code", Body{ErrorMsg{0, "?"}}, STATUS_UNSUCCESSFUL},
        {"no answer", std::nullopt, STATUS_DEVICE_NOT_CONNECTED},
        {"a stranger's answer", Body{DeviceListMsg{}}, STATUS_DEVICE_DATA_ERROR},
    };
    for (const auto& c : opens) {
        std::string why;
        EXPECT_EQ(ReadStreamOpenAnswer(c.answer, 9, nullptr, &why), c.status) << c.name;  // YUY2 320x240
        if (c.status != STATUS_SUCCESS) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    // An answer of the wrong kind gives no list at all, which a caller can tell apart from a list
    // with no devices.
    EXPECT_FALSE(ReadDeviceListAnswer(Body{OkMsg{}}));
    EXPECT_EQ(ReadDeviceListAnswer(Body{DeviceListMsg{{{1, "emulator", "QuilTV USB Capture"}}}})->size(), 1u);

    // The running format indexes the format table: one beyond it is no format.
    struct FormatCase {
        const char* name;
        std::optional<Body> answer;
        std::optional<std::uint32_t> format;
    };
    // In the "free" case the reply still carries a 9, but without the running flag that number
    // means nothing.
    const FormatCase formats[] = {
        {"streaming", Body{StreamFormatReplyMsg{true, 9}}, 9u},
        {"free", Body{StreamFormatReplyMsg{false, 9}}, std::nullopt},
        {"beyond the table", Body{StreamFormatReplyMsg{true, 24}}, std::nullopt},
        {"no answer", std::nullopt, std::nullopt},
        {"a stranger's answer", Body{OkMsg{}}, std::nullopt},
    };
    for (const auto& c : formats) EXPECT_EQ(ReadStreamFormatAnswer(c.answer), c.format) << c.name;
}

}  // namespace
}  // namespace quil::svc
