#pragma once

// A DDS participant that plays teleop and monitor for the driver: publishes velocity
// commands and reads odometry, /tf and /diagnostics, with ROS 2's default QoS.

#include <dds/dds.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zq4ros_test {

struct odometry_seen {
    std::string frame_id;
    std::string child_frame_id;
    double x = 0, y = 0, yaw = 0;
    double qx = 0, qy = 0, qz = 0, qw = 0;
    double vx = 0, vy = 0, w = 0;
    double pose_covariance[36] = {};
    double twist_covariance[36] = {};
    std::int32_t sec = 0;
    std::uint32_t nanosec = 0;
};

struct transform_seen {
    std::string frame_id;
    std::string child_frame_id;
    double x = 0, y = 0, yaw = 0;
};

struct diagnostics_seen {
    int level = -1;
    std::string name;
    std::string message;
    std::string hardware_id;
    std::map<std::string, std::string> values;
};

struct twist {
    double lx = 0, ly = 0, lz = 0;
    double ax = 0, ay = 0, az = 0;
};

class probe {
  public:
    // Topics under `name_space` ("" for the root), commands stamped or not.
    probe(const std::string& name_space, bool stamped);
    ~probe();
    probe(const probe&) = delete;
    probe& operator=(const probe&) = delete;

    // Waits until the driver's cmd_vel reader and odom writer are matched.
    bool wait_for_driver(std::chrono::milliseconds timeout);

    void send(const twist& t);

    // The next sample that satisfies `wanted` (any, by default) within `timeout`.
    std::optional<odometry_seen> odometry(
        std::chrono::milliseconds timeout,
        const std::function<bool(const odometry_seen&)>& wanted = {});
    // The newest sample once one has arrived within `timeout`.
    std::optional<odometry_seen> latest_odometry(std::chrono::milliseconds timeout);
    std::optional<transform_seen> latest_transform(std::chrono::milliseconds timeout);
    std::optional<diagnostics_seen> diagnostics(
        std::chrono::milliseconds timeout,
        const std::function<bool(const diagnostics_seen&)>& wanted = {});

    // Whether anything arrived on odom at all.
    bool odometry_received() const { return odometry_count_ > 0; }

  private:
    bool stamped_;
    dds_entity_t participant_;
    dds_entity_t command_writer_;
    dds_entity_t odometry_reader_;
    dds_entity_t tf_reader_;
    dds_entity_t diagnostics_reader_;
    int odometry_count_ = 0;
};

}  // namespace zq4ros_test
