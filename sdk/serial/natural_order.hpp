#pragma once

#include <string_view>

namespace korvane::serial {

// Orders names the way people count: "ttyS2" before "ttyS10". Runs of digits compare by their
// value, everything else byte by byte; names that differ only in leading zeros fall back to
// plain byte order, so the order stays strict.
bool natural_less(std::string_view a, std::string_view b) noexcept;

}  // namespace korvane::serial
