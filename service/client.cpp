#include "service/client.h"

#include "service/stream_formats.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quil::svc {
namespace {

// An error never passes for success, whatever its code.
NTSTATUS FailureStatus(const ErrorMsg& error) { return NT_SUCCESS(error.status) ? STATUS_UNSUCCESSFUL : error.status; }

// The connections of this process by the service they talk to, so that a
// silence found on one reaches the others. Never destroyed: a connection
// held by a static object may end after it would have.
struct Connections {
    std::mutex mutex;
    std::multimap<std::string, ServiceClient*> byService;
};

Connections& AllConnections()
{
    static auto* const connections = new Connections;
    return *connections;
}

}  // namespace

std::optional<std::vector<DeviceInfo>> ReadDeviceListAnswer(std::optional<Body> answer)
{
    if (!answer || !std::holds_alternative<DeviceListMsg>(*answer)) return std::nullopt;
    return std::move(std::get<DeviceListMsg>(*answer).devices);
}

std::optional<std::uint32_t> ReadStreamFormatAnswer(const std::optional<Body>& answer)
{
    const auto* reply = answer ? std::get_if<StreamFormatReplyMsg>(&*answer) : nullptr;
    if (!reply || !reply->streaming || reply->formatIndex >= kStreamFormats.size()) return std::nullopt;
    return reply->formatIndex;
}

HRESULT ReadPropertyAnswer(std::optional<Body> answer, void* data, DWORD length, DWORD* returned, DWORD* support)
{
    if (!answer || !std::holds_alternative<PropertyReplyMsg>(*answer))
        return HresultFromNtStatus(STATUS_DEVICE_NOT_CONNECTED);
    const auto& reply = std::get<PropertyReplyMsg>(*answer);
    if (length > 0 && data && reply.data.size() == length) std::memcpy(data, reply.data.data(), length);
    if (returned) *returned = std::min<DWORD>(reply.returned, length);
    if (support) *support = reply.support;
    return reply.result;
}

NTSTATUS ReadStreamOpenAnswer(const std::optional<Body>& answer, std::uint32_t formatIndex, StreamOpenedMsg* opened,
                              std::string* why)
{
    NTSTATUS status = STATUS_DEVICE_NOT_CONNECTED;
    std::string reason = "the device service did not answer";
    if (answer) {
        status = STATUS_DEVICE_DATA_ERROR;
        reason = "the device service gave an answer that is no answer to a stream request";
        if (const auto* ok = std::get_if<StreamOpenedMsg>(&*answer)) {
            const bool asked = formatIndex < kStreamFormats.size() &&
                               ok->width == static_cast<std::uint32_t>(kStreamFormats[formatIndex].width) &&
                               ok->height == static_cast<std::uint32_t>(kStreamFormats[formatIndex].height);
            if (asked) {
                if (opened) *opened = *ok;
                return STATUS_SUCCESS;
            }
            reason = "the device service opened another format than the one asked for";
        } else if (const auto* error = std::get_if<ErrorMsg>(&*answer)) {
            status = FailureStatus(*error);
            reason = error->text;
        }
    }
    if (why) *why = std::move(reason);
    return status;
}

bool FrameSizeFitsFormat(std::size_t size, std::uint32_t formatIndex)
{
    if (formatIndex >= kStreamFormats.size()) return false;
    const StreamFormat& format = kStreamFormats[formatIndex];
    if (format.kind != FormatKind::Hjpg) return size == RawFrameSize(format);
    const std::size_t picture = static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height) * 3;
    return size > 0 && size <= picture;
}

bool FrameFitsFormat(const FrameMsg& frame, std::uint32_t formatIndex)
{
    return FrameSizeFitsFormat(frame.data.size(), formatIndex);
}

