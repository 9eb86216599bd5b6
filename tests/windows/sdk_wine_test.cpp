// The SDK on Windows, end to end: zq4.dll on a COM port that leads to a simulated chassis.
//
//   zq4_wine_test sdk PORT SILENT_PORT   connection, handshake refusal, parameters, odometry,
//                                        a straight move, a cancelled move, discovery
//   zq4_wine_test hang-up PORT MARKER    connects, creates the file MARKER, then waits until the
//                                        chassis shows as offline (the far end hangs up)
//   zq4_wine_test return PORT MARKER     drives at 0.2 m/s, creates MARKER and returns from main
//                                        without shutdown
//   zq4_wine_test exit-process PORT MARKER
//                                        runs a long straight move; while it runs, another thread
//                                        creates MARKER and calls ExitProcess
//
// Prints one line per failed check and exits 1 when any failed.

#include <windows.h>

#include <korvane/zq4_flat.h>
#include <korvane/zq4.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zq4 = korvane::zq4;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// Tally for the whole run. A failed check does not stop its scenario, so later checks still run;
// the run_ functions turn the tally into the exit code, and some read it midway to give up early.
int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
    // Flushed line by line because a run can end through ExitProcess instead of a return from
    // main.
    std::fflush(stdout);
}

void check_text(const std::string& actual, const std::string& expected, const std::string& what) {
    check(actual == expected, what + ": \"" + actual + "\", expected \"" + expected + "\"");
}

// The bound is inclusive, and a NaN fails because its comparison is false.
void check_near(double actual, double expected, double tolerance, const std::string& what) {
    check(std::fabs(actual - expected) <= tolerance, what + ": " + std::to_string(actual) +
                                                         ", expected " + std::to_string(expected) +
                                                         " +- " + std::to_string(tolerance));
}

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

