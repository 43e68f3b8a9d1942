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
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    std::vector<DeviceInfo> Devices() const;
    std::size_t ClientCount() const;
    bool Streaming() const;
    // Clients receiving the stream of any box.
    std::size_t StreamClientCount() const;

    struct Device;
    struct Client;
    struct StreamShare;

private:
    void AcceptLoop();
    void EventLoop();
    void ClientLoop(const std::shared_ptr<Client>& client);
    void Handle(const std::shared_ptr<Client>& client, Message& message);
    void HandleProperty(const std::shared_ptr<Client>& client, std::uint32_t requestId, PropertyMsg& m);
    void HandleStreamOpen(const std::shared_ptr<Client>& client, std::uint32_t requestId, const StreamOpenMsg& m);
    void ReleaseStream(const std::shared_ptr<Client>& client, std::int32_t endStatus);
    void OnBoxEvent(bool arrived, const SourcedBox& box);
    void Broadcast(const Message& message);
    std::shared_ptr<Device> FindDevice(std::uint32_t id) const;
    void ReapClients();

    std::filesystem::path m_socketPath;
    ListeningSocket m_listener;
    std::string m_startError;
    int m_wakePipe[2] = {-1, -1};
    BoxSource* m_source = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_acceptThread;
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
    bool m_eventStop = false;
};

} // namespace quil::svc
