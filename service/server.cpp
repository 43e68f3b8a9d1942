#include "service/log.h"

#include "service/server.h"

#include "service/frame_ring.h"
#include "service/socket_util.h"
#include "service/stream_formats.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quil::svc {

namespace {

// A client whose socket takes nothing of what waits for it this long loses
// its connection: it holds its answers' memory and a buffer of the driver.
constexpr auto kStallTimeout = std::chrono::seconds(5);
// How often the I/O thread looks for such clients.
constexpr auto kStallCheckInterval = std::chrono::seconds(1);
// Answers waiting for a client that asks faster than it reads; past this it
// loses its connection, so one client cannot grow the service's memory. Far
// above what a client that reads its answers ever has waiting (a property
// answer is about 4 KB).
constexpr std::size_t kMaxQueuedAnswerBytes = 1024 * 1024;
// Frames waiting for a slow client; beyond this the oldest is dropped and
// counted, so the capture thread never waits for a client.
constexpr std::size_t kFrameQueueDepth = 3;
// Descriptors kept for the boxes, the stream and the service's own files
// when the client bound is derived from the process's descriptor limit.
constexpr std::size_t kReservedDescriptors = 64;
// Requests waiting for a worker (a box answers one at a time); beyond this
// the client's socket is not read until they drain, so a client that only
// writes cannot grow the service's memory.
constexpr std::size_t kMaxQueuedRequests = 64;
// Clients sharing one box's stream. The frames are the driver's buffers,
// shared, not copied.
constexpr std::size_t kMaxStreamClients = 16;
// Workers answering requests. Several, so a request waiting on one box holds
// up nobody else; none ever waits for a client to read.
constexpr std::size_t kMaxWorkers = 16;
// After the system refused a thread for another worker, the requests are
// served by the workers there are for this long before it is asked again.
constexpr auto kWorkerRetryAfter = std::chrono::seconds(10);
// After an accept error other than "nobody waiting", the listening socket
// rests this long rather than failing again at once in a loop.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// A connection that will not be served: one error message, then closed.
// Never blocks: the socket is fresh and the message small.
void Refuse(int fd, NTSTATUS status, const std::string& text)
{
    const auto bytes = Encode(Message{0, ErrorMsg{status, text}});
    [[maybe_unused]] ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// The process at the other end, for the log (0 when the kernel does not say).
pid_t PeerProcess(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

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

}  // namespace

struct Server::Device {
    DeviceInfo info;
    std::shared_ptr<usb::UsbTransport> transport;
    std::mutex requestMutex;               // one request to the box at a time
    std::unique_ptr<DeviceDriver> driver;  // null once the box has gone
    std::shared_ptr<StreamShare> stream;   // under Server::m_mutex
};

// What a client is sent waits in its own queue and goes out as its socket
// takes it: whoever adds to the queue writes what fits at once, and the I/O
// thread goes on when the socket has room again. No thread ever waits for a
// client to read.
struct Server::Client {
    Client(int f, int epoll) : fd(f), pid(PeerProcess(f)), epollFd(epoll) {}
    ~Client()
    {
        if (fd >= 0) ::close(fd);
    }

    // Queues one answer and writes what the socket takes now. A client with
    // too much unread loses its connection.
    bool Post(std::vector<std::uint8_t> bytes)
    {
        {
            std::lock_guard lock(outMutex);
            if (!alive) return false;
            if (answerBytes + bytes.size() > kMaxQueuedAnswerBytes) {
                g_info("process %d left %zu bytes of answers unread, beyond the %zu allowed; disconnected", pid,
                       answerBytes, kMaxQueuedAnswerBytes);
                DropLocked();
                return false;
            }
            if (!PendingLocked()) lastProgress = std::chrono::steady_clock::now();
            answerBytes += bytes.size();
            answers.push_back(std::move(bytes));
        }
        Flush();
        return true;
    }
    bool Send(std::uint32_t requestId, Body body) { return Post(Encode(Message{requestId, std::move(body)})); }

    // Writes what waits, answers before frames, as far as the socket takes
    // it; when it is full, the I/O thread is asked to go on once it has room.
    // One thread writes at a time: another finding it busy leaves its part
    // to it.
    void Flush()
    {
        std::unique_lock lock(outMutex);
        if (writing) return;
        writing = true;
        bool full = false;
        while (alive && (current.active || TakeNextLocked())) {
            lock.unlock();
            const ssize_t n = current.isFrame ? SendSome(fd, current.frame.head, current.frame.data, current.done)
                                              : SendSome(fd, current.answer, {}, current.done);
            const int error = errno;
            lock.lock();
            if (n > 0) {
                lastProgress = std::chrono::steady_clock::now();
                current.done += static_cast<std::size_t>(n);
                if (current.done == current.Size()) {
                    if (!current.isFrame) answerBytes -= current.answer.size();
                    current = {};  // a frame's buffer goes back to the driver
                }
                continue;
            }
            if (n < 0 && error == EINTR) continue;
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
                full = true;
                break;
            }
            DropLocked();  // the peer is gone
        }
        writing = false;
        SetInterest(&writeWanted, full && alive);
    }

    // Frames: queued by the capture thread (holding the driver's frame
    // lock, so queueing neither copies nor allocates nor writes), written by
    // the I/O thread straight from the driver's buffer.
    void QueueFrame(const StreamFrame& f)
    {
        std::lock_guard lock(outMutex);
        // Frames held back at the client's request are not lost frames: they
        // are neither encoded nor counted.
        if (!delivering) return;
        if (framesOn && !PendingLocked()) lastProgress = std::chrono::steady_clock::now();
        if (frames.Full()) {
            frames.Pop();
            ++queueDropped;
        }
        frames.Push({EncodeFrameHead(f.timestampNs, f.sequence, f.dropped + queueDropped,
                                     static_cast<std::uint32_t>(f.data.size())),
                     f.owner, f.data});
        if (framesOn && !writing) SetInterest(&writeWanted, true);
    }
    // Frames go out from now on, after the answers already queued.
    void StartFrames()
    {
        {
            std::lock_guard lock(outMutex);
            if (!PendingLocked()) lastProgress = std::chrono::steady_clock::now();
            framesOn = true;
        }
        Flush();
    }
    // Gives every queued frame's buffer back to the driver; outMutex held.
    void DropQueuedFrames()
    {
        while (!frames.Empty()) frames.Pop();
    }
    // Stopping also drops what waits to be sent, so the client hears no
    // more than the frame being written.
    void SetDelivery(bool deliver)
    {
        std::lock_guard lock(outMutex);
        delivering = deliver;
        if (!deliver) DropQueuedFrames();
    }
    // The frame being written is finished (a message is never cut); no
    // other follows.
    void StopFrames()
    {
        std::lock_guard lock(outMutex);
        framesOn = false;
        DropQueuedFrames();
        queueDropped = 0;
        // The next stream starts delivering, whatever this one was set to.
        delivering = true;
    }

    // Ends the connection; the I/O thread then sees it close and releases
    // what the client held.
    void Drop()
    {
        std::lock_guard lock(outMutex);
        DropLocked();
    }
    // Something waits to be written and the socket has taken none of it for
    // too long.
    bool Stalled(std::chrono::steady_clock::time_point now)
    {
        std::lock_guard lock(outMutex);
        return alive && PendingLocked() && now - lastProgress > kStallTimeout;
    }

    // Whether the I/O thread reads the socket (while its requests drain it
    // does not).
    void SetReading(bool on) { SetInterest(&readWanted, on); }

    int fd;
    const pid_t pid;                        // the program's process, for the log
    const int epollFd;                      // the I/O thread's, which watches fd
    MessageReader reader{kMaxRequestBody};  // the I/O thread's alone
    std::shared_ptr<Device> streamDevice;   // under Server::m_mutex
    std::atomic<bool> alive{true};
    std::atomic<bool> finished{false};
    std::atomic<bool> subscribed{false};

    // The client's requests, answered in order by one worker at a time.
    std::mutex workMutex;
    std::deque<std::function<void()>> work;
    bool scheduled = false;  // a worker has it or it waits for one
    bool paused = false;     // its socket is not read until the work drains
    bool closing = false;    // gone from the I/O loop

private:
    // A frame waiting to be written: its head and the driver's buffer.
    struct QueuedFrame {
        FrameHead head{};
        std::shared_ptr<const void> owner;
        std::span<const std::uint8_t> data;
    };
    // The message being written, the writing thread's while `writing`.
    struct Outgoing {
        bool active = false;
        bool isFrame = false;
        std::vector<std::uint8_t> answer;
        QueuedFrame frame;
        std::size_t done = 0;
        std::size_t Size() const { return isFrame ? frame.head.size() + frame.data.size() : answer.size(); }
    };

    bool PendingLocked() const { return current.active || !answers.empty() || (framesOn && !frames.Empty()); }
    bool TakeNextLocked()
    {
        if (!answers.empty()) {
            current.answer = std::move(answers.front());
            answers.pop_front();
            current.isFrame = false;
        } else if (framesOn && !frames.Empty()) {
            current.frame = frames.Pop();
            current.isFrame = true;
        } else {
            return false;
        }
        current.active = true;
        current.done = 0;
        return true;
    }
    void DropLocked()
    {
        if (!alive.exchange(false)) return;
        ::shutdown(fd, SHUT_RDWR);
    }
    // The events the I/O thread waits for on fd follow readWanted and
    // writeWanted; one lock, so two threads changing one each agree.
    void SetInterest(bool* wanted, bool on)
    {
        std::lock_guard lock(interestMutex);
        if (*wanted == on) return;
        *wanted = on;
        epoll_event event{(readWanted ? std::uint32_t{EPOLLIN} : 0u) | (writeWanted ? std::uint32_t{EPOLLOUT} : 0u),
                          {.fd = fd}};
        // Fails harmlessly once the client is gone from the loop.
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event);
    }

