#pragma once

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

// Increment of one step on a circular arc: travels of the left and right wheels (m) over dt
// seconds, with the distance between the wheels.
odometry_t odometry_increment(double width, double left, double right, double dt) noexcept;

// The pose advanced by an increment given in the pose's own frame.
odometry_t add_increment(const odometry_t& pose, const odometry_t& increment) noexcept;

// The pose expressed relative to an origin pose.
odometry_t relative_to(const odometry_t& pose, const odometry_t& origin) noexcept;

}  // namespace korvane
