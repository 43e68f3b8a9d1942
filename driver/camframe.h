// The camera-class frame: keeps a device's context and its one capture
// stream, calls the driver's callbacks in the order a camera class calls
// them (initialise and configure at device start; allocate bandwidth, start,
// packets, new frame, raw frame, stop, free bandwidth for each run), runs the
// isochronous packet loop on the transport and hands out finished frames.
// It answers the stream requests itself: stream information, open with a
// format check, format matching and properties.
//
// Typical use (the device service, the media source):
//   CamFrame cam(transport, {keyStore, deviceId});
//   cam.InitializeDevice();
//   cam.OpenStream(format);          // one of StreamInfo()'s 24 formats
//   cam.Start([](const CapturedFrame& f) { ... });   // on the transport's thread
//   ...
//   cam.Stop();
// On the emulated box, emu::InstallPictureStream(box) gives it a picture to
// stream.
#pragma once

#include "driver/hv3310cam.h"
#include "driver/hv3310fmt.h"
#include "driver/hv3310strm.h"
#include "driver/i2cintf.h"
#include "driver/transport/usb_transport.h"
#include "platform/keystore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quil {

// One output frame; `data` is valid only during the callback.
struct CapturedFrame {
    const BYTE* data = nullptr;
    std::size_t size = 0;
    std::uint64_t timestampNs = 0;  // since the stream started, from the clock
    std::uint64_t sequence = 0;     // delivered frames before this one
    std::uint64_t dropped = 0;      // frames dropped since the stream started
};
using FrameCallback = std::function<void(const CapturedFrame&)>;

struct CamFrameOptions {
    // Where the picture settings and the tuner selections persist; none:
    // nothing persists and the defaults apply.
    std::shared_ptr<KeyStore> keyStore;
    // The device's identity (bus position or serial), naming its own key.
    std::string deviceId = "0000";
};

// Who delivers the packets: the transport's stream, or the caller through
// OnPacket (tests, replay of recorded packets).
enum class PacketFeed { Transport, Caller };

class CamFrame {
public:
    CamFrame(usb::UsbTransport& transport, CamFrameOptions options = {});
    ~CamFrame();
    CamFrame(const CamFrame&) = delete;
    CamFrame& operator=(const CamFrame&) = delete;

    // Device start: initialise and configure.
    NTSTATUS InitializeDevice();

    static std::span<const KS_DATARANGE_VIDEO> StreamInfo() { return HV3310CAM_StreamFormats(); }
    NTSTATUS DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                              DWORD* returned) const;
    NTSTATUS Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned);
    NTSTATUS QueryInterface(I2C_INTERFACE_QUERY& query);

    // Open checks the format against the table; STATUS_INVALID_PARAMETER for
    // one outside it.
    NTSTATUS OpenStream(const KS_DATAFORMAT_VIDEOINFOHEADER& format);
    void CloseStream();
    bool IsOpen() const { return m_open; }
    const KS_DATAFORMAT_VIDEOINFOHEADER& Format() const { return m_format; }

    // Stream set-up, capture start, then packets. A failure leaves the
    // stream stopped with its bandwidth freed.
    NTSTATUS Start(FrameCallback onFrame, PacketFeed feed = PacketFeed::Transport);
    // Capture stop (saving the picture settings) and bandwidth release.
    // Waits for the packet loop to end, so it must not be called from the
    // frame callback.
    void Stop();
    bool IsRunning() const { return m_running; }

    NTSTATUS SaveState();
    NTSTATUS RestoreState(DWORD waitMs = 10000);

    // One isochronous packet (the packet loop's step).
    void OnPacket(const usb::IsoPacket& packet);

    HV3310_DEVICE_CONTEXT& Device() { return m_ctx; }
    DWORD RawFrameLength() const { return m_rawFrameLength; }
    std::uint64_t DeliveredFrames() const { return m_delivered; }
    std::uint64_t DroppedFrames() const { return m_dropped; }

private:
    void FinishFrame();

    usb::UsbTransport& m_transport;
    CamFrameOptions m_options;
    HV3310_DEVICE_CONTEXT m_ctx;
    bool m_initialized = false;
    bool m_open = false;
    std::atomic<bool> m_running{false};
    PacketFeed m_feed = PacketFeed::Transport;
    KS_DATAFORMAT_VIDEOINFOHEADER m_format{};

    std::mutex m_frameMutex;  // the packet loop against start and stop
    FrameCallback m_onFrame;
    DWORD m_rawFrameLength = 0;
    std::vector<BYTE> m_raw;
    std::size_t m_rawUsed = 0;
    DWORD m_packets = 0;
    std::vector<BYTE> m_output;
    HV3310_FRAME_CONTEXT m_frame;
    DWORD m_startTick = 0;
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace quil
