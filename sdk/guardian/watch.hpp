#pragma once

#include <algorithm>
#include <cstdint>

#include "serial/guardian_protocol_posix.hpp"

namespace korvane::guardian {

// What the guardian decides, apart from reading, writing and waiting: the owner's messages and
// the passing time in, what to do with the wheels out. Pure, so that every rule is tested on
// its own; guardian.cpp does the system calls.
class watch {
  public:
    enum class action {
        none,
        stop_wheels,             // write the stop frames
        stop_wheels_and_answer,  // write them if the wheels turn, then say `stopped`
    };

    explicit watch(std::int64_t now_ns) noexcept : last_heartbeat_(now_ns) {}

    // The stop frames have been given: from now on the wheels can be stopped.
    void armed() noexcept { armed_ = true; }

    // One message of the owner, of the kind given, taken at `now_ns`.
    action take(std::uint8_t kind, std::int64_t now_ns) noexcept {
        namespace protocol = serial::guardian_protocol;
        switch (kind) {
            case protocol::moving:
                moving_ = true;
                lapse_stopped_ = false;
                last_heartbeat_ = now_ns;
                return action::none;
            case protocol::standing:
                moving_ = false;
                lapse_stopped_ = false;
                return action::none;
            case protocol::close:
                closed_ = true;
                return action::none;
            case protocol::stop_now:
                // The owner crashes and may take its time to end: guarding goes on as before,
                // and the owner's end stops the wheels again.
                return action::stop_wheels_and_answer;
            default:
                return action::none;
        }
    }

    // Whether stop frames written now would stop turning wheels.
    bool wheels_turn() const noexcept { return moving_ && armed_; }

    // How long the guardian may wait for the next message before it must look at the lapse
    // again; -1: for ever (nothing turns, or the lapse has already stopped the wheels).
    std::int64_t wait_ns(std::int64_t now_ns) const noexcept {
        if (!watching_lapse()) return -1;
        return std::max<std::int64_t>(
            last_heartbeat_ + serial::guardian_protocol::heartbeat_lapse_ns - now_ns, 0);
    }

    // After the waiting messages have been taken: stop_wheels once the heartbeats have lapsed
    // while the wheels turn. The wheels then stand until the owner's next heartbeat.
    action look(std::int64_t now_ns) noexcept {
        if (!watching_lapse() ||
            now_ns - last_heartbeat_ < serial::guardian_protocol::heartbeat_lapse_ns) {
            return action::none;
        }
        lapse_stopped_ = true;
        return action::stop_wheels;
    }

    // The owner has ended, or closed: what its end asks for.
    bool closed() const noexcept { return closed_; }
    // Stop frames at the owner's end (a normal close sends none).
    bool stop_at_end() const noexcept { return !closed_ && wheels_turn(); }

  private:
    bool watching_lapse() const noexcept { return wheels_turn() && !lapse_stopped_; }

    bool armed_ = false;          // the stop frames are known
    bool moving_ = false;         // the wheels are commanded to turn
    bool closed_ = false;         // the owner closed normally
    bool lapse_stopped_ = false;  // stopped for a missing heartbeat, not moving since
    std::int64_t last_heartbeat_;
};

}  // namespace korvane::guardian
