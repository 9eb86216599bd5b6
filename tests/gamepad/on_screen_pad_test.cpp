// The pad's mapping against the panel's on-screen pad: a stick deflection and the knob dragged to
// the same place of the disc command the same speed and turn rate.

#include <gtest/gtest.h>

#include <cmath>

#include "gamepad/stick_mapping.hpp"
#include "joystick_logic.hpp"

using gamepad::drive_target;
using gamepad::stick;

TEST(OnScreenPad, SameMappingAsTheDraggedKnob) {
    const gamepad::drive_limits limits = gamepad::on_screen_pad_limits;
    // Pad squares as the dialog lays them out, odd and even sides.
    const QRect pads[] = {QRect(300, 80, 200, 200), QRect(311, 97, 257, 257), QRect(0, 0, 90, 90)};
    int compared = 0;
    for (const QRect& pad : pads) {
        const double half = pad.width() / 2.0;
        const tovrig::PadMetrics pm = tovrig::MetricsOf(pad);
        for (int i = -12; i <= 12; ++i) {
            for (int j = -12; j <= 12; ++j) {
                stick s{i / 10.0, j / 10.0};
                const double r = std::hypot(s.x, s.y);
                if (r > 1) {
                    s = {s.x / r, s.y / r};
                }
                const QPoint knob = tovrig::KnobAt(pad, s.x, s.y);
                const tovrig::KnobDrive dragged =
                    tovrig::DragKnob(pad, knob, limits.speed, limits.turn_rate);
                // Exactly the on-screen pad's targets for the point the knob stands on.
                const stick on_disc{(dragged.knob.x() - pm.pcx) / half,
                                    (dragged.knob.y() - pm.pcy) / half};
                const drive_target exact = gamepad::target_for(on_disc, limits);
                ASSERT_NEAR(exact.speed, dragged.speed, 1e-9) << i << "," << j;
                ASSERT_NEAR(exact.turn_rate, dragged.turnRate, 1e-9) << i << "," << j;
                // And within a pixel's worth of the stick's own targets, away from the wedge's
                // edges, where a pixel decides between spinning and driving.
                const double pixel = 1.5 / half;
                if (std::abs(std::abs(s.x) * 0.35 - std::abs(s.y)) < 2 * pixel ||
                    std::abs(s.y) < 2 * pixel) {
                    continue;
                }
                const drive_target t = gamepad::target_for(s, limits);
                EXPECT_NEAR(t.speed, dragged.speed, pixel * limits.speed) << i << "," << j;
                EXPECT_NEAR(t.turn_rate, dragged.turnRate, pixel * limits.turn_rate)
                    << i << "," << j;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}
