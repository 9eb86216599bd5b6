#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

// Integrated pose with totals and the latest velocities. 64 bytes, read and written whole.
struct odometry_t {
    double s = 0;      // m, path length travelled (sum of absolute arc lengths)
    double a = 0;      // rad, angle turned (sum of absolute heading changes)
    double x = 0;      // m, forward axis of the starting pose
    double y = 0;      // m, left axis of the starting pose
    double theta = 0;  // rad, counterclockwise, not wrapped
    double vx = 0;     // m/s, forward speed of the last increment
    double vy = 0;     // m/s, sideways speed of the last increment
    double w = 0;      // rad/s, angular speed of the last increment
};
static_assert(sizeof(odometry_t) == 64);

// When an odometry sample was taken: the arrival of the encoder reply that completed it, on
// the monotonic clock of the time stamps and on the system clock at the same instant. Both are
// zero before the first sample.
struct sample_time {
    std::int64_t monotonic_ns = 0;
    std::int64_t system_ns = 0;
};

// The integrated odometry together with the time of the sample it was last advanced by.
struct odometry_sample {
    odometry_t pose;
    sample_time time;
};

// Increment of one step on a circular arc: travels of the left and right wheels (m) over dt
// seconds, with the distance between the wheels.
odometry_t odometry_increment(double width, double left, double right, double dt) noexcept;

// The pose advanced by an increment given in the pose's own frame.
odometry_t add_increment(const odometry_t& pose, const odometry_t& increment) noexcept;

// The pose expressed relative to an origin pose.
odometry_t relative_to(const odometry_t& pose, const odometry_t& origin) noexcept;

// Interval over which a step's velocities are estimated. Encoder replies that arrive bunched up
// (one pair late, the next on time) each still cover about one request period of travel, so
// the estimate never divides by less than that period; the positions are not affected.
double velocity_interval(double seconds_since_last_step, double request_period_s) noexcept;

// Step between two 32-bit encoder counts, taken modulo 2^32: a counter that wraps around
// moves on by the usual small step.
std::int32_t count_step(std::int32_t from, std::int32_t to) noexcept;

// Fastest a drive wheel can turn as far as the encoder check is concerned, in pulses per
// second: twice the wheel speed limit (its size), never less than twice the default limit, so
// that a lowered or nonsense limit does not turn real travel into faults.
double fastest_wheel_pulses_per_second(float max_wheel_speed) noexcept;

// Travel of one drive wheel from the counts of its encoder replies.
class encoder_track {
  public:
    // Takes a count received at `time_ns`; returns the travel in pulses since the last count
    // taken (0 for the first), or nothing when the sample is a fault: a step no wheel turning
    // at `max_pulses_per_second` could make in the time since, allowing for late replies. A
    // faulty sample is skipped. Two faulty samples in a row that agree with each other mean
    // that the counter itself jumped (a node that restarted): the second is taken, and the jump
    // is not travel.
    std::optional<std::int32_t> take(std::int32_t count, std::int64_t time_ns,
                                     double max_pulses_per_second) noexcept;

  private:
    struct sample {
        std::int32_t count;
        std::int64_t time_ns;
    };
    std::optional<sample> last_;
    std::optional<sample> suspect_;
};

}  // namespace korvane