    std::mutex outMutex;
    std::deque<std::vector<std::uint8_t>> answers;
    std::size_t answerBytes = 0;  // of the answers queued and the one being written
    Outgoing current;
    bool writing = false;  // a thread writes `current`
    std::chrono::steady_clock::time_point lastProgress{};
    // A ring, so a steady stream allocates nothing per frame.
    FrameRing<QueuedFrame, kFrameQueueDepth> frames;
    std::uint64_t queueDropped = 0;
    bool delivering = true;
    bool framesOn = false;  // the stream's answer has been queued

    std::mutex interestMutex;
    bool readWanted = true;
    bool writeWanted = false;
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
        if (clients.empty()) return;
        if (frame.owner) {
            for (auto& c : clients) c->QueueFrame(frame);
            return;
        }
        // A driver that cannot lend its buffer: one copy for all clients.
        StreamFrame kept = frame;
        auto copy = std::make_shared<const std::vector<std::uint8_t>>(frame.data.begin(), frame.data.end());
        kept.data = *copy;
        kept.owner = std::move(copy);
        for (auto& c : clients) c->QueueFrame(kept);
    }
};

Server::Server(std::filesystem::path socketPath) : m_socketPath(std::move(socketPath)) {}

Server::~Server() { Stop(); }

bool Server::Start(BoxSource& source)
{
    if (m_running) return false;
    m_startError.clear();
    if (!m_listener.Open(m_socketPath, m_startError)) return false;
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event listenEvent{EPOLLIN, {.fd = m_listener.Fd()}};
    epoll_event wakeEvent{EPOLLIN, {.fd = m_wakeFd}};
    if (m_epollFd < 0 || m_wakeFd < 0 || ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listener.Fd(), &listenEvent) != 0 ||
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wakeEvent) != 0) {
        m_startError = std::string("no event loop: ") + std::strerror(errno);
        CloseLoopDescriptors();
        m_listener.Close();
        return false;
    }
    // Each client holds one descriptor: the bound keeps the service clear
    // of the process limit, where accepting would fail in a loop.
    rlimit limit{};
    m_clientLimit = m_maxClients;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_clientLimit = std::min<std::size_t>(m_maxClients, limit.rlim_cur > kReservedDescriptors * 2
                                                                ? limit.rlim_cur - kReservedDescriptors
                                                                : limit.rlim_cur / 2);
    m_running = true;
    {
        std::lock_guard lock(m_workMutex);
        m_workStop = false;
    }
    m_eventStop = false;
    // The service's own threads, and one worker, so every request finds
    // one even when the system refuses more later.
    try {
        m_eventThread = std::thread([this] { EventLoop(); });
        std::lock_guard lock(m_workMutex);
        m_workers.reserve(kMaxWorkers);
        m_workers.emplace_back([this] { WorkLoop(); });
    } catch (const std::exception& e) {
        Stop();
        m_startError = std::string("the system refused its threads: ") + e.what();
        return false;
    }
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
    {
        // The boxes there at the start are served before the first program
        // is: one started as soon as the socket exists finds them.
        std::unique_lock lock(m_eventMutex);
        m_eventIdle.wait(lock, [this] { return m_events.empty() && !m_eventBusy; });
    }
    try {
        m_ioThread = std::thread([this] { IoLoop(); });
    } catch (const std::exception& e) {
        Stop();
        m_startError = std::string("the system refused its threads: ") + e.what();
        return false;
    }
    return true;
}

