#include "parameters.hpp"

#include <stdexcept>

#include "korvane/common/failure.hpp"

namespace korvane::zq4 {
namespace {

int checked_index(parameter_id id) {
    if (!is_defined(id)) throw failure(error::undefined_id);
    return static_cast<int>(id);
}

}  // namespace

parameter_set::parameter_set() noexcept {
    for (int i = 0; i < parameter_count; ++i) {
        values_[i].store(default_parameters[i], std::memory_order_relaxed);
    }
}

double parameter_set::get(parameter_id id) const {
    return static_cast<double>(values_[checked_index(id)].load(std::memory_order_relaxed));
}

void parameter_set::set(parameter_id id, float value) {
    const int index = checked_index(id);
    // Every parameter is a length, a speed, an angle span or an acceleration of a chassis of
    // this kind: zero or a negative value would divide by zero, mirror the geometry or run the
    // speed ramp away, and a tiny or huge one makes moves endless or wrong.
    if (!in_range(id, value)) throw failure(error::out_of_range);
    values_[index].store(value, std::memory_order_relaxed);
}

parameter_values parameter_set::snapshot() const noexcept {
    parameter_values v;
    v.width = load(parameter_id::width);
    v.length = load(parameter_id::length);
    v.wheel_radius = load(parameter_id::wheel_radius);
    v.max_wheel_speed = load(parameter_id::max_wheel_speed);
    v.max_linear_speed = load(parameter_id::max_linear_speed);
    v.max_angular_speed = load(parameter_id::max_angular_speed);
    v.rudder_error_span = load(parameter_id::rudder_error_span);
    v.max_wheel_acceleration = load(parameter_id::max_wheel_acceleration);
    return v;
}

}  // namespace korvane::zq4
