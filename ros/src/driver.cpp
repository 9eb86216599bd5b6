#include "driver.hpp"

#include <korvane/zq4.hpp>

#include <chrono>
#include <vector>

#include "chassis_link.hpp"
#include "command_gate.hpp"
#include "dds_node.hpp"
#include "diagnostics_message.hpp"
#include "names.hpp"
#include "odometry_message.hpp"
#include "odometry_pacer.hpp"

namespace zq4ros {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto longest_wait = 50ms;
// How often the SDK is asked for a new odometry sample (one arrives every 50 ms): a sample is
// published at most this long after it arrived, whatever its stamp says.
constexpr auto sample_check_period = 2ms;
constexpr auto diagnostics_period = 1s;

bool online(const link_status& s) {
    return s.connected && s.state != korvane::zq4::chassis_state::offline;
}

}  // namespace

void run_driver(const options& o, const std::string& port,
                const std::function<bool()>& stop_requested) {
    dds_node node(o);
    chassis_link link(port, o.unlock);
    command_gate gate(
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(o.cmd_timeout)));
    const frame_names frames{frame_id(o.frame_prefix, o.odom_frame),
                             frame_id(o.frame_prefix, o.base_frame)};
    // Odometry goes out when the SDK has a new encoder sample, stamped with the sample's time,
    // never above the odometry rate.
    odometry_pacer pacer(std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / o.odom_rate)));

    // Odometry carries on across reconnections: a new connection starts at the pose the
    // previous one ended with.
    planar_pose origin;
    planar_pose last_pose;
    std::uint64_t connection = 0;

    const auto publish_odometry = [&](const korvane::zq4::odometry& reading) {
        odometry_sample s;
        s.pose = compose(origin, {reading.x, reading.y, reading.theta});
        s.vx = reading.vx;
        s.vy = reading.vy;
        s.w = reading.w;
        last_pose = s.pose;
        const auto stamp = stamp_of(reading.time.system);
        node.publish(odometry_message(s, frames, o.pose_covariance, o.twist_covariance, stamp));
        if (o.tf) {
            auto t = transform_message(s.pose, frames, stamp);
            tf2_msgs_msg_dds__TFMessage_ m{};
            m.transforms_ = {1, 1, &t, false};
            node.publish(m);
        }
    };

    std::vector<twist_sample> commands;
    auto next_odom = clock::now();
    auto next_diagnostics = clock::now();
    while (!stop_requested()) {
        const auto now = clock::now();
        const auto until = std::min({next_odom, next_diagnostics, now + longest_wait});
        commands.clear();
        node.wait_for_commands(until - now, commands);

        const link_status status = link.status();
        const bool is_online = online(status);
        if (!is_online) gate.reset();
        const auto received_at = clock::now();
        for (const auto& c : commands) {
            if (gate.receive(c.linear_x, c.angular_z, received_at) && !is_online) {
                gate.count_refused();
                gate.reset();
            }
        }
        if (const auto due = gate.due(clock::now()); due && is_online) {
            if (!korvane::zq4::drive_velocity(due->v, due->w).error_info.empty()) {
                gate.count_refused();
            }
        }

        const auto after = clock::now();
        if (after >= next_odom) {
            next_odom = after + sample_check_period;
            if (is_online) {
                if (status.connections != connection) {
                    connection = status.connections;
                    origin = last_pose;
                }
                const auto r = korvane::zq4::get_odometry();
                if (r.error_info.empty() && pacer.take(r.value.time.monotonic)) {
                    publish_odometry(r.value);
                }
            }
        }
        if (after >= next_diagnostics) {
            next_diagnostics = std::max(next_diagnostics + diagnostics_period, after);
            diagnostic_report report;
            report.state = status.connected ? status.state : korvane::zq4::chassis_state::offline;
            report.port = status.port;
            report.commands_received = gate.received();
            report.commands_refused = gate.refused();
            report.last_failure = status.last_failure;
            const diagnostics_message m(report, stamp_of(std::chrono::system_clock::now()));
            node.publish(m.message());
        }
    }
    link.stop_and_lock();
}

}  // namespace zq4ros
