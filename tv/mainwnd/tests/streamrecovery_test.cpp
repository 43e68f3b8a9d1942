// The way back from a lost device service, step by step on a made-up clock.
#include "tv/mainwnd/streamrecovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Step = StreamRecovery::Step;

// An outage from the loss to the picture running again: the service is
// probed once a tick until it answers, never rebuilt before, the person
// told once however many attempts fail, and the layout that was up comes
// back whatever came between.
TEST(StreamRecovery, ProbesEachTickUntilTheServiceAnswersThenRebuildsWhatWasUp)
{
    struct Case {
        const char* name;
        PictureState was;
        int failedRebuilds;  // attempts that fail before one holds
    };
    for (const Case& c :
         {Case{"live", {PictureLayout::Live, false}, 0}, Case{"recording layout", {PictureLayout::Recording, false}, 2},
          Case{"paused", {PictureLayout::Live, true}, 1}}) {
        SCOPED_TRACE(c.name);
        StreamRecovery recovery;
        DWORD now = 5000;
        EXPECT_EQ(recovery.Next(now), Step::Nothing) << "nothing lost";
        ASSERT_TRUE(recovery.Lose(c.was));
        EXPECT_TRUE(recovery.IsLost());
        EXPECT_TRUE(recovery.TakeMessage());
        EXPECT_FALSE(recovery.TakeMessage()) << "told once";

        // The service stays away: one probe a tick, nothing else.
        std::vector<Step> steps;
        for (int i = 0; i < 8; ++i, now += StreamRecovery::kTickMs / 4) steps.push_back(recovery.Next(now));
        EXPECT_EQ(steps, (std::vector<Step>{Step::Probe, Step::Nothing, Step::Nothing, Step::Nothing, Step::Probe,
                                            Step::Nothing, Step::Nothing, Step::Nothing}));

        for (int attempt = 0; attempt <= c.failedRebuilds; ++attempt) {
            // A second loss report during the outage (a rebuilt picture lost
            // again) keeps what was up first.
            EXPECT_FALSE(recovery.Lose({PictureLayout::Live, false}));
            recovery.ServiceAnswered();
            ASSERT_EQ(recovery.Next(now), Step::Rebuild);
            recovery.RebuildStarted();
            EXPECT_EQ(recovery.Next(now + 10 * StreamRecovery::kTickMs), Step::Nothing) << "one rebuild at a time";
            EXPECT_EQ(recovery.Was().layout, c.was.layout);
            EXPECT_EQ(recovery.Was().paused, c.was.paused);
            if (attempt < c.failedRebuilds) {
                recovery.RebuildFailed();
                EXPECT_FALSE(recovery.TakeMessage()) << "a failed rebuild tells nobody anew";
                // Not before the service answers again.
                now += StreamRecovery::kTickMs;
                EXPECT_EQ(recovery.Next(now), Step::Probe);
                EXPECT_EQ(recovery.Next(now), Step::Nothing);
            }
        }
        recovery.RebuildSucceeded();
        EXPECT_FALSE(recovery.IsLost());
        EXPECT_EQ(recovery.FailedAttempts(), c.failedRebuilds);
        EXPECT_EQ(recovery.Next(now + 10 * StreamRecovery::kTickMs), Step::Nothing);
    }
}

// A new outage tells the person again, unless the last message is still
// open: boxes never pile up over a service that comes and goes.
TEST(StreamRecovery, EachOutageTellsOnceAndNeverOverAnOpenMessage)
{
    StreamRecovery recovery;
    for (bool closedBetween : {true, false, true}) {
        SCOPED_TRACE(closedBetween);
        ASSERT_TRUE(recovery.Lose({}));
        EXPECT_EQ(recovery.TakeMessage(), true);
        if (closedBetween) recovery.MessageClosed();
        recovery.ServiceAnswered();
        ASSERT_EQ(recovery.Next(0), Step::Rebuild);
        recovery.RebuildStarted();
        recovery.RebuildSucceeded();

        ASSERT_TRUE(recovery.Lose({}));
        EXPECT_EQ(recovery.TakeMessage(), closedBetween);
        recovery.MessageClosed();
        recovery.ServiceAnswered();
        recovery.RebuildStarted();
        recovery.RebuildSucceeded();
    }
}

}  // namespace
