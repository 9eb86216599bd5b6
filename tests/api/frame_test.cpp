// The flat interface frame with an empty chassis slot: handler ids, the error registry,
// parameter defaults, the texts of the empty slot, and the argument checks of the moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"

namespace zq4 = korvane::zq4;

namespace {

std::string error_of(zq4_handler_t id) {
    const char* text = zq4_get_error_info(id);
    EXPECT_NE(text, nullptr);
    std::string copy = text != nullptr ? text : "<null>";
    zq4_remove_error_info(id);
    return copy;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(HandlerIds, SuccessiveCallsOnOneThreadDifferByOne) {
    const zq4_handler_t a = zq4_lock();
    const zq4_handler_t b = zq4_unlock();
    EXPECT_EQ(b, a + 1);
    zq4_remove_error_info(a);
    zq4_remove_error_info(b);
}

TEST(HandlerIds, ConcurrentCallsGetDistinctIdsEachWithItsOwnText) {
    constexpr int threads = 8;
    constexpr int calls = 2000;
    std::vector<std::vector<zq4_handler_t>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < calls; ++i) {
                ids[t].push_back(zq4_reset_odometry());
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::set<zq4_handler_t> distinct;
    for (const auto& list : ids) {
        for (const auto id : list) {
            distinct.insert(id);
            EXPECT_STREQ(zq4_get_error_info(id), "pointer is null");
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(threads * calls));
    zq4_clear_error_info();
}

TEST(ErrorRegistry, UnknownAndRemovedIdsGiveAnEmptyTextNeverNull) {
    const zq4_handler_t id = zq4_lock();
    const char* text = zq4_get_error_info(id);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "pointer is null");

    zq4_remove_error_info(id);
    ASSERT_NE(zq4_get_error_info(id), nullptr);
    EXPECT_STREQ(zq4_get_error_info(id), "");

    // Never issued.
    ASSERT_NE(zq4_get_error_info(id + 100000), nullptr);
    EXPECT_STREQ(zq4_get_error_info(id + 100000), "");
    ASSERT_NE(zq4_get_error_info(0), nullptr);
    EXPECT_STREQ(zq4_get_error_info(0), "");
}

TEST(ErrorRegistry, RemovingAndClearingWhatIsNotThereDoesNothing) {
    const zq4_handler_t kept = zq4_lock();
    zq4_remove_error_info(kept + 5000);
    EXPECT_STREQ(zq4_get_error_info(kept), "pointer is null");
    zq4_clear_error_info();
    zq4_clear_error_info();
    EXPECT_STREQ(zq4_get_error_info(kept), "");
    // The counter keeps running after a clear.
    EXPECT_EQ(zq4_unlock(), kept + 1);
    zq4_clear_error_info();
}

TEST(ErrorRegistry, TextPointerStaysValidWhileOtherEntriesComeAndGo) {
    const zq4_handler_t id = zq4_lock();
    const char* text = zq4_get_error_info(id);
    std::vector<zq4_handler_t> others;
    for (int i = 0; i < 5000; ++i) {
        others.push_back(zq4_unlock());
    }
    for (const auto other : others) {
        zq4_remove_error_info(other);
    }
    EXPECT_EQ(text, zq4_get_error_info(id));
    EXPECT_STREQ(text, "pointer is null");
    zq4_remove_error_info(id);
}

TEST(ParameterDefaults, AreTheSinglePrecisionConstantsWidened) {
    const std::vector<double> expected{
        0.4099999964237213, 0.3240000009536743, 0.10000000149011612, 10.995574951171875,
        1.100000023841858,  0.7853981852531433, 0.7853981852531433,  10.995574951171875,
    };
    for (std::int32_t id = 0; id < 8; ++id) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(zq4_get_default_parameter(id)),
                  std::bit_cast<std::uint64_t>(expected[static_cast<std::size_t>(id)]))
            << "id " << id;
        EXPECT_EQ(zq4::get_defualt_parameter(static_cast<zq4::parameter_id>(id)),
                  expected[static_cast<std::size_t>(id)]);
    }
    for (const std::int32_t id : {8, -1, 1000}) {
        EXPECT_TRUE(std::isnan(zq4_get_default_parameter(id))) << "id " << id;
    }
}

