#include "service/server.h"

#include "service/socket_util.h"
#include "service/stream_formats.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace quil::svc {

namespace {

// A client that stops reading loses its connection after this long rather
// than holding up the box for everyone.
constexpr int kSendTimeoutMs = 5000;
// Frames waiting for a slow client; beyond this the oldest is dropped and
// counted, so the capture thread never waits for a client.
constexpr std::size_t kFrameQueueDepth = 3;

std::string FormatName(std::uint32_t formatIndex)
{
    const StreamFormat& f = kStreamFormats.at(formatIndex);
    const char* kind = "";
    switch (f.kind) {
    case FormatKind::Hjpg: kind = "HJPG"; break;
    case FormatKind::I420: kind = "I420"; break;
    case FormatKind::Yuy2: kind = "YUY2"; break;
    case FormatKind::Rgb555: kind = "RGB555"; break;
    case FormatKind::Rgb24: kind = "RGB24"; break;
    }
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " + kind;
}

} // namespace

struct Server::Device {
    DeviceInfo info;
    std::shared_ptr<usb::UsbTransport> transport;
    std::mutex requestMutex;               // one request to the box at a time
    std::unique_ptr<DeviceDriver> driver;  // null once the box has gone
    std::shared_ptr<StreamShare> stream;   // under Server::m_mutex
};

struct Server::Client {
    explicit Client(int f) : fd(f) {}
    ~Client()
    {
        if (fd >= 0) ::close(fd);
    }

    bool SendBytes(std::span<const std::uint8_t> bytes)
    {
        std::lock_guard lock(sendMutex);
        if (!alive) return false;
        if (!SendAll(fd, bytes)) {
            alive = false;
            ::shutdown(fd, SHUT_RDWR);
            return false;
        }
        return true;
    }
    bool Send(std::uint32_t requestId, Body body) { return SendBytes(Encode(Message{requestId, std::move(body)})); }

    // Frames: queued by the capture thread, written by the client's sender.
    void QueueFrame(const StreamFrame& f)
    {
        std::lock_guard lock(frameMutex);
        if (frames.size() >= kFrameQueueDepth) {
            frames.pop_front();
            ++queueDropped;
        }
        frames.push_back(EncodeFrame(f.timestampNs, f.sequence, f.dropped + queueDropped, f.data));
        frameWake.notify_one();
    }
    void StartSender()
    {
        std::lock_guard lock(frameMutex);
        senderStop = false;
        sender = std::thread([this] {
            std::unique_lock lock(frameMutex);
            for (;;) {
                frameWake.wait(lock, [this] { return senderStop || !frames.empty(); });
                if (senderStop) return;
                std::vector<std::uint8_t> frame = std::move(frames.front());
                frames.pop_front();
                lock.unlock();
                SendBytes(frame);
                lock.lock();
            }
        });
    }
    void StopSender()
    {
        {
            std::lock_guard lock(frameMutex);
            senderStop = true;
            frameWake.notify_one();
        }
        if (sender.joinable()) sender.join();
        std::lock_guard lock(frameMutex);
        frames.clear();
        queueDropped = 0;
    }

    int fd;
    std::shared_ptr<Device> streamDevice;  // under Server::m_mutex
    std::mutex sendMutex;
    std::atomic<bool> alive{true};
    std::atomic<bool> finished{false};
    std::atomic<bool> subscribed{false};
    std::thread reader;

    std::mutex frameMutex;
    std::condition_variable frameWake;
    std::deque<std::vector<std::uint8_t>> frames;
    std::uint64_t queueDropped = 0;
    bool senderStop = false;
    std::thread sender;
};

// The box's one running stream and the clients it feeds. The capture thread
// walks the list for every frame, so it has a lock of its own.
struct Server::StreamShare {
    std::uint32_t formatIndex = 0;
    OpenedFormat opened;
    std::mutex mutex;
    std::vector<std::shared_ptr<Client>> clients;

    void Deliver(const StreamFrame& frame)
    {
        std::lock_guard lock(mutex);
        for (auto& c : clients) c->QueueFrame(frame);
    }
};

Server::Server(std::filesystem::path socketPath) : m_socketPath(std::move(socketPath)) {}

