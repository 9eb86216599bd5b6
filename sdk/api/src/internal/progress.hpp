#pragma once

#include <atomic>

namespace korvane::api {

// Progress values are watched by another thread while a command runs.
inline void write_progress(double* progress, double value) noexcept {
    std::atomic_ref<double>(*progress).store(value, std::memory_order_relaxed);
}

// A caller that passes no progress still gets its command run; the reports go to `local`.
inline double* progress_or(double* progress, double& local) noexcept {
    return progress != nullptr ? progress : &local;
}

inline double read_progress(double* progress) noexcept {
    return std::atomic_ref<double>(*progress).load(std::memory_order_relaxed);
}

}  // namespace korvane::api