void Server::Stop()
{
    if (!m_running.exchange(false)) return;
    if (m_source) m_source->Stop();
    m_source = nullptr;
    std::uint64_t wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wakeFd, &wake, sizeof wake);
    if (m_ioThread.joinable()) m_ioThread.join();
    m_connections.clear();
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
    // Answers being written fail at once; then the workers can stop.
    for (auto& c : clients) ::shutdown(c->fd, SHUT_RDWR);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_workMutex);
        m_workStop = true;
        m_workWake.notify_all();
        workers.swap(m_workers);
    }
    for (auto& w : workers) w.join();
    {
        std::lock_guard lock(m_workMutex);
        m_readyClients.clear();
    }
    for (auto& c : clients) {
        {
            std::lock_guard lock(c->workMutex);
            c->work.clear();  // its jobs hold the client
        }
        ReleaseStream(c, 0);
        c->alive = false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_clients.clear();
    }
    m_connectionCount = 0;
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
    CloseLoopDescriptors();
}

void Server::CloseLoopDescriptors()
{
    for (int* fd : {&m_epollFd, &m_wakeFd, &m_spareFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void Server::SetMaxClients(std::size_t count) { m_maxClients = std::max<std::size_t>(count, 1); }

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

void Server::IoLoop()
{
    epoll_event events[64];
    bool acceptPaused = false;
    std::chrono::steady_clock::time_point acceptResume{};
    auto nextStallCheck = std::chrono::steady_clock::now() + kStallCheckInterval;
    while (m_running) {
        auto wakeAt = nextStallCheck;
        if (acceptPaused) wakeAt = std::min(wakeAt, acceptResume);
        // Idle, with nobody connected, it sleeps until something happens.
        int timeout = -1;
        if (acceptPaused || !m_connections.empty()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        int n = ::epoll_wait(m_epollFd, events, static_cast<int>(std::size(events)), timeout);
        if (n < 0 && errno != EINTR) break;
        if (acceptPaused && std::chrono::steady_clock::now() >= acceptResume) {
            epoll_event listenEvent{EPOLLIN, {.fd = m_listener.Fd()}};
            ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listener.Fd(), &listenEvent);
            acceptPaused = false;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) return;
            if (fd == m_listener.Fd()) {
                bool accepting = false;
                try {
                    accepting = AcceptClients();
                } catch (const std::exception& e) {
                    g_info("cannot take a program in (%s)", e.what());
                }
                if (!accepting) {
                    epoll_event none{0, {.fd = fd}};
                    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &none);
                    acceptPaused = true;
                    acceptResume = std::chrono::steady_clock::now() + kAcceptBackoff;
                }
            } else {
                try {
                    if (events[i].events & EPOLLOUT) WriteClient(fd);
                    if (events[i].events & ~std::uint32_t{EPOLLOUT}) ReadClient(fd);
                } catch (const std::exception& e) {
                    // The system refused what reading needed (memory):
                    // that client loses its connection, the others go on.
                    auto it = m_connections.find(fd);
                    if (it == m_connections.end()) continue;
                    g_info("cannot read process %d (%s); disconnected", it->second->pid, e.what());
                    it->second->Drop();
                }
            }
        }
        if (const auto now = std::chrono::steady_clock::now(); now >= nextStallCheck) {
            DropStalledClients();
            nextStallCheck = now + kStallCheckInterval;
        }
    }
}

void Server::WriteClient(int fd)
{
    auto it = m_connections.find(fd);
    if (it != m_connections.end()) it->second->Flush();
}

void Server::DropStalledClients()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto& [fd, client] : m_connections) {
        if (!client->Stalled(now)) continue;
        g_info("process %d took nothing of what it was sent for %lld s; disconnected", client->pid,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kStallTimeout).count()));
        client->Drop();
    }
}

