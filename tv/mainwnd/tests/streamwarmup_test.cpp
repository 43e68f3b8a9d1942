// The viewer's early stream open against a device service on an emulated
// box in this process.
#include "tv/mainwnd/streamwarmup.h"

#include "testing/service_fixture.h"

#include "service/stream_formats.h"

#include <atomic>

namespace quil::svc::test {
namespace {

using StreamWarmupTest = ServiceTest;

TEST_F(StreamWarmupTest, OpensThePreviewFormatAndHandsTheStreamOver)
{
    auto format = CStreamWarmup::PreviewFormat(640, 480);
    ASSERT_TRUE(format);
    CStreamWarmup warmup(*format);
    ASSERT_TRUE(WaitFor([&] { return warmup.Holding(); })) << "the stream was not opened";
    EXPECT_TRUE(server->Streaming());

    // The preview joins the running stream in the same format, not refused
    // as busy, and keeps it when the warm-up lets go.
    std::atomic<int> frames{0};
    auto preview = Connect();
    ServiceClient::StreamHandlers handlers;
    handlers.onFrame = [&](FrameMsg&) { ++frames; };
    ASSERT_EQ(preview->OpenStream(FirstDevice(), *format, handlers), STATUS_SUCCESS);
    EXPECT_EQ(server->StreamClientCount(), 2u);
    warmup.Release();
    EXPECT_FALSE(warmup.Holding());
    EXPECT_EQ(server->StreamClientCount(), 1u);
    const int before = frames;
    EXPECT_TRUE(WaitFor([&] { return frames > before + 2; })) << "the stream stopped with the warm-up";
    preview->CloseStream();
}

TEST_F(StreamWarmupTest, NothingIsHeldForASizeWithoutAFormatOrABoxBusyInAnother)
{
    EXPECT_FALSE(CStreamWarmup::PreviewFormat(500, 300));

    auto other = Connect();
    auto rgb = FindStreamFormat(FormatKind::Rgb24, 320, 240);
    ASSERT_TRUE(rgb);
    ASSERT_EQ(other->OpenStream(FirstDevice(), static_cast<std::uint32_t>(*rgb), {}), STATUS_SUCCESS);
    {
        CStreamWarmup warmup(*CStreamWarmup::PreviewFormat(320, 240));
        // Releasing waits for the open's answer, which is the refusal.
        warmup.Release();
        EXPECT_FALSE(warmup.Holding());
    }
    EXPECT_EQ(server->StreamClientCount(), 1u);
    other->CloseStream();
    EXPECT_FALSE(server->Streaming());
}

TEST_F(StreamWarmupTest, ReleasedBeforeTheOpenEndsLeavesNoStream)
{
    {
        CStreamWarmup warmup(*CStreamWarmup::PreviewFormat(320, 240));
    }
    EXPECT_TRUE(WaitFor([&] { return !server->Streaming(); })) << "a stream outlived its warm-up";
}

}  // namespace
}  // namespace quil::svc::test
