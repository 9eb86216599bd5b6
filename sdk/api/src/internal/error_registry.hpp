#pragma once

#include <string>
#include <string_view>

#include "handler_counter.hpp"

namespace korvane::api {

// The error-info registry: the failure text of every failed call, kept under its handler id
// until the caller removes it. Entries are never empty. The registry lock is a leaf: nothing
// else is locked or called while it is held.

// Stores the text under the id, replacing an older one; an empty text erases the entry.
void set_error_info(handler_t id, std::string_view text);

// The text under the id, or a static empty text. The pointer stays valid until the entry is
// erased.
const char* get_error_info(handler_t id) noexcept;

// Copies the text under the id ("" when absent) and erases the entry.
std::string take_error_info(handler_t id);

void remove_error_info(handler_t id) noexcept;
void clear_error_info() noexcept;

}  // namespace korvane::api