bool Server::AcceptClients()
{
    // A bounded batch, so clients already connected are read in between.
    for (int batch = 0; batch < 64; ++batch) {
        int fd = ::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if ((errno == EMFILE || errno == ENFILE) && m_spareFd >= 0) {
                // The spare descriptor makes room to tell the waiting client
                // why, rather than leaving it unanswered in the queue.
                ::close(m_spareFd);
                int refused = ::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0) {
                    g_info("refused the program of process %d: no file descriptor left", PeerProcess(refused));
                    Refuse(refused, STATUS_INSUFFICIENT_RESOURCES,
                           "The device service has run out of file descriptors; close some programs.");
                }
                m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            return false;
        }
        // The folder is private already; a peer of another user is refused
        // all the same.
        if (!PeerIsSameUser(fd)) {
            g_info("refused the program of process %d: it runs as another user", PeerProcess(fd));
            ::close(fd);
            continue;
        }
        if (m_connectionCount >= m_clientLimit) {
            g_info("refused the program of process %d: %zu programs are served already", PeerProcess(fd),
                   m_clientLimit);
            Refuse(fd, STATUS_INSUFFICIENT_RESOURCES,
                   "The device service serves " + std::to_string(m_clientLimit) +
                       " programs already; close one and try again.");
            continue;
        }
        std::shared_ptr<Client> client;
        try {
            client = std::make_shared<Client>(fd, m_epollFd);
        } catch (const std::exception& e) {
            g_info("refused the program of process %d: %s", PeerProcess(fd), e.what());
            ::close(fd);
            continue;
        }
        epoll_event event{EPOLLIN, {.fd = fd}};
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) continue;  // closed with the client
        {
            std::lock_guard lock(m_mutex);
            m_clients.push_back(client);
        }
        ++m_connectionCount;
        g_debug("process %d connected", client->pid);
        m_connections[fd] = std::move(client);
    }
    return true;
}

