#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "korvane/can/frame.hpp"

namespace korvane::zq4 {

// A few frames laid end to end, written to the port in one go: the bytes on the wire are the
// same as frame by frame, with one system call instead of several.
class frame_batch {
  public:
    static constexpr std::size_t capacity = 3;

    void add(const can::frame& f) noexcept {
        std::memcpy(bytes_.data() + size_, f.bytes.data(), f.size);
        size_ += f.size;
    }

    bool empty() const noexcept { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), size_}; }

  private:
    std::array<std::uint8_t, capacity * can::long_frame_size> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace korvane::zq4
