/*
 * Tests ProgressEstimate, which StartFile seeds with a start wall time, the file's duration and
 * the media seconds still to come after it. Update then feeds it wall-time and position pairs, and
 * it reports speed, file and batch seconds left, and percent. FinishFile closes a file while the
 * learnt speed carries into the next StartFile. FormatDuration turns seconds into clock text.
 */
#include "ProgressEstimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An encoder that reports its position every `step` seconds of wall time at
// `speed` × real time, with the first report after `startup` seconds.
struct ScriptedFeed {
    // Media seconds encoded per wall-clock second.
    double speed;
    double step;
    double startup;
};

// Zero until startup, then linear: speed 2.4 and startup 0.3 give 6.48 at wall 3.0.
double PositionAt(const ScriptedFeed& feed, double wall) {
    return wall < feed.startup ? 0.0 : (wall - feed.startup) * feed.speed;
}

TEST(ProgressEstimate, SteadyEncoderGivesTheRightTimeLeftAfterThreeSeconds) {
    struct Case {
        ScriptedFeed feed;
        double duration;
        double after;
    };
    // The third field is the media left after this file, so the batch adds after/speed; 0 makes
    // batch and file equal.
    const Case cases[] = {
        {{2.4, 0.5, 0.3}, 120, 300},
        {{0.5, 1.0, 0.8}, 60, 0},
        {{8.0, 0.25, 0.2}, 600, 30},
        {{1.0, 0.5, 0.0}, 45, 45},
    };
    for (const Case& c : cases) {
        ProgressEstimate estimate;
        // Updates pass 100 + wall, so only time since the start wall time matters.
        estimate.StartFile(100.0, c.duration, c.after);
        double wall = 0;
        // The 1e-9 slack keeps the report at exactly 3.0 despite accumulated rounding; the loop
        // exits one step past the last report.
        for (; wall < 3.0 + 1e-9; wall += c.feed.step)
            estimate.Update(100.0 + wall, PositionAt(c.feed, wall));
        wall -= c.feed.step;
        const double position = PositionAt(c.feed, wall);
        // First case: last report at 3.0, position 6.48, file left (120 - 6.48) / 2.4 ≈ 47.3,
        // batch 47.3 + 300 / 2.4 ≈ 172.3.
        const double fileLeft = (c.duration - position) / c.feed.speed;
        const double batchLeft = fileLeft + c.after / c.feed.speed;
        SCOPED_TRACE(c.feed.speed);
        EXPECT_NEAR(estimate.Speed(), c.feed.speed, c.feed.speed * 0.10);
        EXPECT_NEAR(estimate.FileSecondsLeft(), fileLeft, fileLeft * 0.10);
        EXPECT_NEAR(estimate.BatchSecondsLeft(), batchLeft, batchLeft * 0.10);
    }
}

TEST(ProgressEstimate, StallDoesNotMakeTheTimeLeftJump) {
    ProgressEstimate estimate;
    estimate.StartFile(0, 300, 600);
    double wall = 0;
    for (; wall <= 5.0; wall += 0.5)
        estimate.Update(wall, wall * 2.0);
    const double fileBefore = estimate.FileSecondsLeft();
    const double batchBefore = estimate.BatchSecondsLeft();
    // Twenty seconds of the same position, reported every half second.
    const double stuck = 5.0 * 2.0;
    for (double t = wall; t <= wall + 20.0; t += 0.5) {
        estimate.Update(t, stuck);
        EXPECT_LE(std::abs(estimate.FileSecondsLeft() - fileBefore), 30.0);
        EXPECT_LE(std::abs(estimate.BatchSecondsLeft() - batchBefore), 30.0);
        EXPECT_TRUE(std::isfinite(estimate.BatchSecondsLeft()));
        EXPECT_GE(estimate.FileSecondsLeft(), 0.0);
    }
    // Work resumes: the estimate goes on from where it was, not from zero.
    estimate.Update(wall + 21.0, stuck + 2.0);
    EXPECT_GT(estimate.Speed(), 0.1);
    EXPECT_LT(estimate.FileSecondsLeft(), fileBefore + 60.0);
}

TEST(ProgressEstimate, FinishedFileGivesZeroAndTheBatchGoesOn) {
    ProgressEstimate estimate;
    estimate.StartFile(0, 10, 20);
    for (double t = 0.5; t <= 4.0; t += 0.5)
        estimate.Update(t, t * 2.5);
    estimate.FinishFile();
    EXPECT_EQ(estimate.FileSecondsLeft(), 0.0);
    EXPECT_EQ(estimate.Percent(), 100);
    EXPECT_NEAR(estimate.BatchSecondsLeft(), 20 / 2.5, 20 / 2.5 * 0.1);
    // The next file starts with the speed learnt on this one.
    estimate.StartFile(4.0, 20, 0);
    // Before any update, the new file's 20 seconds at the learnt 2.5× give about 8 seconds.
    EXPECT_NEAR(estimate.FileSecondsLeft(), 20 / 2.5, 20 / 2.5 * 0.1);
    estimate.Update(5.0, 2.5);
    estimate.FinishFile();
    EXPECT_EQ(estimate.BatchSecondsLeft(), 0.0);
}

TEST(ProgressEstimate, NonsenseInputNeverGivesNegativeOrInfiniteTimes) {
    struct Step {
        double wall;
        double position;
    };
    const Step steps[] = {{0, 0},   {0, 5},   {-3, 1},  {1, -4},       {2, 1e9},
                          {2, NAN}, {NAN, 1}, {3, 0.5}, {1e12, 1e-12}, {INFINITY, 2}};
    ProgressEstimate estimate;
    // A negative remainder, time running backwards, NaN and infinity must all still give finite,
    // non-negative times and a percent within 0 to 100.
    estimate.StartFile(0, 30, -5);
    // No speed before updates, yet the time left is still finite.
    EXPECT_EQ(estimate.Speed(), 0.0);
    EXPECT_TRUE(std::isfinite(estimate.FileSecondsLeft()));
    for (const Step& step : steps) {
        estimate.Update(step.wall, step.position);
        for (double value :
             {estimate.Speed(), estimate.FileSecondsLeft(), estimate.BatchSecondsLeft()}) {
            EXPECT_TRUE(std::isfinite(value));
            EXPECT_GE(value, 0.0);
        }
        EXPECT_GE(estimate.Percent(), 0);
        EXPECT_LE(estimate.Percent(), 100);
    }
}

TEST(ProgressEstimate, DurationsAreWrittenAsClockTimes) {
    // Rounds to the nearest second (41.6 gives 0:42), uses m:ss under an hour and h:mm:ss from an
    // hour, and shows negative, infinite or NaN input as 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {41, "0:41"}, {41.6, "0:42"},     {190, "3:10"},
        {3723, "1:02:03"}, {-5, "0:00"}, {INFINITY, "0:00"}, {NAN, "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

} // namespace