std::shared_ptr<ServiceClient> ServiceClient::Connect(const std::filesystem::path& socketPath, std::string* why)
{
    int fd = ConnectUnix(socketPath);
    if (fd < 0) {
        if (why) {
            std::string problem;
            if (socketPath.empty() && DefaultSocketPath(&problem).empty())
                *why = problem;
            else
                *why = "no device service answers on " + socketPath.string();
        }
        return nullptr;
    }
    // A service that stops reading cannot hold a caller's request forever.
    SetSendTimeout(fd, 5000);
    std::shared_ptr<ServiceClient> client(new ServiceClient(fd, socketPath.lexically_normal().string()));
    auto hello = client->Call(HelloMsg{});
    if (!hello || !std::holds_alternative<HelloReplyMsg>(*hello) ||
        std::get<HelloReplyMsg>(*hello).version != kProtocolVersion) {
        if (why) {
            // A refusal comes just before the service closes: read to the end.
            std::unique_lock lock(client->m_mutex);
            client->m_answered.wait_for(lock, std::chrono::seconds(1), [&] { return !client->m_connected; });
            if (!client->m_refusal.empty())
                *why = client->m_refusal;
            else if (hello && std::holds_alternative<HelloReplyMsg>(*hello))
                *why = "the device service speaks another protocol version";
            else
                *why = "the device service did not answer";
        }
        return nullptr;
    }
    return client;
}

ServiceClient::ServiceClient(int fd, std::string service) : m_fd(fd), m_service(std::move(service))
{
    {
        Connections& all = AllConnections();
        std::lock_guard lock(all.mutex);
        all.byService.emplace(m_service, this);
    }
    m_reader = std::thread([this] { ReadLoop(); });
}

ServiceClient::~ServiceClient()
{
    {
        Connections& all = AllConnections();
        std::lock_guard lock(all.mutex);
        for (auto [it, end] = all.byService.equal_range(m_service); it != end; ++it) {
            if (it->second == this) {
                all.byService.erase(it);
                break;
            }
        }
    }
    {
        // Whoever drops the connection is done with its handlers: none runs
        // from here on, so they may refer to things going away with it.
        std::lock_guard lock(m_mutex);
        m_stream.reset();
        m_onEvent = nullptr;
    }
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable()) m_reader.join();
    ::close(m_fd);
}

namespace {

// A silent service is asked for a sign of life at most this often.
constexpr auto kSilentProbeInterval = std::chrono::milliseconds(500);

}  // namespace

void ServiceClient::MarkSilent()
{
    // The hardware object's requests may go on a connection other than the
    // stream's that found the silence: they would wait out their timeout.
    // Taken before any connection's own lock, never under one.
    Connections& all = AllConnections();
    std::lock_guard lock(all.mutex);
    for (auto [it, end] = all.byService.equal_range(m_service); it != end; ++it) it->second->SilenceHere();
}

void ServiceClient::SilenceHere()
{
    std::lock_guard lock(m_mutex);
    m_silent = true;
    m_answered.notify_all();
}

bool ServiceClient::Send(Body request)
{
    std::uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        if (m_nextId == 0) m_nextId = 1;
    }
    std::lock_guard lock(m_sendMutex);
    return SendAll(m_fd, Encode(Message{id, std::move(request)}));
}

std::optional<Body> ServiceClient::Call(Body request)
{
    if (!m_connected) return std::nullopt;
    if (m_silent) {
        // Not sent: an answer would come at an unknown time, long after the
        // caller gave up. A probe tells when the service is back.
        const auto now = std::chrono::steady_clock::now();
        const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastProbe));
        if (now - last >= kSilentProbeInterval) {
            m_lastProbe = now.time_since_epoch().count();
            Probe();
        }
        return std::nullopt;
    }
    std::uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        if (m_nextId == 0) m_nextId = 1;
        m_pending[id] = std::nullopt;
    }
    bool sent;
    {
        std::lock_guard lock(m_sendMutex);
        sent = SendAll(m_fd, Encode(Message{id, std::move(request)}));
    }
    std::unique_lock lock(m_mutex);
    bool answered = false;
    if (sent)
        answered =
            m_answered.wait_for(lock, m_timeout, [&] { return !m_connected || m_silent || m_pending[id].has_value(); });
    std::optional<Body> answer = std::move(m_pending[id]);
    m_pending.erase(id);
    lock.unlock();
    if (sent && !answered) MarkSilent();
    return answer;
}

std::shared_ptr<ServiceClient::ActiveStream> ServiceClient::CurrentStream()
{
    std::lock_guard lock(m_mutex);
    return m_stream;
}

