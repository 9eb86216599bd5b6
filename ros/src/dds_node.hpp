#pragma once

// The driver's DDS entities: a participant in the ROS domain, the cmd_vel reader and the
// odom, /tf and /diagnostics writers, with ROS 2's default QoS set explicitly.

#include <dds/dds.h>

#include <chrono>
#include <vector>

#include "diagnostic_msgs.h"
#include "nav_msgs.h"
#include "options.hpp"
#include "tf2_msgs.h"

namespace zq4ros {

struct twist_sample {
    double linear_x = 0;
    double angular_z = 0;
};

class dds_node {
  public:
    // Throws std::runtime_error with Cyclone's reason when an entity cannot be created.
    explicit dds_node(const options& o);
    ~dds_node();

    dds_node(const dds_node&) = delete;
    dds_node& operator=(const dds_node&) = delete;

    // Waits until commands arrive or `timeout` passes and appends the commands taken.
    void wait_for_commands(std::chrono::nanoseconds timeout, std::vector<twist_sample>& out);

    void publish(const nav_msgs_msg_dds__Odometry_& m);
    void publish(const tf2_msgs_msg_dds__TFMessage_& m);
    void publish(const diagnostic_msgs_msg_dds__DiagnosticArray_& m);

  private:
    void take_commands(std::vector<twist_sample>& out);

    bool stamped_ = false;
    dds_entity_t participant_ = 0;
    dds_entity_t command_reader_ = 0;
    dds_entity_t odometry_writer_ = 0;
    dds_entity_t tf_writer_ = 0;
    dds_entity_t diagnostics_writer_ = 0;
    dds_entity_t waitset_ = 0;
};

}  // namespace zq4ros
