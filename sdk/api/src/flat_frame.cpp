// Flat functions of the error registry and the process-wide information.

#include <set>

#include "internal/chassis_slot.hpp"
#include "internal/current_port.hpp"
#include "internal/error_registry.hpp"
#include "korvane/zq4/parameter_defaults.hpp"
#include "korvane/zq4_flat.h"

using namespace korvane;

extern "C" {

const char* ZQ4_CALL zq4_get_error_info(zq4_handler_t id) {
    return api::get_error_info(id);
}

void ZQ4_CALL zq4_remove_error_info(zq4_handler_t id) {
    api::remove_error_info(id);
}

void ZQ4_CALL zq4_clear_error_info(void) {
    api::clear_error_info();
}

const char* ZQ4_CALL zq4_get_current_port(void) {
    return api::current_port();
}

double ZQ4_CALL zq4_get_default_parameter(int32_t id) {
    return zq4::default_parameter(static_cast<zq4::parameter_id>(id));
}

uint8_t ZQ4_CALL zq4_check_state(void) {
    try {
        auto& slot = api::the_chassis_slot();
        std::shared_lock lock(slot.mutex, std::try_to_lock);
        if (!lock.owns_lock() || !slot.handle) {
            return ZQ4_STATE_OFFLINE;
        }
        const api::chassis_handle copy = slot.handle;
        const auto states = copy->node_states();
        const std::set<std::uint8_t> distinct(states.begin(), states.end());
        return distinct.size() == 1 ? states[0] : ZQ4_STATE_ERROR;
    } catch (...) {
        return ZQ4_STATE_OFFLINE;
    }
}

}  // extern "C"
