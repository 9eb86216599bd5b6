#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "chassis_slot.hpp"
#include "error_registry.hpp"
#include "error_texts.hpp"
#include "handler_counter.hpp"

namespace korvane::api {

// Text stored for a failure that carries no message of its own.
inline constexpr std::string_view unknown_error = error_text::unknown_error;

// Stores the message of the exception being handled under the id. Call only from a catch
// block. A failure without a message still leaves a text, so it is never taken for a success.
inline void store_current_failure(handler_t id) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            const std::string_view message = e.what();
            set_error_info(id, message.empty() ? unknown_error : message);
        } catch (...) {
            set_error_info(id, unknown_error);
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