TEST(EmptySlot, StateIsOfflineAndPortIsEmpty) {
    EXPECT_EQ(zq4_check_state(), ZQ4_STATE_OFFLINE);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::offline);
    ASSERT_NE(zq4_get_current_port(), nullptr);
    EXPECT_STREQ(zq4_get_current_port(), "");
}

TEST(EmptySlot, EveryChassisCallFailsWithPointerIsNull) {
    double value = 7;
    double progress = -1;
    const std::vector<std::pair<const char*, std::function<zq4_handler_t()>>> calls{
        {"get_parameter", [&] { return zq4_get_parameter(0, &value); }},
        {"set_parameter", [] { return zq4_set_parameter(0, 0.5); }},
        {"reset_parameter", [] { return zq4_reset_parameter(0); }},
        {"reset_odometry", [] { return zq4_reset_odometry(); }},
        {"lock", [] { return zq4_lock(); }},
        {"unlock", [] { return zq4_unlock(); }},
        {"drive_physical", [] { return zq4_drive_physical(1, 0); }},
        {"drive_wheels", [] { return zq4_drive_wheels(1, 1); }},
        {"drive_velocity", [] { return zq4_drive_velocity(0.1, 0); }},
        {"drive_spatial", [&] { return zq4_drive_spatial(0.1, 0, 1, &progress); }},
        {"drive_timing", [&] { return zq4_drive_timing(0.1, 0, 1, &progress); }},
        {"adjust_rudder", [&] { return zq4_adjust_rudder(0.1, &progress); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(error_of(call()), "pointer is null") << name;
    }
    EXPECT_EQ(value, 7) << "get_parameter must leave its output alone on failure";
}

TEST(EmptySlot, GetOdometryGivesNaNEverywhere) {
    double out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto id =
        zq4_get_odometry(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7]);
    EXPECT_EQ(error_of(id), "pointer is null");
    for (const double v : out) {
        EXPECT_TRUE(std::isnan(v));
    }

    const auto r = zq4::get_odometry();
    EXPECT_EQ(r.error_info, "pointer is null");
    for (const double v :
         {r.value.x, r.value.y, r.value.theta, r.value.vx, r.value.vy, r.value.w}) {
        EXPECT_TRUE(std::isnan(v));
    }
    EXPECT_EQ(r.value.time.monotonic.time_since_epoch().count(), 0);
    EXPECT_EQ(r.value.time.system.time_since_epoch().count(), 0);

    std::int64_t times[2] = {1, 2};
    EXPECT_EQ(error_of(zq4_get_odometry_sample(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                               &out[6], &out[7], &times[0], &times[1])),
              "pointer is null");
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 0);
}

TEST(EmptySlot, MotionRecordsGiveNaNAndNoTime) {
    double position[3] = {1, 2, 3};
    double speed[3] = {4, 5, 6};
    std::int64_t monotonic_ns[3] = {7, 8, 9};
    std::int64_t system_ns[3] = {10, 11, 12};
    EXPECT_EQ(
        error_of(zq4_get_motion_records(&position[0], &speed[0], &monotonic_ns[0], &system_ns[0],
                                        &position[1], &speed[1], &monotonic_ns[1], &system_ns[1],
                                        &position[2], &speed[2], &monotonic_ns[2], &system_ns[2])),
        "pointer is null");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isnan(position[i])) << i;
        EXPECT_TRUE(std::isnan(speed[i])) << i;
        EXPECT_EQ(monotonic_ns[i], 0) << i;
        EXPECT_EQ(system_ns[i], 0) << i;
    }

    const auto r = zq4::get_motion_records();
    EXPECT_EQ(r.error_info, "pointer is null");
    for (const auto& m : {r.value.left_wheel, r.value.right_wheel, r.value.steering}) {
        EXPECT_TRUE(std::isnan(m.position));
        EXPECT_TRUE(std::isnan(m.speed));
        EXPECT_EQ(m.time.monotonic.time_since_epoch().count(), 0);
        EXPECT_EQ(m.time.system.time_since_epoch().count(), 0);
    }
}