void ServiceClient::FailAll()
{
    std::shared_ptr<ActiveStream> stream;
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_answered.notify_all();
        stream = std::move(m_stream);
    }
    if (stream && stream->onEnd) stream->onEnd(kStatusServiceGone);
}

void ServiceClient::Probe()
{
    // Nobody waits for this answer: it is dropped on arrival, having moved
    // LastHeard() and ended the silence.
    Send(HelloMsg{});
}

namespace {

// Copies `bytes` into the first bytes of the places.
void CopyIntoPlaces(ServiceClient::FramePlaces places, std::span<const std::uint8_t> bytes)
{
    for (std::span<std::uint8_t> place : places) {
        if (bytes.empty()) return;
        const std::size_t n = std::min(place.size(), bytes.size());
        std::memcpy(place.data(), bytes.data(), n);
        bytes = bytes.subspan(n);
    }
}

}  // namespace

bool ServiceClient::ReceiveFrame(MessageReader& reader, ActiveStream& stream, const FrameInfo& info)
{
    FrameMsg fields{info.timestampNs, info.sequence, info.dropped, {}};
    const std::size_t size = info.dataSize;
    FramePlaces places;
    // A frame of the wrong size would be read past its end downstream: it
    // is lost, and counted as such.
    if (FrameSizeFitsFormat(size, stream.formatIndex)) {
        places = stream.place(fields, size);
        std::size_t total = 0;
        for (const auto& place : places) total += place.size();
        if (total != size) {
            if (!places.empty()) stream.placed(fields, false);
            places = {};
        }
    }
    reader.Take(kFrameHeadSize);
    const auto buffered = reader.Take(size);
    if (!places.empty()) CopyIntoPlaces(places, buffered);
    std::size_t done = buffered.size();
    // The rest straight from the socket into its places, a batch of them a
    // call; a frame with none is read into scratch and let go.
    std::array<iovec, 64> parts;
    std::array<std::uint8_t, 16384> scratch;
    while (done < size) {
        std::size_t count = 0;
        if (places.empty()) {
            parts[count++] = {scratch.data(), std::min(scratch.size(), size - done)};
        } else {
            std::size_t offset = done;
            for (std::span<std::uint8_t> place : places) {
                if (count == parts.size()) break;
                if (offset >= place.size()) {
                    offset -= place.size();
                    continue;
                }
                parts[count++] = {place.data() + offset, place.size() - offset};
                offset = 0;
            }
        }
        const ssize_t n = ::readv(m_fd, parts.data(), static_cast<int>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!places.empty()) stream.placed(fields, false);
            return false;
        }
        done += static_cast<std::size_t>(n);
        m_lastHeard = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    if (places.empty()) {
        ++stream.unfit;
        return true;
    }
    fields.dropped += stream.unfit;
    stream.placed(fields, true);
    return true;
}

