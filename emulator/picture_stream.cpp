/*
 * Turns each packet request into one slot of stream time: it hands out bytes of the current frame
 * and starts another when that one is spent and its period has come. NextPacket holds m_mutex and
 * calls StartFrame, which gets its bytes from TakeFrame. TakeFrame and the compressor thread trade
 * one order and one finished frame under m_aheadMutex. Where both locks are needed, m_mutex comes
 * first. The compressor must not take m_mutex, because TakeFrame waits for it with that mutex
 * held.
 */
#include "emulator/picture_stream.h"

#include "emulator/jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

namespace quil::emu {

namespace {
constexpr int kTunerInput = 2;
constexpr int kSVideoInput = 5;
constexpr std::uint16_t kChroma420Bit = 0x0001;  // register 22 bit 0: 4:2:0
}  // namespace

PictureStream::PictureStream(Box& box, StreamOptions options) : m_box(box), m_options(options) {}

PictureStream::~PictureStream()
{
    {
        // The flag changes under the mutex so the compressor cannot test it, miss the notify and
        // sleep on. A compression already running finishes before the join returns.
        std::lock_guard lock(m_aheadMutex);
        m_stopCompressor = true;
    }
    m_aheadChanged.notify_all();
    if (m_compressor.joinable()) m_compressor.join();
}

void PictureStream::SetOptions(const StreamOptions& options)
{
    std::lock_guard lock(m_mutex);
    m_options = options;
}

void PictureStream::Reset()
{
    std::lock_guard lock(m_mutex);
    m_frame.clear();
    m_sent = m_frameEnd = 0;
    m_frames = 0;
    m_nextPeriod = 0;
    m_slots = 0;
    m_dataPackets = 0;
    m_emptyPending = false;
    std::lock_guard ahead(m_aheadMutex);
    // A frame being compressed now cannot be called back; the new generation makes RunCompressor
    // drop it at the end. m_compressing stays as it is, since the thread is still busy.
    ++m_generation;
    m_order.reset();
    m_readyOrder.reset();
    m_ready.clear();
}

CardContent PictureStream::Content() const
{
    CardContent c;
    const Box::VideoInputState input = m_box.VideoInput();
    if (input.inputMode == kTunerInput) {
        if (input.tunerOnStation) {
            c.source = PictureSource::Station;
            c.frequencyKhz = input.stationKhz;
            c.channel = BroadcastChannelOf(input.stationKhz);
        } else {
            c.source = PictureSource::NoStation;
        }
    } else {
        c.source = input.inputMode == kSVideoInput ? PictureSource::SVideo : PictureSource::Composite;
    }
    return c;
}

std::vector<std::uint8_t> PictureStream::CompressFrame(std::uint64_t frameNumber) const
{
    int restart = 0;
    {
        // The lock covers only the copy, so compressing here does not hold up NextPacket.
        std::lock_guard lock(m_mutex);
        restart = m_options.restartInterval;
    }
    return Compress(frameNumber, restart, ReadLayout());
}

PictureStream::ChipLayout PictureStream::ReadLayout() const
{
    ChipLayout layout;
    layout.width = m_box.Register(48);
    layout.lines = m_box.Register(49);
    layout.chroma422 = (m_box.Register(22) & kChroma420Bit) == 0;
    for (int i = 0; i < 64; ++i) layout.quantRegisters[static_cast<std::size_t>(i)] = m_box.Register(64 + i);
    layout.picture = m_box.DecoderPictureControls();
    return layout;
}

std::shared_ptr<const PictureControls> PictureStream::ControlsFor(const DecoderPicture& registers) const
{
    // The compressor and the caller of TakeFrame can both come here. Each gets a shared pointer,
    // so tables in use survive when the other replaces m_controls.
    std::lock_guard lock(m_controlsMutex);
    if (!m_controls || !(m_controls->Registers() == registers))
        m_controls = std::make_shared<const PictureControls>(registers);
    return m_controls;
}

std::vector<std::uint8_t> PictureStream::Compress(std::uint64_t frameNumber, int restartInterval,
                                                  const ChipLayout& layout) const
{
    const int width = layout.width;
    const int lines = layout.lines;
    // Chroma has half the width, so an odd width is refused. The empty result makes StartFrame
    // give up for this slot.
    if (width <= 0 || lines <= 0 || (width & 1)) return {};
    YuvPicture picture = RenderTestCard(Content(), width, lines, layout.chroma422, frameNumber);
    ControlsFor(layout.picture)->Apply(picture);
    PlanesView view{picture.y.data(), picture.u.data(), picture.v.data(), width, lines, layout.chroma422};
    return EncodeTablelessJpeg(view, QuantTablesFromRegisters(layout.quantRegisters), restartInterval);
}

std::vector<std::uint8_t> PictureStream::TakeFrame(std::uint64_t frameNumber, int restartInterval)
{
    std::vector<std::uint8_t> frame;
    bool compressed = false;
    std::uint64_t generation = 0;
    const ChipLayout layout = ReadLayout();
    {
        // The compressor clears m_order and sets m_compressing in one hold of the lock, so this
        // wait cannot slip through between the two.
        std::unique_lock lock(m_aheadMutex);
        // At most one frame is on order: waiting for it costs one compression.
        m_aheadChanged.wait(lock, [this] { return !m_order && !m_compressing; });
        generation = m_generation;
        if (m_readyOrder && m_readyOrder->number == frameNumber && m_readyOrder->generation == generation &&
            m_readyOrder->restartInterval == restartInterval && m_readyLayout == layout) {
            frame = std::move(m_ready);
            compressed = true;
        }
        m_readyOrder.reset();
        m_ready.clear();
    }
    if (!compressed) frame = Compress(frameNumber, restartInterval, layout);
    {
        std::lock_guard lock(m_aheadMutex);
        if (!m_compressor.joinable()) {
            try {
                m_compressor = std::thread([this] { RunCompressor(); });
            } catch (const std::system_error&) {
                // No thread to spare: each frame is compressed when it is due.
            }
        }
        // Without a thread no order may be left behind, or the next call would wait forever for
        // someone to take it.
        if (m_compressor.joinable()) m_order = FrameOrder{frameNumber + 1, restartInterval, generation};
    }
    m_aheadChanged.notify_all();
    return frame;
}

void PictureStream::RunCompressor()
{
    std::unique_lock lock(m_aheadMutex);
    while (true) {
        m_aheadChanged.wait(lock, [this] { return m_stopCompressor || m_order; });
        if (m_stopCompressor) return;
        const FrameOrder order = *m_order;
        m_order.reset();
        m_compressing = true;
        // Compressing unlocked lets Reset go ahead meanwhile. The layout is kept with the frame
        // for TakeFrame to compare.
        lock.unlock();
        const ChipLayout layout = ReadLayout();
        std::vector<std::uint8_t> frame = Compress(order.number, order.restartInterval, layout);
        lock.lock();
        m_compressing = false;
        if (order.generation == m_generation) {
            m_readyOrder = order;
            m_readyLayout = layout;
            m_ready = std::move(frame);
        }
        // Notified even when the frame was dropped, since TakeFrame waits for m_compressing to
        // clear.
        m_aheadChanged.notify_all();
    }
}

std::uint64_t PictureStream::FramesStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Needs m_mutex held. A false answer leaves m_frames and m_nextPeriod alone, so the same frame
// number is tried again at the next slot.
bool PictureStream::StartFrame(std::uint64_t slot)
{
    // At 30 frames a second period 1 begins at slot 33: below, slot 32 gives (990 + 999) / 1000 -
    // 1 = 0 and slot 33 gives (1020 + 999) / 1000 - 1 = 1.
    const auto fps = static_cast<std::uint64_t>(std::max(1, m_options.framesPerSecond));
    // Frame period n begins at slot n * 1000 / fps: whole slots, so a second
    // of slots holds exactly fps of them. The chip starts at most one frame
    // in a period, at the first free slot of it: a frame still going out
    // when later periods begin costs their frames, as the video decoder's
    // fields go on without waiting. Never two frames closer than a period,
    // however far the stream fell behind.
    if (slot < m_nextPeriod * 1000 / fps) return false;
    // The period the slot lies in: the last n with n * 1000 / fps <= slot.
    const std::uint64_t period = ((slot + 1) * fps + 999) / 1000 - 1;
    const std::uint64_t number = m_frames;
    const StreamOptions options = m_options;
    std::vector<std::uint8_t> frame = TakeFrame(number, options.restartInterval);
    if (frame.empty()) return false;
    m_frame = std::move(frame);
    m_sent = 0;
    m_frameEnd = m_frame.size();
    if (options.leadingPartialFrame && number == 0) m_sent = m_frame.size() / 2;
    // With 3, the frames numbered 2, 5 and 8 end after two thirds of their bytes.
    if (options.truncateFrameEvery > 0 && (number + 1) % static_cast<std::uint64_t>(options.truncateFrameEvery) == 0)
        m_frameEnd = m_frame.size() * 2 / 3;
    ++m_frames;
    // Counted from the slot's own period, so periods that passed meanwhile are given up: at 30
    // frames a second a start at slot 70 lies in period 2, and slot 100 is the next chance.
    m_nextPeriod = period + 1;
    return true;
}

StreamPacket PictureStream::NextPacket(std::uint8_t* buffer, std::uint32_t capacity)
{
    StreamPacket packet;
    if (!m_box.TransferRunning()) {
        // Reset locks m_mutex itself, so this has to come before the lock below.
        Reset();
        return packet;
    }
    const std::uint32_t packetSize = std::min(Box::PacketSizeOf(m_box.AlternateSetting()), capacity);
    std::lock_guard lock(m_mutex);
    const std::uint64_t slot = m_slots++;
    if (packetSize == 0 || buffer == nullptr) return packet;
    if (m_sent >= m_frameEnd && !StartFrame(slot)) return packet;
    // m_sent is untouched, so the frame loses a slot but no bytes. With emptyPacketEvery at 3 the
    // stream runs data 1, 2, 3, empty, data 4, 5, 6, empty.
    if (m_emptyPending) {
        m_emptyPending = false;
        return packet;
    }
    ++m_dataPackets;
    if (m_options.emptyPacketEvery > 0 && m_dataPackets % static_cast<std::uint64_t>(m_options.emptyPacketEvery) == 0)
        m_emptyPending = true;
    const std::size_t n = std::min<std::size_t>(packetSize, m_frameEnd - m_sent);
    std::memcpy(buffer, m_frame.data() + m_sent, n);
    m_sent += n;
    packet.length = static_cast<std::uint32_t>(n);
    // m_sent has already moved on, so the bytes of an error packet are not sent again.
    if (m_options.errorPacketEvery > 0 && m_dataPackets % static_cast<std::uint64_t>(m_options.errorPacketEvery) == 0)
        packet.error = true;
    return packet;
}

// The stream holds a reference to the box, so the box must outlive any use of the returned
// pointer.
std::shared_ptr<PictureStream> InstallPictureStream(Box& box, StreamOptions options)
{
    auto stream = std::make_shared<PictureStream>(box, options);
    box.SetPacketSource([stream](std::uint8_t* buffer, std::uint32_t maxLength) -> std::uint32_t {
        const StreamPacket p = stream->NextPacket(buffer, maxLength);
        return p.error ? 0 : p.length;
    });
    return stream;
}

}  // namespace quil::emu