Server::~Server() { Stop(); }

bool Server::Start(BoxSource& source)
{
    if (m_running) return false;
    m_startError.clear();
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        m_startError = "no pipe";
        return false;
    }
    if (!m_listener.Open(m_socketPath, m_startError)) {
        ::close(m_wakePipe[0]);
        ::close(m_wakePipe[1]);
        m_wakePipe[0] = m_wakePipe[1] = -1;
        return false;
    }
    m_running = true;
    m_eventStop = false;
    m_eventThread = std::thread([this] { EventLoop(); });
    m_source = &source;
    if (!source.Start([this](bool arrived, const SourcedBox& box) {
            std::lock_guard lock(m_eventMutex);
            m_events.emplace_back(arrived, box);
            m_eventWake.notify_one();
        })) {
        Stop();
        m_startError = "the boxes cannot be watched (no USB access)";
        return false;
    }
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void Server::Stop()
{
    if (!m_running.exchange(false)) return;
    if (m_source) m_source->Stop();
    m_source = nullptr;
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wakePipe[1], &wake, 1);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    {
        std::lock_guard lock(m_eventMutex);
        m_eventStop = true;
        m_eventWake.notify_one();
    }
    if (m_eventThread.joinable()) m_eventThread.join();

    std::list<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(m_mutex);
        clients = m_clients;
    }
    for (auto& c : clients) ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : clients)
        if (c->reader.joinable()) c->reader.join();
    // Each reader released its share; this covers a reader that never ran.
    for (auto& c : clients) ReleaseStream(c, 0);
    {
        std::lock_guard lock(m_mutex);
        m_clients.clear();
    }
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(m_mutex);
        devices.swap(m_devices);
    }
    for (auto& d : devices) {
        std::lock_guard lock(d->requestMutex);
        d->driver.reset();
    }
    m_listener.Close();
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_wakePipe[0] = m_wakePipe[1] = -1;
}

std::vector<DeviceInfo> Server::Devices() const
{
    std::lock_guard lock(m_mutex);
    std::vector<DeviceInfo> list;
    for (const auto& d : m_devices) list.push_back(d->info);
    return list;
}

std::size_t Server::ClientCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return !c->finished; }));
}

bool Server::Streaming() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->stream != nullptr; });
}

std::size_t Server::StreamClientCount() const
{
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto& d : m_devices) {
        if (!d->stream) continue;
        std::lock_guard shareLock(d->stream->mutex);
        count += d->stream->clients.size();
    }
    return count;
}

