// Parameters, odometry, lock and state on a connected simulated chassis.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "connected_chassis.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"

namespace zq4 = korvane::zq4;
using api_test::take_text;

using Settings = api_test::ConnectedChassis;

TEST_F(Settings, SuccessfulCallLeavesAnEmptyTextNeverNull) {
    const zq4_handler_t id = zq4_lock();
    const char* text = zq4_get_error_info(id);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(Settings, ParametersRoundTripInSinglePrecision) {
    double value = 0;
    EXPECT_EQ(take_text(zq4_set_parameter(ZQ4_PARAMETER_WIDTH, 0.5)), "");
    EXPECT_EQ(take_text(zq4_get_parameter(ZQ4_PARAMETER_WIDTH, &value)), "");
    EXPECT_EQ(value, 0.5);

    EXPECT_EQ(take_text(zq4_set_parameter(ZQ4_PARAMETER_WIDTH, 0.41)), "");
    EXPECT_EQ(take_text(zq4_get_parameter(ZQ4_PARAMETER_WIDTH, &value)), "");
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
              std::bit_cast<std::uint64_t>(0.4099999964237213));

    EXPECT_EQ(zq4::set_parameter(zq4::parameter_id::length, 1.0).error_info, "");
    EXPECT_EQ(zq4::get_parameter(zq4::parameter_id::length).value, 1.0);
    EXPECT_EQ(zq4::reset_parameter(zq4::parameter_id::length).error_info, "");
    const auto length = zq4::get_parameter(zq4::parameter_id::length);
    EXPECT_EQ(length.error_info, "");
    EXPECT_EQ(length.value, 0.3240000009536743);

    EXPECT_EQ(take_text(zq4_set_parameter(ZQ4_PARAMETER_WHEEL_RADIUS, 0.123)), "");
    EXPECT_EQ(take_text(zq4_get_parameter(ZQ4_PARAMETER_WHEEL_RADIUS, &value)), "");
    EXPECT_EQ(value, static_cast<double>(0.123f));

    EXPECT_EQ(take_text(zq4_get_parameter(ZQ4_PARAMETER_WIDTH, nullptr)), "");
}

TEST_F(Settings, ValuesBeyondSinglePrecisionAreStoredAsItsLargestValue) {
    // The value is narrowed first, and narrowing never leaves the finite range.
    double value = 0;
    EXPECT_EQ(take_text(zq4_set_parameter(ZQ4_PARAMETER_MAX_WHEEL_SPEED, 1e39)), "");
    EXPECT_EQ(take_text(zq4_get_parameter(ZQ4_PARAMETER_MAX_WHEEL_SPEED, &value)), "");
    EXPECT_EQ(value, double{std::numeric_limits<float>::max()});
    EXPECT_EQ(take_text(zq4_reset_parameter(ZQ4_PARAMETER_MAX_WHEEL_SPEED)), "");
}

TEST_F(Settings, ValuesNotFiniteOrNotAboveZeroAreRefusedAndChangeNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 1e-50 and -1e300 are refused as what they narrow to: zero and a negative value.
    const double refused[] = {-5.0, -1e300, 0.0, -0.0, 1e-50, std::nan(""), inf, -inf};
    for (std::int32_t id = 0; id < 8; ++id) {
        // A value of its own, not the default, so that a refusal visibly leaves it alone.
        const double own = 0.25 * (id + 1);
        ASSERT_EQ(take_text(zq4_set_parameter(id, own)), "") << id;
        for (const double value : refused) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", value " << value);
            EXPECT_EQ(take_text(zq4_set_parameter(id, value)), "parameter value out of range");
            EXPECT_EQ(zq4::set_parameter(static_cast<zq4::parameter_id>(id), value).error_info,
                      "parameter value out of range");
            double now = 0;
            EXPECT_EQ(take_text(zq4_get_parameter(id, &now)), "");
            EXPECT_EQ(now, own);
        }
        EXPECT_EQ(take_text(zq4_reset_parameter(id)), "") << id;
    }
    // An undefined id is named as such whatever the value.
    EXPECT_EQ(take_text(zq4_set_parameter(8, -1)), "undefined id");
}

TEST_F(Settings, UndefinedIdFailsAndLeavesTheOutputAlone) {
    for (const std::int32_t id : {8, -1, 100}) {
        double value = 42;
        EXPECT_EQ(take_text(zq4_get_parameter(id, &value)), "undefined id") << id;
        EXPECT_EQ(value, 42);
        EXPECT_EQ(take_text(zq4_set_parameter(id, 1)), "undefined id") << id;
        EXPECT_EQ(take_text(zq4_reset_parameter(id)), "undefined id") << id;
    }
    const auto r = zq4::get_parameter(static_cast<zq4::parameter_id>(8));
    EXPECT_EQ(r.error_info, "undefined id");
    EXPECT_TRUE(std::isnan(r.value));
}

TEST_F(Settings, ResetOdometryZeroesThePoseAfterAMove) {
    unlock();
    ASSERT_EQ(zq4::go_straight(0.3, 0.2).error_info, "");
    ASSERT_TRUE(api_test::wait_for([this] { return std::abs(sim().wheel_speeds()[0]) < 1e-3; }, 3));
    const auto moved = zq4::get_odometry();
    ASSERT_EQ(moved.error_info, "");
    EXPECT_GT(moved.value.x, 0.05);

    EXPECT_EQ(zq4::reset_odometry().error_info, "");
    double o[8];
    EXPECT_EQ(take_text(zq4_get_odometry(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7])),
              "");
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(o[i], 0, 1e-9) << "field " << i;
    }
}

TEST_F(Settings, LockAndUnlockShowInTheState) {
    EXPECT_TRUE(api_test::wait_for([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }, 3));
    EXPECT_EQ(take_text(zq4_unlock()), "");
    EXPECT_TRUE(api_test::wait_for([] { return zq4_check_state() == ZQ4_STATE_UNLOCKED; }, 3));
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::unlocked);
    EXPECT_EQ(zq4::lock().error_info, "");
    EXPECT_TRUE(api_test::wait_for([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }, 3));
}

TEST_F(Settings, NodesThatDisagreeAreAnError) {
    EXPECT_EQ(take_text(zq4_unlock()), "");
    auto f = sim().get_faults();
    f.stuck_state[2] = 0xFF;
    sim().set_faults(f);
    EXPECT_TRUE(api_test::wait_for([] { return zq4_check_state() == ZQ4_STATE_ERROR; }, 4));
}
