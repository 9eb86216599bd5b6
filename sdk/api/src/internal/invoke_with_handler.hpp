#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "chassis_slot.hpp"
#include "error_registry.hpp"
#include "handler_counter.hpp"
#include "korvane/common/failure.hpp"

namespace korvane::api {

// The record of a failure that was thrown: its code, system error and port where it is the
// SDK's own; any other exception (out of memory, no thread) is an unknown error with its
// message.
inline failure_record record_of(const std::exception& e) {
    if (const auto* f = dynamic_cast<const failure*>(&e)) {
        return {f->what(), f->code(), f->system_error(), f->port(), {}};
    }
    const std::string_view message = e.what();
    return {std::string(message.empty() ? error_text::unknown_error : message),
            zq4::error::unknown_error,
            0,
            {},
            {}};
}

// Stores the failure of the exception being handled under the id. Call only from a catch
// block. A failure without a message still leaves a text, so it is never taken for a success.
inline void store_current_failure(handler_t id) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            set_error_info(id, record_of(e));
        } catch (...) {
            set_error_info(id, zq4::error::unknown_error);
        }
    } catch (...) {
        // Out of memory while storing the text: nothing more can be reported.
    }
}

// The body of a flat function that needs one chassis operation: takes an id, runs f(chassis&)
// through with_chassis and stores any failure under the id.
template <typename F>
handler_t invoke_with_handler(F&& f) noexcept {
    const handler_t id = next_handler();
    try {
        with_chassis(std::forward<F>(f));
    } catch (...) {
        store_current_failure(id);
    }
    return id;
}

}  // namespace korvane::api
