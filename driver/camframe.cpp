// The camera-class frame: device and stream lifecycle, packet assembly into frames, delivery.
#include "driver/camframe.h"

#include "platform/clock.h"

#include <cstring>
#include <new>

namespace quil {

namespace {

// Output buffers kept for reuse. A consumer holding more at once (a stalled
// reader) gets buffers of its own that are not kept.
constexpr std::size_t kMaxOutputBuffers = 8;

// Compares the three type GUIDs only. FormatSize stays out of it because a table range and an open
// request are different structures.
bool SameFormatKind(const KSDATAFORMAT& a, const KSDATAFORMAT& b)
{
    return a.MajorFormat == b.MajorFormat && a.SubFormat == b.SubFormat && a.Specifier == b.Specifier;
}

}  // namespace

CamFrame::CamFrame(usb::UsbTransport& transport, const CamDeviceData& chip, CamFrameOptions options)
    : m_transport(transport), m_chip(chip), m_device(chip.createDevice(transport, options))
{
}

CamFrame::~CamFrame()
{
    // Capture has to end before the chip is torn down. m_device is destroyed only after this body,
    // so the callbacks made here still have their device.
    Stop();
    if (m_initialized && m_chip.unInitialize) m_chip.unInitialize(*m_device);
}

NTSTATUS CamFrame::InitializeDevice()
{
    NTSTATUS s = m_chip.initialize ? m_chip.initialize(*m_device) : STATUS_SUCCESS;
    if (NT_SUCCESS(s) && m_chip.configure) s = m_chip.configure(*m_device);
    // Start refuses to run until this is set, and the destructor uses it to decide on
    // unInitialize. A callback the chip leaves null counts as success, and configure is not tried
    // after a failed initialize.
    m_initialized = NT_SUCCESS(s);
    return s;
}

std::span<const KS_DATARANGE_VIDEO> CamFrame::Formats() const { return m_chip.formats(); }

NTSTATUS CamFrame::DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                                    DWORD* returned) const
{
    // Cleared first, so the answer for a chip without this callback also reports zero bytes.
    if (returned) *returned = 0;
    if (!m_chip.dataIntersection) return STATUS_NO_MATCH;
    return m_chip.dataIntersection(range, rangeLength, buffer, bufferLength, returned);
}

NTSTATUS CamFrame::Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned)
{
    if (returned) *returned = 0;
    if (!m_chip.property) return STATUS_NOT_SUPPORTED;
    return m_chip.property(*m_device, isSet, set, id, data, length, returned);
}

DWORD CamFrame::PropertySupport(const GUID& set, DWORD id) const
{
    return m_chip.propertySupport ? m_chip.propertySupport(set, id) : 0;
}

bool CamFrame::IsPropertySetDeclared(const GUID& set) const
{
    return m_chip.isPropertySetDeclared && m_chip.isPropertySetDeclared(set);
}

NTSTATUS CamFrame::QueryInterface(CamInterfaceQuery& query)
{
    return m_chip.queryInterface ? m_chip.queryInterface(*m_device, query) : STATUS_NOT_SUPPORTED;
}

const KS_DATARANGE_VIDEO* CamFrame::FindFormat(const KS_DATAFORMAT_VIDEOINFOHEADER& format) const
{
    const auto& h = format.VideoInfoHeader.bmiHeader;
    // The sign of biHeight tells only the row order, so it is dropped for the match: a request for
    // -240 finds the table's 240. Compression, bit depth and frame rate in the header are not
    // compared, and the first match in table order wins.
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    for (const auto& entry : Formats()) {
        if (!SameFormatKind(entry.DataRange, format.DataFormat)) continue;
        if (entry.VideoInfoHeader.bmiHeader.biWidth == h.biWidth && entry.VideoInfoHeader.bmiHeader.biHeight == height)
            return &entry;
    }
    return nullptr;
}