void Server::ReadClient(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    std::shared_ptr<Client> client = it->second;
    ssize_t n = ::recv(fd, m_readBuffer.data(), m_readBuffer.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {  // gone, possibly in the middle of a message
        Disconnect(client);
        return;
    }
    client->reader.Feed(std::span<const std::uint8_t>(m_readBuffer.data(), static_cast<std::size_t>(n)));
    for (;;) {
        Message message;
        auto status = client->reader.Next(message);
        if (status == MessageReader::Status::NeedMore) return;
        if (status == MessageReader::Status::Ready) {
            Enqueue(client, [this, client, m = std::move(message)]() mutable { Handle(client, m); });
            continue;
        }
        const std::uint32_t id = client->reader.FailedRequestId();
        LogRefusedMessage(*client, status);
        if (status == MessageReader::Status::Malformed) {
            Enqueue(client, [client, id] {
                client->Send(id, ErrorMsg{STATUS_INVALID_PARAMETER, "malformed message"});
            });
            continue;
        }
        const char* text =
            status == MessageReader::Status::TooLong ? "message too long" : "unsupported protocol version";
        Enqueue(client, [client, id, text] { client->Send(id, ErrorMsg{STATUS_INVALID_PARAMETER, text}); });
        Disconnect(client);
        return;
    }
}

void Server::LogRefusedMessage(const Client& client, MessageReader::Status status)
{
    const Header& h = client.reader.FailedHeader();
    const unsigned type = static_cast<unsigned>(h.type);
    switch (status) {
    case MessageReader::Status::Malformed:
        g_info("process %d sent a malformed message (request %u): %u bytes that are no message of type %u; "
               "answered with an error",
               client.pid, h.requestId, h.bodyLength, type);
        break;
    case MessageReader::Status::TooLong:
        g_info("process %d sent a message of %u bytes (type %u), beyond the %u allowed; disconnected", client.pid,
               h.bodyLength, type, kMaxRequestBody);
        break;
    case MessageReader::Status::BadVersion:
        g_info("process %d sent no message of this protocol (version %u in place of %u); disconnected", client.pid,
               static_cast<unsigned>(h.version), static_cast<unsigned>(kProtocolVersion));
        break;
    default: break;
    }
}

void Server::Disconnect(const std::shared_ptr<Client>& client)
{
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, client->fd, nullptr);
    m_connections.erase(client->fd);
    {
        std::lock_guard lock(client->workMutex);
        client->closing = true;
    }
    // After the answers already queued, which go out as far as the socket
    // takes them now (the I/O thread no longer writes for it).
    Enqueue(client, [this, client] {
        ReleaseStream(client, 0);
        client->Flush();
        client->Drop();
        client->finished = true;
        {
            std::lock_guard lock(m_mutex);
            m_clients.remove(client);
        }
        --m_connectionCount;
        g_debug("process %d disconnected", client->pid);
    });
}

