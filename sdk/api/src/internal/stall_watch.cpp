#include "internal/stall_watch.hpp"

namespace korvane::api {

void stall_watch::restart(double progress, clock::time_point now) noexcept {
    progress_ = progress;
    changed_ = now;
}

bool stall_watch::stalled(double progress, clock::time_point now) noexcept {
    if (progress != progress_) {
        restart(progress, now);
        return false;
    }
    return now - changed_ >= limit;
}

}  // namespace korvane::api
