// Failure codes: what each failure is as a number, with the system error and the port where
// they apply, through the flat and the result interface, against simulated chassis.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"
#include "sim_support.hpp"

namespace zq4 = korvane::zq4;
namespace sim = korvane::sim;
using zq4::error;

namespace {

std::unique_ptr<sim::simulator> make_simulator(bool silent = false) {
    sim::options options;
    options.register_port = false;
    options.fault.silent = silent;
    return std::make_unique<sim::simulator>(options);
}

class FailureCodes : public ::testing::Test {
  protected:
    void TearDown() override { zq4_remove_error_info(zq4_shutdown()); }
};

// The failure of a flat call as the flat functions give it.
struct flat_failure {
    std::string text;
    std::int32_t code = -1;
    std::int32_t system_error = -1;
    std::string port;
};

flat_failure take_flat(zq4_handler_t id) {
    flat_failure f;
    f.text = zq4_get_error_info(id);
    zq4_get_error_code(id, &f.code, &f.system_error);
    f.port = zq4_get_error_port(id, -1, nullptr, nullptr);
    zq4_remove_error_info(id);
    return f;
}

TEST(FailureCodeTexts, EachFixedCodeHasItsTextAndTheComposedNone) {
    for (std::int32_t code = 0; code <= ZQ4_ERROR_PROGRAM_SUSPENDED + 1; ++code) {
        SCOPED_TRACE(code);
        const std::string text = zq4_error_text(code);
        const bool composed =
            code == ZQ4_ERROR_NONE ||
            (code >= ZQ4_ERROR_PORT_UNAVAILABLE && code <= ZQ4_ERROR_NO_CHASSIS_FOUND) ||
            code > ZQ4_ERROR_PROGRAM_SUSPENDED;
        EXPECT_EQ(text.empty(), composed);
    }
    EXPECT_STREQ(zq4_error_text(ZQ4_ERROR_NOT_A_CHASSIS), "it's not a zq4 chassis");
    EXPECT_STREQ(zq4_error_text(-1), "");
}

TEST_F(FailureCodes, ASuccessHasNoCode) {
    const auto simulator = make_simulator();
    const zq4_handler_t id = zq4_initialize(simulator->port_path().c_str(), nullptr);
    const flat_failure f = take_flat(id);
    EXPECT_EQ(f.text, "");
    EXPECT_EQ(f.code, ZQ4_ERROR_NONE);
    EXPECT_EQ(f.system_error, 0);
    EXPECT_EQ(f.port, "");
    const auto r = zq4::get_parameter(zq4::parameter_id::width);
    EXPECT_EQ(r.code, error::none);
    EXPECT_TRUE(r.tried.empty());
}

TEST_F(FailureCodes, RefusalsCarryTheirCodes) {
    struct refusal {
        const char* what;
        zq4::result<void> r;
        error code;
    };
    // Without a connection: the arguments are looked at first.
    const refusal refusals[] = {
        {"not connected", zq4::reset_odometry(), error::pointer_is_null},
        {"shutdown unconnected", zq4::shutdown(), error::null_chassis_pointer},
        {"NaN speed", zq4::drive_velocity(std::nan(""), 0), error::not_finite},
        {"zero speed", zq4::go_straight(0, 1), error::never_complete},
        {"negative distance", zq4::go_straight(0.1, -1), error::not_positive},
        {"zero radius", zq4::go_arc_vs(0.1, 0, 1), error::illegal_parameter},
    };
    for (const refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.r.code, c.code);
        EXPECT_EQ(c.r.error_info, zq4_error_text(static_cast<std::int32_t>(c.code)));
        EXPECT_EQ(c.r.system_error, 0);
        EXPECT_EQ(c.r.port, "");
    }
    const flat_failure flat = take_flat(zq4_drive_spatial(0.1, 0, -1, nullptr));
    EXPECT_EQ(flat.code, ZQ4_ERROR_NOT_POSITIVE);

    const auto simulator = make_simulator();
    ASSERT_EQ(zq4::initialize(simulator->port_path()).error_info, "");
    EXPECT_EQ(zq4::get_parameter(static_cast<zq4::parameter_id>(42)).code, error::undefined_id);
    EXPECT_EQ(zq4::set_parameter(zq4::parameter_id::width, -1).code, error::out_of_range);
}

TEST_F(FailureCodes, AMissingPortSaysWhichAndWhy) {
    const std::string name = "/nonexistent/zq4-port";
    const auto r = zq4::initialize(name);
    EXPECT_EQ(r.code, error::port_unavailable);
    EXPECT_EQ(r.system_error, ENOENT);
    EXPECT_EQ(r.port, name);
    ASSERT_EQ(r.tried.size(), 1U);
    EXPECT_EQ(r.tried[0].port, name);
    EXPECT_EQ(r.tried[0].code, error::port_unavailable);
    EXPECT_EQ(r.tried[0].system_error, ENOENT);

    const zq4_handler_t id = zq4_initialize(name.c_str(), nullptr);
    std::int32_t code = -1;
    std::int32_t system_error = -1;
    EXPECT_STREQ(zq4_get_error_port(id, 0, &code, &system_error), name.c_str());
    EXPECT_EQ(code, ZQ4_ERROR_PORT_UNAVAILABLE);
    EXPECT_EQ(system_error, ENOENT);
    EXPECT_EQ(zq4_get_error_port(id, 1, &code, &system_error), nullptr);
    const flat_failure f = take_flat(id);
    EXPECT_EQ(f.code, ZQ4_ERROR_PORT_UNAVAILABLE);
    EXPECT_EQ(f.system_error, ENOENT);
    EXPECT_EQ(f.port, name);
    // Taken out, nothing is left under the id.
    EXPECT_EQ(zq4_get_error_port(id, -1, nullptr, nullptr), std::string());
}

TEST_F(FailureCodes, ASilentDeviceIsNoChassisOnItsPort) {
    const auto simulator = make_simulator(true);
    const auto r = zq4::initialize(simulator->port_path());
    EXPECT_EQ(r.code, error::not_a_chassis);
    EXPECT_EQ(r.system_error, 0);
    EXPECT_EQ(r.port, simulator->port_path());
}

TEST_F(FailureCodes, AHeldPortIsInUseAndNamesItsHolder) {
    const auto simulator = make_simulator();
    const std::string port = simulator->port_path();
    const int held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const auto r = zq4::initialize(port);
    EXPECT_EQ(r.code, error::port_in_use);
    EXPECT_EQ(r.system_error, EWOULDBLOCK);
    EXPECT_EQ(r.port, port);
    std::string command;
    std::getline(std::ifstream("/proc/self/comm"), command);
    const std::string holder = "PID " + std::to_string(::getpid()) + " (" + command + ")";
    EXPECT_EQ(zq4::port_holder(port), holder);
    EXPECT_EQ(std::string(zq4_describe_port_holder(port.c_str())), holder);

    ::close(held);
    EXPECT_EQ(zq4::port_holder(port), "");
    EXPECT_STREQ(zq4_describe_port_holder(nullptr), "");
    EXPECT_EQ(zq4::port_holder("/nonexistent/zq4-port"), "");
    EXPECT_EQ(zq4::initialize(port).code, error::none);
}

}  // namespace