void Server::Enqueue(const std::shared_ptr<Client>& client, std::function<void()> job)
{
    {
        std::lock_guard lock(client->workMutex);
        client->work.push_back(std::move(job));
        if (client->work.size() >= kMaxQueuedRequests && !client->paused && !client->closing) {
            client->paused = true;
            client->SetReading(false);
        }
        if (client->scheduled) return;
        client->scheduled = true;
    }
    std::lock_guard lock(m_workMutex);
    if (m_workStop) return;
    m_readyClients.push_back(client);
    const auto now = std::chrono::steady_clock::now();
    if (m_readyClients.size() > m_idleWorkers && m_workers.size() < kMaxWorkers && now >= m_workerRetryAt) {
        try {
            m_workers.emplace_back([this] { WorkLoop(); });
            return;
        } catch (const std::exception& e) {
            // The workers there are (one at least, made at the start) serve
            // the requests one after another.
            m_workerRetryAt = now + kWorkerRetryAfter;
            g_info("the system refused a thread for another worker (%s): requests wait for the %zu there are", e.what(),
                   m_workers.size());
        }
    }
    m_workWake.notify_one();
}

void Server::WorkLoop()
{
    std::unique_lock lock(m_workMutex);
    for (;;) {
        ++m_idleWorkers;
        m_workWake.wait(lock, [this] { return m_workStop || !m_readyClients.empty(); });
        --m_idleWorkers;
        if (m_workStop) return;
        std::shared_ptr<Client> client = std::move(m_readyClients.front());
        m_readyClients.pop_front();
        lock.unlock();
        RunWork(client);
        client.reset();
        lock.lock();
    }
}

