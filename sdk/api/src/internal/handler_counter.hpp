#pragma once

#include <cstdint>

namespace korvane::api {

using handler_t = std::uint32_t;

// A fresh handler id from the process-wide counter: 1 for the first call of a process, then
// one more for every call, wrapping modulo 2^32. Never reset.
handler_t next_handler() noexcept;

}  // namespace korvane::api
