#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::can {

inline constexpr std::uint8_t start_of_frame = 0xFE;
inline constexpr std::size_t short_frame_size = 6;
inline constexpr std::size_t long_frame_size = 14;
inline constexpr std::uint8_t has_data_bit = 0x20;

// A frame as it travels on the wire; a short frame uses the first 6 bytes only.
struct frame {
    std::array<std::uint8_t, long_frame_size> bytes{};
    std::size_t size = 0;

    const std::uint8_t* data() const noexcept { return bytes.data(); }
    bool operator==(const frame&) const = default;
};

// Node types and indices on the bus.
namespace node {
inline constexpr std::uint8_t drive_type = 0x11;
inline constexpr std::uint8_t steering_type = 0x12;
inline constexpr std::uint8_t every_type = 0x3F;
inline constexpr std::uint8_t left_index = 0;
inline constexpr std::uint8_t right_index = 1;
inline constexpr std::uint8_t steering_index = 0;
inline constexpr std::uint8_t every_index = 0x0F;
}  // namespace node

// Message types of the catalogue.
namespace message {
inline constexpr std::uint8_t target = 0x01;
inline constexpr std::uint8_t angle = 0x03;        // steering node
inline constexpr std::uint8_t encoder = 0x06;      // drive nodes
inline constexpr std::uint8_t rudder_zero = 0x06;  // steering node
inline constexpr std::uint8_t drive_setup = 0x0A;
inline constexpr std::uint8_t state = 0x80;
inline constexpr std::uint8_t lock_control = 0xFF;
}  // namespace message

// Node state values reported in a state reply.
namespace node_state {
inline constexpr std::uint8_t unknown = 0x00;
inline constexpr std::uint8_t unlocked = 0x01;
inline constexpr std::uint8_t locked = 0xFF;
}  // namespace node_state

// Value written by the drive setup message and by unlock.
inline constexpr std::uint8_t drive_setup_value = 2;
inline constexpr std::uint8_t unlock_value = 0xFF;

// Wire units.
inline constexpr float radians_per_pulse = 0.00019634955f;       // 2 pi / 32000
inline constexpr float radians_per_rudder_unit = 0.0003834952f;  // 2 pi / 16384

// Short frame (no data).
frame build_frame(std::uint8_t node_type, std::uint8_t node_index,
                  std::uint8_t message_type) noexcept;
// Long frames with one value, most significant byte first from data byte 0.
frame build_frame(std::uint8_t node_type, std::uint8_t node_index, std::uint8_t message_type,
                  std::int32_t value) noexcept;
frame build_frame(std::uint8_t node_type, std::uint8_t node_index, std::uint8_t message_type,
                  std::int16_t value) noexcept;
frame build_frame(std::uint8_t node_type, std::uint8_t node_index, std::uint8_t message_type,
                  std::uint8_t value) noexcept;

// Decoding helpers on a received frame (at least 6 bytes; the value readers need 14).
std::uint8_t node_type(const std::uint8_t* frame) noexcept;
std::uint8_t node_index(const std::uint8_t* frame) noexcept;
std::uint8_t message_type(const std::uint8_t* frame) noexcept;
bool has_data(const std::uint8_t* frame) noexcept;
std::int32_t read_i32(const std::uint8_t* frame) noexcept;
std::int16_t read_i16(const std::uint8_t* frame) noexcept;
std::uint8_t read_u8(const std::uint8_t* frame) noexcept;

// Unit conversions: a received count is converted to single precision, multiplied by the
// single-precision factor, then widened; commands are divided in single precision and truncated.
double pulses_to_radians(std::int32_t pulses) noexcept;
double rudder_units_to_radians(std::int16_t units) noexcept;
std::int32_t radians_per_second_to_pulses(float speed) noexcept;
std::int16_t radians_to_rudder_units(float angle) noexcept;

}  // namespace korvane::can
