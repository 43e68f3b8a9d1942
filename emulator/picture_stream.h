// The emulated chip's isochronous stream: while the box transfers, a frame
// of what the selected input shows is compressed as the registers say
// (geometry, chroma, quantisation tables 64-127), with the video decoder's
// picture controls applied, and cut into packets of the
// alternate setting's size. Every packet asked for is one 1 ms slot of bus
// time, and a new frame starts at the frame rate counted in those slots, so
// whoever asks for the packets (the transport, by its clock) sets the pace;
// at most one frame starts in a frame period, so a stream that falls behind
// drops frames instead of catching up.
// The next frame is compressed ahead on a thread of its own while the
// current one goes out. Options add the faults a real bus shows.
#pragma once

#include "emulator/box.h"
#include "emulator/picture_controls.h"
#include "emulator/test_card.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quil::emu {

struct StreamOptions {
    int framesPerSecond = 30;
    int errorPacketEvery = 0;          // every n-th data packet arrives with an error (0: never)
    int emptyPacketEvery = 0;          // an empty packet before every n-th data packet
    int truncateFrameEvery = 0;        // every n-th frame loses its last packets
    bool leadingPartialFrame = false;  // the stream starts in the middle of a frame
    int restartInterval = 0;           // restart markers every n MCUs (0: none)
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
    ~PictureStream();
    PictureStream(const PictureStream&) = delete;
    PictureStream& operator=(const PictureStream&) = delete;

    void SetOptions(const StreamOptions& options);
    // The packet of the next 1 ms slot, written to `buffer`.
    StreamPacket NextPacket(std::uint8_t* buffer, std::uint32_t capacity);
    // Restarts pacing and fault counters (a new transfer).
    void Reset();

    // What the box shows now and the frame the chip would send for it.
    CardContent Content() const;
    std::vector<std::uint8_t> CompressFrame(std::uint64_t frameNumber) const;
    std::uint64_t FramesStarted() const;

private:
    // What the chip's registers say a frame looks like when it is
    // compressed; a frame compressed ahead is sent only while they still say
    // the same (a new format between transfers must not get an old frame).
    struct ChipLayout {
        int width = 0;
        int lines = 0;
        bool chroma422 = false;
        std::array<std::uint16_t, 64> quantRegisters{};
        DecoderPicture picture;  // the decoder's picture controls
        friend bool operator==(const ChipLayout&, const ChipLayout&) = default;
    };
    struct FrameOrder {
        std::uint64_t number = 0;
        int restartInterval = 0;
        std::uint64_t generation = 0;
    };

    bool StartFrame(std::uint64_t slot);
    ChipLayout ReadLayout() const;
    // The controls' tables for these registers, built again only when they
    // changed.
    std::shared_ptr<const PictureControls> ControlsFor(const DecoderPicture& registers) const;
    std::vector<std::uint8_t> Compress(std::uint64_t frameNumber, int restartInterval, const ChipLayout& layout) const;
    // The frame compressed ahead when it is the one asked for, else
    // compressed now; then orders the one after it.
    std::vector<std::uint8_t> TakeFrame(std::uint64_t frameNumber, int restartInterval);
    void RunCompressor();

    Box& m_box;
    mutable std::mutex m_mutex;
    StreamOptions m_options;
    std::vector<std::uint8_t> m_frame;
    std::size_t m_sent = 0;
    std::size_t m_frameEnd = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_nextPeriod = 0;  // the first frame period a frame may still start in
    std::uint64_t m_slots = 0;       // slots since the transfer started
    std::uint64_t m_dataPackets = 0;
    bool m_emptyPending = false;

    // The compressor's thread and its one order; a reset (a new transfer)
    // moves the generation on so a frame of the old transfer is not used.
    std::mutex m_aheadMutex;
    std::condition_variable m_aheadChanged;
    std::thread m_compressor;
    bool m_stopCompressor = false;
    bool m_compressing = false;
    std::optional<FrameOrder> m_order;
    std::optional<FrameOrder> m_readyOrder;
    ChipLayout m_readyLayout;
    std::vector<std::uint8_t> m_ready;
    std::uint64_t m_generation = 0;

    mutable std::mutex m_controlsMutex;
    mutable std::shared_ptr<const PictureControls> m_controls;
};

// Makes a picture stream the box's packet source (kept alive by the box)
// and answers it for tests to set options on.
std::shared_ptr<PictureStream> InstallPictureStream(Box& box, StreamOptions options = {});

}  // namespace quil::emu
