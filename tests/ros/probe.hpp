#pragma once

// A DDS participant that plays teleop and monitor for the driver: publishes velocity
// commands, ~/enable and ~/reset_odometry and reads odometry, /tf, /diagnostics,
// joint_states and ~/state, with ROS 2's QoS.

#include <dds/dds.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

struct joints_seen {
    std::vector<std::string> names;
    std::vector<double> position;
    std::vector<double> velocity;
    std::size_t efforts = 0;
};

// DDS topic names where the driver's topics were remapped; empty: the usual ones.
struct probe_topics {
    std::string cmd_vel;
    std::string odom;
    std::string node = "zq4_ros";  // the driver's node name, for its ~/ topics
};

struct twist {
    double lx = 0, ly = 0, lz = 0;
    double ax = 0, ay = 0, az = 0;
};

class probe {
  public:
    // Topics under `name_space` ("" for the root), commands stamped or not.
    // `participant_qos` (may be null) is the participant's, for a secured participant.
    probe(const std::string& name_space, bool stamped, const probe_topics& topics = {},
          const dds_qos_t* participant_qos = nullptr);
    ~probe();
    probe(const probe&) = delete;
    probe& operator=(const probe&) = delete;

    // Waits until the driver's cmd_vel reader and odom writer are matched.
    bool wait_for_driver(std::chrono::milliseconds timeout);

    // A stamped command carries `stamp`, or a zero stamp.
    void send(const twist& t,
              std::optional<std::chrono::system_clock::time_point> stamp = std::nullopt);
    void enable(bool on);
    void reset_odometry();
    // Waits until the driver's ~/enable and ~/reset_odometry readers are matched.
    bool wait_for_control(std::chrono::milliseconds timeout);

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

    std::optional<joints_seen> latest_joint_states(std::chrono::milliseconds timeout);
    // Waits until ~/state says `state`.
    bool state_becomes(const std::string& state, std::chrono::milliseconds timeout);

    // Whether anything arrived on odom at all.
    bool odometry_received() const { return odometry_count_ > 0; }

  private:
    bool stamped_;
    dds_entity_t participant_;
    dds_entity_t command_writer_;
    dds_entity_t odometry_reader_;
    dds_entity_t tf_reader_;
    dds_entity_t diagnostics_reader_;
    dds_entity_t joint_reader_;
    dds_entity_t state_reader_;
    dds_entity_t enable_writer_;
    dds_entity_t reset_writer_;
    int odometry_count_ = 0;
};

}  // namespace zq4ros_test
