#pragma once

// The node's entry in the ROS 2 graph. ROS 2's middlewares announce which node owns which
// readers and writers on the DDS topic ros_discovery_info (rmw_dds_common's
// ParticipantEntitiesInfo: the participant's GID and, per node, its namespace, name and the
// GIDs of its readers, then of its writers; reliable, transient local, keep last 1), and put
// "enclave=PATH;" in the participant's user data. A GID is the DDS GUID of the entity: 16
// bytes from Iron on, zero-padded to 24 bytes up to Humble.

#include <dds/dds.h>

#include <span>
#include <string>

#include "options.hpp"

namespace zq4ros {

// The type of ros_discovery_info in the layout of `distro`, under ROS 2's type name.
const dds_topic_descriptor_t& participant_entities_info_type(ros_distro distro);

// The user data ROS 2 gives a participant of `enclave`.
std::string participant_user_data(const std::string& enclave);

class graph_announcement {
  public:
    // Throws std::runtime_error when the topic or writer cannot be created.
    graph_announcement(dds_entity_t participant, ros_distro distro);

    // Publishes the node `name` in `name_space` ("" for the root) with its endpoints.
    void publish(const std::string& name_space, const std::string& name,
                 std::span<const dds_entity_t> readers, std::span<const dds_entity_t> writers);

  private:
    dds_entity_t participant_;
    ros_distro distro_;
    dds_entity_t writer_ = 0;
};

}  // namespace zq4ros
