// The camera-class frame: keeps a device and its one capture stream, and
// calls the chip's callbacks from its device-data record in the order a
// camera class calls them (create, initialise and configure at device
// start; allocate bandwidth, start, packets, raw frames, stop, free
// bandwidth for each run). It runs the isochronous packet loop on the
// transport, cuts the packets into frames as the chip classifies them, owns
// the raw frame buffer and its overrun rule, and hands out finished frames.
// Stream information, open, format matching and properties are answered
// from the record.
//
// Typical use (the device service, the media source):
//   CamFrame cam(transport, HV3310CAM_DeviceData, {keyStore, deviceId});
//   cam.InitializeDevice();
//   cam.OpenStream(format);          // one of Formats()
//   cam.Start([](const CapturedFrame& f) { ... });   // on the transport's thread
//   ...
//   cam.Stop();
#pragma once

#include "driver/camdevice.h"
#include "driver/transport/usb_transport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quil {

// The output buffer a frame was converted into. A consumer that keeps it
// past the callback (to send the frame later, without copying it) keeps the
// buffer out of the frame's use until it lets go: later frames go to other
// buffers, so what it holds never changes under it.
using FrameBuffer = std::shared_ptr<const std::vector<BYTE>>;

// One output frame; `data` is valid during the callback, and for as long as
// `buffer` is held.
struct CapturedFrame {
    const BYTE* data = nullptr;
    std::size_t size = 0;
    FrameBuffer buffer;             // holds `data`
    std::uint64_t timestampNs = 0;  // since the stream started, from the clock
    std::uint64_t sequence = 0;     // delivered frames before this one
    std::uint64_t dropped = 0;      // frames dropped since the stream started
};
using FrameCallback = std::function<void(const CapturedFrame&)>;

// Who delivers the packets: the transport's stream, or the caller through
// OnPacket (tests, replay of recorded packets).
enum class PacketFeed { Transport, Caller };

class CamFrame {
public:
    CamFrame(usb::UsbTransport& transport, const CamDeviceData& chip, CamFrameOptions options = {});
    ~CamFrame();
    CamFrame(const CamFrame&) = delete;
    CamFrame& operator=(const CamFrame&) = delete;

    // Device start: initialise and configure.
    NTSTATUS InitializeDevice();

    // The capture pin's formats, in the chip's table order.
    std::span<const KS_DATARANGE_VIDEO> Formats() const;
    NTSTATUS DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                              DWORD* returned) const;
    NTSTATUS Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned);
    // KSPROPERTY_SUPPORT_GET / _SET of a declared property; 0 when undeclared.
    DWORD PropertySupport(const GUID& set, DWORD id) const;
    bool IsPropertySetDeclared(const GUID& set) const;
    // An unknown device command carrying an interface query; answers
    // STATUS_NOT_SUPPORTED when the chip leaves it to the frame.
    NTSTATUS QueryInterface(CamInterfaceQuery& query);

    // Open checks the format against the chip's table; STATUS_INVALID_PARAMETER
    // for one outside it.
    NTSTATUS OpenStream(const KS_DATAFORMAT_VIDEOINFOHEADER& format);
    void CloseStream();
    bool IsOpen() const { return m_open; }
    const KS_DATAFORMAT_VIDEOINFOHEADER& Format() const { return m_format; }

    // Stream set-up, capture start, then packets. A failure leaves the
    // stream stopped with its bandwidth freed.
    NTSTATUS Start(FrameCallback onFrame, PacketFeed feed = PacketFeed::Transport);
    // Capture stop and bandwidth release. Waits for the packet loop to end, so it must not be called from the
    // frame callback.
    void Stop();
    bool IsRunning() const { return m_running; }

    NTSTATUS SaveState();
    NTSTATUS RestoreState(DWORD waitMs = 10000);

    // One isochronous packet (the packet loop's step).
    void OnPacket(const usb::IsoPacket& packet);

    // The chip's device, for the chip's own helpers (the frame never looks in).
    CamDevice& Device() { return *m_device; }
    DWORD RawFrameLength() const { return m_rawFrameLength; }
    std::uint64_t DeliveredFrames() const { return m_delivered; }
    // Output buffers allocated since the stream started: the pool grows to
    // the buffers consumers hold at once, then stays (a steady stream
    // allocates nothing per frame).
    std::uint64_t OutputAllocations() const { return m_outputAllocations; }
    std::uint64_t DroppedFrames() const { return m_dropped; }

private:
    const KS_DATARANGE_VIDEO* FindFormat(const KS_DATAFORMAT_VIDEOINFOHEADER& format) const;
    void AddToFrame(const BYTE* data, DWORD length);
    void OpenFrame();
    void CloseFrame();
    void DeliverFrame();
    std::shared_ptr<std::vector<BYTE>> FreeOutput();

    usb::UsbTransport& m_transport;
    const CamDeviceData& m_chip;
    std::unique_ptr<CamDevice> m_device;
    bool m_initialized = false;
    bool m_open = false;
    std::atomic<bool> m_running{false};
    PacketFeed m_feed = PacketFeed::Transport;
    KS_DATAFORMAT_VIDEOINFOHEADER m_format{};

    std::mutex m_frameMutex;  // the packet loop against start and stop
    FrameCallback m_onFrame;
    DWORD m_rawFrameLength = 0;
    std::vector<BYTE> m_raw;
    // The frame being assembled: whether one is open, the bytes its packets
    // carried (kept only while they fit), and whether it is spoilt.
    bool m_frameOpen = false;
    std::size_t m_rawUsed = 0;
    DWORD m_packets = 0;
    bool m_frameDiscarded = false;
    // Output buffers; one is free when nobody but the pool holds it.
    std::vector<std::shared_ptr<std::vector<BYTE>>> m_outputs;
    std::size_t m_outputSize = 0;
    std::atomic<std::uint64_t> m_outputAllocations{0};
    DWORD m_startTick = 0;
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_dropped{0};
};

}  // namespace quil
