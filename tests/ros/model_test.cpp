// The files shipped for a ROS 2 workspace: the robot model's moving joints are the joints
// zq4-ros publishes, and the parameters file gives the options' defaults.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "joint_states.hpp"
#include "options.hpp"

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The attribute `name` of an element's opening tag.
std::string attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    return std::string(tag.substr(start, tag.find('"', start) - start));
}

TEST(Model, TheModelsMovingJointsAreThoseOfJointStates) {
    const std::string urdf = read(ZQ4_ROS_SOURCE_DIR "/urdf/zq4.urdf");
    ASSERT_FALSE(urdf.empty());
    std::set<std::string> moving;
    for (auto at = urdf.find("<joint "); at != std::string::npos;
         at = urdf.find("<joint ", at + 1)) {
        const std::string_view tag(urdf.data() + at, urdf.find('>', at) - at);
        if (attribute(tag, "type") != "fixed") moving.insert(attribute(tag, "name"));
    }
    zq4ros::joint_state_message m("");
    const auto& message = m.message({}, {0, 0});
    std::set<std::string> published;
    for (std::uint32_t i = 0; i < message.name_._length; ++i)
        published.insert(message.name_._buffer[i]);
    EXPECT_EQ(moving, published);
    EXPECT_EQ(published.size(), 3u);
}

TEST(Model, TheShippedParametersFileGivesTheDefaults) {
    const std::string file = ZQ4_ROS_SOURCE_DIR "/launch/zq4.yaml";
    const std::vector<std::string_view> arguments{"--ros-args", "--params-file", file};
    const zq4ros::options o = zq4ros::parse_options(arguments, nullptr);
    const zq4ros::options defaults;
    EXPECT_EQ(o.port, defaults.port);
    EXPECT_EQ(o.frame_prefix, defaults.frame_prefix);
    EXPECT_EQ(o.odom_frame, defaults.odom_frame);
    EXPECT_EQ(o.base_frame, defaults.base_frame);
    EXPECT_EQ(o.cmd_vel_stamped, defaults.cmd_vel_stamped);
    EXPECT_EQ(o.cmd_timeout, defaults.cmd_timeout);
    EXPECT_EQ(o.odom_rate, defaults.odom_rate);
    EXPECT_EQ(o.tf, defaults.tf);
    EXPECT_EQ(o.pose_covariance, defaults.pose_covariance);
    EXPECT_EQ(o.twist_covariance, defaults.twist_covariance);
    EXPECT_EQ(o.unlock, defaults.unlock);
    EXPECT_EQ(o.distro, defaults.distro);
}

}  // namespace
