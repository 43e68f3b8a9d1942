// The device service's wire protocol: length-prefixed binary messages on a
// Unix stream socket, little-endian, each with a 12-byte header (body length,
// protocol version, message type, request id). Replies carry the id of their
// request; pushed messages (device events, frames, stream end) carry id 0.
// Records cross by value: a property request carries its data bytes, and the
// answer brings them back, so no address of one process reaches another.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quil::svc {

inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
// A client never needs more than a property record; anything longer is a
// broken or hostile client.
inline constexpr std::uint32_t kMaxRequestBody = 64 * 1024;
// The largest frame (640x480 RGB24) plus its fields, with room to spare.
inline constexpr std::uint32_t kMaxServiceBody = 4 * 1024 * 1024;
// Property records are small (the I2C record is the largest).
inline constexpr std::uint32_t kMaxPropertyData = 4096;
inline constexpr std::size_t kMaxText = 256;
// Answer to a stream request for another format than the one the box runs
// (the NTSTATUS of a busy device).
inline constexpr NTSTATUS kStatusBoxBusy = static_cast<NTSTATUS>(0x80000011u);

enum class MsgType : std::uint16_t {
    // Client to service.
    Hello = 1,
    ListDevices = 2,
    Subscribe = 3,
    Property = 4,
    StreamOpen = 5,
    StreamClose = 6,
    StreamDeliver = 7,
    StreamFormatQuery = 8,
    // Service to client: replies.
    HelloReply = 101,
    DeviceList = 102,
    Ok = 103,
    PropertyReply = 104,
    StreamOpened = 105,
    Error = 106,
    StreamFormatReply = 107,
    // Service to client: pushed.
    DeviceEvent = 120,
    Frame = 121,
    StreamEnded = 122,
};

struct Header {
    std::uint32_t bodyLength = 0;
    std::uint16_t version = kProtocolVersion;
    MsgType type = MsgType::Hello;
    std::uint32_t requestId = 0;
};

struct DeviceInfo {
    std::uint32_t id = 0;  // unique for the service's lifetime
    std::string serial;    // where the box sits (bus position) or "emulator"
    std::string name;      // display name
    bool operator==(const DeviceInfo&) const = default;
};

enum class PropertyOp : std::uint8_t { Get = 0, Set = 1, Support = 2 };

struct HelloMsg {};
struct ListDevicesMsg {};
struct SubscribeMsg {};
struct PropertyMsg {
    std::uint32_t device = 0;
    PropertyOp op = PropertyOp::Get;
    GUID set;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;  // in/out record (the get's buffer)
};
struct StreamOpenMsg {
    std::uint32_t device = 0;
    std::uint32_t formatIndex = 0;  // 0-23, the driver's table order
};
struct StreamCloseMsg {};
// Stops (false) or resumes (true) the frames sent to this client while its
// stream stays open: a program nobody looks at need not wake for every
// frame, and takes up the picture again at once without reopening.
struct StreamDeliverMsg {
    bool deliver = true;
};

// Which format the box streams to other programs than the one asking, so
// that a program still negotiating can offer only the format it may join.
struct StreamFormatQueryMsg {
    std::uint32_t device = 0;
};

struct HelloReplyMsg {
    std::uint16_t version = kProtocolVersion;
};
struct DeviceListMsg {
    std::vector<DeviceInfo> devices;
};
struct OkMsg {};
struct PropertyReplyMsg {
    HRESULT result = S_OK;
    std::uint32_t returned = 0;
    std::uint32_t support = 0;
    std::vector<std::uint8_t> data;
};
struct StreamOpenedMsg {
    std::uint32_t width = 0, height = 0, bitCount = 0, imageSize = 0;
};
struct StreamFormatReplyMsg {
    bool streaming = false;         // another program streams the box
    std::uint32_t formatIndex = 0;  // its format, when it does
};
struct ErrorMsg {
    std::int32_t status = 0;  // NTSTATUS
    std::string text;
};
struct DeviceEventMsg {
    bool arrived = false;
    DeviceInfo device;
};
struct FrameMsg {
    std::uint64_t timestampNs = 0;
    std::uint64_t sequence = 0;
    std::uint64_t dropped = 0;
    std::vector<std::uint8_t> data;
};
struct StreamEndedMsg {
    std::int32_t status = 0;
};

