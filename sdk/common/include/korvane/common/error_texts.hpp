#pragma once

// Every failure text the SDK stores under a handler id, in one list, with the code that stands
// for each (korvane/zq4/error.hpp). Each throw and each refusal names the code, never the
// words; the programs on top act on the codes and leave these texts alone.
//
// The chassis engine and the serial port below the flat interface fail with some of them too:
// this header is the one place for all, whatever layer says it.

#include <string>
#include <string_view>

#include "korvane/zq4/error.hpp"

namespace korvane::error_text {

// The chassis slot is empty: nothing is connected.
inline constexpr const char* pointer_is_null = "pointer is null";
// The chassis slot is being exchanged by a connect or disconnect on another thread.
inline constexpr const char* pointer_is_busy = "pointer is busy";
// shutdown without a connection.
inline constexpr const char* null_chassis_pointer = "null chassis pointer";
// A motion command while another holds the action mutex.
inline constexpr const char* another_action = "another action is invoking";
inline constexpr const char* action_canceled = "action canceled";
// A node went offline during an action.
inline constexpr const char* critical_error = "critical error";
inline constexpr const char* chassis_is_locked = "chassis is locked";
// A move's progress stood still for stall_watch::limit while it was moving; the wheels have
// been told to stop.
inline constexpr const char* action_stalled = "action stalled";
inline constexpr const char* never_complete = "action never complete";
inline constexpr const char* not_positive = "action target argument must be positive";
inline constexpr const char* illegal_parameter = "illegal action parameter";
inline constexpr const char* not_finite = "argument is not finite";
inline constexpr const char* undefined_id = "undefined id";
// set_parameter with a value outside the parameter's range (parameter_defaults.hpp).
inline constexpr const char* out_of_range = "parameter value out of range";
// A scan found no port at all.
inline constexpr const char* no_available_port = "no available port";
// The handshake: not all three nodes answered within a second.
inline constexpr const char* not_a_chassis = "it's not a zq4 chassis";
// A failure that carried no message of its own.
inline constexpr const char* unknown_error = "unknown error";
// The port's guardian ended and none could be started again: the wheels may not turn.
inline constexpr const char* guardian_unavailable = "guardian unavailable";
// A move during which the process did not run for the guardian's lapse: the wheels were stopped.
inline constexpr const char* program_suspended =
    "the program was suspended; the chassis was stopped";

// The fixed text of a code; empty (a literal, never null) for the codes whose text is composed:
// the serial port's failures and a connection that failed on several ports.
constexpr std::string_view text_of(zq4::error code) noexcept {
    using zq4::error;
    switch (code) {
        case error::none:
            return "";
        case error::pointer_is_null:
            return pointer_is_null;
        case error::pointer_is_busy:
            return pointer_is_busy;
        case error::null_chassis_pointer:
            return null_chassis_pointer;
        case error::another_action:
            return another_action;
        case error::action_canceled:
            return action_canceled;
        case error::critical_error:
            return critical_error;
        case error::chassis_is_locked:
            return chassis_is_locked;
        case error::action_stalled:
            return action_stalled;
        case error::never_complete:
            return never_complete;
        case error::not_positive:
            return not_positive;
        case error::illegal_parameter:
            return illegal_parameter;
        case error::not_finite:
            return not_finite;
        case error::undefined_id:
            return undefined_id;
        case error::out_of_range:
            return out_of_range;
        case error::no_available_port:
            return no_available_port;
        case error::not_a_chassis:
            return not_a_chassis;
        case error::unknown_error:
            return unknown_error;
        case error::guardian_unavailable:
            return guardian_unavailable;
        case error::program_suspended:
            return program_suspended;
        case error::port_unavailable:
        case error::port_in_use:
        case error::port_failed:
        case error::no_chassis_found:
            return "";
    }
    return "";
}

// A serial port failure has one form with three holes:
//   "error occurred in class serial_port, when <step> with code <system error>\n"
//   "sdk/serial/serial_port(<line>)"
// where the step names the system call (open(...), flock(...), read, write, poll, ...) and the
// code is errno (GetLastError() on Windows).
inline constexpr std::string_view serial_port_prefix = "error occurred in class serial_port, when ";
inline constexpr std::string_view serial_port_code = " with code ";
inline constexpr std::string_view serial_port_module = "\nsdk/serial/serial_port(";

inline std::string serial_port_failure(std::string_view step, long long code, int line) {
    std::string text(serial_port_prefix);
    text.append(step).append(serial_port_code).append(std::to_string(code));
    text.append(serial_port_module).append(std::to_string(line)).append(")");
    return text;
}

// A connection that fails on every port tried stores one line per port (a serial port failure
// takes two): "<port> : <text>", joined by line feeds.
inline constexpr std::string_view port_separator = " : ";

}  // namespace korvane::error_text
