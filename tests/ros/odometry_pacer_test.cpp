// Which odometry samples go out: every new one, never one twice, at most the odometry rate.

#include <gtest/gtest.h>

#include <vector>

#include "odometry_pacer.hpp"

namespace {

using namespace std::chrono_literals;
using zq4ros::odometry_pacer;
using clock = odometry_pacer::clock;

const clock::time_point t0 = clock::time_point{} + 1h;

TEST(OdometryPacer, EachNewSampleOnceNoneWithoutATime) {
    odometry_pacer pacer(20ms);  // 50 Hz, above the 20 Hz of the samples
    EXPECT_FALSE(pacer.take(clock::time_point{}));
    EXPECT_TRUE(pacer.take(t0));
    EXPECT_FALSE(pacer.take(t0));  // the same sample read again
    EXPECT_TRUE(pacer.take(t0 + 50ms));
    EXPECT_FALSE(pacer.take(t0 + 40ms));  // older than one published
    EXPECT_TRUE(pacer.take(t0 + 99ms));
    EXPECT_TRUE(pacer.take(t0 + 151ms));
}

TEST(OdometryPacer, TheRateIsAnUpperBoundThatJitterDoesNotHalve) {
    struct row {
        clock::duration period;
        clock::duration spacing;  // of the samples
        clock::duration jitter;   // alternately early and late
        int expected;             // published of 100 samples
    };
    const std::vector<row> rows = {
        {50ms, 50ms, 3ms, 100},  // 20 Hz samples at --odom-rate 20: every one
        {20ms, 50ms, 3ms, 100},  // 50 Hz: every one
        {100ms, 50ms, 3ms, 50},  // 10 Hz: every other one
        {10ms, 1ms, 0ms, 11},    // samples faster than the rate: one per period, and the first
    };
    for (const row& r : rows) {
        odometry_pacer pacer(r.period);
        int published = 0;
        for (int i = 0; i < 100; ++i) {
            const auto jitter = i % 2 == 0 ? r.jitter : -r.jitter;
            published += pacer.take(t0 + i * r.spacing + jitter) ? 1 : 0;
        }
        EXPECT_EQ(published, r.expected) << r.period.count() << " " << r.spacing.count();
    }
}

TEST(OdometryPacer, LooksForTheNextSampleShortlyBeforeItIsDue) {
    odometry_pacer pacer(20ms);
    EXPECT_EQ(pacer.next_look(t0, 1ms), t0 + 1ms);  // no pace known yet
    pacer.take(t0);
    EXPECT_EQ(pacer.next_look(t0 + 1ms, 1ms), t0 + 2ms);
    pacer.take(t0 + 50ms);
    EXPECT_EQ(pacer.next_look(t0 + 51ms, 1ms), t0 + 95ms);    // 5 ms before the next is due
    EXPECT_EQ(pacer.next_look(t0 + 96ms, 1ms), t0 + 97ms);    // then every millisecond
    EXPECT_EQ(pacer.next_look(t0 + 160ms, 1ms), t0 + 170ms);  // stopped: every 10 ms
}

}  // namespace
