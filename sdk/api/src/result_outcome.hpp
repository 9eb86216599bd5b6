#pragma once

// How the result interface turns a flat function's handler id into a result record.

#include <utility>

#include "internal/error_registry.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"

namespace korvane::zq4 {

// Takes the failure stored under the id (none after a success) into the result.
template <typename Result>
void take_failure(zq4_handler_t id, Result& r) {
    api::failure_record f = api::take_error_info(id);
    r.error_info = std::move(f.text);
    r.code = f.code;
    r.system_error = f.system_error;
    r.port = std::move(f.port);
    for (api::port_failure& p : f.tried) {
        r.tried.push_back({std::move(p.port), p.code, p.system_error});
    }
}

template <typename T>
result<T> outcome(zq4_handler_t id, T value) {
    result<T> r;
    r.value = std::move(value);
    take_failure(id, r);
    return r;
}

inline result<void> outcome(zq4_handler_t id) {
    result<void> r;
    take_failure(id, r);
    return r;
}

}  // namespace korvane::zq4
