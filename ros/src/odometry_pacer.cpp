#include "odometry_pacer.hpp"

#include <algorithm>
#include <chrono>

namespace zq4ros {

namespace {

// Looks start this long before a sample is due: samples come a little early as often as late.
constexpr auto early = std::chrono::milliseconds(5);
// Spacings outside these bounds are no pace to go by.
constexpr auto shortest_spacing = std::chrono::milliseconds(10);
constexpr auto longest_spacing = std::chrono::milliseconds(200);

}  // namespace

bool odometry_pacer::take(clock::time_point sample_time) {
    if (sample_time == clock::time_point{} || sample_time <= last_) return false;
    if (sample_time > seen_) {
        spacing_ = seen_ == clock::time_point{} ? clock::duration{} : sample_time - seen_;
        seen_ = sample_time;
    }
    if (sample_time < due_ - period_ / 2) return false;
    last_ = sample_time;
    due_ = std::max(due_, sample_time) + period_;
    return true;
}

odometry_pacer::clock::time_point odometry_pacer::next_look(clock::time_point now,
                                                            clock::duration fine) const {
    if (spacing_ < shortest_spacing || spacing_ > longest_spacing) return now + fine;
    // Samples that stopped coming (a silent drive node) are looked for less often.
    if (now > seen_ + 2 * spacing_) return now + std::max(fine, spacing_ / 5);
    return std::max(now + fine, seen_ + spacing_ - early);
}

}  // namespace zq4ros
