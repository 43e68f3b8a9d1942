// The device service's client library: one connection to the service, with
// the device list, arrival and removal events, property requests and the
// one stream. Calls may come from any thread; replies are matched to their
// requests, pushed events and frames go to the handlers on the connection's
// reader thread. No Qt, no GLib: any program or plugin can link it.
#pragma once

#include "service/protocol.h"
#include "service/socket_util.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quil::svc {

// The end of a stream because the connection to the service was lost (the
// service ended or was killed), as against the box leaving.
inline constexpr NTSTATUS kStatusServiceGone = static_cast<NTSTATUS>(0xC000020Cu);  // connection disconnected

// The client's reading of the service's answers, apart from the socket so
// that any bytes can be fed to it (tests, fuzzing). No length or size the
// service gives is trusted.
std::optional<std::vector<DeviceInfo>> ReadDeviceListAnswer(std::optional<Body> answer);
// Copies the answer's record over `data` only when it has the length asked
// for; `returned` never exceeds `length`.
HRESULT ReadPropertyAnswer(std::optional<Body> answer, void* data, DWORD length, DWORD* returned, DWORD* support);
// The stream opened must be the format asked for.
NTSTATUS ReadStreamOpenAnswer(const std::optional<Body>& answer, std::uint32_t formatIndex, StreamOpenedMsg* opened,
                              std::string* why);
// The format another program streams the box in; nullopt when none does,
// or when the answer is no answer or names no format of the box.
std::optional<std::uint32_t> ReadStreamFormatAnswer(const std::optional<Body>& answer);
// A frame whole for its format (0-23): a raw format's exact size; a
// compressed frame not empty and no larger than the raw picture.
bool FrameFitsFormat(const FrameMsg& frame, std::uint32_t formatIndex);
bool FrameSizeFitsFormat(std::size_t size, std::uint32_t formatIndex);

class ServiceClient {
public:
    // Null when no service answers on the path; `why` then says what went
    // wrong (no runtime folder, no service, the service refused).
    static std::shared_ptr<ServiceClient> Connect(const std::filesystem::path& socketPath = DefaultSocketPath(),
                                                  std::string* why = nullptr);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    bool Connected() const { return m_connected; }

    std::optional<std::vector<DeviceInfo>> ListDevices();
    // Events after this call; the handler runs on the reader thread.
    bool Subscribe(std::function<void(const DeviceEventMsg&)> handler);

    // A property request by value: `data` is sent and the answer's bytes are
    // copied back over it. The result is the HRESULT the property interface
    // answers.
    HRESULT Property(std::uint32_t device, PropertyOp op, const GUID& set, DWORD id, void* data, DWORD length,
                     DWORD* returned, DWORD* support);

    // Opens the box's stream, or joins it when it already runs in that
    // format; frames and the end of the stream (box gone, service gone)
    // reach the handlers on the reader thread. On failure `why` gets the
    // service's reason (for instance the format the box is busy with).
    // With `place`, a frame's bytes cross once, from the socket straight
    // into the consumer's memory: for a frame that fits the format, `place`
    // gets its fields (no data) and size and gives the places for its bytes
    // in stream order, adding up to the size (anything else lets the frame
    // go, counted as dropped); `placed` then says whether they all came (not
    // when the connection broke halfway). Without it, `onFrame` gets each
    // frame in a message of its own. Both run on the reader thread.
    using FramePlaces = std::span<const std::span<std::uint8_t>>;
    struct StreamHandlers {
        std::function<void(FrameMsg&)> onFrame;
        std::function<void(std::int32_t status)> onEnd;
        std::function<FramePlaces(const FrameMsg& fields, std::size_t size)> place;
        std::function<void(FrameMsg& fields, bool complete)> placed;
    };
    NTSTATUS OpenStream(std::uint32_t device, std::uint32_t formatIndex, StreamHandlers handlers,
                        StreamOpenedMsg* opened = nullptr, std::string* why = nullptr);
    void CloseStream();
    // The format another program streams the box in now (this client's own
    // stream left out); nullopt when the box is free to open in any format.
    std::optional<std::uint32_t> StreamingFormat(std::uint32_t device);
    // Stops or resumes the frames of the open stream reaching this client;
    // the stream stays open and keeps its format. A new stream delivers.
    // Fails when no stream is open.
    NTSTATUS SetStreamDelivery(bool deliver);

    // Asks the service for a sign of life without waiting for it; LastHeard()
    // moves when anything arrives from the service.
    void Probe();
    std::chrono::steady_clock::time_point LastHeard() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastHeard.load()));
    }

    // How long a request waits for its answer before it fails.
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // A service that stopped answering (stopped, hung) holds nobody: once a
    // request went unanswered for the whole timeout, or a stream found the
    // service silent, every request fails at once (the waiting ones too)
    // until anything comes from the service again; meanwhile the requests
    // ask it for a sign of life. The silence holds for every connection of
    // this process to that service (the stream's and the hardware object's
    // may be two), each until it hears from the service itself.
    void MarkSilent();
    bool Silent() const { return m_silent; }

private:
    ServiceClient(int fd, std::string service);
    // This connection alone silent; its waiting requests end.
    void SilenceHere();
    std::optional<Body> Call(Body request);
    void ReadLoop();
    struct ActiveStream;
    // The data of the frame whose head `reader` holds, into its places;
    // false when the connection broke.
    bool ReceiveFrame(MessageReader& reader, ActiveStream& stream, const FrameInfo& info);
    // The open stream as the reader thread sees it now.
    std::shared_ptr<ActiveStream> CurrentStream();
    void FailAll();
    // Sends without waiting for an answer; false when it could not be sent.
    bool Send(Body request);

    int m_fd;
    const std::string m_service;  // the socket path: which service it talks to
    std::atomic<bool> m_connected{true};
    std::atomic<bool> m_silent{false};
    std::atomic<std::chrono::steady_clock::rep> m_lastProbe{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastHeard{0};
    std::chrono::milliseconds m_timeout{10000};
    std::thread m_reader;

    std::mutex m_sendMutex;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::uint32_t m_nextId = 1;
    std::map<std::uint32_t, std::optional<Body>> m_pending;  // id -> answer once it came
    std::function<void(const DeviceEventMsg&)> m_onEvent;
    struct ActiveStream : StreamHandlers {
        std::uint32_t formatIndex = 0;
        std::uint64_t unfit = 0;  // frames refused for their size (reader thread)
    };
    std::shared_ptr<ActiveStream> m_stream;
    std::string m_refusal;  // an error the service pushed before closing
};

}  // namespace quil::svc
