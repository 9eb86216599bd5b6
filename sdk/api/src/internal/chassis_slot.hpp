#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include "error_texts.hpp"

#include "korvane/zq4/chassis.hpp"

namespace korvane::api {

using chassis_handle = std::shared_ptr<zq4::chassis>;

// The one current chassis of the process, or empty. Users take the lock shared without
// waiting and hold their own copy of the handle for the duration of one operation.
struct chassis_slot {
    std::shared_mutex mutex;
    chassis_handle handle;
};

chassis_slot& the_chassis_slot() noexcept;

// Puts a new handle (possibly empty) into the slot, waiting for running users to finish, and
// returns the previous one. The caller lets go of the returned handle, outside the lock.
[[nodiscard]] chassis_handle exchange_chassis(chassis_handle next);

// Runs f(chassis&) on the current chassis, holding the slot lock shared and a copy of the
// handle for the call. Throws "pointer is busy" when the slot is being exchanged and "pointer
// is null" when it is empty; a failure of f passes through.
template <typename F>
decltype(auto) with_chassis(F&& f) {
    auto& slot = the_chassis_slot();
    std::shared_lock lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        throw std::runtime_error(error_text::pointer_is_busy);
    }
    if (!slot.handle) {
        throw std::runtime_error(error_text::pointer_is_null);
    }
    // Declared after the lock, so the copy is released first.
    const chassis_handle copy = slot.handle;
    return std::forward<F>(f)(*copy);
}

}  // namespace korvane::api
