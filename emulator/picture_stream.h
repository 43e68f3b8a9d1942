// The emulated chip's isochronous stream: while the box transfers, a frame
// of what the selected input shows is compressed as the registers say
// (geometry, chroma, quantisation tables 64-127) and cut into packets of the
// alternate setting's size, one per millisecond slot, a new frame at the
// frame rate by the clock. Options add the faults a real bus shows.
#pragma once

#include "emulator/box.h"
#include "emulator/test_card.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quil::emu {

struct StreamOptions {
    int framesPerSecond = 30;
    int errorPacketEvery = 0;    // every n-th data packet arrives with an error (0: never)
    int emptyPacketEvery = 0;    // an empty packet before every n-th data packet
    int truncateFrameEvery = 0;  // every n-th frame loses its last packets
    bool leadingPartialFrame = false;  // the stream starts in the middle of a frame
    int restartInterval = 0;     // restart markers every n MCUs (0: none)
};

// One slot of the stream. Through the box's packet source an error packet
// arrives as an empty one.
struct StreamPacket {
    bool error = false;
    std::uint32_t length = 0;
};

class PictureStream {
public:
    explicit PictureStream(Box& box, StreamOptions options = {});

    void SetOptions(const StreamOptions& options);
    // The packet of the next millisecond slot, written to `buffer`.
    StreamPacket NextPacket(std::uint8_t* buffer, std::uint32_t capacity);
    // Restarts pacing and fault counters (a new transfer).
    void Reset();

    // What the box shows now and the frame the chip would send for it.
    CardContent Content() const;
    std::vector<std::uint8_t> CompressFrame(std::uint64_t frameNumber) const;
    std::uint64_t FramesStarted() const;

private:
    bool StartFrame();

    Box& m_box;
    mutable std::mutex m_mutex;
    StreamOptions m_options;
    std::vector<std::uint8_t> m_frame;
    std::size_t m_sent = 0;
    std::size_t m_frameEnd = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_dataPackets = 0;
    bool m_timing = false;
    std::uint32_t m_startTick = 0;
    bool m_emptyPending = false;
};

// Makes a picture stream the box's packet source (kept alive by the box)
// and answers it for tests to set options on.
std::shared_ptr<PictureStream> InstallPictureStream(Box& box, StreamOptions options = {});

} // namespace quil::emu
