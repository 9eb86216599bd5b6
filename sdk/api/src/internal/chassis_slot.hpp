#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include "korvane/common/failure.hpp"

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

// Runs f(const chassis_handle&) on the current chassis's handle, holding the slot lock shared
// for the call. Throws "pointer is busy" when the slot is being exchanged and "pointer is null"
// when it is empty; a failure of f passes through.
template <typename F>
decltype(auto) with_chassis_handle(F&& f) {
    auto& slot = the_chassis_slot();
    std::shared_lock lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        throw failure(zq4::error::pointer_is_busy);
    }
    if (!slot.handle) {
        throw failure(zq4::error::pointer_is_null);
    }
    // Declared after the lock, so the copy is released first.
    const chassis_handle copy = slot.handle;
    return std::forward<F>(f)(copy);
}

// Runs f(chassis&) on the current chassis, holding the slot lock shared and a copy of the
// handle for the call; fails as with_chassis_handle.
template <typename F>
decltype(auto) with_chassis(F&& f) {
    return with_chassis_handle([&f](const chassis_handle& handle) -> decltype(auto) {
        return std::forward<F>(f)(*handle);
    });
}

// The chassis a motion command runs on: the one in the slot at its first use. Once a new
// connection has put another chassis in the slot, every further use throws "action canceled",
// so that a command begun on one connection never commands the next (a paused move resumed
// after a reconnect would otherwise drive the new chassis). Holds no ownership: the port
// closes when the slot lets go of its chassis.
class command_chassis {
  public:
    // Bound to the chassis in the slot now; to the first one it meets if the slot is empty.
    command_chassis() {
        try {
            with_chassis_handle([this](const chassis_handle& handle) { bind(handle); });
        } catch (...) {
            // Empty or being exchanged: bound at the first use.
        }
    }

    template <typename F>
    decltype(auto) operator()(F&& f) {
        return with_chassis_handle([&](const chassis_handle& handle) -> decltype(auto) {
            if (!bound_) {
                bind(handle);
            } else if (chassis_.owner_before(handle) || handle.owner_before(chassis_)) {
                throw failure(zq4::error::action_canceled);
            }
            return std::forward<F>(f)(*handle);
        });
    }

  private:
    void bind(const chassis_handle& handle) {
        chassis_ = handle;
        bound_ = true;
    }

    std::weak_ptr<zq4::chassis> chassis_;
    bool bound_ = false;
};

}  // namespace korvane::api
