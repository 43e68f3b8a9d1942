// The box's start-up ahead of the viewer's window. Opening a stream sets the
// box's chips up again and replays its last tuning, half a second of fixed
// waits in the service; the viewer's own start (window, skin, panels) takes
// about as long again. Opened here, on a thread of its own, as soon as the
// program starts, the stream of the preview's format is running by the time
// the capture graph asks for it, and the graph's source joins it at once.
// The warm-up hears none of the stream's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quil::svc {
class ServiceClient;
}

class CStreamWarmup {
public:
    // The HJPG format of that size, or none (nothing is opened then).
    static std::optional<std::uint32_t> PreviewFormat(int width, int height);

    // Starts opening the format on the service's first box; no service, no
    // box or a box busy in another format leave it at that, silently: the
    // viewer's own start reports them.
    explicit CStreamWarmup(std::uint32_t formatIndex);
    ~CStreamWarmup();
    CStreamWarmup(const CStreamWarmup&) = delete;
    CStreamWarmup& operator=(const CStreamWarmup&) = delete;

    // Gives the stream up: once the viewer's picture runs (the stream goes
    // on for it), or when its start ended otherwise.
    void Release();
    // Whether the warm-up holds the stream open now.
    bool Holding() const;

private:
    void Open(std::uint32_t formatIndex);

    mutable std::mutex m_mutex;
    std::shared_ptr<quil::svc::ServiceClient> m_client;  // with its stream open
    bool m_released = false;
    std::thread m_opener;
};
