/*
 * Checks the conversions between wheel speeds, body velocity and the speed and rudder pair, by
 * tables of cases, by a round trip and by an exact recomputation. In the pair, speed is that of
 * the faster wheel, negative in reverse, and a positive rudder turns right. No chassis or
 * simulator is involved, so the tests share only the constants below.
 */
#include "korvane/zq4/kinematics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace korvane::zq4;

// Spin cases compare with this at zero tolerance, so the conversion must return exactly this
// float.
constexpr float half_pi = static_cast<float>(std::numbers::pi / 2);
constexpr float default_width = 0.41f;
constexpr float default_length = 0.324f;

struct physical_case {
    std::string name;
    // Computed while the table is built, which lets one table cover both conversions.
    physical got;
    float speed;
    float rudder;  // NaN: expect NaN
    // Absolute, for speed and rudder alike; 0 demands equality.
    float tolerance;
};

TEST(Kinematics, WheelsAndVelocityToPhysical) {
    const float nan = std::nanf("");
    const physical_case cases[] = {
        {"wheels (2, 1)", wheels_to_physical({2, 1}), 2, 0.4846f, 1e-3f},
        {"wheels (2, 0)", wheels_to_physical({2, 0}), 2, 1.0069f, 1e-3f},
        {"wheels (-2, -1) reverses on the same path", wheels_to_physical({-2, -1}), -2,
         wheels_to_physical({2, 1}).rudder, 0},
        {"wheels (1, -1) spins clockwise", wheels_to_physical({1, -1}), 1, half_pi, 0},
        {"wheels (-1, 1) spins counterclockwise", wheels_to_physical({-1, 1}), 1, -half_pi, 0},
        {"wheels (0, 0) is the stop command", wheels_to_physical({0, 0}), 0, nan, 0},
        {"wheels (3, 3) goes straight", wheels_to_physical({3, 3}), 3, 0, 0},
        {"wheels (1, 2) turns left", wheels_to_physical({1, 2}), 2, -0.4846f, 1e-3f},
        {"velocity (0.5, 0)", velocity_to_physical({0.5f, 0}), 5, 0, 1e-5f},
        {"velocity (0, 1)", velocity_to_physical({0, 1}), 2.05f, -half_pi, 1e-5f},
        {"velocity (0.3, 0.3)", velocity_to_physical({0.3f, 0.3f}), 3.615f, -0.3133f, 1e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got.speed, c.speed, c.tolerance);
        // NaN is near nothing, not even NaN, so EXPECT_NEAR would fail on the stop command.
        if (std::isnan(c.rudder)) {
            EXPECT_TRUE(std::isnan(c.got.rudder));
        } else {
            EXPECT_NEAR(c.got.rudder, c.rudder, c.tolerance);
        }
    }
}

TEST(Kinematics, PhysicalToWheels) {
    struct wheels_case {
        std::string name;
        physical in;
        float left;
        float right;
        float tolerance;
    };
    // The turn radius is length / tan(rudder): 0.324 / tan(0.5) is about 0.593, so the inner wheel
    // runs at (0.593 - 0.205) / (0.593 + 0.205), about 0.486 of the outer.
    const wheels_case cases[] = {
        {"standing", {0, 0.7f}, 0, 0, 0},
        {"straight", {2.5f, 0}, 2.5f, 2.5f, 0},
        {"right turn slows the right wheel", {1, 0.5f}, 1, 0.4863f, 1e-3f},
        {"left turn slows the left wheel", {1, -0.5f}, 0.4863f, 1, 1e-3f},
        {"rudder at +pi/2 spins on the spot", {2, half_pi}, 2, -2, 1e-5f},
        {"rudder at -pi/2 spins on the spot", {2, -half_pi}, -2, 2, 1e-5f},
        {"reversing keeps the split", {-1, 0.5f}, -1, -0.4863f, 1e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wheels w = physical_to_wheels(c.in, default_width, default_length);
        EXPECT_NEAR(w.left, c.left, c.tolerance);
        EXPECT_NEAR(w.right, c.right, c.tolerance);
    }
}

TEST(Kinematics, RoundTripThroughPhysical) {
    // Returns to the same wheels only because the default geometry matches the one fixed in
    // wheels_to_physical.
    const physical p = wheels_to_physical({2, 1});
    const wheels w = physical_to_wheels(p, default_width, default_length);
    EXPECT_NEAR(w.left, 2, 1e-5);
    EXPECT_NEAR(w.right, 1, 1e-5);
}

TEST(Kinematics, FixedConversionsIgnoreTheGeometryParameters) {
    // A wider chassis splits differently, the panel's conversion does not change.
    const physical p = wheels_to_physical({2, 1});
    // The radius stays 0.615 while the half width grows to 0.25, so the right wheel gets about
    // 0.84 instead of 1.
    const wheels wide = physical_to_wheels(p, 0.5f, default_length);
    EXPECT_GT(std::fabs(wide.right - 1), 1e-2);
    const physical again = wheels_to_physical({2, 1});
    EXPECT_EQ(again.speed, p.speed);
    EXPECT_EQ(again.rudder, p.rudder);
}

TEST(Kinematics, SinglePrecisionArithmetic) {
    // The rudder comes from atan in double on a single-precision argument, narrowed.
    const float k = 0.5f;
    // Signed turn radius for slower / faster = 0.5: 1.5 * 0.205 / -0.5 is about -0.615, hence a
    // rudder near 0.485.
    const float rho = (k + 1) * 0.205f / (k - 1);
    const float expected = -static_cast<float>(std::atan(static_cast<double>(0.324f / rho)));
    EXPECT_EQ(wheels_to_physical({2, 1}).rudder, expected);
}

}  // namespace