NTSTATUS CamFrame::OpenStream(const KS_DATAFORMAT_VIDEOINFOHEADER& format)
{
    if (m_chip.checkOpenFormat) {
        NTSTATUS s = m_chip.checkOpenFormat(&format, sizeof format);
        if (!NT_SUCCESS(s)) return s;
    }
    // The output buffers are sized from the table, so only its geometries run.
    const KS_DATARANGE_VIDEO* entry = FindFormat(format);
    if (entry == nullptr) return STATUS_INVALID_PARAMETER;
    std::memset(static_cast<void*>(&m_format), 0, sizeof m_format);
    // The stored format is built from the table entry, not from the caller's copy. Start takes the
    // output buffer size from its biSizeImage, so a wrong image size in the request has no effect.
    // FormatSize is then set again because the entry carries the size of a range.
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
    // Held until Start returns. A packet the transport delivers early waits in OnPacket and then
    // finds the buffers, callback and counters ready.
    std::lock_guard lock(m_frameMutex);
    DWORD rawLength = 0;
    NTSTATUS s = m_chip.allocateBandwidth(*m_device, &rawLength, m_format);
    if (NT_SUCCESS(s)) {
        try {
            m_raw.assign(rawLength, 0);
            m_outputs.clear();
            m_outputSize = m_format.VideoInfoHeader.bmiHeader.biSizeImage;
            m_outputs.reserve(kMaxOutputBuffers);
            m_outputs.push_back(std::make_shared<std::vector<BYTE>>(m_outputSize));
            m_outputAllocations = 1;
        } catch (const std::bad_alloc&) {
            // Turned into a status so that running out of memory takes the same way out as a chip
            // failure, giving the bandwidth back.
            s = STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (NT_SUCCESS(s)) s = m_chip.startCapture(*m_device);
    if (!NT_SUCCESS(s)) {
        m_chip.freeBandwidth(*m_device);
        return s;
    }
    m_rawFrameLength = rawLength;
    m_onFrame = std::move(onFrame);
    // Bytes that arrive before the first frame start form a frame of their
    // own; the chip decides whether it is a picture.
    OpenFrame();
    m_delivered = 0;
    m_dropped = 0;
    m_startTick = timeGetTime();
    m_feed = feed;
    m_running = true;
    if (feed == PacketFeed::Transport) {
        s = m_transport.StartIsoStream([this](const usb::IsoPacket& p) { OnPacket(p); });
        if (!NT_SUCCESS(s)) {
            // Undoes the set-up in reverse: capture had started by now, so it is stopped before
            // its bandwidth is freed. The earlier failure exit has no capture to stop.
            m_running = false;
            m_chip.stopCapture(*m_device);
            m_chip.freeBandwidth(*m_device);
            return s;
        }
    }
    return STATUS_SUCCESS;
}

void CamFrame::Stop()
{
    // The exchange lets one caller do the shutdown; a second call, or one on a stream that never
    // started, returns at once.
    if (!m_running.exchange(false)) return;
    // Must come before the lock is taken. This call waits for the packet loop, and the loop may
    // itself be waiting for m_frameMutex in OnPacket; holding the mutex here would deadlock.
    if (m_feed == PacketFeed::Transport) m_transport.StopIsoStream();
    std::lock_guard lock(m_frameMutex);
    m_chip.stopCapture(*m_device);
    m_chip.freeBandwidth(*m_device);
    m_frameOpen = false;
    m_onFrame = nullptr;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<BYTE>().swap(m_raw);
    // Buffers a consumer still holds stay alive with it.
    std::vector<std::shared_ptr<std::vector<BYTE>>>().swap(m_outputs);
}

NTSTATUS CamFrame::SaveState() { return m_chip.saveState ? m_chip.saveState(*m_device) : STATUS_SUCCESS; }

NTSTATUS CamFrame::RestoreState(DWORD waitMs)
{
    return m_chip.restoreState ? m_chip.restoreState(*m_device, waitMs) : STATUS_SUCCESS;
}

void CamFrame::OnPacket(const usb::IsoPacket& packet)
{
    std::lock_guard lock(m_frameMutex);
    // Tested under the lock, so a packet that was waiting while Stop ran does not reach a chip
    // whose capture has ended.
    if (!m_running) return;
    const CamPacketPart part = m_chip.processPacket(*m_device, packet);
    switch (part.kind) {
    case PacketKind::First:
        // Does nothing when a Last packet already closed the previous frame. Without a Last, this
        // is where that frame gets delivered.
        CloseFrame();
        OpenFrame();
        AddToFrame(part.data, part.length);
        break;
    case PacketKind::Inter: AddToFrame(part.data, part.length); break;
    case PacketKind::Last:
        AddToFrame(part.data, part.length);
        CloseFrame();
        break;
    // The packet's own bytes are not added. The mark lasts until the next OpenFrame, so the rest
    // of the frame is counted but not stored.
    case PacketKind::Discard: m_frameDiscarded = true; break;
    }
}

void CamFrame::OpenFrame()
{
    m_frameOpen = true;
    m_frameDiscarded = false;
    m_rawUsed = 0;
    m_packets = 0;
}

void CamFrame::AddToFrame(const BYTE* data, DWORD length)
{
    if (!m_frameOpen || length == 0 || data == nullptr) return;
    ++m_packets;
    if (!m_frameDiscarded) {
        // A frame longer than the chip's largest is not a picture: it is
        // dropped whole rather than delivered cut.
        if (length > m_raw.size() - m_rawUsed)
            m_frameDiscarded = true;
        else
            std::memcpy(m_raw.data() + m_rawUsed, data, length);
    }
    // Counts bytes that were not stored too, so CloseFrame sees a spoilt frame as non-empty and
    // adds it to the dropped ones. With a 1000-byte buffer and 900 used, a 200-byte packet exceeds
    // the 100 left: the frame is spoilt and the count becomes 1100. The room is not computed again
    // for that frame, so the subtraction cannot wrap.
    m_rawUsed += length;
}

void CamFrame::CloseFrame()
{
    if (!m_frameOpen) return;
    m_frameOpen = false;
    // Such a frame counts neither as delivered nor as dropped.
    if (m_rawUsed == 0) return;  // no packet carried anything
    if (m_frameDiscarded) {
        ++m_dropped;
        return;
    }
    DeliverFrame();
}

std::shared_ptr<std::vector<BYTE>> CamFrame::FreeOutput()
{
    for (const auto& buffer : m_outputs) {
        // A count of 1 is the pool's own reference. New references come only from this function,
        // under m_frameMutex, so a buffer found free cannot be taken by someone else meanwhile.
        if (buffer.use_count() == 1) {
            // The consumer's last reads of it come before its release of the
            // buffer; see them before writing over it.
            std::atomic_thread_fence(std::memory_order_acquire);
            return buffer;
        }
    }
    try {
        auto buffer = std::make_shared<std::vector<BYTE>>(m_outputSize);
        ++m_outputAllocations;
        // When consumers hold all 8 pooled buffers, the ninth is returned without being pooled and
        // is freed with its last holder.
        if (m_outputs.size() < kMaxOutputBuffers) m_outputs.push_back(buffer);
        return buffer;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CamFrame::DeliverFrame()
{
    DWORD bytes = 0;
    const auto output = FreeOutput();
    if (!output) {
        ++m_dropped;
        return;
    }
    const CamRawFrame raw{m_raw.data(), static_cast<DWORD>(m_rawUsed), m_packets};
    m_chip.processRawFrame(*m_device, raw, output->data(), static_cast<DWORD>(output->size()), &bytes);
    // The byte count decides, not the callback's status: 0 means no picture, and a count beyond
    // the buffer cannot be handed on as a size.
    if (bytes == 0 || bytes > output->size()) {
        ++m_dropped;
        return;
    }
    CapturedFrame f;
    f.data = output->data();
    f.size = bytes;
    f.buffer = output;
    // The subtraction is done in unsigned ticks, so it stays right when the millisecond clock
    // wraps. A difference of 40 ms gives 40,000,000 ns.
    f.timestampNs = static_cast<std::uint64_t>(timeGetTime() - m_startTick) * 1000000ull;
    f.sequence = m_delivered;
    f.dropped = m_dropped;
    ++m_delivered;
    if (m_onFrame) m_onFrame(f);
}

}  // namespace quil
