#include "driver/camframe.h"

#include "driver/hv3310reg.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quil {

CamFrame::CamFrame(usb::UsbTransport& transport, CamFrameOptions options)
    : m_transport(transport), m_options(std::move(options))
{
    m_ctx.transport = &m_transport;
    if (m_options.keyStore)
        HV3310CAM_AttachRegistry(m_ctx, m_options.keyStore, HV3310CAM_DriverKeyFor(m_options.deviceId));
}

CamFrame::~CamFrame()
{
    Stop();
    if (m_initialized) HV3310CAM_UnInitialize(m_ctx);
    HV3310CAM_ForgetI2cInterfaceDevice(m_ctx);
}

NTSTATUS CamFrame::InitializeDevice()
{
    HV3310CAM_Initialize(m_ctx);
    NTSTATUS s = HV3310CAM_Configure(m_ctx);
    m_initialized = NT_SUCCESS(s);
    return s;
}

NTSTATUS CamFrame::DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                                    DWORD* returned) const
{
    return HV3310CAM_DataIntersection(range, rangeLength, buffer, bufferLength, returned);
}

NTSTATUS CamFrame::Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned)
{
    return HV3310CAM_PropertyRequest(m_ctx, isSet, set, id, data, length, returned);
}

NTSTATUS CamFrame::QueryInterface(I2C_INTERFACE_QUERY& query) { return HV3310CAM_HandleInterfaceQuery(m_ctx, query); }

NTSTATUS CamFrame::OpenStream(const KS_DATAFORMAT_VIDEOINFOHEADER& format)
{
    NTSTATUS s = HV3310CAM_CheckOpenFormat(&format, sizeof format);
    if (!NT_SUCCESS(s)) return s;
    // The output buffers are sized from the table, so only its geometries run.
    const KS_DATARANGE_VIDEO* entry = HV3310CAM_FindFormat(format);
    if (entry == nullptr) return STATUS_INVALID_PARAMETER;
    std::memset(static_cast<void*>(&m_format), 0, sizeof m_format);
    m_format.DataFormat = entry->DataRange;
    m_format.DataFormat.FormatSize = sizeof m_format;
    m_format.VideoInfoHeader = entry->VideoInfoHeader;
    m_open = true;
    return STATUS_SUCCESS;
}

void CamFrame::CloseStream()
{
    Stop();
    m_open = false;
}

NTSTATUS CamFrame::Start(FrameCallback onFrame, PacketFeed feed)
{
    if (!m_open || !m_initialized) return STATUS_INVALID_PARAMETER;
    if (m_running) return STATUS_UNSUCCESSFUL;
    std::lock_guard lock(m_frameMutex);
    DWORD rawLength = 0;
    NTSTATUS s = HV3310CAM_AllocateBandwidth(m_ctx, &rawLength, m_format);
    if (NT_SUCCESS(s)) {
        try {
            m_raw.assign(rawLength, 0);
            m_output.assign(m_format.VideoInfoHeader.bmiHeader.biSizeImage, 0);
        } catch (const std::bad_alloc&) {
            s = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(s)) s = HV3310CAM_StartVideoCapture(m_ctx);
    if (!NT_SUCCESS(s)) {
        HV3310CAM_FreeBandwidth(m_ctx);
        return s;
    }
    m_rawFrameLength = rawLength;
    m_onFrame = std::move(onFrame);
    m_rawUsed = 0;
    m_packets = 0;
    m_frame = {};
    m_delivered = 0;
    m_dropped = 0;
    m_startTick = timeGetTime();
    m_feed = feed;
    m_running = true;
    if (feed == PacketFeed::Transport) {
        s = m_transport.StartIsoStream([this](const usb::IsoPacket& p) { OnPacket(p); });
        if (!NT_SUCCESS(s)) {
            m_running = false;
            HV3310CAM_StopVideoCapture(m_ctx);
            HV3310CAM_FreeBandwidth(m_ctx);
            return s;
        }
    }
    return STATUS_SUCCESS;
}

void CamFrame::Stop()
{
    if (!m_running.exchange(false)) return;
    if (m_feed == PacketFeed::Transport) m_transport.StopIsoStream();
    std::lock_guard lock(m_frameMutex);
    HV3310CAM_StopVideoCaptureAndSave(m_ctx);
    HV3310CAM_FreeBandwidth(m_ctx);
    m_onFrame = nullptr;
    std::vector<BYTE>().swap(m_raw);
    std::vector<BYTE>().swap(m_output);
}

NTSTATUS CamFrame::SaveState() { return HV3310CAM_SaveState(m_ctx); }
NTSTATUS CamFrame::RestoreState(DWORD waitMs) { return HV3310CAM_RestoreState(m_ctx, waitMs); }

void CamFrame::OnPacket(const usb::IsoPacket& packet)
{
    std::lock_guard lock(m_frameMutex);
    if (!m_running) return;
    bool complete = false;
    const BYTE closingFrameValid = m_ctx.frameValid;
    const DWORD n =
        HV3310CAM_ProcessUSBPacket(m_ctx, m_frame, packet.status, packet.data, packet.length, &complete);
    if (complete) {
        // The packet that opens a frame marks it valid; the frame it closes
        // keeps the validity it had, so an error anywhere drops that frame.
        const BYTE openingFrameValid = m_ctx.frameValid;
        m_ctx.frameValid = closingFrameValid;
        FinishFrame();
        m_ctx.frameValid = openingFrameValid;
        HV3310CAM_NewFrame(m_ctx, m_frame);
        m_rawUsed = 0;
        m_packets = 0;
    }
    if (n == 0) return;
    ++m_packets;
    // Bytes past the raw buffer are not kept; the frame's count says it overran.
    const std::size_t room = m_raw.size() - std::min(m_rawUsed, m_raw.size());
    if (room > 0) std::memcpy(m_raw.data() + (m_raw.size() - room), packet.data, std::min<std::size_t>(n, room));
    m_rawUsed += n;
}

void CamFrame::FinishFrame()
{
    if (m_rawUsed == 0 && m_frame.byteCount == 0) return;  // nothing arrived before the first frame
    DWORD bytes = 0;
    HV3310CAM_ProcessRawVideoFrame(m_ctx, m_frame, m_output.data(), static_cast<DWORD>(m_output.size()),
                                   m_raw.data(), static_cast<DWORD>(m_raw.size()), m_packets, &bytes);
    if (bytes == 0) {
        ++m_dropped;
        return;
    }
    CapturedFrame f;
    f.data = m_output.data();
    f.size = bytes;
    f.timestampNs = static_cast<std::uint64_t>(timeGetTime() - m_startTick) * 1000000ull;
    f.sequence = m_delivered;
    f.dropped = m_dropped;
    ++m_delivered;
    if (m_onFrame) m_onFrame(f);
}

} // namespace quil
