// The grab tap and the command channel without any pipeline: command
// results, what a sample does to client memory, and the tap racing the
// streaming thread.
#include "grabfilter/grab_channel.h"
#include "grabfilter/grab_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Atomic because the racing test increments it from its streaming thread while the test thread
// owns the final check.
std::atomic<int> g_calls{0};
void CountCall() { ++g_calls; }

// Leaves hasCapacity false, so a buffer command built with this alone exercises the
// missing-capacity answer.
GrabRequest Request(const IID& command, void* value = nullptr)
{
    GrabRequest r;
    r.command = &command;
    r.value = value;
    return r;
}

GrabRequest BufferRequest(const IID& command, void* buffer, std::size_t capacity)
{
    GrabRequest r = Request(command, buffer);
    r.capacity = capacity;
    r.hasCapacity = true;
    return r;
}

GrabRequest CallbackRequest(const IID& command, GrabCallback callback)
{
    GrabRequest r = Request(command);
    r.callback = callback;
    return r;
}

class GrabTapTest : public ::testing::Test {
protected:
    // The counter is global because a GrabCallback carries no context, so counts from an earlier
    // test must be cleared here.
    void SetUp() override { g_calls = 0; }

    // The sample and the client memory start with different fill bytes, so a byte that was copied
    // can be told from one that was left alone.
    std::vector<BYTE> sample = std::vector<BYTE>(64, 0x5A);
    std::vector<BYTE> client = std::vector<BYTE>(64, 0xEE);
    DWORD length = 0xDEADBEEF;
    GrabTap tap;
};

struct ResultCase {
    const char* what;
    GrabRequest request;
    HRESULT expected;
};

// Only the addresses of these matter: the results table hands them to the channel but never offers
// a sample, so nothing is written through them.
DWORD g_slot;
BYTE g_buffer[16];

}  // namespace

TEST(GrabChannelTest, CommandResults)
{
    // The last two rows show the order of the checks: an unknown identifier answers E_NOINTERFACE
    // whether its value is set or null, because the lookup comes before any look at the value.
    const ResultCase cases[] = {
        {"grab on, null value", Request(IID_CaptureInGrabOn), S_OK},
        {"grab off, null value", Request(IID_VBIInGrabOff), S_OK},
        {"grab on, any value", Request(IID_PreviewInGrabOn, &g_slot), S_OK},
        {"buffer, null", BufferRequest(IID_CaptureInBuffer, nullptr, 16), E_POINTER},
        {"buffer, null, no capacity", Request(IID_StillImageInBuffer), E_POINTER},
        {"buffer without capacity", Request(IID_CaptureInBuffer, g_buffer), E_INVALIDARG},
        {"buffer with capacity", BufferRequest(IID_VBIInBuffer, g_buffer, sizeof g_buffer), S_OK},
        {"length, null", Request(IID_PreviewInLength), E_POINTER},
        {"length", Request(IID_CaptureInLength, &g_slot), S_OK},
        {"callback, null", Request(IID_CaptureInCallback), E_POINTER},
        {"callback given data", Request(IID_CaptureInCallback, &g_slot), E_INVALIDARG},
        {"callback", CallbackRequest(IID_StillImageInCallback, CountCall), S_OK},
        {"unknown identifier", Request(CLSID_QuilBase, &g_slot), E_NOINTERFACE},
        {"unknown identifier, null value", Request(GUID_NULL), E_NOINTERFACE},
    };
    for (const ResultCase& c : cases) {
        // A new channel for each row keeps a setting accepted by one case from influencing the
        // next.
        GrabChannel channel;
        EXPECT_EQ(channel.Execute(c.request), c.expected) << c.what;
    }
    GrabChannel channel;
    // A default request has a null command pointer, which is refused before the identifier lookup
    // could dereference it.
    GrabRequest noCommand;
    EXPECT_EQ(channel.Execute(noCommand), E_POINTER);
}

