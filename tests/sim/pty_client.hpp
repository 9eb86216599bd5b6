#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "korvane/can/frame.hpp"
#include "korvane/can/parser.hpp"

namespace korvane::sim::testing {

// The chassis engine's end of the line in tests: the terminal opened with plain POSIX
// calls in raw mode, frames written with build_frame and read back through the parser.
class pty_client {
  public:
    explicit pty_client(const std::string& path);
    ~pty_client();

    pty_client(const pty_client&) = delete;
    pty_client& operator=(const pty_client&) = delete;

    int fd() const { return fd_; }

    void send(const can::frame& f);
    void write_bytes(std::span<const std::uint8_t> bytes);

    // Reads until `count` bytes have arrived or the time is up.
    std::vector<std::uint8_t> read_bytes(std::size_t count, std::chrono::milliseconds timeout);

    // Reads good frames until `count` have arrived or the time is up.
    std::vector<can::frame> read_frames(std::size_t count, std::chrono::milliseconds timeout);

    // Sends a request and collects up to `count` good frames in answer. Replies come within
    // milliseconds; the generous default allows for a busy machine holding the simulator back.
    std::vector<can::frame> ask(
        const can::frame& request, std::size_t count,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Discards whatever has arrived so far.
    void drain();

    // The values the nodes report, asked for on the line; throws when a reply is missing.
    std::array<std::int32_t, 2> encoder_counts();
    std::int16_t angle_units();
    std::array<std::uint8_t, 3> node_states();

  private:
    int fd_ = -1;
    std::vector<can::frame> pending_;
    can::parser parser_;
};

}  // namespace korvane::sim::testing