void Server::RunWork(const std::shared_ptr<Client>& client)
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(client->workMutex);
            if (client->work.empty() || m_workStop) {
                client->scheduled = false;
                return;
            }
            job = std::move(client->work.front());
            client->work.pop_front();
            if (client->paused && !client->closing && client->work.size() < kMaxQueuedRequests / 2) {
                client->paused = false;
                client->SetReading(true);
            }
        }
        try {
            job();
        } catch (const std::exception& e) {
            // The system refused what the answer needed (memory, a thread):
            // that client loses its connection, the service goes on.
            g_info("cannot answer process %d (%s); disconnected", client->pid, e.what());
            client->Drop();
        }
    }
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
                // Set under the lock a broadcast takes its list under, so no
                // event after the answer is missed (one may come just before
                // it). The answer itself goes out unlocked: a client slow to
                // read holds up nobody.
                {
                    std::lock_guard lock(m_mutex);
                    client->subscribed = true;
                }
                client->Send(id, OkMsg{});
            } else if constexpr (std::is_same_v<T, PropertyMsg>) {
                HandleProperty(client, id, m);
            } else if constexpr (std::is_same_v<T, StreamOpenMsg>) {
                HandleStreamOpen(client, id, m);
            } else if constexpr (std::is_same_v<T, StreamCloseMsg>) {
                ReleaseStream(client, 0);
                client->Send(id, OkMsg{});
            } else if constexpr (std::is_same_v<T, StreamFormatQueryMsg>) {
                client->Send(id, StreamFormatFor(*client, m.device));
            } else if constexpr (std::is_same_v<T, StreamDeliverMsg>) {
                // Under the stream lock, so the stream cannot be released
                // between the check and the change (its release resets it).
                bool open;
                {
                    std::lock_guard streamOp(m_streamOpMutex);
                    {
                        std::lock_guard lock(m_mutex);
                        open = client->streamDevice != nullptr;
                    }
                    if (open) client->SetDelivery(m.deliver);
                }
                if (open)
                    client->Send(id, OkMsg{});
                else
                    client->Send(id, ErrorMsg{STATUS_UNSUCCESSFUL, "no stream is open"});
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

StreamFormatReplyMsg Server::StreamFormatFor(const Client& asker, std::uint32_t deviceId) const
{
    std::shared_ptr<StreamShare> share;
    if (auto device = FindDevice(deviceId)) {
        std::lock_guard lock(m_mutex);
        share = device->stream;
    }
    if (!share) return {};
    std::lock_guard lock(share->mutex);
    // The asker's own stream alone leaves it free to choose again.
    const bool others =
        std::any_of(share->clients.begin(), share->clients.end(), [&](const auto& c) { return c.get() != &asker; });
    return others ? StreamFormatReplyMsg{true, share->formatIndex} : StreamFormatReplyMsg{};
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
        g_info("process %d asked for %s while the box streams %s: refused as busy", client->pid,
               FormatName(m.formatIndex).c_str(), FormatName(share->formatIndex).c_str());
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
            g_info("the box cannot start streaming %s for process %d: 0x%08x", FormatName(m.formatIndex).c_str(),
                   client->pid, static_cast<unsigned>(s));
            std::lock_guard lock(share->mutex);
            share->clients.clear();
            client->StopFrames();
            client->Send(requestId, ErrorMsg{s, "the stream cannot start"});
            return;
        }
    } else {
        bool full;
        {
            std::lock_guard lock(share->mutex);
            full = share->clients.size() >= kMaxStreamClients;
            if (!full) share->clients.push_back(client);
        }
        if (full) {
            g_info("process %d refused: the box streams to %zu programs already", client->pid, kMaxStreamClients);
            client->Send(requestId, ErrorMsg{STATUS_INSUFFICIENT_RESOURCES,
                                             "The box is busy: it streams to " + std::to_string(kMaxStreamClients) +
                                                 " programs already; close one and try again."});
            return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        device->stream = share;
        client->streamDevice = device;
    }
    g_debug("process %d streams %s", client->pid, FormatName(m.formatIndex).c_str());
    const OpenedFormat& opened = share->opened;
    client->Send(requestId, StreamOpenedMsg{opened.width, opened.height, opened.bitCount, opened.imageSize});
    // Frames queued meanwhile follow the answer.
    client->StartFrames();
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
        g_debug("the box stopped streaming: process %d was the last", client->pid);
    }
    client->StopFrames();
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
    for (auto& c : clients) c->Post(bytes);
}

void Server::EventLoop()
{
    std::unique_lock lock(m_eventMutex);
    for (;;) {
        m_eventWake.wait(lock, [this] { return m_eventStop || !m_events.empty(); });
        if (m_eventStop) return;
        auto [arrived, box] = std::move(m_events.front());
        m_events.pop_front();
        m_eventBusy = true;
        lock.unlock();
        OnBoxEvent(arrived, box);
        lock.lock();
        m_eventBusy = false;
        m_eventIdle.notify_all();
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
        g_info("box %u (%s) arrived", static_cast<unsigned>(device->info.id), device->info.serial.c_str());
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
    g_info("box %u (%s) left%s", static_cast<unsigned>(device->info.id), device->info.serial.c_str(),
           streamClients.empty() ? "" : " while streaming");
    Broadcast(Message{0, DeviceEventMsg{false, device->info}});
}

}  // namespace quil::svc