TEST(GrabChannelTest, EachIdentifierReachesItsOwnStream)
{
    struct StreamIds {
        GrabStream stream;
        const IID& buffer;
        const IID& length;
        const IID& on;
        const IID& off;
        const IID& callback;
    };
    const StreamIds streams[] = {
        {GrabStream::Preview, IID_PreviewInBuffer, IID_PreviewInLength, IID_PreviewInGrabOn, IID_PreviewInGrabOff,
         IID_PreviewInCallback},
        {GrabStream::Capture, IID_CaptureInBuffer, IID_CaptureInLength, IID_CaptureInGrabOn, IID_CaptureInGrabOff,
         IID_CaptureInCallback},
        {GrabStream::StillImage, IID_StillImageInBuffer, IID_StillImageInLength, IID_StillImageInGrabOn,
         IID_StillImageInGrabOff, IID_StillImageInCallback},
        {GrabStream::VBI, IID_VBIInBuffer, IID_VBIInLength, IID_VBIInGrabOn, IID_VBIInGrabOff, IID_VBIInCallback},
    };
    const BYTE data[4] = {1, 2, 3, 4};
    for (const StreamIds& s : streams) {
        GrabChannel channel;
        BYTE buffer[4] = {};
        DWORD length = 0;
        g_calls = 0;
        ASSERT_EQ(channel.Execute(BufferRequest(s.buffer, buffer, sizeof buffer)), S_OK);
        ASSERT_EQ(channel.Execute(Request(s.length, &length)), S_OK);
        ASSERT_EQ(channel.Execute(CallbackRequest(s.callback, CountCall)), S_OK);
        ASSERT_EQ(channel.Execute(Request(s.on)), S_OK);

        // The same sample goes to all four taps, but only the one under test is on. A command
        // routed to the wrong stream would show up as a wrong flag, an unwritten buffer or length,
        // or a call count other than 1.
        for (int other = 0; other < kGrabStreamCount; ++other) {
            GrabTap& tap = channel.Tap(static_cast<GrabStream>(other));
            EXPECT_EQ(tap.IsOn(), static_cast<GrabStream>(other) == s.stream);
            tap.Offer(data, sizeof data);
        }
        EXPECT_EQ(length, 4u);
        EXPECT_TRUE(std::equal(buffer, buffer + 4, data));
        EXPECT_EQ(g_calls, 1);

        ASSERT_EQ(channel.Execute(Request(s.off)), S_OK);
        EXPECT_FALSE(channel.Tap(s.stream).IsOn());
    }
}

TEST(GrabChannelTest, RefusedNullBufferKeepsTheOneBefore)
{
    GrabChannel channel;
    BYTE buffer[4] = {};
    ASSERT_EQ(channel.Execute(BufferRequest(IID_CaptureInBuffer, buffer, sizeof buffer)), S_OK);
    // The null is refused before SetBuffer runs, so the tap still holds the first pointer with its
    // capacity of 4 and the four-byte sample below lands there.
    ASSERT_EQ(channel.Execute(BufferRequest(IID_CaptureInBuffer, nullptr, 4)), E_POINTER);
    ASSERT_EQ(channel.Execute(Request(IID_CaptureInGrabOn)), S_OK);
    const BYTE data[4] = {9, 8, 7, 6};
    channel.Tap(GrabStream::Capture).Offer(data, sizeof data);
    EXPECT_TRUE(std::equal(buffer, buffer + 4, data));
}

TEST_F(GrabTapTest, OffLeavesClientMemoryAlone)
{
    tap.SetBuffer(client.data(), client.size());
    tap.SetLengthSlot(&length);
    tap.SetCallback(CountCall);
    // Everything is configured except the flag, so Offer returns at its first check, before the
    // length slot, the buffer or the callback is reached.
    tap.Offer(sample.data(), sample.size());
    EXPECT_TRUE(std::all_of(client.begin(), client.end(), [](BYTE b) { return b == 0xEE; }));
    EXPECT_EQ(length, 0xDEADBEEFu);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(GrabTapTest, CopiesEverySampleWhileOn)
{
    tap.SetBuffer(client.data(), client.size());
    tap.SetLengthSlot(&length);
    tap.SetCallback(CountCall);
    tap.SetOn(true);
    for (BYTE fill : {BYTE{1}, BYTE{2}, BYTE{3}}) {
        // Each 40-byte frame goes into a 64-byte buffer: bytes 0 to 39 take the new fill, and byte
        // 40 must keep 0xEE, which catches a copy that runs past the sample's length.
        std::vector<BYTE> frame(40, fill);
        tap.Offer(frame.data(), frame.size());
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), client.begin()));
        EXPECT_EQ(client[40], 0xEE);
        EXPECT_EQ(length, 40u);
    }
    EXPECT_EQ(g_calls, 3);
}

