#include "teleop_drive.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "teleop_status.hpp"

namespace {

using namespace std::chrono_literals;
using zq4ctl::command_source;
using zq4ctl::drive_command;
using zq4ctl::drive_limits;
using zq4ctl::pad_reading;
using zq4ctl::teleop_drive;
using zq4ctl::teleop_key;
using k = zq4ctl::teleop_key;

const drive_limits defaults{1.1, 0.7853982};  // the chassis's default speed parameters
const teleop_drive::clock::time_point t0{};

drive_command after(const std::vector<teleop_key>& keys, drive_limits limits = defaults) {
    teleop_drive drive(limits, std::nullopt, t0);
    for (const teleop_key key : keys) drive.press(key, t0);
    return drive.step({}, t0);
}

TEST(TeleopDrive, KeysStepWithinTheLimits) {
    struct step_case {
        std::vector<teleop_key> keys;
        double v;
        double w;
    };
    const std::vector<teleop_key> many_up(40, k::faster);
    const std::vector<teleop_key> many_left(40, k::turn_left);
    const std::vector<teleop_key> many_down(40, k::slower);
    const step_case cases[] = {
        {{k::faster, k::faster, k::faster}, 0.15, 0},
        {{k::slower}, -0.05, 0},
        {{k::turn_left, k::turn_right, k::turn_right}, 0, -0.1},
        {{k::faster, k::turn_left, k::stop}, 0, 0},
        {{k::faster, k::other}, 0.05, 0},
        {many_up, 1.1, 0},  // the max_linear_speed, not 40 steps
        {many_down, -1.1, 0},
        {many_left, 0, 0.7853982},  // 0.785, not 0.8
    };
    for (const auto& c : cases) {
        const drive_command command = after(c.keys);
        EXPECT_NEAR(command.v, c.v, 1e-12);
        EXPECT_NEAR(command.w, c.w, 1e-12);
    }
    // Back from the limit by one step each, and to exactly zero after as many steps back.
    std::vector<teleop_key> there_and_back(25, k::faster);
    there_and_back.insert(there_and_back.end(), 22, k::slower);
    EXPECT_EQ(after(there_and_back).v, 0.0);
    // No speed at all when the parameters allow none (or are nonsense).
    EXPECT_TRUE(after({k::faster, k::turn_left}, {0, -1}).standing());
}

TEST(TeleopDrive, QuitIsReported) {
    teleop_drive drive(defaults, std::nullopt, t0);
    EXPECT_TRUE(drive.press(k::faster, t0));
    EXPECT_FALSE(drive.press(k::quit, t0));
}

TEST(TeleopDrive, StopsWhenNoKeyComesForTheTimeOut) {
    teleop_drive drive(defaults, 2s, t0);
    drive.press(k::faster, t0);
    EXPECT_EQ(drive.step({}, t0 + 1s).v, 0.05);
    EXPECT_EQ(drive.time_left(t0 + 1500ms), 500ms);
    drive.press(k::other, t0 + 1s);  // any key starts it again
    EXPECT_EQ(drive.step({}, t0 + 2900ms).v, 0.05);
    EXPECT_FALSE(drive.timed_out());
    EXPECT_TRUE(drive.step({}, t0 + 3s).standing());
    EXPECT_TRUE(drive.timed_out());
    // Stopped for good: the next key starts from zero.
    drive.press(k::faster, t0 + 10s);
    EXPECT_EQ(drive.step({}, t0 + 10s).v, 0.05);
    EXPECT_FALSE(drive.timed_out());

    // Held: no time-out at all.
    teleop_drive held(defaults, std::nullopt, t0);
    held.press(k::faster, t0);
    EXPECT_EQ(held.step({}, t0 + 1h).v, 0.05);
    EXPECT_FALSE(held.time_left(t0 + 1h));
}

TEST(TeleopDrive, AnEngagedPadTakesOverAndItsReleaseStops) {
    teleop_drive drive(defaults, 2s, t0);
    drive.press(k::faster, t0);
    drive.press(k::faster, t0);
    pad_reading pad;
    pad.connected = true;
    EXPECT_EQ(drive.step(pad, t0).v, 0.1);  // connected, deadman not held: the keys drive

    pad.engaged = true;
    pad.v = 0.3;
    pad.w = -5;  // beyond the limit
    drive_command command = drive.step(pad, t0 + 50ms);
    EXPECT_EQ(command.v, 0.3);
    EXPECT_EQ(command.w, -0.7853982);
    EXPECT_EQ(drive.source(), command_source::pad);
    drive.press(k::faster, t0 + 60ms);  // the keys do not steer the pad's command
    EXPECT_EQ(drive.step(pad, t0 + 100ms).v, 0.3);

    // Released: standing at once, and the keys' earlier speed does not come back.
    pad.engaged = false;
    EXPECT_TRUE(drive.step(pad, t0 + 150ms).standing());
    EXPECT_TRUE(drive.step(pad, t0 + 200ms).standing());
    EXPECT_EQ(drive.source(), command_source::keyboard);
    drive.press(k::faster, t0 + 250ms);
    EXPECT_EQ(drive.step(pad, t0 + 250ms).v, 0.05);
}

TEST(TeleopStatus, FitsTheTerminalWithoutBreakingACharacter) {
    EXPECT_EQ(zq4ctl::fit_to_width("abcdef", 0), "abcdef");
    EXPECT_EQ(zq4ctl::fit_to_width("abcdef", 7), "abcdef");
    EXPECT_EQ(zq4ctl::fit_to_width("abcdef", 6), "abcde");
    EXPECT_EQ(zq4ctl::fit_to_width("ab\xc3\xa9z", 4), "ab");  // not half of the é
}

}  // namespace
