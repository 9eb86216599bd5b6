#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "korvane/can/frame.hpp"

namespace korvane::can {

// Cuts a byte stream into frames. Good frames go to the callback; after a bad frame the scan
// resumes at the next 0xFE after the bad frame's start, so a good frame inside a damaged one
// is still found.
class parser {
  public:
    struct result {
        enum kind : std::uint8_t {
            nothing = 0,
            short_frame_bad_crc = 2,
            long_frame_bad_crc = 3,
            short_frame = 4,
            long_frame = 5,
        };
        std::uint8_t type = nothing;
        std::array<std::uint8_t, long_frame_size> bytes{};
    };
    using callback_type = std::function<void(const result&)>;

    explicit parser(callback_type callback);

    // Feeds one byte; returns how many good frames were handed to the callback meanwhile.
    std::size_t push(std::uint8_t byte);

    // Inspection, for tests and diagnostics.
    const std::deque<std::uint8_t>& buffer() const noexcept { return buffer_; }
    std::size_t scanned() const noexcept { return scanned_; }
    std::uint8_t frame_pos() const noexcept { return frame_pos_; }

  private:
    result step(std::uint8_t byte);
    void discard(std::size_t count);

    std::deque<std::uint8_t> buffer_;
    std::size_t scanned_ = 0;
    std::uint8_t frame_pos_ = 0;
    std::array<std::uint8_t, long_frame_size> frame_{start_of_frame};
    callback_type callback_;
};

}  // namespace korvane::can
