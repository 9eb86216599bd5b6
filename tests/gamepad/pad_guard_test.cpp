// Deadman, turbo and silence: when the pad drives.

#include <gtest/gtest.h>

#include "gamepad/buttons.hpp"
#include "gamepad/environment.hpp"
#include "gamepad/pad_guard.hpp"

using namespace gamepad;

namespace {

// Checks the decision from pad state to drive command as a plain calculation, with no device and
// no clock: hand-built states, settings and a time in nanoseconds go into command_for, and the
// returned status, turbo flag and knob are compared. The remaining tests cover how buttons are
// found by name and how apply_environment turns such names into settings, using a lookup function
// in place of the process environment.
constexpr std::int64_t ms = 1'000'000;

// A connected pad with the stick pushed fully to one end by default, so a centred knob in the
// result comes from the guard and not from an idle stick. With the last input at 0, the time
// handed to command_for is also the length of the silence.
pad_state pad(button_set held, stick left = {0, -1}, std::int64_t last_input = 0) {
    pad_state p;
    p.connected = true;
    p.held = held;
    p.left = left;
    p.last_input_ns = last_input;
    return p;
}

}  // namespace

TEST(PadGuard, WhenThePadDrives) {
    settings turbo_on;
    turbo_on.turbo = button::right_shoulder;
    settings rb_deadman;
    rb_deadman.deadman = button::right_shoulder;
    settings same_button;  // a turbo button that is also the deadman gives no turbo
    same_button.turbo = button::left_shoulder;

    // Held buttons form a bit set, so a row combines several with | and pad(0) holds none.
    const button_set lb = bit(button::left_shoulder);
    const button_set rb = bit(button::right_shoulder);
    struct row {
        const char* what;
        pad_state p;
        settings s;
        std::int64_t now;
        pad_status status;
        bool turbo;
    };
    // The silence limit is inclusive: 500 ms still drives, one nanosecond more is silent. The
    // deadman is judged before silence, so 900 ms without input and nothing held reads as
    // released, not silent.
    const row rows[] = {
        {"no pad", pad_state{}, settings{}, 0, pad_status::no_pad, false},
        {"deadman held", pad(lb), settings{}, 10 * ms, pad_status::driving, false},
        {"deadman released", pad(0), settings{}, 10 * ms, pad_status::released, false},
        {"other button only", pad(rb | bit(button::a)), settings{}, 0, pad_status::released, false},
        {"configured deadman", pad(rb), rb_deadman, 0, pad_status::driving, false},
        {"default deadman not the configured one", pad(lb), rb_deadman, 0, pad_status::released,
         false},
        {"silence of exactly the limit", pad(lb), settings{}, 500 * ms, pad_status::driving, false},
        {"silence beyond the limit", pad(lb), settings{}, 500 * ms + 1, pad_status::silent, false},
        {"silence while released", pad(0), settings{}, 900 * ms, pad_status::released, false},
        {"turbo off by default", pad(lb | rb), settings{}, 0, pad_status::driving, false},
        {"turbo held", pad(lb | rb), turbo_on, 0, pad_status::driving, true},
        {"turbo alone does not drive", pad(rb), turbo_on, 0, pad_status::released, false},
        {"turbo button that is the deadman", pad(lb), same_button, 0, pad_status::driving, false},
    };
    for (const row& r : rows) {
        const pad_command c = command_for(r.p, r.s, r.now);
        EXPECT_EQ(c.status, r.status) << r.what;
        EXPECT_EQ(c.turbo, r.turbo) << r.what;
        // The knob leaves the centre only while driving.
        EXPECT_EQ(c.knob == stick{}, !c.driving()) << r.what;
    }
}

TEST(PadGuard, KnobIsTheShapedStick) {
    settings s;
    s.dead_zone = 0.2;
    const button_set lb = bit(button::left_shoulder);
    // The stick's length here is about 0.14, inside the dead zone of 0.2, so the knob stays
    // exactly at the centre.
    EXPECT_EQ(command_for(pad(lb, {0.1, 0.1}), s, 0).knob, (stick{0, 0}));
    const pad_command c = command_for(pad(lb, {0, 0.6}), s, 0);
    EXPECT_TRUE(c.driving());
    // Travel beyond the dead zone is stretched back over the full range: (0.6 - 0.2) / (1 - 0.2) =
    // 0.5.
    EXPECT_NEAR(c.knob.y, 0.5, 1e-12);
}

TEST(Buttons, Names) {
    EXPECT_EQ(button_named("leftshoulder"), button::left_shoulder);
    EXPECT_EQ(button_named("rb"), button::right_shoulder);
    EXPECT_EQ(button_named("touchpad"), button::touchpad);
    EXPECT_EQ(button_named("a"), button::a);
    // Lookup is case-sensitive: the short names are lower case, as with "rb" above.
    EXPECT_FALSE(button_named("LB").has_value());
    EXPECT_FALSE(button_named("").has_value());
    // Round trip through the names; the cast relies on the button values running from 0 to
    // button_count - 1 without gaps.
    for (int i = 0; i < button_count; ++i) {
        const auto b = static_cast<button>(i);
        EXPECT_EQ(button_named(name_of(b)), b);
    }
}

TEST(Environment, ButtonsChosenByName) {
    struct row {
        const char* deadman;
        const char* turbo;
        button expected_deadman;
        std::optional<button> expected_turbo;
        bool problem;
    };
    // A null entry stands for a variable that is not set. An unknown name leaves its default in
    // place and is reported. In the last row both names mean the left shoulder button, so the
    // turbo is dropped and the clash reported, while the deadman stays.
    const row rows[] = {
        {nullptr, nullptr, button::left_shoulder, std::nullopt, false},
        {"", "", button::left_shoulder, std::nullopt, false},
        {"rightshoulder", nullptr, button::right_shoulder, std::nullopt, false},
        {nullptr, "rb", button::left_shoulder, button::right_shoulder, false},
        {"a", "b", button::a, button::b, false},
        {"trigger", nullptr, button::left_shoulder, std::nullopt, true},
        {nullptr, "turbo", button::left_shoulder, std::nullopt, true},
        {"lb", "leftshoulder", button::left_shoulder, std::nullopt, true},
    };
    for (const row& r : rows) {
        // Fresh settings for each row, so an unchanged field shows its default and not a value
        // from the row before.
        settings s;
        const std::string problems = apply_environment(s, [&r](const char* name) -> const char* {
            // Copied into a string so that == compares the text and not the pointers.
            const std::string n = name;
            return n == "ZQ4_PAD_DEADMAN" ? r.deadman : n == "ZQ4_PAD_TURBO" ? r.turbo : nullptr;
        });
        EXPECT_EQ(s.deadman, r.expected_deadman) << (r.deadman ? r.deadman : "-");
        EXPECT_EQ(s.turbo, r.expected_turbo) << (r.turbo ? r.turbo : "-");
        // Only the presence of a problem text is checked; its wording is free to change.
        EXPECT_EQ(!problems.empty(), r.problem) << problems;
    }
}
