#include "service/protocol.h"

#include <cstring>
#include <type_traits>

namespace quil::svc {

namespace {

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Bytes(std::span<const std::uint8_t> b)
    {
        U32(static_cast<std::uint32_t>(b.size()));
        m_out.insert(m_out.end(), b.begin(), b.end());
    }
    void Text(std::string_view s)
    {
        s = s.substr(0, kMaxText);
        U16(static_cast<std::uint16_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    void Guid(const GUID& g)
    {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        m_out.insert(m_out.end(), g.Data4.begin(), g.Data4.end());
    }
    void Device(const DeviceInfo& d)
    {
        U32(d.id);
        Text(d.serial);
        Text(d.name);
    }

private:
    void Le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& m_out;
};

// Reads fields; any read past the end marks the reader bad, and the caller
// checks once at the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : m_in(in) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_pos == m_in.size(); }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
    std::uint64_t U64() { return Le(8); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::vector<std::uint8_t> Bytes(std::uint32_t max)
    {
        std::uint32_t n = U32();
        if (!m_ok || n > max || n > m_in.size() - m_pos) {
            m_ok = false;
            return {};
        }
        std::vector<std::uint8_t> b(m_in.begin() + m_pos, m_in.begin() + m_pos + n);
        m_pos += n;
        return b;
    }
    std::string Text()
    {
        std::uint16_t n = U16();
        if (!m_ok || n > kMaxText || n > m_in.size() - m_pos) {
            m_ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_in.data()) + m_pos, n);
        m_pos += n;
        return s;
    }
    GUID Guid()
    {
        GUID g;
        g.Data1 = U32();
        g.Data2 = U16();
        g.Data3 = U16();
        for (auto& b : g.Data4) b = U8();
        return g;
    }
    DeviceInfo Device()
    {
        DeviceInfo d;
        d.id = U32();
        d.serial = Text();
        d.name = Text();
        return d;
    }

private:
    std::uint64_t Le(int n)
    {
        if (!m_ok || m_in.size() - m_pos < static_cast<std::size_t>(n)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(m_in[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

void EncodeBody(Writer& w, const Body& body)
{
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, PropertyMsg>) {
                w.U32(m.device);
                w.U8(static_cast<std::uint8_t>(m.op));
                w.Guid(m.set);
                w.U32(m.id);
                w.Bytes(m.data);
            } else if constexpr (std::is_same_v<T, StreamOpenMsg>) {
                w.U32(m.device);
                w.U32(m.formatIndex);
            } else if constexpr (std::is_same_v<T, HelloReplyMsg>) {
                w.U16(m.version);
            } else if constexpr (std::is_same_v<T, DeviceListMsg>) {
                w.U32(static_cast<std::uint32_t>(m.devices.size()));
                for (const auto& d : m.devices) w.Device(d);
            } else if constexpr (std::is_same_v<T, PropertyReplyMsg>) {
                w.I32(m.result);
                w.U32(m.returned);
                w.U32(m.support);
                w.Bytes(m.data);
            } else if constexpr (std::is_same_v<T, StreamOpenedMsg>) {
                w.U32(m.width);
                w.U32(m.height);
                w.U32(m.bitCount);
                w.U32(m.imageSize);
            } else if constexpr (std::is_same_v<T, ErrorMsg>) {
                w.I32(m.status);
                w.Text(m.text);
            } else if constexpr (std::is_same_v<T, DeviceEventMsg>) {
                w.U8(m.arrived ? 1 : 0);
                w.Device(m.device);
            } else if constexpr (std::is_same_v<T, FrameMsg>) {
                w.U64(m.timestampNs);
                w.U64(m.sequence);
                w.U64(m.dropped);
                w.Bytes(m.data);
            } else if constexpr (std::is_same_v<T, StreamEndedMsg>) {
                w.I32(m.status);
            }
            // The rest carry no fields.
        },
        body);
}

void PutHeader(std::vector<std::uint8_t>& out, MsgType type, std::uint32_t requestId)
{
    std::uint32_t length = static_cast<std::uint32_t>(out.size() - kHeaderSize);
    std::vector<std::uint8_t> head;
    Writer w(head);
    w.U32(length);
    w.U16(kProtocolVersion);
    w.U16(static_cast<std::uint16_t>(type));
    w.U32(requestId);
    std::memcpy(out.data(), head.data(), kHeaderSize);
}

} // namespace

MsgType TypeOf(const Body& body)
{
    static constexpr MsgType kTypes[] = {
        MsgType::Hello,        MsgType::ListDevices,  MsgType::Subscribe,     MsgType::Property,
        MsgType::StreamOpen,   MsgType::StreamClose,  MsgType::HelloReply,    MsgType::DeviceList,
        MsgType::Ok,           MsgType::PropertyReply, MsgType::StreamOpened, MsgType::Error,
        MsgType::DeviceEvent,  MsgType::Frame,        MsgType::StreamEnded,
    };
    static_assert(std::size(kTypes) == std::variant_size_v<Body>);
    return kTypes[body.index()];
}

std::vector<std::uint8_t> Encode(const Message& message)
{
    std::vector<std::uint8_t> out(kHeaderSize);
    Writer w(out);
    EncodeBody(w, message.body);
    PutHeader(out, TypeOf(message.body), message.requestId);
    return out;
}

std::vector<std::uint8_t> EncodeFrame(std::uint64_t timestampNs, std::uint64_t sequence, std::uint64_t dropped,
                                      std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 28 + data.size());
    out.resize(kHeaderSize);
    Writer w(out);
    w.U64(timestampNs);
    w.U64(sequence);
    w.U64(dropped);
    w.Bytes(data);
    PutHeader(out, MsgType::Frame, 0);
    return out;
}

std::optional<Header> DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes)
{
    Reader r(bytes);
    Header h;
    h.bodyLength = r.U32();
    h.version = r.U16();
    h.type = static_cast<MsgType>(r.U16());
    h.requestId = r.U32();
    if (!r.Ok()) return std::nullopt;
    return h;
}

std::optional<Body> DecodeBody(const Header& header, std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    Body body;
    switch (header.type) {
    case MsgType::Hello: body = HelloMsg{}; break;
    case MsgType::ListDevices: body = ListDevicesMsg{}; break;
    case MsgType::Subscribe: body = SubscribeMsg{}; break;
    case MsgType::StreamClose: body = StreamCloseMsg{}; break;
    case MsgType::Ok: body = OkMsg{}; break;
    case MsgType::Property: {
        PropertyMsg m;
        m.device = r.U32();
        std::uint8_t op = r.U8();
        if (op > static_cast<std::uint8_t>(PropertyOp::Support)) return std::nullopt;
        m.op = static_cast<PropertyOp>(op);
        m.set = r.Guid();
        m.id = r.U32();
        m.data = r.Bytes(kMaxPropertyData);
        body = std::move(m);
        break;
    }
    case MsgType::StreamOpen: {
        StreamOpenMsg m;
        m.device = r.U32();
        m.formatIndex = r.U32();
        body = m;
        break;
    }
    case MsgType::HelloReply: body = HelloReplyMsg{r.U16()}; break;
    case MsgType::DeviceList: {
        DeviceListMsg m;
        std::uint32_t n = r.U32();
        // Each entry takes at least 8 bytes: a count beyond that is a lie.
        if (n > bytes.size() / 8) return std::nullopt;
        for (std::uint32_t i = 0; i < n && r.Ok(); ++i) m.devices.push_back(r.Device());
        body = std::move(m);
        break;
    }
    case MsgType::PropertyReply: {
        PropertyReplyMsg m;
        m.result = r.I32();
        m.returned = r.U32();
        m.support = r.U32();
        m.data = r.Bytes(kMaxPropertyData);
        body = std::move(m);
        break;
    }
    case MsgType::StreamOpened: {
        StreamOpenedMsg m;
        m.width = r.U32();
        m.height = r.U32();
        m.bitCount = r.U32();
        m.imageSize = r.U32();
        body = m;
        break;
    }
    case MsgType::Error: {
        ErrorMsg m;
        m.status = r.I32();
        m.text = r.Text();
        body = std::move(m);
        break;
    }
    case MsgType::DeviceEvent: {
        DeviceEventMsg m;
        std::uint8_t arrived = r.U8();
        if (arrived > 1) return std::nullopt;
        m.arrived = arrived == 1;
        m.device = r.Device();
        body = std::move(m);
        break;
    }
    case MsgType::Frame: {
        FrameMsg m;
        m.timestampNs = r.U64();
        m.sequence = r.U64();
        m.dropped = r.U64();
        m.data = r.Bytes(kMaxServiceBody);
        body = std::move(m);
        break;
    }
    case MsgType::StreamEnded: body = StreamEndedMsg{r.I32()}; break;
    default: return std::nullopt;
    }
    if (!r.AtEnd()) return std::nullopt;
    return body;
}

void MessageReader::Feed(std::span<const std::uint8_t> bytes)
{
    if (m_failed != Status::NeedMore) return;
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

MessageReader::Status MessageReader::Next(Message& out)
{
    if (m_failed != Status::NeedMore) return m_failed;
    if (Buffered() < kHeaderSize) return Status::NeedMore;
    auto header = DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(m_buffer.data() + m_start, kHeaderSize));
    m_failedId = header->requestId;
    if (header->version != kProtocolVersion) return m_failed = Status::BadVersion;
    if (header->bodyLength > m_maxBody) return m_failed = Status::TooLong;
    if (Buffered() - kHeaderSize < header->bodyLength) return Status::NeedMore;
    auto body = DecodeBody(*header, std::span<const std::uint8_t>(m_buffer.data() + m_start + kHeaderSize,
                                                                   header->bodyLength));
    m_start += kHeaderSize + header->bodyLength;
    // The length is known, so a bad body costs only that message.
    if (!body) return Status::Malformed;
    // Keep the buffer from growing with a long stream of messages.
    if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    out.requestId = header->requestId;
    out.body = std::move(*body);
    return Status::Ready;
}

} // namespace quil::svc
