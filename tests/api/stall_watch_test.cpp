// When a moving action's progress counts as stalled.

#include "internal/stall_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace api = korvane::api;
using namespace std::chrono_literals;

namespace {

struct reading {
    std::chrono::milliseconds at;  // since the move started moving
    double progress;
    bool stalled;  // expected
};

struct sequence {
    std::string name;
    std::vector<reading> readings;
};

TEST(StallWatch, ProgressThatStandsStillForFiveSecondsIsStalled) {
    const sequence cases[] = {
        {"no progress at all",
         {{50ms, 0, false}, {4950ms, 0, false}, {5000ms, 0, true}, {6000ms, 0, true}}},
        {"progress that stops after a while",
         {{1000ms, 0.2, false}, {5900ms, 0.2, false}, {6000ms, 0.2, true}}},
        {"slow progress is progress",
         {{4000ms, 1e-9, false}, {8000ms, 2e-9, false}, {12000ms, 3e-9, false}}},
        {"a step back is a change too", {{4000ms, 0.5, false}, {8000ms, 0.4, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = api::stall_watch::clock::now();
        api::stall_watch watch;
        watch.restart(0, start);
        for (const auto& r : c.readings) {
            SCOPED_TRACE(r.at.count());
            EXPECT_EQ(watch.stalled(r.progress, start + r.at), r.stalled);
        }
    }
}

TEST(StallWatch, RestartingForgetsTheTimeStoodStill) {
    const auto start = api::stall_watch::clock::now();
    api::stall_watch watch;
    watch.restart(0.3, start);
    EXPECT_FALSE(watch.stalled(0.3, start + 4s));
    // A pause of a minute, then the move goes on from the same progress.
    watch.restart(0.3, start + 64s);
    EXPECT_FALSE(watch.stalled(0.3, start + 68s));
    EXPECT_TRUE(watch.stalled(0.3, start + 69s));
}

}  // namespace
