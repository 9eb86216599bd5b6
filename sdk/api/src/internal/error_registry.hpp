#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler_counter.hpp"
#include "korvane/zq4/error.hpp"

namespace korvane::api {

// The error-info registry: the failure of every failed call, kept under its handler id until
// the caller removes it. Entries always have a text. The registry lock is a leaf: nothing else
// is locked or called while it is held.

// One port a connection tried, and how it failed there.
struct port_failure {
    std::string port;
    zq4::error code = zq4::error::none;
    std::int32_t system_error = 0;
};

// A failure as the caller reads it: the text, its code, and where they apply the system's
// error number and the port. A failed connection lists every port it tried, in order.
struct failure_record {
    std::string text;
    zq4::error code = zq4::error::none;
    std::int32_t system_error = 0;
    std::string port;
    std::vector<port_failure> tried;
};

// The failure of a code with its fixed text.
failure_record fixed_failure(zq4::error code);

// Stores the failure under the id, replacing an older one; an empty text erases the entry.
void set_error_info(handler_t id, failure_record failure);
// Stores a failure with the code's fixed text.
void set_error_info(handler_t id, zq4::error code);

// The text under the id, or a static empty text. The pointer stays valid until the entry is
// erased.
const char* get_error_info(handler_t id) noexcept;

// The code and system error under the id (none and 0 when absent).
struct failure_code {
    zq4::error code = zq4::error::none;
    std::int32_t system_error = 0;
};
failure_code get_error_code(handler_t id) noexcept;

// The port of the failure under the id (index -1) or the index-th port it tried, with that
// port's code and system error; null when there is none. The pointer stays valid until the
// entry is erased.
const char* get_failed_port(handler_t id, std::int32_t index, zq4::error* code,
                            std::int32_t* system_error) noexcept;

// Copies the failure under the id (an empty record when absent) and erases the entry.
failure_record take_error_info(handler_t id);

void remove_error_info(handler_t id) noexcept;
void clear_error_info() noexcept;

}  // namespace korvane::api
