// The device service: owns the boxes a source reports, runs the driver on
// each, and serves clients on a Unix socket. Any number of clients; requests
// to one box run one at a time; one client streams at a time. A client that
// sends garbage gets an error or loses its connection, never the service.
#pragma once

#include "service/box_source.h"
#include "service/device_driver.h"
#include "service/protocol.h"
#include "service/socket_util.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quil::svc {

inline constexpr char kDeviceDisplayName[] = "QuilTV USB Capture";

class Server {
public:
    explicit Server(std::filesystem::path socketPath);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and takes the source's boxes; false when the socket cannot be
    // made (another service holds it) or the source fails: StartError() says
    // which.
    bool Start(BoxSource& source);
    void Stop();
    const std::string& StartError() const { return m_startError; }
    // Connections served at once (also bounded by the descriptor limit);
    // one more is answered with an error and closed. Before Start.
    void SetMaxClients(std::size_t count);

    std::vector<DeviceInfo> Devices() const;
    std::size_t ClientCount() const;
    bool Streaming() const;
    // Clients receiving the stream of any box.
    std::size_t StreamClientCount() const;

    struct Device;
    struct Client;
    struct StreamShare;

private:
    // One thread reads every connection, accepts new ones and writes what
    // a socket had no room for; complete requests go to a small pool of
    // workers, so an idle client costs a descriptor and no thread, and a
    // client slow to read costs only its own queue.
    void IoLoop();
    bool AcceptClients();  // false: accepting failed, rest a while
    void ReadClient(int fd);
    void WriteClient(int fd);
    void DropStalledClients();
    void Disconnect(const std::shared_ptr<Client>& client);
    // One log line for a message refused, with its cause.
    static void LogRefusedMessage(const Client& client, MessageReader::Status status);
    void Enqueue(const std::shared_ptr<Client>& client, std::function<void()> job);
    void WorkLoop();
    void RunWork(const std::shared_ptr<Client>& client);
    void CloseLoopDescriptors();
    void EventLoop();
    void Handle(const std::shared_ptr<Client>& client, Message& message);
    StreamFormatReplyMsg StreamFormatFor(const Client& asker, std::uint32_t deviceId) const;
    void HandleProperty(const std::shared_ptr<Client>& client, std::uint32_t requestId, PropertyMsg& m);
    void HandleStreamOpen(const std::shared_ptr<Client>& client, std::uint32_t requestId, const StreamOpenMsg& m);
    void ReleaseStream(const std::shared_ptr<Client>& client, std::int32_t endStatus);
    void OnBoxEvent(bool arrived, const SourcedBox& box);
    void Broadcast(const Message& message);
    std::shared_ptr<Device> FindDevice(std::uint32_t id) const;

    std::filesystem::path m_socketPath;
    ListeningSocket m_listener;
    std::string m_startError;
    BoxSource* m_source = nullptr;
    std::atomic<bool> m_running{false};
    std::size_t m_maxClients = 1024;
    std::size_t m_clientLimit = 1024;
    // Connections holding a descriptor, counted apart from the client list so
    // the I/O thread never waits for a lock held over a slow answer.
    std::atomic<std::size_t> m_connectionCount{0};

    // The I/O thread's own.
    int m_epollFd = -1;
    int m_wakeFd = -1;
    int m_spareFd = -1;  // given up to answer a client when descriptors run out
    std::thread m_ioThread;
    std::unordered_map<int, std::shared_ptr<Client>> m_connections;
    std::vector<std::uint8_t> m_readBuffer = std::vector<std::uint8_t>(16384);

    std::mutex m_workMutex;
    std::condition_variable m_workWake;
    std::deque<std::shared_ptr<Client>> m_readyClients;
    std::vector<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    std::chrono::steady_clock::time_point m_workerRetryAt{};
    std::atomic<bool> m_workStop{false};

    std::thread m_eventThread;

    // Stream opens and releases one at a time, so two clients asking at once
    // for different formats cannot both start the box.
    std::recursive_mutex m_streamOpMutex;
    mutable std::mutex m_mutex;  // devices, clients, each device's stream
    std::vector<std::shared_ptr<Device>> m_devices;
    std::list<std::shared_ptr<Client>> m_clients;
    std::uint32_t m_nextDeviceId = 1;

    std::mutex m_eventMutex;
    std::condition_variable m_eventWake;
    std::deque<std::pair<bool, SourcedBox>> m_events;
    bool m_eventBusy = false;  // one taken from m_events is being handled
    std::condition_variable m_eventIdle;
    bool m_eventStop = false;
};

}  // namespace quil::svc
