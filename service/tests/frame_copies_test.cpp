// A raw frame crosses from the service into the consumer's memory once, in
// the places the consumer gives, with nothing allocated per frame on the
// client's reader thread once the stream runs. Allocations are counted per
// thread by this program's own operator new.
#include "testing/service_fixture.h"

#include "service/stream_formats.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {
thread_local std::uint64_t t_allocations = 0;
}  // namespace

// Not inlined: where the compiler sees through them it pairs a builtin new
// with this free() and warns of a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quil::svc::test {
namespace {

// How the consumer lays out its buffer: bitmap rows turned top-down, one
// place, or pieces that do not follow the rows.
enum class Layout { TurnedRows, Whole, Pieces };

TEST_F(ServiceTest, RawFramesArePlacedOnceWithoutAllocating)
{
    struct Case {
        std::uint32_t format;
        Layout layout;
        std::size_t rowBytes;
    };
    const Case cases[] = {
        {23, Layout::TurnedRows, 640 * 3},  // 640x480 RGB24
        {14, Layout::TurnedRows, 320 * 2},  // 320x240 RGB555
        {8, Layout::Whole, 0},              // 640x480 I420
        {13, Layout::Pieces, 0},            // 640x480 YUY2
    };
    constexpr int kWarmUp = 4, kChecked = 8;
    for (const Case& c : cases) {
        const std::size_t size = RawFrameSize(kStreamFormats[c.format]);
        std::vector<std::uint8_t> target(size);
        std::vector<std::span<std::uint8_t>> places;
        if (c.layout == Layout::TurnedRows) {
            const std::size_t rows = size / c.rowBytes;
            for (std::size_t r = 0; r < rows; ++r)
                places.emplace_back(target.data() + (rows - 1 - r) * c.rowBytes, c.rowBytes);
        } else if (c.layout == Layout::Whole) {
            places.emplace_back(target);
        } else {
            places = {{target.data(), 1}, {target.data() + 1, 4095}, {target.data() + 4096, size - 4096}};
        }
        // The frames as placed (rows back in stream order), by sequence.
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> placedFrames(kChecked);
        for (auto& f : placedFrames) f.second.resize(size);
        std::vector<std::uint64_t> allocationsAt;
        allocationsAt.reserve(kWarmUp + kChecked);
        std::atomic<int> placed{0}, incomplete{0};

        ServiceClient::StreamHandlers handlers;
        handlers.onEnd = [](std::int32_t) {};
        handlers.place = [&](const FrameMsg&, std::size_t frameSize) {
            EXPECT_EQ(frameSize, size);
            return ServiceClient::FramePlaces(places);
        };
        handlers.placed = [&](FrameMsg& f, bool complete) {
            if (!complete) {
                ++incomplete;
                return;
            }
            const int n = placed.load();
            if (n >= kWarmUp + kChecked) return;
            allocationsAt.push_back(t_allocations);
            if (n >= kWarmUp) {
                std::lock_guard lock(mutex);
                auto& [sequence, bytes] = placedFrames[static_cast<std::size_t>(n - kWarmUp)];
                sequence = f.sequence;
                std::size_t at = 0;
                for (const auto& place : places) {
                    std::memcpy(bytes.data() + at, place.data(), place.size());
                    at += place.size();
                }
            }
            ++placed;
        };
        // A second client on the same stream takes each frame whole, as sent.
        std::map<std::uint64_t, std::vector<std::uint8_t>> sent;
        ServiceClient::StreamHandlers whole;
        whole.onEnd = [](std::int32_t) {};
        whole.onFrame = [&](FrameMsg& f) {
            std::lock_guard lock(mutex);
            if (sent.size() < 64) sent.emplace(f.sequence, f.data);
        };

        auto consumer = Connect();
        auto reference = Connect();
        ASSERT_EQ(reference->OpenStream(FirstDevice(), c.format, whole), STATUS_SUCCESS) << c.format;
        ASSERT_EQ(consumer->OpenStream(FirstDevice(), c.format, handlers), STATUS_SUCCESS) << c.format;
        ASSERT_TRUE(WaitFor([&] { return placed >= kWarmUp + kChecked; }))
            << "format " << c.format << " placed " << placed;
        consumer->CloseStream();
        reference->CloseStream();

        EXPECT_EQ(incomplete, 0) << c.format;
        EXPECT_EQ(allocationsAt.back() - allocationsAt[kWarmUp], 0u)
            << "the reader thread allocated while placing frames of format " << c.format;
        std::lock_guard lock(mutex);
        int compared = 0;
        for (const auto& [sequence, bytes] : placedFrames) {
            auto it = sent.find(sequence);
            if (it == sent.end()) continue;
            ++compared;
            EXPECT_TRUE(it->second == bytes)
                << "frame " << sequence << " of format " << c.format << " was placed wrong";
        }
        EXPECT_GT(compared, 0) << "no frame reached both clients, format " << c.format;
    }
}

}  // namespace
}  // namespace quil::svc::test
