// Parameters, odometry, lock and state on a connected simulated chassis.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "connected_chassis.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4/parameter_defaults.hpp"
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

TEST_F(Settings, ValuesOutsideTheRangeAreRefusedAndChangeNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (std::int32_t id = 0; id < 8; ++id) {
        const auto range = zq4::parameter_ranges[static_cast<std::size_t>(id)];
        // Both ends are taken, as single precision holds them.
        double value = 0;
        for (const float end : {range.min, range.max}) {
            ASSERT_EQ(take_text(zq4_set_parameter(id, end)), "") << id;
            EXPECT_EQ(take_text(zq4_get_parameter(id, &value)), "");
            EXPECT_EQ(value, double{end}) << id;
        }
        // A value of its own, not the default, so that a refusal visibly leaves it alone.
        const double own = double{(range.min + range.max) / 2};
        ASSERT_EQ(take_text(zq4_set_parameter(id, own)), "") << id;
        // Just beyond either end; values that endless or wrong moves came from (a wheel radius
        // of 1e-45 m, a width of 1e39 m, which narrows to the largest single-precision value);
        // 1e-50 and -1e300, which narrow to zero and a negative value; the values that are not
        // finite.
        const double refused[] = {std::nextafter(range.min, 0.0f),
                                  std::nextafter(range.max, HUGE_VALF),
                                  1e-45,
                                  1e39,
                                  -5.0,
                                  -1e300,
                                  0.0,
                                  -0.0,
                                  1e-50,
                                  std::nan(""),
                                  inf,
                                  -inf};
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
    ASSERT_TRUE(sim().wait_until_standing(zq4_test::deadline_in()));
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

// Every reading names the encoder sample its pose comes from: the time changes exactly when
// the pose does, lies just after the simulator answered an encoder request, and the system
// time is the same instant on the other clock.
TEST_F(Settings, OdometryCarriesTheTimeOfItsEncoderSample) {
    using std::chrono::steady_clock;
    using std::chrono::system_clock;
    unlock();
    struct reading {
        zq4::odometry odometry;
        steady_clock::time_point read_at;
    };
    std::vector<reading> readings;
    constexpr int enough_samples = 10;
    int seen = 0;  // distinct samples read so far
    const auto start = steady_clock::now();
    auto renewed = start - std::chrono::seconds(1);
    // Until enough samples have been seen and the chassis has got going.
    const auto deadline = zq4_test::deadline_in();
    while ((seen < enough_samples || readings.empty() || readings.back().odometry.x <= 0.05) &&
           steady_clock::now() < deadline) {
        if (steady_clock::now() - renewed >= std::chrono::milliseconds(50)) {
            ASSERT_EQ(zq4::drive_velocity(0.3, 0).error_info, "");
            renewed = steady_clock::now();
        }
        const auto r = zq4::get_odometry();
        ASSERT_EQ(r.error_info, "");
        if (r.value.time.monotonic != steady_clock::time_point{} &&
            (readings.empty() ||
             readings.back().odometry.time.monotonic != r.value.time.monotonic)) {
            ++seen;
        }
        readings.push_back({r.value, steady_clock::now()});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(take_text(zq4_drive_velocity(0, 0)), "");

    std::vector<std::int64_t> requests;  // when the simulator received encoder requests
    for (const auto& f : sim().received()) {
        if (f.size == 6 && f.bytes[1] == 0x01 && f.bytes[2] == 0x1F && f.bytes[3] == 0x06) {
            requests.push_back(f.time_ns);
        }
    }
    const auto ns = [](steady_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    };
    const std::int64_t clock_offset_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(system_clock::now().time_since_epoch())
            .count() -
        ns(steady_clock::now());

    int samples = 0;
    int late = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto& o = readings[i].odometry;
        const std::int64_t t = ns(o.time.monotonic);
        if (t == 0) continue;  // no sample yet
        ASSERT_LE(t, ns(readings[i].read_at));
        const std::int64_t system =
            std::chrono::duration_cast<std::chrono::nanoseconds>(o.time.system.time_since_epoch())
                .count();
        EXPECT_NEAR(static_cast<double>(system - t), static_cast<double>(clock_offset_ns), 5e6);
        if (i > 0 && readings[i - 1].odometry.time.monotonic == o.time.monotonic) {
            EXPECT_EQ(readings[i - 1].odometry.x, o.x) << "the same sample gave another pose";
            continue;
        }
        if (i > 0 && ns(readings[i - 1].odometry.time.monotonic) != 0) {
            EXPECT_GT(t, ns(readings[i - 1].odometry.time.monotonic));
        }
        ++samples;
        // The request this sample answers: the latest one before it, well within a period.
        const auto answered = std::upper_bound(requests.begin(), requests.end(), t);
        ASSERT_NE(answered, requests.begin());
        // Within a few milliseconds on a quiet machine; a stall of the receive thread on a
        // busy one may make a sample late now and then.
        late += t - *std::prev(answered) > 25'000'000 ? 1 : 0;
    }
    EXPECT_GE(samples, enough_samples);
    EXPECT_LE(late, 2) << "of " << samples << " samples";
    EXPECT_GT(readings.back().odometry.x, 0.05);

    // The flat function gives the same reading, time and all.
    double flat[8];
    std::int64_t monotonic_ns = -1;
    std::int64_t system_ns = -1;
    ASSERT_EQ(
        take_text(zq4_get_odometry_sample(&flat[0], &flat[1], &flat[2], &flat[3], &flat[4],
                                          &flat[5], &flat[6], &flat[7], &monotonic_ns, &system_ns)),
        "");
    const auto r = zq4::get_odometry();
    EXPECT_EQ(flat[2], r.value.x);
    EXPECT_EQ(monotonic_ns, ns(r.value.time.monotonic));
}

TEST_F(Settings, LockAndUnlockShowInTheState) {
    EXPECT_TRUE(api_test::wait_until([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }));
    EXPECT_EQ(take_text(zq4_unlock()), "");
    EXPECT_TRUE(api_test::wait_until([] { return zq4_check_state() == ZQ4_STATE_UNLOCKED; }));
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::unlocked);
    EXPECT_EQ(zq4::lock().error_info, "");
    EXPECT_TRUE(api_test::wait_until([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }));
}

TEST_F(Settings, NodesThatDisagreeAreAnError) {
    EXPECT_EQ(take_text(zq4_unlock()), "");
    auto f = sim().get_faults();
    f.stuck_state[2] = 0xFF;
    sim().set_faults(f);
    EXPECT_TRUE(api_test::wait_until([] { return zq4_check_state() == ZQ4_STATE_ERROR; }));
}

// The motion records are the nodes' own readings: after an arc each wheel's angle has moved by
// its travel in the simulator and reads exactly its encoder's count, the steering angle is the
// simulator's, and while driving the speeds are the wheels'.
TEST_F(Settings, MotionRecordsAreTheEncoderAndSteeringReadings) {
    constexpr double radians_per_pulse = 2 * std::numbers::pi / 32000;
    constexpr double radius = 0.1;
    constexpr double width = 0.41;
    const auto before = zq4::get_motion_records();
    ASSERT_EQ(before.error_info, "");
    unlock();

    // Steady driving on a left arc: the speeds follow the wheels. A reply delayed on a busy
    // machine may be off for a moment, so most readings must agree, not all. The command is
    // renewed every 50 ms; ten readings are compared once the wheels have held their speeds
    // over five looks in a row.
    const auto deadline = zq4_test::deadline_in();
    int compared = 0;
    int agreeing = 0;
    auto last_speeds = sim().wheel_speeds();
    int alike = 0;
    while (compared < 10 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(zq4::drive_velocity(0.3, 0.5).error_info, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now_speeds = sim().wheel_speeds();
        const bool held = now_speeds[0] > 0.5 && std::abs(now_speeds[0] - last_speeds[0]) < 1e-3 &&
                          std::abs(now_speeds[1] - last_speeds[1]) < 1e-3;
        alike = alike >= 5 ? alike : held ? alike + 1 : 0;
        last_speeds = now_speeds;
        if (alike < 5) continue;
        const auto moving = zq4::get_motion_records();
        ASSERT_EQ(moving.error_info, "");
        const auto speeds = sim().wheel_speeds();
        ++compared;
        agreeing += std::abs(moving.value.left_wheel.speed - speeds[0]) < 0.3 &&
                    std::abs(moving.value.right_wheel.speed - speeds[1]) < 0.3;
    }
    EXPECT_GE(agreeing * 2, compared) << agreeing << " of " << compared;
    ASSERT_EQ(take_text(zq4_drive_velocity(0, 0)), "");
    ASSERT_TRUE(sim().wait_until_standing(zq4_test::deadline_in()));
    // A few encoder replies after the wheels stood: the speeds read zero once they are in,
    // which a busy machine may delay past any fixed wait.
    ASSERT_TRUE(api_test::wait_until([] {
        const auto r = zq4::get_motion_records();
        return r.error_info.empty() && r.value.left_wheel.speed == 0 &&
               r.value.right_wheel.speed == 0;
    }));

    double position[3];
    double speed[3];
    std::int64_t monotonic_ns[3];
    std::int64_t system_ns[3];
    ASSERT_EQ(
        take_text(zq4_get_motion_records(&position[0], &speed[0], &monotonic_ns[0], &system_ns[0],
                                         &position[1], &speed[1], &monotonic_ns[1], &system_ns[1],
                                         &position[2], &speed[2], &monotonic_ns[2], &system_ns[2])),
        "");
    const auto counts = sim().encoder_counts();
    // Counts become angles in single precision.
    EXPECT_FLOAT_EQ(position[0], counts[0] * radians_per_pulse);
    EXPECT_FLOAT_EQ(position[1], counts[1] * radians_per_pulse);
    // Left arc, both wheels forward: each travels the midpoint's path minus (left) or plus
    // (right) half the track times the heading change.
    const double path = sim().true_distance();
    const double theta = sim().true_pose().theta;
    ASSERT_GT(theta, 0.2);
    EXPECT_NEAR((position[0] - before.value.left_wheel.position) * radius, path - theta * width / 2,
                0.005);
    EXPECT_NEAR((position[1] - before.value.right_wheel.position) * radius,
                path + theta * width / 2, 0.005);
    EXPECT_NEAR(speed[0], 0, 1e-9);
    EXPECT_NEAR(speed[1], 0, 1e-9);
    // The steering keeps the left turn (negative: positive turns right), as measured.
    EXPECT_LT(position[2], -0.1);
    EXPECT_NEAR(position[2], sim().steering_angle(), 0.002);

    // Each reply's time: recent, after the first reading's, on the odometry's clocks.
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const std::int64_t clock_offset_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count() -
                                         now_ns;
    const std::chrono::steady_clock::time_point earlier[] = {
        before.value.left_wheel.time.monotonic, before.value.right_wheel.time.monotonic,
        before.value.steering.time.monotonic};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(monotonic_ns[i], now_ns);
        EXPECT_GT(monotonic_ns[i], std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       earlier[i].time_since_epoch())
                                       .count());
        EXPECT_NEAR(static_cast<double>(system_ns[i] - monotonic_ns[i]),
                    static_cast<double>(clock_offset_ns), 5e6);
    }
    const auto r = zq4::get_motion_records();
    ASSERT_EQ(r.error_info, "");
    EXPECT_NEAR(r.value.steering.position, position[2], 0.002);
    EXPECT_EQ(r.value.left_wheel.position, position[0]);
}
