/*
 * Turns messages into wire bytes and back. Encode looks up a record's field table with FieldsOf,
 * and PutFields walks it through a Writer; DecodeBody walks the same table with GetFields through
 * a Reader, so the two directions cannot disagree on order. The length is only known after the
 * body is written, so the header is filled in last. MessageReader buffers a received stream: bytes
 * enter by Feed, or by Space followed by Commit, and leave by Next as whole messages or by
 * PeekFrame and Take as raw frame bytes. EncodeFrameHead writes its layout by hand and must follow
 * the tables.
 */
#include "service/protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quil::svc {

namespace {

// Appends to a vector the caller owns, which must outlive the writer. It checks no limits; those
// are applied by the codecs.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}
    // Writes the low `n` bytes of `v`, lowest first, whatever the host's byte order: 0x0102 with n
    // = 2 gives 02 01. Higher bytes are dropped silently.
    void Le(std::uint64_t v, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(std::span<const std::uint8_t> b) { m_out.insert(m_out.end(), b.begin(), b.end()); }

private:
    std::vector<std::uint8_t>& m_out;
};

// Reads fields; any read past the end or any value out of its range marks
// the reader bad, and the caller checks once at the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : m_in(in) {}
    bool Ok() const { return m_ok; }
    // True only if nothing failed and no byte is left over, so a body with extra bytes at its end
    // is told apart from a sound one.
    bool AtEnd() const { return m_ok && m_pos == m_in.size(); }
    void Fail() { m_ok = false; }
    std::size_t Remaining() const { return m_ok ? m_in.size() - m_pos : 0; }
    // Gives 0 once the reader is bad, so a table walk can run on to its end without a check after
    // each field. m_pos never passes the size, so the subtraction cannot wrap, whereas m_pos + n
    // could for a huge n.
    std::uint64_t Le(std::size_t n)
    {
        if (!m_ok || m_in.size() - m_pos < n) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(m_in[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }
    // The result points into the input and is not a copy; the codecs copy it into the message
    // before the input goes away.
    std::span<const std::uint8_t> Raw(std::size_t n)
    {
        if (!m_ok || m_in.size() - m_pos < n) {
            m_ok = false;
            return {};
        }
        auto b = m_in.subspan(m_pos, n);
        m_pos += n;
        return b;
    }

private:
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// ---- How one value crosses: the codecs a field table names.

// An integer or an enumeration at its own width, little-endian.
struct Int {};
// A bool as one byte, 0 or 1.
struct Flag {};
// An enumeration as one byte, none past `last`.
template <class E>
struct EnumUpTo {
    E last;
};
// Length (16 bits) and bytes, at most kMaxText.
struct Text {};
// Length (32 bits) and bytes, at most `max`.
struct Bytes {
    std::uint32_t max;
};
// Bytes of a fixed count, no length.
struct Fixed {};
// A record with a field table of its own.
struct Record {};
// Count (32 bits) and records, each taking at least `minEntry` bytes: a
// count the rest of the body cannot hold is refused before any is read.
struct List {
    std::size_t minEntry;
};

// One table entry: which member to carry and which codec carries it. The codec's type picks the
// Put and Get overloads, and its value holds the limit, if it has one.
template <class Msg, class T, class Codec>
struct Field {
    T Msg::*member;
    Codec codec;
};
template <class Msg, class T, class Codec>
Field(T Msg::*, Codec) -> Field<Msg, T, Codec>;

// An empty tag that lets FieldsOf be overloaded by record type without building a record.
template <class M>
using Of = std::type_identity<M>;

// A frame as the driver hands it over, written without a copy into a
// FrameMsg first; it shares FrameMsg's table.
struct FrameView {
    std::uint64_t timestampNs = 0;
    std::uint64_t sequence = 0;
    std::uint64_t dropped = 0;
    // Borrowed from the caller. The Bytes writer takes a span, so this and FrameMsg's vector both
    // fit the one table.
    std::span<const std::uint8_t> data;
};

// ---- The field tables: each record's fields once, in wire order, walked by
// both the encoder and the decoder. A message not listed has no fields.

template <class M>
constexpr auto FieldsOf(Of<M>)
{
    // The overloads below win over this template. A new message that has fields needs its own
    // overload, or it still compiles and crosses with an empty body.
    return std::tuple<>{};
}
constexpr auto FieldsOf(Of<Header>)
{
    using M = Header;
    // The widths add up to 4 + 2 + 2 + 4 = 12, which must stay equal to kHeaderSize: PutHeader
    // copies that many bytes, and DecodeHeader reads from exactly that many.
    return std::tuple{Field{&M::bodyLength, Int{}}, Field{&M::version, Int{}}, Field{&M::type, Int{}},
                      Field{&M::requestId, Int{}}};
}
constexpr auto FieldsOf(Of<GUID>)
{
    using M = GUID;
    return std::tuple{Field{&M::Data1, Int{}}, Field{&M::Data2, Int{}}, Field{&M::Data3, Int{}},
                      Field{&M::Data4, Fixed{}}};
}
constexpr auto FieldsOf(Of<DeviceInfo>)
{
    using M = DeviceInfo;
    return std::tuple{Field{&M::id, Int{}}, Field{&M::serial, Text{}}, Field{&M::name, Text{}}};
}
constexpr auto FieldsOf(Of<PropertyMsg>)
{
    using M = PropertyMsg;
    // Support has the value 2, so an operation byte of 3 or more makes the message malformed.
    return std::tuple{Field{&M::device, Int{}}, Field{&M::op, EnumUpTo<PropertyOp>{PropertyOp::Support}},
                      Field{&M::set, Record{}}, Field{&M::id, Int{}}, Field{&M::data, Bytes{kMaxPropertyData}}};
}
constexpr auto FieldsOf(Of<StreamOpenMsg>)
{
    using M = StreamOpenMsg;
    return std::tuple{Field{&M::device, Int{}}, Field{&M::formatIndex, Int{}}};
}
constexpr auto FieldsOf(Of<StreamDeliverMsg>) { return std::tuple{Field{&StreamDeliverMsg::deliver, Flag{}}}; }
constexpr auto FieldsOf(Of<StreamFormatQueryMsg>) { return std::tuple{Field{&StreamFormatQueryMsg::device, Int{}}}; }
constexpr auto FieldsOf(Of<StreamFormatReplyMsg>)
{
    using M = StreamFormatReplyMsg;
    return std::tuple{Field{&M::streaming, Flag{}}, Field{&M::formatIndex, Int{}}};
}
constexpr auto FieldsOf(Of<HelloReplyMsg>) { return std::tuple{Field{&HelloReplyMsg::version, Int{}}}; }
constexpr auto FieldsOf(Of<DeviceListMsg>)
{
    // The smallest entry: an id and two empty texts.
    return std::tuple{Field{&DeviceListMsg::devices, List{8}}};
}
constexpr auto FieldsOf(Of<PropertyReplyMsg>)
{
    using M = PropertyReplyMsg;
    return std::tuple{Field{&M::result, Int{}}, Field{&M::returned, Int{}}, Field{&M::support, Int{}},
                      Field{&M::data, Bytes{kMaxPropertyData}}};
}
constexpr auto FieldsOf(Of<StreamOpenedMsg>)
{
    using M = StreamOpenedMsg;
    return std::tuple{Field{&M::width, Int{}}, Field{&M::height, Int{}}, Field{&M::bitCount, Int{}},
                      Field{&M::imageSize, Int{}}};
}
constexpr auto FieldsOf(Of<ErrorMsg>)
{
    return std::tuple{Field{&ErrorMsg::status, Int{}}, Field{&ErrorMsg::text, Text{}}};
}
constexpr auto FieldsOf(Of<DeviceEventMsg>)
{
    return std::tuple{Field{&DeviceEventMsg::arrived, Flag{}}, Field{&DeviceEventMsg::device, Record{}}};
}
template <class Frame>
constexpr auto FrameFields()
{
    // Before the data bytes come 8 + 8 + 8 + 4 = 28 bytes, the value of kFrameFieldsSize.
    // EncodeFrameHead and PeekFrame spell out the same layout, so a change here has to be made
    // there too.
    return std::tuple{Field{&Frame::timestampNs, Int{}}, Field{&Frame::sequence, Int{}}, Field{&Frame::dropped, Int{}},
                      Field{&Frame::data, Bytes{kMaxServiceBody}}};
}
constexpr auto FieldsOf(Of<FrameMsg>) { return FrameFields<FrameMsg>(); }
constexpr auto FieldsOf(Of<FrameView>) { return FrameFields<FrameView>(); }
constexpr auto FieldsOf(Of<StreamEndedMsg>) { return std::tuple{Field{&StreamEndedMsg::status, Int{}}}; }

// ---- The walk.

template <class M>
void PutFields(Writer& w, const M& m);
template <class M>
void GetFields(Reader& r, M& m);

template <class T>
void Put(Writer& w, Int, const T& v)
{
    // A negative status widens with its sign, but only its own low bytes are written: -1 in 32
    // bits goes out as four FF bytes and is read back as -1.
    w.Le(static_cast<std::uint64_t>(v), sizeof v);
}
template <class T>
void Get(Reader& r, Int, T& v)
{
    // There is no range check here, so an enumeration read this way, such as the header's type,
    // may hold a value without a name. DecodeAs is what turns unknown types away.
    v = static_cast<T>(r.Le(sizeof v));
}
void Put(Writer& w, Flag, bool v) { w.Le(v ? 1 : 0, 1); }
void Get(Reader& r, Flag, bool& v)
{
    auto b = r.Le(1);
    if (b > 1) r.Fail();
    v = b == 1;
}
template <class E>
void Put(Writer& w, EnumUpTo<E>, E v)
{
    w.Le(static_cast<std::uint64_t>(v), 1);
}
template <class E>
void Get(Reader& r, EnumUpTo<E> codec, E& v)
{
    auto b = r.Le(1);
    // The value is still stored after a failure, so `v` must not be used until the reader has been
    // checked.
    if (b > static_cast<std::uint64_t>(codec.last)) r.Fail();
    v = static_cast<E>(b);
}
void Put(Writer& w, Text, std::string_view s)
{
    // Longer text is cut to its first kMaxText bytes, so the length always fits its 16 bits and
    // passes the limit on reading.
    s = s.substr(0, kMaxText);
    w.Le(s.size(), 2);
    w.Raw({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}
void Get(Reader& r, Text, std::string& s)
{
    auto n = r.Le(2);
    if (n > kMaxText) r.Fail();
    // A refused length reads nothing and leaves the text empty.
    auto b = r.Raw(r.Ok() ? n : 0);
    s.assign(b.begin(), b.end());
}
void Put(Writer& w, Bytes, std::span<const std::uint8_t> b)
{
    // The codec's `max` is applied on reading only. The sender has to stay within it, or the other
    // end refuses the message.
    w.Le(b.size(), 4);
    w.Raw(b);
}
void Get(Reader& r, Bytes codec, std::vector<std::uint8_t>& b)
{
    auto n = r.Le(4);
    if (n > codec.max) r.Fail();
    auto raw = r.Raw(r.Ok() ? n : 0);
    b.assign(raw.begin(), raw.end());
}
template <std::size_t N>
void Put(Writer& w, Fixed, const std::array<std::uint8_t, N>& b)
{
    w.Raw(b);
}
template <std::size_t N>
void Get(Reader& r, Fixed, std::array<std::uint8_t, N>& b)
{
    auto raw = r.Raw(N);
    // On a short read the array keeps what it held.
    if (r.Ok()) std::copy(raw.begin(), raw.end(), b.begin());
}
template <class R>
void Put(Writer& w, Record, const R& v)
{
    PutFields(w, v);
}
template <class R>
void Get(Reader& r, Record, R& v)
{
    GetFields(r, v);
}
template <class R>
void Put(Writer& w, List, const std::vector<R>& list)
{
    w.Le(list.size(), 4);
    for (const auto& entry : list) PutFields(w, entry);
}
template <class R>
void Get(Reader& r, List codec, std::vector<R>& list)
{
    auto n = r.Le(4);
    // With 20 bytes left and entries of at least 8, a count of 2 passes and 3 is refused. This
    // keeps a small message from claiming a huge count and making the list grow to match.
    if (n > r.Remaining() / codec.minEntry) r.Fail();
    for (std::uint64_t i = 0; i < n && r.Ok(); ++i) GetFields(r, list.emplace_back());
}

template <class M>
void PutFields(Writer& w, const M& m)
{
    // The comma fold runs from left to right, so the table's order is the wire order.
    std::apply([&](const auto&... field) { (Put(w, field.codec, m.*(field.member)), ...); }, FieldsOf(Of<M>{}));
}
template <class M>
void GetFields(Reader& r, M& m)
{
    // Fields after a failed one are still visited but read as zero or empty, so the record means
    // something only if the reader is still Ok at the end.
    std::apply([&](const auto&... field) { (Get(r, field.codec, m.*(field.member)), ...); }, FieldsOf(Of<M>{}));
}

// The message type of each of Body's alternatives, in its order.
constexpr MsgType kTypes[] = {
    MsgType::Hello,
    MsgType::ListDevices,
    MsgType::Subscribe,
    MsgType::Property,
    MsgType::StreamOpen,
    MsgType::StreamClose,
    MsgType::HelloReply,
    MsgType::DeviceList,
    MsgType::Ok,
    MsgType::PropertyReply,
    MsgType::StreamOpened,
    MsgType::Error,
    MsgType::DeviceEvent,
    MsgType::Frame,
    MsgType::StreamEnded,
    MsgType::StreamDeliver,
    MsgType::StreamFormatQuery,
    MsgType::StreamFormatReply,
};
// This catches a missing entry but not a swapped one. TypeOf and DecodeAs both index by the
// variant's position, so a new alternative needs its type at the same place here.
static_assert(std::size(kTypes) == std::variant_size_v<Body>);

// Tries the alternatives in turn and stops at the first whose type matches. An unknown type gives
// nullopt, but a known type with bad fields still gives a body, so the caller must check the
// reader as well.
template <std::size_t... I>
std::optional<Body> DecodeAs(MsgType type, Reader& r, std::index_sequence<I...>)
{
    std::optional<Body> body;
    auto decodeOne = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        if (kTypes[Index] != type) return false;
        std::variant_alternative_t<Index, Body> m;
        GetFields(r, m);
        body.emplace(std::in_place_index<Index>, std::move(m));
        return true;
    };
    (decodeOne(std::integral_constant<std::size_t, I>{}) || ...);
    return body;
}

// Call it after the body is written: `out` must begin with kHeaderSize reserved bytes, and the
// length is taken from what follows them. A StreamOpen message of 20 bytes in all gets the length
// 8.
void PutHeader(std::vector<std::uint8_t>& out, MsgType type, std::uint32_t requestId)
{
    std::vector<std::uint8_t> head;
    Writer w(head);
    PutFields(w, Header{static_cast<std::uint32_t>(out.size() - kHeaderSize), kProtocolVersion, type, requestId});
    std::memcpy(out.data(), head.data(), kHeaderSize);
}

}  // namespace

MsgType TypeOf(const Body& body) { return kTypes[body.index()]; }

std::vector<std::uint8_t> Encode(const Message& message)
{
    std::vector<std::uint8_t> out(kHeaderSize);
    Writer w(out);
    std::visit([&](const auto& m) { PutFields(w, m); }, message.body);
    PutHeader(out, TypeOf(message.body), message.requestId);
    return out;
}

std::vector<std::uint8_t> EncodeFrame(std::uint64_t timestampNs, std::uint64_t sequence, std::uint64_t dropped,
                                      std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    // The 28 is the size of the fields before the data. Reserving the whole size means one
    // allocation and no moving of a large frame.
    out.reserve(kHeaderSize + 28 + data.size());
    out.resize(kHeaderSize);
    Writer w(out);
    PutFields(w, FrameView{timestampNs, sequence, dropped, data});
    PutHeader(out, MsgType::Frame, 0);
    return out;
}

// Builds the head in a fixed array, without allocating. For 921600 data bytes the body length is
// 921628, sent as 1C 10 0E 00, and the last four bytes carry 921600.
FrameHead EncodeFrameHead(std::uint64_t timestampNs, std::uint64_t sequence, std::uint64_t dropped,
                          std::uint32_t dataSize)
{
    FrameHead head{};
    std::size_t at = 0;
    auto le = [&](std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) head[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    le(kFrameFieldsSize + dataSize, 4);
    le(kProtocolVersion, 2);
    le(static_cast<std::uint16_t>(MsgType::Frame), 2);
    le(0, 4);
    le(timestampNs, 8);
    le(sequence, 8);
    le(dropped, 8);
    le(dataSize, 4);
    return head;
}

// The input has exactly the header's size and its fields have no range limits, so decoding does
// not fail here; Next relies on that. The version and type are left for the caller to judge.
std::optional<Header> DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes)
{
    Reader r(bytes);
    Header h;
    GetFields(r, h);
    if (!r.Ok()) return std::nullopt;
    return h;
}

std::optional<Body> DecodeBody(const Header& header, std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    auto body = DecodeAs(header.type, r, std::make_index_sequence<std::variant_size_v<Body>>{});
    // AtEnd also covers a reader gone bad, so short, overlong and out-of-range bodies all end
    // here.
    if (!body || !r.AtEnd()) return std::nullopt;
    return body;
}

void MessageReader::Feed(std::span<const std::uint8_t> bytes)
{
    // After a final failure, further bytes are dropped instead of piling up.
    if (m_failed != Status::NeedMore) return;
    // When everything has been consumed, the buffer starts again at the front and keeps its
    // capacity.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

// The new bytes count as buffered at once though nothing has been written to them, so Commit must
// come before Next, PeekFrame or Take. The span points into the buffer and is lost when the buffer
// grows again.
std::span<std::uint8_t> MessageReader::Space(std::size_t size)
{
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_spaceAt = m_buffer.size();
    m_buffer.resize(m_spaceAt + size);
    return {m_buffer.data() + m_spaceAt, size};
}

void MessageReader::Commit(std::size_t written)
{
    // Cuts off the unused room. With 100 bytes held, Space(4096) then Commit(300) leaves 400. A
    // count beyond the room is held to it.
    m_buffer.resize(m_spaceAt + std::min(written, m_buffer.size() - m_spaceAt));
}

std::optional<FrameInfo> MessageReader::PeekFrame() const
{
    if (m_failed != Status::NeedMore || Buffered() < kFrameHeadSize) return std::nullopt;
    const std::uint8_t* at = m_buffer.data() + m_start;
    auto header = DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(at, kHeaderSize));
    // The lower bound on the length also keeps the subtraction of kFrameFieldsSize below from
    // wrapping.
    if (!header || header->version != kProtocolVersion || header->type != MsgType::Frame ||
        header->bodyLength > m_maxBody || header->bodyLength < kFrameFieldsSize)
        return std::nullopt;
    Reader r(std::span<const std::uint8_t>(at + kHeaderSize, kFrameFieldsSize));
    FrameInfo f;
    f.timestampNs = r.Le(8);
    f.sequence = r.Le(8);
    f.dropped = r.Le(8);
    f.dataSize = static_cast<std::uint32_t>(r.Le(4));
    // A data length that disagrees with the body's is Next()'s to refuse.
    if (!r.Ok() || f.dataSize != header->bodyLength - kFrameFieldsSize) return std::nullopt;
    return f;
}

// Knows nothing of message boundaries. Whoever takes a frame this way must take its 40-byte head
// and then all of its data, over several calls if less is buffered, before calling Next, which
// would otherwise read picture bytes as a header.
std::span<const std::uint8_t> MessageReader::Take(std::size_t size)
{
    const std::size_t n = std::min(size, Buffered());
    std::span<const std::uint8_t> taken(m_buffer.data() + m_start, n);
    m_start += n;
    return taken;
}

MessageReader::Status MessageReader::Next(Message& out)
{
    if (m_failed != Status::NeedMore) return m_failed;
    if (Buffered() < kHeaderSize) return Status::NeedMore;
    auto header = DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(m_buffer.data() + m_start, kHeaderSize));
    // Kept before the checks, so that FailedHeader and FailedRequestId describe the message a
    // failure is about.
    m_failedHeader = *header;
    if (header->version != kProtocolVersion) return m_failed = Status::BadVersion;
    // Checked as soon as the header is in, so an oversized message is refused without waiting for
    // its body.
    if (header->bodyLength > m_maxBody) return m_failed = Status::TooLong;
    // Nothing has been consumed yet, so the next call starts again from the same header.
    if (Buffered() - kHeaderSize < header->bodyLength) return Status::NeedMore;
    auto body =
        DecodeBody(*header, std::span<const std::uint8_t>(m_buffer.data() + m_start + kHeaderSize, header->bodyLength));
    m_start += kHeaderSize + header->bodyLength;
    // The length is known, so a bad body costs only that message.
    if (!body) return Status::Malformed;
    // Keep the buffer from growing with a long stream of messages.
    if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
        // Runs only when more than half the buffer is spent, so fewer bytes are moved than were
        // consumed: at 70000 of 100000, the last 30000 move to the front. The decoded body holds
        // its own copies and is not affected.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    out.requestId = header->requestId;
    out.body = std::move(*body);
    return Status::Ready;
}

}  // namespace quil::svc
