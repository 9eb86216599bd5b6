#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::can {

// CRC-8/MAXIM (Dallas 1-Wire): polynomial 0x31 reflected (0x8C), initial 0, no final XOR.
std::uint8_t crc8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace korvane::can