using Body =
    std::variant<HelloMsg, ListDevicesMsg, SubscribeMsg, PropertyMsg, StreamOpenMsg, StreamCloseMsg, HelloReplyMsg,
                 DeviceListMsg, OkMsg, PropertyReplyMsg, StreamOpenedMsg, ErrorMsg, DeviceEventMsg, FrameMsg,
                 StreamEndedMsg, StreamDeliverMsg, StreamFormatQueryMsg, StreamFormatReplyMsg>;

struct Message {
    std::uint32_t requestId = 0;
    Body body;
};

MsgType TypeOf(const Body& body);

// Whole message (header and body).
std::vector<std::uint8_t> Encode(const Message& message);
// A frame message written straight from the driver's buffer, without a copy
// into a FrameMsg first.
std::vector<std::uint8_t> EncodeFrame(std::uint64_t timestampNs, std::uint64_t sequence, std::uint64_t dropped,
                                      std::span<const std::uint8_t> data);
// What precedes a frame's `dataSize` bytes on the wire: its header and
// fields up to its data's length. The head then the bytes is
// EncodeFrame's message, sent without gathering them into one buffer.
inline constexpr std::size_t kFrameFieldsSize = 8 + 8 + 8 + 4;
inline constexpr std::size_t kFrameHeadSize = kHeaderSize + kFrameFieldsSize;
using FrameHead = std::array<std::uint8_t, kFrameHeadSize>;
FrameHead EncodeFrameHead(std::uint64_t timestampNs, std::uint64_t sequence, std::uint64_t dropped,
                          std::uint32_t dataSize);

std::optional<Header> DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
// The body of a message of that header; nullopt when malformed (unknown
// type, short or long body, a length field beyond the limits).
std::optional<Body> DecodeBody(const Header& header, std::span<const std::uint8_t> body);

// Bytes that are written before they are read: a vector of them grows
// without clearing what it adds.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A frame's fields before its data, read ahead of the data itself.
struct FrameInfo {
    std::uint64_t timestampNs = 0;
    std::uint64_t sequence = 0;
    std::uint64_t dropped = 0;
    std::uint32_t dataSize = 0;
};

// Splits a byte stream into messages. After a bad header it stays failed:
// the stream cannot be resynchronised.
class MessageReader {
public:
    enum class Status { NeedMore, Ready, BadVersion, TooLong, Malformed };
    explicit MessageReader(std::uint32_t maxBody) : m_maxBody(maxBody) {}

    void Feed(std::span<const std::uint8_t> bytes);
    // Room for `size` more bytes to be written in place (received straight
    // into the reader), then how many were.
    std::span<std::uint8_t> Space(std::size_t size);
    void Commit(std::size_t written);
    // When the next message is a frame whose head (header and fields) is
    // in, its fields; Next() still takes it whole. A head Next() would
    // refuse gives nothing here.
    std::optional<FrameInfo> PeekFrame() const;
    // Takes up to `size` bytes of the stream as they are (the head PeekFrame
    // saw, then the frame's data), valid until the next call.
    std::span<const std::uint8_t> Take(std::size_t size);
    // Takes the next message when one is complete. Malformed skips that one
    // message (its length was sound); BadVersion and TooLong are final.
    Status Next(Message& out);
    std::size_t Buffered() const { return m_buffer.size() - m_start; }
    // The id of the message that failed, for an error reply.
    std::uint32_t FailedRequestId() const { return m_failedHeader.requestId; }
    // Its header as it came, to say what was wrong with it.
    const Header& FailedHeader() const { return m_failedHeader; }

private:
    std::uint32_t m_maxBody;
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_spaceAt = 0;
    Status m_failed = Status::NeedMore;
    Header m_failedHeader;
};

}  // namespace quil::svc
