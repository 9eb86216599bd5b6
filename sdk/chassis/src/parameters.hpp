#pragma once

#include <array>
#include <atomic>

#include "korvane/zq4/parameter_defaults.hpp"
#include "korvane/zq4/parameter_id.hpp"

namespace korvane::zq4 {

// A copy of all eight parameters taken at one moment; the defaults unless changed.
struct parameter_values {
    float width = default_parameters[0];
    float length = default_parameters[1];
    float wheel_radius = default_parameters[2];
    float max_wheel_speed = default_parameters[3];
    float max_linear_speed = default_parameters[4];
    float max_angular_speed = default_parameters[5];
    float rudder_error_span = default_parameters[6];
    float max_wheel_acceleration = default_parameters[7];
};

// The chassis's parameters, each an atomic float that any thread may read or write. Reads
// widen to double, writes narrow to single precision; only values within the parameter's range
// (parameter_ranges) are taken.
class parameter_set {
  public:
    parameter_set() noexcept;

    // Throw failure "undefined id" for an id outside 0 to 7; set throws failure
    // "parameter value out of range" for a value outside the parameter's range (NaN and the
    // infinities included), and then leaves the parameter as it was.
    double get(parameter_id id) const;
    void set(parameter_id id, float value);

    float width() const noexcept { return load(parameter_id::width); }
    float wheel_radius() const noexcept { return load(parameter_id::wheel_radius); }
    float max_wheel_speed() const noexcept { return load(parameter_id::max_wheel_speed); }

    parameter_values snapshot() const noexcept;

  private:
    float load(parameter_id id) const noexcept {
        return values_[static_cast<int>(id)].load(std::memory_order_relaxed);
    }

    std::array<std::atomic<float>, parameter_count> values_;
};

}  // namespace korvane::zq4