TEST(EmptySlot, NullOutputsAreAccepted) {
    EXPECT_EQ(error_of(zq4_get_parameter(0, nullptr)), "pointer is null");
    EXPECT_EQ(error_of(zq4_get_odometry(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr)),
              "pointer is null");
    EXPECT_EQ(
        error_of(zq4_get_motion_records(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
        "pointer is null");
    EXPECT_EQ(error_of(zq4_drive_spatial(0.1, 0, 1, nullptr)), "pointer is null");
    EXPECT_EQ(error_of(zq4_drive_timing(0.1, 0, 1, nullptr)), "pointer is null");
    EXPECT_EQ(error_of(zq4_adjust_rudder(0.1, nullptr)), "pointer is null");
    const std::string text = error_of(zq4_initialize("/nonexistent/zq4-port", nullptr));
    EXPECT_EQ(text.rfind("/nonexistent/zq4-port : ", 0), 0u) << text;
}

TEST(EmptySlot, ShutdownReportsNullChassisPointer) {
    EXPECT_EQ(error_of(zq4_shutdown()), "null chassis pointer");
    EXPECT_EQ(zq4::shutdown().error_info, "null chassis pointer");
    EXPECT_STREQ(zq4_get_current_port(), "");
}

TEST(EmptySlot, ResultInterfaceLeavesNoEntryBehind) {
    const zq4_handler_t before = zq4_lock();
    zq4_remove_error_info(before);
    EXPECT_EQ(zq4::lock().error_info, "pointer is null");
    EXPECT_EQ(zq4::get_parameter(zq4::parameter_id::width).error_info, "pointer is null");
    // The result calls took the ids in between; none of them is left in the registry.
    const zq4_handler_t after = zq4_lock();
    zq4_remove_error_info(after);
    ASSERT_GT(after, before + 1);
    for (zq4_handler_t id = before + 1; id < after; ++id) {
        EXPECT_STREQ(zq4_get_error_info(id), "");
    }
}

TEST(Spatium, CountsTheTravelOfBothWheels) {
    const double k = static_cast<double>(0.205f);
    EXPECT_EQ(zq4_calculate_spatium(1, 0), 2);
    EXPECT_EQ(zq4_calculate_spatium(1, 1), 2);
    EXPECT_EQ(zq4_calculate_spatium(0.5, 0), 1);
    EXPECT_EQ(zq4_calculate_spatium(-0.5, 0), 1);
    EXPECT_EQ(zq4_calculate_spatium(0, 1), 0.4099999964237213);
    EXPECT_EQ(zq4::calculate_spatium(0, std::numbers::pi), 2 * k * std::numbers::pi);
}

TEST(PauseFlag, FollowsSetPausedAndPauseResume) {
    EXPECT_EQ(zq4_is_paused(), 0);
    zq4_set_paused(7);
    EXPECT_EQ(zq4_is_paused(), 1);
    EXPECT_TRUE(zq4::is_paused());
    zq4::resume();
    EXPECT_FALSE(zq4::is_paused());
    zq4::pause();
    EXPECT_EQ(zq4_is_paused(), 1);
    zq4_set_paused(0);
}

TEST(CancelAction, ReturnsAtOnceWithoutAnAction) {
    const auto start = std::chrono::steady_clock::now();
    zq4_cancel_action();
    zq4::cancel_action();
    EXPECT_LT(seconds_since(start), 0.5);
    // The flag is down again: a following call is not canceled.
    double progress = 0;
    EXPECT_EQ(error_of(zq4_drive_timing(0, 0, 1, &progress)), "pointer is null");
}

TEST(Delay, BlocksForTheGivenTimeOnly) {
    auto start = std::chrono::steady_clock::now();
    zq4::delay(0.3);
    const double slept = seconds_since(start);
    EXPECT_GE(slept, 0.3);
    EXPECT_LT(slept, 1.5);
    start = std::chrono::steady_clock::now();
    zq4::delay(0);
    zq4::delay(-5);
    zq4::delay(std::nan(""));
    EXPECT_LT(seconds_since(start), 0.1);
}

// Checks of the moves, in their order. A move whose checks all pass reaches the chassis,
// which here is missing: "pointer is null".
struct move_case {
    const char* call;
    std::function<zq4::result<void>(double*)> move;
    const char* expected;
};

TEST(MoveChecks, AreMadeInTheirOrderBeforeTheChassisIsReached) {
    constexpr const char* ok = "";
    constexpr const char* illegal = "illegal action parameter";
    constexpr const char* never = "action never complete";
    constexpr const char* negative = "action target argument must be positive";
    constexpr const char* reached = "pointer is null";
    const std::vector<move_case> cases{
        {"go_straight(0, 0)", [](double* p) { return zq4::go_straight(0, 0, p); }, ok},
        {"go_straight(0, 1)", [](double* p) { return zq4::go_straight(0, 1, p); }, never},
        {"go_straight(0, -1)", [](double* p) { return zq4::go_straight(0, -1, p); }, never},
        {"go_straight(0.5, -1)", [](double* p) { return zq4::go_straight(0.5, -1, p); }, negative},
        {"go_straight(-0.5, 1)", [](double* p) { return zq4::go_straight(-0.5, 1, p); }, reached},
        // Speeds that are zero in single precision, as they are commanded.
        {"go_straight(1e-50, 1)", [](double* p) { return zq4::go_straight(1e-50, 1, p); }, never},
        {"go_straight(-1e-50, 0)", [](double* p) { return zq4::go_straight(-1e-50, 0, p); }, ok},
        {"turn_around(1e-50, 1)", [](double* p) { return zq4::turn_around(1e-50, 1, p); }, never},
        {"go_arc_vs(1e-50, 1, 1)", [](double* p) { return zq4::go_arc_vs(1e-50, 1, 1, p); }, never},
        {"go_arc_va(1e-50, 2, 1)", [](double* p) { return zq4::go_arc_va(1e-50, 2, 1, p); }, never},
        {"go_arc_ws(1e-50, 1, 1)", [](double* p) { return zq4::go_arc_ws(1e-50, 1, 1, p); }, never},
        {"go_arc_wa(-1e-50, 2, 1)", [](double* p) { return zq4::go_arc_wa(-1e-50, 2, 1, p); },
         never},
        // Speeds whose wheel commands truncate to 0 pulses/s on the wire (one pulse a second
        // is 0.000196 rad/s of a wheel, 19.6 um/s at its rim): the wheels would never turn.
        {"go_straight(0.00001, 0.0005)",
         [](double* p) { return zq4::go_straight(0.00001, 0.0005, p); }, never},
        {"go_straight(-1.9e-5, 1)", [](double* p) { return zq4::go_straight(-1.9e-5, 1, p); },
         never},
        {"go_straight(2e-5, 1)", [](double* p) { return zq4::go_straight(2e-5, 1, p); }, reached},
        {"turn_around(5e-5, 1)", [](double* p) { return zq4::turn_around(5e-5, 1, p); }, never},
        {"turn_around(1e-4, 1)", [](double* p) { return zq4::turn_around(1e-4, 1, p); }, reached},
        {"go_arc_vs(1e-5, 1, 1)", [](double* p) { return zq4::go_arc_vs(1e-5, 1, 1, p); }, never},
        {"go_arc_wa(1e-5, -1, 1)", [](double* p) { return zq4::go_arc_wa(1e-5, -1, 1, p); }, never},
        // Arcs tighter than single precision, or whose wheel speeds overflow it: a spin in
        // place that never covers the arc.
        {"go_arc_vs(1e-50, 1e-60, 1)", [](double* p) { return zq4::go_arc_vs(1e-50, 1e-60, 1, p); },
         never},
        {"go_arc_vs(0.3, 1e-50, 1)", [](double* p) { return zq4::go_arc_vs(0.3, 1e-50, 1, p); },
         never},
        {"go_arc_va(0.3, 1e-50, 1)", [](double* p) { return zq4::go_arc_va(0.3, 1e-50, 1, p); },
         never},
        {"go_arc_ws(0.3, 1e-50, 1)", [](double* p) { return zq4::go_arc_ws(0.3, 1e-50, 1, p); },
         never},
        {"go_arc_wa(0.3, -1e-50, 1)", [](double* p) { return zq4::go_arc_wa(0.3, -1e-50, 1, p); },
         never},
        {"go_arc_vs(0.3, 1e-40, 1)", [](double* p) { return zq4::go_arc_vs(0.3, 1e-40, 1, p); },
         never},
        {"go_arc_vs(1e38, 1, 1)", [](double* p) { return zq4::go_arc_vs(1e38, 1, 1, p); }, never},
        {"go_arc_vs(0.3, 1e-50, 0)", [](double* p) { return zq4::go_arc_vs(0.3, 1e-50, 0, p); },
         ok},
        // Tight, but an arc all the same; and the timed arcs have no angle to cover.
        {"go_arc_vs(0.3, 1e-3, 1)", [](double* p) { return zq4::go_arc_vs(0.3, 1e-3, 1, p); },
         reached},
        {"go_arc_vt(0.3, 1e-50, 1)", [](double* p) { return zq4::go_arc_vt(0.3, 1e-50, 1, p); },
         reached},
        // A straight at a speed beyond single precision is limited like any other.
        {"go_straight(1e300, 1)", [](double* p) { return zq4::go_straight(1e300, 1, p); }, reached},
        {"go_straight_timing(0, 0)", [](double* p) { return zq4::go_straight_timing(0, 0, p); },
         ok},
        {"go_straight_timing(1, -1)", [](double* p) { return zq4::go_straight_timing(1, -1, p); },
         negative},
        {"go_straight_timing(0, 1)", [](double* p) { return zq4::go_straight_timing(0, 1, p); },
         reached},
        {"turn_around(0, 0)", [](double* p) { return zq4::turn_around(0, 0, p); }, ok},
        {"turn_around(0, 1)", [](double* p) { return zq4::turn_around(0, 1, p); }, never},
        {"turn_around(0.5, -pi)",
         [](double* p) { return zq4::turn_around(0.5, -std::numbers::pi, p); }, negative},
        {"turn_around(0.5, pi)",
         [](double* p) { return zq4::turn_around(0.5, std::numbers::pi, p); }, reached},
        {"turn_around_timing(0, 0)", [](double* p) { return zq4::turn_around_timing(0, 0, p); },
         ok},
        {"turn_around_timing(1, -2)", [](double* p) { return zq4::turn_around_timing(1, -2, p); },
         negative},
        {"turn_around_timing(0, 2)", [](double* p) { return zq4::turn_around_timing(0, 2, p); },
         reached},
        {"go_arc_vs(0.5, 0, 0)", [](double* p) { return zq4::go_arc_vs(0.5, 0, 0, p); }, illegal},
        {"go_arc_vs(0, 1, 0)", [](double* p) { return zq4::go_arc_vs(0, 1, 0, p); }, ok},
        {"go_arc_vs(0, 1, 1)", [](double* p) { return zq4::go_arc_vs(0, 1, 1, p); }, never},
        {"go_arc_vs(0.5, 1, -1)", [](double* p) { return zq4::go_arc_vs(0.5, 1, -1, p); },
         negative},
        {"go_arc_vs(0.5, -1, 1)", [](double* p) { return zq4::go_arc_vs(0.5, -1, 1, p); }, reached},
        {"go_arc_va(0.5, 0, 1)", [](double* p) { return zq4::go_arc_va(0.5, 0, 1, p); }, illegal},
        {"go_arc_va(0, 1, 0)", [](double* p) { return zq4::go_arc_va(0, 1, 0, p); }, ok},
        {"go_arc_va(0, 1, 1)", [](double* p) { return zq4::go_arc_va(0, 1, 1, p); }, never},
        {"go_arc_va(0.5, 1, -1)", [](double* p) { return zq4::go_arc_va(0.5, 1, -1, p); },
         negative},
        {"go_arc_va(0.5, 1, 1)", [](double* p) { return zq4::go_arc_va(0.5, 1, 1, p); }, reached},
        {"go_arc_ws(0.5, 0, 1)", [](double* p) { return zq4::go_arc_ws(0.5, 0, 1, p); }, illegal},
        {"go_arc_ws(0, 1, 0)", [](double* p) { return zq4::go_arc_ws(0, 1, 0, p); }, ok},
        {"go_arc_ws(0, 1, 1)", [](double* p) { return zq4::go_arc_ws(0, 1, 1, p); }, never},
        {"go_arc_ws(0.5, 1, -1)", [](double* p) { return zq4::go_arc_ws(0.5, 1, -1, p); },
         negative},
        {"go_arc_ws(0.5, 1, 1)", [](double* p) { return zq4::go_arc_ws(0.5, 1, 1, p); }, reached},
        {"go_arc_wa(0.5, 0, 1)", [](double* p) { return zq4::go_arc_wa(0.5, 0, 1, p); }, illegal},
        {"go_arc_wa(0, 1, 0)", [](double* p) { return zq4::go_arc_wa(0, 1, 0, p); }, ok},
        {"go_arc_wa(0, 1, 1)", [](double* p) { return zq4::go_arc_wa(0, 1, 1, p); }, never},
        {"go_arc_wa(0.5, 1, -1)", [](double* p) { return zq4::go_arc_wa(0.5, 1, -1, p); },
         negative},
        {"go_arc_wa(0.5, 1, 1)", [](double* p) { return zq4::go_arc_wa(0.5, 1, 1, p); }, reached},
        {"go_arc_vt(0.5, 0, 2)", [](double* p) { return zq4::go_arc_vt(0.5, 0, 2, p); }, illegal},
        {"go_arc_vt(0.5, 1, 0)", [](double* p) { return zq4::go_arc_vt(0.5, 1, 0, p); }, ok},
        {"go_arc_vt(0.5, 1, -2)", [](double* p) { return zq4::go_arc_vt(0.5, 1, -2, p); },
         negative},
        {"go_arc_vt(0, 1, 2)", [](double* p) { return zq4::go_arc_vt(0, 1, 2, p); }, reached},
        {"go_arc_wt(0.5, 0, 2)", [](double* p) { return zq4::go_arc_wt(0.5, 0, 2, p); }, illegal},
        {"go_arc_wt(0.5, 1, 0)", [](double* p) { return zq4::go_arc_wt(0.5, 1, 0, p); }, ok},
        {"go_arc_wt(0.5, 1, -2)", [](double* p) { return zq4::go_arc_wt(0.5, 1, -2, p); },
         negative},
        {"go_arc_wt(0, 1, 2)", [](double* p) { return zq4::go_arc_wt(0, 1, 2, p); }, reached},
    };
    for (const auto& c : cases) {
        const zq4_handler_t before = zq4_lock();
        zq4_remove_error_info(before);
        double progress = -1;
        EXPECT_EQ(c.move(&progress).error_info, c.expected) << c.call;
        // Null progress is accepted too.
        EXPECT_EQ(c.move(nullptr).error_info, c.expected) << c.call << " without progress";
        const zq4_handler_t after = zq4_lock();
        zq4_remove_error_info(after);
        if (std::string(c.expected) != reached) {
            // Decided by the plan alone (zq4_plan_move, one id for each of the two calls):
            // no action began, progress untouched.
            EXPECT_EQ(after, before + 3) << c.call;
            EXPECT_EQ(progress, -1) << c.call;
        }
    }
}

namespace {

struct planned {
    std::int32_t code = ZQ4_ERROR_NONE;
    double v = 0;
    double w = 0;
    double amount = 0;
    std::int32_t timed = -1;
};

planned plan(std::int32_t kind, double speed, double radius, double target) {
    planned p;
    const zq4_handler_t id =
        zq4_plan_move(kind, speed, radius, target, &p.v, &p.w, &p.amount, &p.timed);
    zq4_get_error_code(id, &p.code, nullptr);
    zq4_remove_error_info(id);
    return p;
}

}  // namespace

// The plan a caller of the flat interface (Python, a C program) runs its move by: the velocity
// and amount of each kind, and the result interface's refusals, on their own without a chassis.
TEST(PlanMove, GivesTheVelocityAndAmountOfEachKind) {
    const double quarter = std::numbers::pi / 2;
    struct row {
        std::int32_t kind;
        double speed, radius, target;
        double v, w, amount;
        std::int32_t timed;
    };
    const row rows[] = {
        {ZQ4_MOVE_STRAIGHT, 0.3, 7, 2, 0.3, 0, zq4_calculate_spatium(2, 0), 0},
        {ZQ4_MOVE_STRAIGHT_TIMING, -0.3, 0, 4, -0.3, 0, 4, 1},
        {ZQ4_MOVE_TURN, 0.5, 0, quarter, 0, 0.5, zq4_calculate_spatium(0, quarter), 0},
        {ZQ4_MOVE_TURN_TIMING, 0, 0, 3, 0, 0, 3, 1},
        {ZQ4_MOVE_ARC_VS, 0.4, 2, 1, 0.4, 0.2, zq4_calculate_spatium(1, 0.5), 0},
        {ZQ4_MOVE_ARC_VA, 0.4, -2, quarter, 0.4, -0.2, zq4_calculate_spatium(-2 * quarter, quarter),
         0},
        {ZQ4_MOVE_ARC_WS, 0.2, 2, 1, 0.4, 0.2, zq4_calculate_spatium(1, 0.5), 0},
        {ZQ4_MOVE_ARC_WA, 0.2, 2, quarter, 0.4, 0.2, zq4_calculate_spatium(2 * quarter, quarter),
         0},
        {ZQ4_MOVE_ARC_VT, 0.4, 2, 5, 0.4, 0.2, 5, 1},
        {ZQ4_MOVE_ARC_WT, 0.2, 2, 5, 0.4, 0.2, 5, 1},
        // Nothing to do: a target of 0, whatever the speed.
        {ZQ4_MOVE_STRAIGHT, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        const planned p = plan(r.kind, r.speed, r.radius, r.target);
        EXPECT_EQ(p.code, ZQ4_ERROR_NONE);
        EXPECT_DOUBLE_EQ(p.v, r.v);
        EXPECT_DOUBLE_EQ(p.w, r.w);
        EXPECT_DOUBLE_EQ(p.amount, r.amount);
        EXPECT_EQ(p.timed, r.timed);
    }
}

TEST(PlanMove, RefusesWhatTheResultInterfaceRefuses) {
    const double nan = std::nan("");
    struct row {
        const char* what;
        std::int32_t kind;
        double speed, radius, target;
        std::int32_t code;
    };
    const row rows[] = {
        {"no such kind", 10, 0.3, 1, 1, ZQ4_ERROR_ILLEGAL_PARAMETER},
        {"no such kind", -1, 0.3, 1, 1, ZQ4_ERROR_ILLEGAL_PARAMETER},
        {"NaN speed", ZQ4_MOVE_STRAIGHT, nan, 0, 1, ZQ4_ERROR_NOT_FINITE},
        {"infinite target", ZQ4_MOVE_TURN_TIMING, 1, 0, INFINITY, ZQ4_ERROR_NOT_FINITE},
        {"NaN radius", ZQ4_MOVE_ARC_VS, 0.3, nan, 1, ZQ4_ERROR_NOT_FINITE},
        {"radius 0", ZQ4_MOVE_ARC_VT, 0.3, 0, 1, ZQ4_ERROR_ILLEGAL_PARAMETER},
        {"speed 0", ZQ4_MOVE_STRAIGHT, 0, 0, 1, ZQ4_ERROR_NEVER_COMPLETE},
        {"a speed the wire truncates to 0", ZQ4_MOVE_STRAIGHT, 0.00001, 0, 1,
         ZQ4_ERROR_NEVER_COMPLETE},
        {"a radius single precision loses", ZQ4_MOVE_ARC_VS, 0.3, 1e-50, 1,
         ZQ4_ERROR_NEVER_COMPLETE},
        {"negative distance", ZQ4_MOVE_STRAIGHT, 0.3, 0, -1, ZQ4_ERROR_NOT_POSITIVE},
        {"negative time", ZQ4_MOVE_ARC_WT, 0.3, 1, -1, ZQ4_ERROR_NOT_POSITIVE},
        // The speed is looked at before the sign of the target.
        {"speed 0, negative angle", ZQ4_MOVE_TURN, 0, 0, -1, ZQ4_ERROR_NEVER_COMPLETE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const planned p = plan(r.kind, r.speed, r.radius, r.target);
        EXPECT_EQ(p.code, r.code);
        EXPECT_EQ(p.amount, 0);
    }
    // Null outputs are skipped.
    const zq4_handler_t id =
        zq4_plan_move(ZQ4_MOVE_STRAIGHT, 0.3, 0, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(zq4_get_error_info(id), "");
    zq4_remove_error_info(id);
}
