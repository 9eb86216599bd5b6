#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "korvane/can/frame.hpp"

// What the SDK and its guardian process (zq4-guardian) say to each other. The guardian is
// started with the open port as descriptor `port_descriptor` and its end of a sequenced-packet
// socket pair as `link_descriptor`; every message is one packet whose first byte is its kind.
// Both sides are built from this one header, and the guardian refuses to run under another
// version.
namespace korvane::serial::guardian_protocol {

// The first argument of the guardian; the second is the owner's process id.
inline constexpr char version[] = "zq4-guardian-3";

inline constexpr int port_descriptor = 3;
inline constexpr int link_descriptor = 4;

enum kind : std::uint8_t {
    // Owner to guardian.
    restore = 'R',      // a restore_record: how to put the port back
    stop_frames = 'F',  // the frames that command the drive wheels to stand, as they are written
    moving = 'M',       // the wheels are commanded to turn: sent by every control step then
    standing = 'S',     // the wheels are commanded to stand
    close = 'C',        // a normal close: end without sending anything
    // The owner is dying of a fatal signal (a crash): stop the wheels now, not once it has
    // ended. The owner writes nothing more to the port unless a handler of its own deals with
    // the signal and it goes on.
    stop_now = 'N',
    // Guardian to owner.
    ready = 'Y',    // the guardian runs and is deaf to the signals that end a process group
    stopped = 'A',  // after stop_now: the stop frames have been written (if the wheels turned)
};

// The terminal as the owner found it, and what the owner changed on it besides.
struct restore_record {
    std::uint8_t kind = restore;
    std::uint8_t low_latency_set = 0;  // the owner turned the driver's low-latency mode on
    std::uint8_t exclusive = 0;        // the owner set TIOCEXCL
    termios settings{};
};

// A stop_frames message: the kind, the number of frames, then each frame as its size and
// bytes.
inline constexpr std::size_t max_stop_frames = 4;
inline constexpr std::size_t max_frame_size = can::long_frame_size;
inline constexpr std::size_t max_message_size = 2 + max_stop_frames * (1 + max_frame_size);

// Without a heartbeat for this long while the wheels turn, the guardian stops them.
inline constexpr std::int64_t heartbeat_lapse_ns = 500'000'000;

}  // namespace korvane::serial::guardian_protocol
