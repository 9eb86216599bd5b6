#pragma once

// What went wrong in a call of libzq4, as a number a program can act on. Each value stands for
// one failure text of the SDK (the text stays what it always was; the code says the same
// without parsing it). The numbers are part of the interface: zq4_flat.h gives them as
// ZQ4_ERROR_* for C callers, and a value once given keeps its number.

#include <cstdint>

namespace korvane::zq4 {

enum class error : std::int32_t {
    none = 0,
    // "pointer is null": no chassis is connected.
    pointer_is_null = 1,
    // "pointer is busy": a connect or disconnect on another thread is exchanging the chassis.
    pointer_is_busy = 2,
    // "null chassis pointer": shutdown without a connection.
    null_chassis_pointer = 3,
    // "another action is invoking": a motion command while another runs.
    another_action = 4,
    // "action canceled": the move (or connect) was canceled; the wheels were told to stop.
    action_canceled = 5,
    // "critical error": a node went offline during a move.
    critical_error = 6,
    // "chassis is locked".
    chassis_is_locked = 7,
    // "action stalled": the move made no progress for 5 s; the wheels were told to stop.
    action_stalled = 8,
    // "action never complete": a speed or radius that would never reach the target.
    never_complete = 9,
    // "action target argument must be positive": a negative distance, angle or time.
    not_positive = 10,
    // "illegal action parameter": an arc of radius zero.
    illegal_parameter = 11,
    // "argument is not finite": NaN or an infinity.
    not_finite = 12,
    // "undefined id": no parameter has this id.
    undefined_id = 13,
    // "parameter value out of range".
    out_of_range = 14,
    // "no available port": a scan found no port at all.
    no_available_port = 15,
    // "it's not a zq4 chassis": the port opened, but not all three nodes answered in time.
    not_a_chassis = 16,
    // "unknown error": a failure without a message of its own.
    unknown_error = 17,
    // A serial port failure while opening the port ("error occurred in class serial_port, when
    // open(...) with code 2 ..."): the system error number says why (no such port, permission).
    port_unavailable = 18,
    // Another process holds the port (its lock is taken; on Windows the port is open
    // elsewhere, or access is denied). The system error number is the one reported.
    port_in_use = 19,
    // A serial port failure on the open port (reading, writing, waiting): the line is gone or
    // broken. The system error number says how.
    port_failed = 20,
    // A connection tried several ports and failed on each: the failure of each port tried is
    // given beside it.
    no_chassis_found = 21,
    // "guardian unavailable": the process that stops the wheels if this one ends has ended,
    // and no new one could be started; the wheels stand until one runs.
    guardian_unavailable = 22,
    // "the program was suspended; the chassis was stopped": the move's control step fell
    // silent for 0.5 s (the process stopped or starved) and the guardian stopped the wheels.
    program_suspended = 23,
};

}  // namespace korvane::zq4
