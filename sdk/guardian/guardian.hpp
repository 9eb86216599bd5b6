#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "serial/guardian_protocol_posix.hpp"
#include "watch.hpp"

namespace korvane::guardian {

// Watches over one open port for the process that opened it (the owner): commands the drive
// wheels to stand when the owner ends without closing while they turn, or stops sending
// heartbeats for heartbeat_lapse_ns while they turn, or says it is crashing while they turn;
// once the owner has ended, puts the port back as the owner found it and returns. A normal close
// returns at once, sending nothing.
class guardian {
  public:
    // `port` and `link` are the descriptors the owner handed over; `owner` is the process to
    // outlive by no more than the moment it takes to stop the wheels and restore the port.
    guardian(int port, int link, long owner) noexcept;

    // Runs until the owner closes or ends. Returns the exit status for the process.
    int run() noexcept;

  private:
    // Takes every message that has arrived; false once the owner has closed or ended.
    bool take_messages() noexcept;
    void take(const std::uint8_t* message, std::size_t size) noexcept;
    void act(watch::action action) noexcept;
    // Writes the stop frames, each in one write.
    void stop_wheels() noexcept;
    void restore_port() noexcept;
    bool owner_gone() const noexcept;

    int port_;
    int link_;
    long owner_;
    int owner_watch_ = -1;  // a process descriptor of the owner where the kernel offers one

    struct frame {
        std::array<std::uint8_t, serial::guardian_protocol::max_frame_size> bytes{};
        std::size_t size = 0;
    };
    std::array<frame, serial::guardian_protocol::max_stop_frames> stop_frames_{};
    std::size_t stop_frame_count_ = 0;  // none until the port has answered as a chassis
    std::optional<serial::guardian_protocol::restore_record> restore_;
    watch watch_;
};

}  // namespace korvane::guardian
