#include "korvane/zq4/odometry.hpp"

#include <cmath>

namespace korvane {

odometry_t odometry_increment(double width, double left, double right, double dt) noexcept {
    const double dtheta = (right - left) / width;
    const double ds = (left + right) * 0.5;
    double dx = left;
    double dy = 0;
    if (dtheta != 0) {
        // Arc of radius ds / dtheta.
        const double radius = ds / dtheta;
        dx = radius * std::sin(dtheta);
        dy = radius * (1 - std::cos(dtheta));
    }
    const double per_second = 1 / dt;
    odometry_t d;
    d.s = std::fabs(ds);
    d.a = std::fabs(dtheta);
    d.x = dx;
    d.y = dy;
    d.theta = dtheta;
    d.vx = dx * per_second;
    d.vy = dy * per_second;
    d.w = dtheta * per_second;
    return d;
}

odometry_t add_increment(const odometry_t& p, const odometry_t& d) noexcept {
    const double c = std::cos(p.theta);
    const double s = std::sin(p.theta);
    odometry_t r;
    r.s = p.s + d.s;
    r.a = p.a + d.a;
    r.x = p.x + d.x * c - d.y * s;
    r.y = p.y + d.x * s + d.y * c;
    r.theta = p.theta + d.theta;
    r.vx = d.vx;
    r.vy = d.vy;
    r.w = d.w;
    return r;
}

odometry_t relative_to(const odometry_t& p, const odometry_t& o) noexcept {
    const double c = std::cos(o.theta);
    const double s = std::sin(o.theta);
    const double dx = p.x - o.x;
    const double dy = p.y - o.y;
    odometry_t r;
    r.s = p.s - o.s;
    r.a = p.a - o.a;
    r.x = dx * c + dy * s;
    r.y = dy * c - dx * s;
    r.theta = p.theta - o.theta;
    r.vx = p.vx;
    r.vy = p.vy;
    r.w = p.w;
    return r;
}

}  // namespace korvane