TEST_F(GrabTapTest, BufferWithoutLengthSlotStillFillsAndSignals)
{
    tap.SetBuffer(client.data(), client.size());
    tap.SetCallback(CountCall);
    tap.SetOn(true);
    // The sample is exactly as long as the buffer, 64 bytes each. Only a larger one is refused, so
    // this one is copied whole.
    tap.Offer(sample.data(), sample.size());
    EXPECT_EQ(client, sample);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(GrabTapTest, LengthAndCallbackWithoutBuffer)
{
    tap.SetLengthSlot(&length);
    tap.SetCallback(CountCall);
    tap.SetOn(true);
    // With no buffer set, the capacity check is skipped along with the copy. The capacity is still
    // 0 here, yet 17 bytes are not refused and the callback runs.
    tap.Offer(sample.data(), 17);
    EXPECT_EQ(length, 17u);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(GrabTapTest, SampleLargerThanTheBufferIsRefused)
{
    // The tap is told 32 although the vector holds 64, so an overrun would land in memory the test
    // can inspect.
    tap.SetBuffer(client.data(), 32);
    tap.SetLengthSlot(&length);
    tap.SetCallback(CountCall);
    tap.SetOn(true);

    // One byte too many: 33 > 32 makes Offer return after storing the length but before the copy
    // and the callback.
    tap.Offer(sample.data(), 33);
    EXPECT_EQ(length, 33u) << "the client learns the size it needs";
    EXPECT_TRUE(std::all_of(client.begin(), client.end(), [](BYTE b) { return b == 0xEE; }));
    EXPECT_EQ(g_calls, 0) << "nothing was grabbed";

    // The refusal leaves the tap on and configured, so the next sample that fits is grabbed
    // normally.
    tap.Offer(sample.data(), 32);
    EXPECT_EQ(length, 32u);
    EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 32, client.begin()));
    EXPECT_EQ(client[32], 0xEE);
    EXPECT_EQ(g_calls, 1);
}

namespace {
// The callback takes no arguments, so it has to find its tap through a global that the test sets
// first.
GrabTap* g_selfStoppingTap = nullptr;
void StopOwnTap()
{
    ++g_calls;
    g_selfStoppingTap->SetOn(false);
}
}  // namespace

TEST_F(GrabTapTest, CallbackMayTurnItsOwnTapOff)
{
    g_selfStoppingTap = &tap;
    tap.SetBuffer(client.data(), client.size());
    tap.SetCallback(StopOwnTap);
    tap.SetOn(true);
    // The first offer copies, then calls back into SetOn(false), which takes the mutex this thread
    // already holds. The second offer finds the flag cleared and returns, leaving the count at 1.
    tap.Offer(sample.data(), sample.size());
    tap.Offer(sample.data(), sample.size());
    EXPECT_EQ(g_calls, 1);
    EXPECT_FALSE(tap.IsOn());
}

// The client frees its buffer right after turning the tap off or handing
// over a new one; a copy that lands later would write into freed memory
// (the sanitizer build reports it) or over the poison checked here.
TEST_F(GrabTapTest, NoWriteLandsAfterOffOrBufferChangeReturns)
{
    std::atomic<long> offers{0};
    std::jthread streaming([&](std::stop_token stop) {
        std::vector<BYTE> frame(4096, 0x11);
        while (!stop.stop_requested()) {
            tap.Offer(frame.data(), frame.size());
            // Counts every return from Offer, including those that found the tap off, so waiting
            // on this counter also makes progress while nothing is being copied.
            ++offers;
        }
    });

    // Waits for a number of further offers counted from now, whatever the total has reached.
    auto waitForOffers = [&](long count) {
        long target = offers + count;
        while (offers < target) std::this_thread::yield();
    };

    tap.SetLengthSlot(&length);
    tap.SetCallback(CountCall);
    for (int round = 0; round < 300; ++round) {
        auto buffer = std::make_unique<BYTE[]>(4096);
        auto spare = std::make_unique<BYTE[]>(4096);
        tap.SetBuffer(buffer.get(), 4096);
        tap.SetOn(true);
        // Waiting for 0, 1 or 2 offers in turn varies how far the streaming thread has got when
        // the tap is changed.
        waitForOffers(round % 3);
        // Odd rounds replace the buffer while the tap stays on; even rounds turn the tap off.
        // Either call must be enough on its own to end the use of the old buffer.
        if (round % 2) {
            tap.SetBuffer(spare.get(), 4096);
        } else {
            tap.SetOn(false);
        }
        // Poisoned only after the setter has returned, so a late copy would show as 0x11 among the
        // 0xEE bytes.
        std::fill_n(buffer.get(), 4096, BYTE{0xEE});
        // Two offers, because the first one counted may have begun before the poison was written;
        // the second then starts and ends after it.
        waitForOffers(2);
        ASSERT_TRUE(std::all_of(buffer.get(), buffer.get() + 4096, [](BYTE b) { return b == 0xEE; }))
            << "round " << round;
        // After an odd round the tap is still on and filling the spare buffer, so it must be off
        // before either buffer is freed. After an even round this changes nothing.
        tap.SetOn(false);
        buffer.reset();
        spare.reset();
    }
    streaming.request_stop();
    streaming.join();
    // Guards against a run in which no copy ever took place, which would pass the poison checks
    // without testing anything.
    EXPECT_GT(g_calls, 0);
}