// Polls every 10 ms and tests the condition before the clock, so it is tried at least once even
// with a zero limit. A timeout only returns false; the caller has to pass that to check for it to
// count as a failure.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = steady::now() + limit;
    while (!condition()) {
        if (steady::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The flat caller's side: fetch the text of an id, then remove it.
std::string take_text(zq4_handler_t id) {
    // Copied into a std::string before the id is removed, so the result does not depend on how
    // long the library keeps the text behind the pointer.
    std::string text = zq4_get_error_info(id);
    zq4_remove_error_info(id);
    return text;
}

void discovery(const std::string& port, const std::string& silent_port) {
    const auto ports = zq4::serial_ports();
    std::string listed;
    for (const auto& p : ports) listed += p + " ";
    // Exactly one match is required: a port listed twice fails just as a missing one does.
    check(std::count(ports.begin(), ports.end(), port) == 1,
          "discovery lists " + port + ": " + listed);
    check(std::count(ports.begin(), ports.end(), silent_port) == 1,
          "discovery lists " + silent_port + ": " + listed);
    // The flat form: the same names, each ended by a line feed.
    std::string expected;
    // Ports COM3 and COM4 give "COM3\nCOM4\n", and no ports give an empty text. The order has to
    // match as well.
    for (const auto& p : ports) expected += p + "\n";
    check_text(zq4_serial_ports(), expected, "zq4_serial_ports");
    std::vector<std::string> described;
    for (const auto& d : zq4::describe_serial_ports()) described.push_back(d.name);
    check(described == ports, "describe_serial_ports gives the ports of serial_ports");
}

// Expects that nothing is connected yet, since it also checks that the failed attempt leaves no
// current port. That is why run_sdk calls it before connection.
void refusal(const std::string& silent_port) {
    const auto start = steady::now();
    const auto r = zq4::initialize(silent_port);
    check_text(r.error_info, silent_port + " : it's not a zq4 chassis",
               "initialize on a silent port");
    // Five seconds leaves slack for a slow machine above the one second that the handshake is
    // meant to take.
    check(seconds_since(start) < 5, "a refused handshake ends within its second");
    check_text(zq4_get_current_port(), "", "current port after a refusal");
    check(zq4::check_state() == zq4::chassis_state::offline, "offline after a refusal");
}

// Opens the same absent port through both interfaces: the flat one reports a text, the C++ one
// separate fields. It relies on the machine having no COM250.
void missing_port() {
    double progress = 0;
    const std::string text = take_text(zq4_initialize("COM250", &progress));
    // Only the first line is compared whole. Without a line feed, find gives npos and substr keeps
    // the entire text.
    check_text(text.substr(0, text.find('\n')),
               "COM250 : error occurred in class serial_port, when CreateFileW(...) with code 2",
               "opening a port that does not exist");
    // The leading line feed requires the source path to start a line of its own; whatever follows
    // the bracket is left open, so edits to that source do not break the test.
    check(text.find("\nsdk/serial/serial_port(") != std::string::npos,
          "the message names the source: " + text);
    const auto r = zq4::initialize("COM250");
    check(r.code == zq4::error::port_unavailable && r.system_error == 2 && r.port == "COM250",
          "a missing port's code, system error and port: " +
              std::to_string(static_cast<int>(r.code)) + " " + std::to_string(r.system_error) +
              " " + r.port);
}

void connection(const std::string& port) {
    double progress = 0;
    check_text(take_text(zq4_initialize(port.c_str(), &progress)), "", "zq4_initialize " + port);
    check_text(zq4_get_current_port(), port, "current port");
    // Polled for up to 3 s, so the state may still arrive after zq4_initialize has returned.
    check(
        wait_for([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }, 3000ms),
        "the chassis shows as locked after connecting, state " + std::to_string(zq4_check_state()));
}

void parameters() {
    // This is 0.41 rounded to a float and widened to double, which is why an exact comparison
    // works. The 0.10000000149011612 below is 0.1 treated the same way.
    check(zq4_get_default_parameter(ZQ4_PARAMETER_WIDTH) == 0.4099999964237213, "default width");
    check(std::isnan(zq4_get_default_parameter(8)), "no default for id 8");
    double value = 0;
    // 0.125 is a power of two, exact in float and double alike, so it can be read back without a
    // tolerance.
    check_text(take_text(zq4_set_parameter(ZQ4_PARAMETER_WHEEL_RADIUS, 0.125)), "",
               "set wheel radius");
    check_text(take_text(zq4_get_parameter(ZQ4_PARAMETER_WHEEL_RADIUS, &value)), "",
               "get wheel radius");
    check(value == 0.125, "wheel radius read back: " + std::to_string(value));
    // Also keeps the moves that follow in run_sdk from running with the changed radius.
    check_text(zq4::reset_parameter(zq4::parameter_id::wheel_radius).error_info, "",
               "reset wheel radius");
    const auto radius = zq4::get_parameter(zq4::parameter_id::wheel_radius);
    check(radius.error_info.empty() && radius.value == 0.10000000149011612,
          "wheel radius after the reset: " + std::to_string(radius.value));
    check(!take_text(zq4_get_parameter(99, &value)).empty(), "an unknown parameter fails");
}

// Needs a connected chassis and leaves it unlocked, which cancelled_move relies on because it does
// not unlock by itself.
void straight_move() {
    check_text(zq4::unlock().error_info, "", "unlock");
    check(wait_for([] { return zq4::check_state() == zq4::chassis_state::unlocked; }, 3000ms),
          "the chassis shows as unlocked");
    // Zeroed first so that the position checks below measure this move alone.
    check_text(zq4::reset_odometry().error_info, "", "reset odometry");
    double progress = 0;
    const auto moved = zq4::go_straight(0.3, 0.4, &progress);
    check_text(moved.error_info, "", "go_straight 0.3 m/s 0.4 m");
    check(std::atomic_ref<double>(progress).load() >= 1.0, "progress at the end of the move");
    const auto odometry = zq4::get_odometry();
    check_text(odometry.error_info, "", "get_odometry");
    // Accepts 0.34 to 0.46 m for the 0.4 m asked for.
    check_near(odometry.value.x, 0.4, 0.06, "odometry x after the move");
    check_near(odometry.value.y, 0, 0.03, "odometry y after the move");
    check_near(odometry.value.theta, 0, 0.05, "odometry theta after the move");
}

void cancelled_move() {
    double progress = 0;
    // The mover thread writes moved and ended; they are read here only after join, which makes
    // that access ordered without a lock.
    zq4::result<void> moved;
    steady::time_point ended;
    std::thread mover([&] {
        moved = zq4::go_straight(0.2, 5.0, &progress);
        ended = steady::now();
    });
    // Waits for real progress so that the cancel meets a move under way, not one yet to begin. The
    // progress is read through atomic_ref because the move is still updating it.
    const bool started =
        wait_for([&] { return std::atomic_ref<double>(progress).load() > 0.01; }, 5000ms);
    check(started, "the long move makes progress");
    const auto cancelled_at = steady::now();
    zq4::cancel_action();
    mover.join();
    check_text(moved.error_info, "action canceled", "a cancelled move");
    check(std::chrono::duration<double>(ended - cancelled_at).count() < 2,
          "the move ends soon after the cancel");
    const double at_end = std::atomic_ref<double>(progress).load();
    check(at_end > 0 && at_end < 1, "progress of the cancelled move: " + std::to_string(at_end));
}

void disconnect() {
    check_text(zq4::shutdown().error_info, "", "shutdown");
    check(zq4::check_state() == zq4::chassis_state::offline, "offline after shutdown");
}

// The order matters: the refusal checks need no open connection, parameters and the moves need
// one, and disconnect comes last.
int run_sdk(const std::string& port, const std::string& silent_port) {
    discovery(port, silent_port);
    missing_port();
    refusal(silent_port);
    connection(port);
    parameters();
    straight_move();
    cancelled_move();
    disconnect();
    return failures == 0 ? 0 : 1;
}

int run_hang_up(const std::string& port, const std::string& marker) {
    connection(port);
    // Without a connection no marker is written, and the 20 s wait for a hang-up would be
    // pointless.
    if (failures != 0) return 1;
    // The temporary stream closes at the end of this statement, so the marker is complete on disk
    // before the wait begins.
    std::ofstream(marker) << "connected\n";
    // The far end hangs up once the marker is there; the state lapses within a few seconds.
    check(wait_for([] { return zq4::check_state() == zq4::chassis_state::offline; }, 20000ms),
          "the chassis shows as offline after the hang-up");
    zq4::shutdown();
    return failures == 0 ? 0 : 1;
}

void unlock_and_reset() {
    check_text(zq4::unlock().error_info, "", "unlock");
    check(wait_for([] { return zq4::check_state() == zq4::chassis_state::unlocked; }, 3000ms),
          "the chassis shows as unlocked");
    check_text(zq4::reset_odometry().error_info, "", "reset odometry");
}

// The program ends with the chassis driving: what ends it has to stop the wheels.
int run_return(const std::string& port, const std::string& marker) {
    connection(port);
    unlock_and_reset();
    const auto start = steady::now();
    // Repeats the command about every 50 ms for one second, some twenty times, checking each
    // result.
    while (steady::now() - start < 1s) {
        check_text(take_text(zq4_drive_velocity(0.2, 0)), "", "drive_velocity 0.2 m/s");
        std::this_thread::sleep_for(50ms);
    }
    check(zq4::get_odometry().value.vx > 0.1, "the chassis drives before the program returns");
    // Written even when a check has failed; the exit code alone carries that. Adding a shutdown
    // here would defeat the scenario, which needs the last command to be a drive.
    std::ofstream(marker) << "returning\n";
    return failures == 0 ? 0 : 1;
}

// The main thread sits in the long move while ender ends the process under it, so in a good run
// the exit code comes from ExitProcess and not from this function's return.
int run_exit_process(const std::string& port, const std::string& marker) {
    connection(port);
    unlock_and_reset();
    if (failures != 0) return 1;
    double progress = 0;
    std::thread ender([&] {
        // The wait is capped at 5 s and the move needs about 25 s, so the process ends in
        // mid-move.
        check(wait_for([&] { return std::atomic_ref<double>(progress).load() > 0.02; }, 5000ms),
              "the long move makes progress");
        // The text tells whoever watches the marker whether the checks held. The stream is closed
        // before the next line, as ExitProcess does not unwind this thread's stack.
        std::ofstream(marker) << (failures == 0 ? "exiting\n" : "failed\n");
        ::ExitProcess(failures == 0 ? 0 : 1);
    });
    zq4::go_straight(0.2, 5.0, &progress);
    // Only when ExitProcess did not end the move first.
    check(false, "the move ended before the process");
    // A std::thread destroyed while still joinable terminates the program, so it is joined even on
    // this failure path.
    ender.join();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The size of 3 counts the mode word and its two operands, so a missing or extra argument
    // falls through to the usage text and exit code 2, distinct from the 1 of failed checks.
    if (args.size() == 3 && args[0] == "sdk") return run_sdk(args[1], args[2]);
    if (args.size() == 3 && args[0] == "hang-up") return run_hang_up(args[1], args[2]);
    if (args.size() == 3 && args[0] == "return") return run_return(args[1], args[2]);
    if (args.size() == 3 && args[0] == "exit-process") return run_exit_process(args[1], args[2]);
    std::fprintf(stderr,
                 "usage: zq4_wine_test sdk PORT SILENT_PORT | hang-up PORT MARKER | return PORT "
                 "MARKER | exit-process PORT MARKER\n");
    return 2;
}
