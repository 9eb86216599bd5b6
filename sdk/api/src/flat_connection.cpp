// Connecting to a chassis and letting it go.

#include <string>
#include <string_view>
#include <vector>

#include "internal/action_control.hpp"
#include "internal/chassis_slot.hpp"
#include "internal/current_port.hpp"
#include "internal/error_registry.hpp"
#include "internal/invoke_with_handler.hpp"
#include "internal/odometry_origin.hpp"
#include "internal/progress.hpp"
#include "korvane/common/failure.hpp"
#include "korvane/zq4_flat.h"
#include "library_lifetime.hpp"
#include "serial/list_serial_ports.hpp"
#include "serial/port_description.hpp"
#include "serial/port_holder.hpp"
#ifndef _WIN32
#include "serial/port_name.hpp"
#include "serial/terminal_device_posix.hpp"
#endif

using namespace korvane;

namespace {

std::vector<std::string> candidate_ports(const char* port_name) {
    if (port_name != nullptr && *port_name != '\0') {
        return {std::string(port_name)};
    }
    return serial::list_serial_ports();
}

// The failure of a connection: one line "<port> : <text>" per port tried, and each port's code.
// One port tried gives its own code; several give no_chassis_found.
class connection_failures {
  public:
    void add(const std::string& port, const api::failure_record& failure) {
        if (!record_.text.empty()) record_.text += '\n';
        record_.text.append(port).append(error_text::port_separator).append(failure.text);
        record_.tried.push_back({port, failure.code, failure.system_error});
        if (record_.tried.size() == 1) {
            record_.code = failure.code;
            record_.system_error = failure.system_error;
            record_.port = port;
        } else {
            record_.code = zq4::error::no_chassis_found;
            record_.system_error = 0;
            record_.port.clear();
        }
    }

    api::failure_record take() { return std::move(record_); }

  private:
    api::failure_record record_;
};

// Tries the candidates in order and puts the first chassis that answers into the slot.
// Returns the failures, an empty record after a success.
api::failure_record connect_first(const std::vector<std::string>& candidates, double* progress) {
    // cancel_action gives up the attempt: the handshake under way ends within its 50 ms watch,
    // and no further port is tried.
    const auto& control = api::the_action_control();
    const auto generation = control.cancel_count();
    const auto canceled = [&control, generation] { return control.cancel_count() != generation; };
    connection_failures failures;
    const auto count = candidates.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (canceled()) return api::fixed_failure(zq4::error::action_canceled);
        const auto& name = candidates[i];
        api::write_progress(progress, static_cast<double>(i) / static_cast<double>(count));
        try {
            auto fresh = std::make_shared<zq4::chassis>(name, canceled);
            // The previous chassis, if any, is let go here, outside the slot lock.
            api::exchange_chassis(fresh).reset();
            api::keep_loaded();
            api::set_odometry_origin(fresh->current_odometry());
            api::set_current_port(name);
            // A new connection starts unpaused. A command still running on the previous
            // chassis ends at its next pass (command_chassis) instead of resuming on this one.
            api::the_action_control().paused.store(false);
            return {};
        } catch (const std::exception& e) {
            failures.add(name, api::record_of(e));
        } catch (...) {
            failures.add(name, api::fixed_failure(zq4::error::unknown_error));
        }
        // Given up: the attempt as a whole, not one port, failed.
        if (canceled()) return api::fixed_failure(zq4::error::action_canceled);
    }
    return failures.take();
}

}  // namespace

extern "C" {

zq4_handler_t ZQ4_CALL zq4_initialize(const char* port_name, double* given_progress) {
    const api::handler_t id = api::next_handler();
    double local_progress = 0;
    double* const progress = api::progress_or(given_progress, local_progress);
    try {
        api::write_progress(progress, 0);
        const auto candidates = candidate_ports(port_name);
        if (candidates.empty()) {
            api::set_error_info(id, zq4::error::no_available_port);
        } else {
            api::set_error_info(id, connect_first(candidates, progress));
        }
    } catch (...) {
        api::store_current_failure(id);
    }
    api::write_progress(progress, 1);
    return id;
}

const char* ZQ4_CALL zq4_serial_ports(void) {
    // One text per thread, so that callers on different threads do not overwrite each
    // other's list.
    thread_local std::string names;
    names.clear();
    try {
        for (const auto& name : serial::list_serial_ports()) {
            names += name;
            names += '\n';
        }
    } catch (...) {
        // Out of memory while listing: an empty list rather than an escaping exception.
        names.clear();
    }
    return names.c_str();
}

const char* ZQ4_CALL zq4_describe_serial_ports(void) {
    thread_local std::string text;
    text.clear();
    try {
        const auto line = [](std::string_view key, std::string_view value) {
            if (value.empty()) return;
            text.append(key).append("\t").append(value).append("\n");
        };
        for (const auto& port : serial::describe_serial_ports()) {
            text.append("name\t").append(port.name).append("\n");
            line("device", port.device);
            line("driver", port.driver);
            line("vendor_id", port.vendor_id);
            line("product_id", port.product_id);
            line("manufacturer", port.manufacturer);
            line("product", port.product);
            line("serial_number", port.serial_number);
            for (const auto& name : port.by_id) line("by_id", name);
            for (const auto& name : port.by_path) line("by_path", name);
            if (port.simulator) line("simulator", "1");
            if (port.latency_timer_ms >= 0) {
                line("latency_timer_ms", std::to_string(port.latency_timer_ms));
            }
            text += '\n';
        }
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

const char* ZQ4_CALL zq4_describe_port_holder(const char* port_name) {
    thread_local std::string holder;
    try {
        holder = port_name == nullptr ? std::string() : serial::port_holder(port_name);
    } catch (...) {
        holder.clear();
    }
    return holder.c_str();
}

const char* ZQ4_CALL zq4_describe_port_refusal(const char* port_name) {
    thread_local std::string refusal;
    refusal.clear();
#ifndef _WIN32
    try {
        if (port_name != nullptr) {
            refusal = serial::check_registered_path(serial::device_path(port_name)).reason;
        }
    } catch (...) {
        refusal.clear();
    }
#else
    (void)port_name;
#endif
    return refusal.c_str();
}

const char* ZQ4_CALL zq4_port_device(const char* port_name) {
    thread_local std::string device;
    try {
        device.clear();
        if (port_name != nullptr) {
#ifndef _WIN32
            device = serial::device_path(port_name);
#else
            device = port_name;
#endif
        }
    } catch (...) {
        device.clear();
    }
    return device.c_str();
}

zq4_handler_t ZQ4_CALL zq4_shutdown(void) {
    const api::handler_t id = api::next_handler();
    try {
        const bool was_empty = api::exchange_chassis(nullptr) == nullptr;
        if (was_empty) {
            api::set_error_info(id, zq4::error::null_chassis_pointer);
        }
        api::set_current_port({});
    } catch (...) {
        api::store_current_failure(id);
    }
    return id;
}

}  // extern "C"
