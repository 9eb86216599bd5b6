#include "korvane/zq4/odometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "atomic_odometry.hpp"

namespace {

using korvane::odometry_t;

void expect_near(const odometry_t& got, const odometry_t& want, double tolerance) {
    EXPECT_NEAR(got.s, want.s, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.theta, want.theta, tolerance);
    EXPECT_NEAR(got.vx, want.vx, tolerance);
    EXPECT_NEAR(got.vy, want.vy, tolerance);
    EXPECT_NEAR(got.w, want.w, tolerance);
}

TEST(Odometry, Increments) {
    const double spin = 0.2 / 0.41;
    // Left turn on an arc: radius 1 m, a quarter turn at the axle midpoint.
    const double quarter = std::numbers::pi / 2;
    const double dl = (1 - 0.205) * quarter;
    const double dr = (1 + 0.205) * quarter;
    struct increment_case {
        std::string name;
        odometry_t got;
        odometry_t want;
    };
    const increment_case cases[] = {
        {"straight",
         korvane::odometry_increment(0.41, 0.1, 0.1, 0.05),
         {0.1, 0, 0.1, 0, 0, 2, 0, 0}},
        {"backwards",
         korvane::odometry_increment(0.41, -0.1, -0.1, 0.05),
         {0.1, 0, -0.1, 0, 0, -2, 0, 0}},
        {"on the spot",
         korvane::odometry_increment(0.41, -0.1, 0.1, 0.5),
         {0, spin, 0, 0, spin, 0, 0, spin / 0.5}},
        {"quarter circle to the left",
         korvane::odometry_increment(0.41, dl, dr, 1),
         {quarter, quarter, 1, 1, quarter, 1, 1, quarter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(c.got, c.want, 1e-12);
    }
}

TEST(Odometry, AddIncrementTurnsIntoThePoseFrame) {
    odometry_t pose{};
    pose.theta = std::numbers::pi / 2;
    pose.x = 3;
    odometry_t step{};
    step.s = 1;
    step.x = 1;
    step.vx = 4;
    const odometry_t r = korvane::add_increment(pose, step);
    expect_near(r, {1, 0, 3, 1, std::numbers::pi / 2, 4, 0, 0}, 1e-12);
}

TEST(Odometry, RelativeTo) {
    const odometry_t p{5, 2, 1, 2, 0.7, 0.3, 0.1, 0.2};
    expect_near(korvane::relative_to(p, p), {0, 0, 0, 0, 0, 0.3, 0.1, 0.2}, 1e-12);

    // An origin at (1, 1) facing left: a pose at (1, 3) lies 2 m ahead of it.
    const odometry_t origin{1, 0.5, 1, 1, std::numbers::pi / 2, 0, 0, 0};
    const odometry_t pose{3, 1.5, 1, 3, std::numbers::pi, 1, 0, 0};
    expect_near(korvane::relative_to(pose, origin), {2, 1, 2, 0, std::numbers::pi / 2, 1, 0, 0},
                1e-12);
}

TEST(Odometry, FullCircleOfSmallSteps) {
    // 200 steps on a circle of radius 0.5 m: back at the start, heading 2 pi, s the perimeter.
    const double radius = 0.5;
    const double step_angle = 2 * std::numbers::pi / 200;
    odometry_t pose{};
    for (int i = 0; i < 200; ++i) {
        pose = korvane::add_increment(
            pose, korvane::odometry_increment(0.41, (radius - 0.205) * step_angle,
                                              (radius + 0.205) * step_angle, 0.05));
    }
    EXPECT_NEAR(pose.x, 0, 1e-9);
    EXPECT_NEAR(pose.y, 0, 1e-9);
    EXPECT_NEAR(pose.theta, 2 * std::numbers::pi, 1e-9);
    EXPECT_NEAR(pose.s, 2 * std::numbers::pi * radius, 1e-9);
    EXPECT_NEAR(pose.a, 2 * std::numbers::pi, 1e-9);
}

TEST(Odometry, AtomicRecordGivesWholeSnapshots) {
    // One writer advancing straight ahead; readers must never see s and x disagree.
    korvane::zq4::atomic_odometry record;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const odometry_t step = korvane::odometry_increment(0.41, 0.01, 0.01, 0.05);
        for (int i = 0; i < 20000; ++i) record.advance(step);
        done = true;
    });
    int mismatches = 0;
    while (!done) {
        const odometry_t r = record.load();
        if (r.s != r.x) ++mismatches;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_NEAR(record.load().x, 200, 1e-6);
}

}  // namespace