void Server::AcceptLoop()
{
    while (m_running) {
        pollfd fds[2] = {{m_listener.Fd(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        ReapClients();
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The folder is private already; a peer of another user is refused
        // all the same.
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        SetSendTimeout(fd, kSendTimeoutMs);
        auto client = std::make_shared<Client>(fd);
        std::lock_guard lock(m_mutex);
        m_clients.push_back(client);
        client->reader = std::thread([this, client] { ClientLoop(client); });
    }
}

void Server::ReapClients()
{
    std::list<std::shared_ptr<Client>> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if ((*it)->finished) {
                done.push_back(*it);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done)
        if (c->reader.joinable()) c->reader.join();
}

void Server::ClientLoop(const std::shared_ptr<Client>& client)
{
    MessageReader reader(kMaxRequestBody);
    std::vector<std::uint8_t> buffer(16384);
    bool open = true;
    while (open && m_running && client->alive) {
        pollfd fds[2] = {{client->fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        ssize_t n = ::recv(client->fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // gone, possibly in the middle of a message
        reader.Feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        for (;;) {
            Message message;
            auto status = reader.Next(message);
            if (status == MessageReader::Status::NeedMore) break;
            if (status == MessageReader::Status::Ready) {
                Handle(client, message);
                continue;
            }
            if (status == MessageReader::Status::Malformed) {
                client->Send(reader.FailedRequestId(), ErrorMsg{STATUS_INVALID_PARAMETER, "malformed message"});
                continue;
            }
            client->Send(reader.FailedRequestId(),
                         ErrorMsg{STATUS_INVALID_PARAMETER, status == MessageReader::Status::TooLong
                                                                ? "message too long"
                                                                : "unsupported protocol version"});
            open = false;
            break;
        }
    }
    ReleaseStream(client, 0);
    client->alive = false;
    ::shutdown(client->fd, SHUT_RDWR);
    client->finished = true;
}

void Server::Handle(const std::shared_ptr<Client>& client, Message& message)
{
    const std::uint32_t id = message.requestId;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, HelloMsg>) {
                client->Send(id, HelloReplyMsg{});
            } else if constexpr (std::is_same_v<T, ListDevicesMsg>) {
                client->Send(id, DeviceListMsg{Devices()});
            } else if constexpr (std::is_same_v<T, SubscribeMsg>) {
                // Under the lock, so no event falls between the answer and
                // the first push.
                std::lock_guard lock(m_mutex);
                client->subscribed = true;
                client->Send(id, OkMsg{});
            } else if constexpr (std::is_same_v<T, PropertyMsg>) {
                HandleProperty(client, id, m);
            } else if constexpr (std::is_same_v<T, StreamOpenMsg>) {
                HandleStreamOpen(client, id, m);
            } else if constexpr (std::is_same_v<T, StreamCloseMsg>) {
                ReleaseStream(client, 0);
                client->Send(id, OkMsg{});
            } else {
                client->Send(id, ErrorMsg{STATUS_NOT_SUPPORTED, "not a request"});
            }
        },
        message.body);
}

std::shared_ptr<Server::Device> Server::FindDevice(std::uint32_t id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& d : m_devices)
        if (d->info.id == id) return d;
    return nullptr;
}

void Server::HandleProperty(const std::shared_ptr<Client>& client, std::uint32_t requestId, PropertyMsg& m)
{
    PropertyReplyMsg reply;
    auto device = FindDevice(m.device);
    if (!device) {
        reply.result = HresultFromNtStatus(STATUS_DEVICE_NOT_CONNECTED);
        client->Send(requestId, std::move(reply));
        return;
    }
    {
        std::lock_guard lock(device->requestMutex);
        DeviceDriver* driver = device->driver.get();
        if (!driver) {
            reply.result = HresultFromNtStatus(STATUS_DEVICE_NOT_CONNECTED);
        } else if (!driver->IsSetDeclared(m.set)) {
            reply.result = E_PROP_SET_UNSUPPORTED;
        } else if (m.op == PropertyOp::Support) {
            reply.support = driver->PropertySupport(m.set, m.id);
            reply.result = reply.support ? S_OK : E_PROP_ID_UNSUPPORTED;
        } else {
            DWORD returned = 0;
            NTSTATUS s = driver->Property(m.op == PropertyOp::Set, m.set, m.id, m.data.data(),
                                          static_cast<DWORD>(m.data.size()), &returned);
            reply.result = HresultFromNtStatus(s);
            reply.returned = std::min<std::uint32_t>(returned, static_cast<std::uint32_t>(m.data.size()));
            reply.data = std::move(m.data);
        }
    }
    client->Send(requestId, std::move(reply));
}

void Server::HandleStreamOpen(const std::shared_ptr<Client>& client, std::uint32_t requestId, const StreamOpenMsg& m)
{
    std::lock_guard streamOp(m_streamOpMutex);
    // A client holds one share at most: asking again replaces it.
    ReleaseStream(client, 0);
    auto device = FindDevice(m.device);
    if (!device) {
        client->Send(requestId, ErrorMsg{STATUS_DEVICE_NOT_CONNECTED, "no such box"});
        return;
    }
    if (m.formatIndex >= kStreamFormats.size()) {
        client->Send(requestId, ErrorMsg{STATUS_INVALID_PARAMETER, "no such format"});
        return;
    }
    std::shared_ptr<StreamShare> share;
    {
        std::lock_guard lock(m_mutex);
        share = device->stream;
    }
    if (share && share->formatIndex != m.formatIndex) {
        client->Send(requestId, ErrorMsg{kStatusBoxBusy, "The box is busy: another program streams it as " +
                                                                 FormatName(share->formatIndex) + "."});
        return;
    }
    if (!share) {
        share = std::make_shared<StreamShare>();
        share->formatIndex = m.formatIndex;
        // In the share before the box starts, so the first frame reaches it.
        share->clients.push_back(client);
        NTSTATUS s = STATUS_DEVICE_NOT_CONNECTED;
        {
            std::lock_guard lock(device->requestMutex);
            if (device->driver)
                s = device->driver->StartStream(m.formatIndex, share->opened,
                                                [share](const StreamFrame& f) { share->Deliver(f); });
        }
        if (!NT_SUCCESS(s)) {
            std::lock_guard lock(share->mutex);
            share->clients.clear();
            client->StopSender();
            client->Send(requestId, ErrorMsg{s, "the stream cannot start"});
            return;
        }
    } else {
        std::lock_guard lock(share->mutex);
        share->clients.push_back(client);
    }
    {
        std::lock_guard lock(m_mutex);
        device->stream = share;
        client->streamDevice = device;
    }
    const OpenedFormat& opened = share->opened;
    client->Send(requestId, StreamOpenedMsg{opened.width, opened.height, opened.bitCount, opened.imageSize});
    // Frames queued meanwhile follow the answer.
    client->StartSender();
}

void Server::ReleaseStream(const std::shared_ptr<Client>& client, std::int32_t endStatus)
{
    std::lock_guard streamOp(m_streamOpMutex);
    std::shared_ptr<Device> device;
    std::shared_ptr<StreamShare> share;
    {
        std::lock_guard lock(m_mutex);
        if (!client || !client->streamDevice) return;
        device = std::move(client->streamDevice);
        client->streamDevice.reset();
        share = device->stream;
    }
    bool last = false;
    if (share) {
        std::lock_guard lock(share->mutex);
        std::erase(share->clients, client);
        last = share->clients.empty();
    }
    if (last) {
        {
            std::lock_guard lock(m_mutex);
            if (device->stream == share) device->stream.reset();
        }
        std::lock_guard lock(device->requestMutex);
        if (device->driver) device->driver->StopStream();
    }
    client->StopSender();
    if (endStatus != 0) client->Send(0, StreamEndedMsg{endStatus});
}

void Server::Broadcast(const Message& message)
{
    const auto bytes = Encode(message);
    std::list<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& c : m_clients)
            if (c->subscribed && !c->finished) clients.push_back(c);
    }
    for (auto& c : clients) c->SendBytes(bytes);
}

