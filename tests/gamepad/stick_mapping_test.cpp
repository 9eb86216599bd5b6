// The stick's dead zone and its mapping to a speed and a turn rate.

#include <gtest/gtest.h>

#include <cmath>

#include "gamepad/stick_mapping.hpp"

using namespace gamepad;

TEST(AxisValue, EndsAndCentre) {
    EXPECT_EQ(axis_value(-32768), -1.0);
    EXPECT_EQ(axis_value(32767), 1.0);
    EXPECT_EQ(axis_value(0), 0.0);
    EXPECT_NEAR(axis_value(16384), 0.5, 1e-4);
}

TEST(ShapeStick, DeadZoneAndStretch) {
    struct row {
        stick raw;
        double dead_zone;
        stick shaped;
    };
    const double d = std::sqrt(0.5);
    const row rows[] = {
        {{0, 0}, 0.15, {0, 0}},
        // Within the dead zone, along an axis and diagonally.
        {{0.14, 0}, 0.15, {0, 0}},
        {{0.1, -0.1}, 0.15, {0, 0}},
        {{0, 0.15}, 0.15, {0, 0}},
        // Beyond it the travel is stretched: half way between the zone's edge and the end is 0.5.
        {{0, -0.575}, 0.15, {0, -0.5}},
        {{0.575, 0}, 0.15, {0.5, 0}},
        // Full deflection is 1, also in a corner of a square gate (kept on the disc).
        {{0, -1}, 0.15, {0, -1}},
        {{-1, -1}, 0.15, {-d, -d}},
        {{1, 1}, 0, {d, d}},
        // Without a dead zone the stick is taken as it is.
        {{0.3, -0.4}, 0, {0.3, -0.4}},
    };
    for (const row& r : rows) {
        const stick s = shape_stick(r.raw, r.dead_zone);
        EXPECT_NEAR(s.x, r.shaped.x, 1e-9) << r.raw.x << "," << r.raw.y;
        EXPECT_NEAR(s.y, r.shaped.y, 1e-9) << r.raw.x << "," << r.raw.y;
    }
}

TEST(TargetFor, OnScreenPadZones) {
    struct row {
        stick s;
        drive_target expected;
    };
    const double d = std::sqrt(0.5);
    const row rows[] = {
        {{0, 0}, {0, 0}},
        {{0, -1}, {0.3, 0}},             // full forward
        {{0, 1}, {-0.3, 0}},             // full back
        {{-1, 0}, {0, 45}},              // left wedge: spin counter-clockwise
        {{1, 0}, {0, -45}},              // right wedge: clockwise
        {{-d, -d}, {0.3 * d, 45 * d}},   // forward left turns left
        {{d, -d}, {0.3 * d, -45 * d}},   // forward right turns right
        {{-d, d}, {-0.3 * d, -45 * d}},  // back left: the turn's sign reverses
        {{d, d}, {-0.3 * d, 45 * d}},    // back right
        {{-0.5, -0.2}, {0.06, 22.5}},    // above the wedge: 0.2 > 0.35 * 0.5
        {{-0.5, -0.17}, {0, 22.5}},      // inside the wedge: 0.17 < 0.175
        {{-0.5, 0.17}, {0, 22.5}},       // inside the wedge below the centre: no reversal
    };
    for (const row& r : rows) {
        const drive_target t = target_for(r.s, on_screen_pad_limits);
        EXPECT_NEAR(t.speed, r.expected.speed, 1e-12) << r.s.x << "," << r.s.y;
        EXPECT_NEAR(t.turn_rate, r.expected.turn_rate, 1e-12) << r.s.x << "," << r.s.y;
    }
    // A centred stick commands plain zeros, never -0.
    const drive_target zero = target_for({0, 0}, on_screen_pad_limits);
    EXPECT_FALSE(std::signbit(zero.speed));
    EXPECT_FALSE(std::signbit(zero.turn_rate));
}

TEST(TargetFor, LimitsScale) {
    const drive_target t = target_for({0, -1}, {1.1, 45});
    EXPECT_DOUBLE_EQ(t.speed, 1.1);
    EXPECT_DOUBLE_EQ(target_for({-1, 0}, {1.1, 30}).turn_rate, 30);
}