void ServiceClient::ReadLoop()
{
    MessageReader reader(kMaxServiceBody);
    // Received straight into the reader; a frame's data beyond what came
    // with its head goes straight to its places.
    constexpr std::size_t kReadSize = 256 * 1024;
    for (;;) {
        const auto space = reader.Space(kReadSize);
        ssize_t n = ::recv(m_fd, space.data(), space.size(), 0);
        reader.Commit(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        m_lastHeard = std::chrono::steady_clock::now().time_since_epoch().count();
        m_silent = false;
        Message m;
        MessageReader::Status status = MessageReader::Status::NeedMore;
        bool broken = false;
        for (;;) {
            if (const auto info = reader.PeekFrame()) {
                const std::shared_ptr<ActiveStream> stream = CurrentStream();
                if (stream && stream->place) {
                    if (!ReceiveFrame(reader, *stream, *info)) {
                        broken = true;
                        break;
                    }
                    continue;
                }
            }
            if ((status = reader.Next(m)) != MessageReader::Status::Ready) break;
            if (auto* frame = std::get_if<FrameMsg>(&m.body)) {
                const std::shared_ptr<ActiveStream> stream = CurrentStream();
                if (!stream) continue;
                // A frame of the wrong size would be read past its end
                // downstream: it is lost, and counted as such.
                if (!FrameFitsFormat(*frame, stream->formatIndex)) {
                    ++stream->unfit;
                    continue;
                }
                frame->dropped += stream->unfit;
                if (stream->onFrame) stream->onFrame(*frame);
            } else if (auto* ended = std::get_if<StreamEndedMsg>(&m.body)) {
                std::shared_ptr<ActiveStream> stream;
                {
                    std::lock_guard lock(m_mutex);
                    stream = std::move(m_stream);
                }
                if (stream && stream->onEnd) stream->onEnd(ended->status);
            } else if (auto* event = std::get_if<DeviceEventMsg>(&m.body)) {
                std::function<void(const DeviceEventMsg&)> handler;
                {
                    std::lock_guard lock(m_mutex);
                    handler = m_onEvent;
                }
                if (handler) handler(*event);
            } else {
                std::lock_guard lock(m_mutex);
                if (auto* error = std::get_if<ErrorMsg>(&m.body); error && m.requestId == 0) m_refusal = error->text;
                auto it = m_pending.find(m.requestId);
                if (it != m_pending.end()) {
                    it->second = std::move(m.body);
                    m_answered.notify_all();
                }
            }
        }
        if (broken) break;
        if (status != MessageReader::Status::NeedMore && status != MessageReader::Status::Malformed) break;
    }
    FailAll();
}

std::optional<std::vector<DeviceInfo>> ServiceClient::ListDevices()
{
    return ReadDeviceListAnswer(Call(ListDevicesMsg{}));
}

bool ServiceClient::Subscribe(std::function<void(const DeviceEventMsg&)> handler)
{
    {
        std::lock_guard lock(m_mutex);
        m_onEvent = std::move(handler);
    }
    auto answer = Call(SubscribeMsg{});
    return answer && std::holds_alternative<OkMsg>(*answer);
}

HRESULT ServiceClient::Property(std::uint32_t device, PropertyOp op, const GUID& set, DWORD id, void* data,
                                DWORD length, DWORD* returned, DWORD* support)
{
    if (length > 0 && data == nullptr) return E_POINTER;
    if (length > kMaxPropertyData) return E_INVALIDARG;
    PropertyMsg request;
    request.device = device;
    request.op = op;
    request.set = set;
    request.id = id;
    if (length > 0) request.data.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + length);
    return ReadPropertyAnswer(Call(std::move(request)), data, length, returned, support);
}

NTSTATUS ServiceClient::OpenStream(std::uint32_t device, std::uint32_t formatIndex, StreamHandlers handlers,
                                   StreamOpenedMsg* opened, std::string* why)
{
    {
        // In place before the request, as the first frames may follow the
        // answer at once.
        auto stream = std::make_shared<ActiveStream>();
        static_cast<StreamHandlers&>(*stream) = std::move(handlers);
        stream->formatIndex = formatIndex;
        std::lock_guard lock(m_mutex);
        m_stream = std::move(stream);
    }
    NTSTATUS status = ReadStreamOpenAnswer(Call(StreamOpenMsg{device, formatIndex}), formatIndex, opened, why);
    if (NT_SUCCESS(status)) return status;
    std::lock_guard lock(m_mutex);
    m_stream.reset();
    return status;
}

std::optional<std::uint32_t> ServiceClient::StreamingFormat(std::uint32_t device)
{
    return ReadStreamFormatAnswer(Call(StreamFormatQueryMsg{device}));
}

void ServiceClient::CloseStream()
{
    // A silent service still gets the close, so that it stops the stream
    // when it goes on; nobody waits for its answer.
    if (m_silent)
        Send(StreamCloseMsg{});
    else
        Call(StreamCloseMsg{});
    std::lock_guard lock(m_mutex);
    m_stream.reset();
}

NTSTATUS ServiceClient::SetStreamDelivery(bool deliver)
{
    auto answer = Call(StreamDeliverMsg{deliver});
    if (!answer) return STATUS_DEVICE_NOT_CONNECTED;
    if (std::holds_alternative<OkMsg>(*answer)) return STATUS_SUCCESS;
    if (const auto* error = std::get_if<ErrorMsg>(&*answer)) return FailureStatus(*error);
    return STATUS_DEVICE_DATA_ERROR;
}

}  // namespace quil::svc