void Server::EventLoop()
{
    std::unique_lock lock(m_eventMutex);
    for (;;) {
        m_eventWake.wait(lock, [this] { return m_eventStop || !m_events.empty(); });
        if (m_eventStop) return;
        auto [arrived, box] = std::move(m_events.front());
        m_events.pop_front();
        lock.unlock();
        OnBoxEvent(arrived, box);
        lock.lock();
    }
}

void Server::OnBoxEvent(bool arrived, const SourcedBox& box)
{
    if (arrived) {
        auto device = std::make_shared<Device>();
        device->transport = box.transport;
        device->info.serial = box.serial;
        device->info.name = kDeviceDisplayName;
        device->driver = MakeDeviceDriver(*box.transport, box.serial);
        {
            std::lock_guard lock(m_mutex);
            device->info.id = m_nextDeviceId++;
            m_devices.push_back(device);
        }
        Broadcast(Message{0, DeviceEventMsg{true, device->info}});
        return;
    }
    // No stream opens on the box while it leaves.
    std::lock_guard streamOp(m_streamOpMutex);
    std::shared_ptr<Device> device;
    std::shared_ptr<StreamShare> share;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_devices.begin(), m_devices.end(),
                               [&](const auto& d) { return d->transport == box.transport; });
        if (it == m_devices.end()) return;
        device = *it;
        m_devices.erase(it);
        share = device->stream;
    }
    std::vector<std::shared_ptr<Client>> streamClients;
    if (share) {
        std::lock_guard lock(share->mutex);
        streamClients = share->clients;
    }
    for (auto& c : streamClients) ReleaseStream(c, STATUS_DEVICE_NOT_CONNECTED);
    {
        std::lock_guard lock(device->requestMutex);
        device->driver.reset();
    }
    Broadcast(Message{0, DeviceEventMsg{false, device->info}});
}

} // namespace quil::svc
