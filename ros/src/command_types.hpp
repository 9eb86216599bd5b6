#pragma once

// Publishers on the command topic whose type differs from the driver's: DDS never matches
// them with the driver's reader, so their commands are lost without a word. Found in DDS's
// discovery data (the built-in DCPSPublication topic).

#include <dds/dds.h>

#include <map>
#include <string>
#include <vector>

namespace zq4ros {

// "geometry_msgs/msg/Twist" for the DDS type name "geometry_msgs::msg::dds_::Twist_"; other
// names as they are.
std::string ros_type_name(const std::string& dds_type);

class command_type_watch {
  public:
    // Throws std::runtime_error when the discovery data cannot be read.
    command_type_watch(dds_entity_t participant, std::string topic, std::string type);

    // The ROS types of the publishers on the topic now known with another type, each once.
    std::vector<std::string> other_types();

  private:
    dds_entity_t reader_;
    std::string topic_;
    std::string type_;
    std::map<dds_instance_handle_t, std::string> others_;
};

}  // namespace zq4ros
