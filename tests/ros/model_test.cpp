// The files shipped for a ROS 2 workspace: the robot model's moving joints are the joints
// zq4-ros publishes, and the parameters and launch files agree with the table of settings.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "joint_states.hpp"
#include "options.hpp"
#include "settings.hpp"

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

// The shipped parameters file lists the settings of the table meant for it, each with the
// table's default, for every node; the launch file starts the node under its default name.
TEST(Model, TheShippedFilesAgreeWithTheTableOfSettings) {
    const YAML::Node file = YAML::LoadFile(ZQ4_ROS_SOURCE_DIR "/launch/zq4.yaml");
    ASSERT_TRUE(file.IsMap());
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file.begin()->first.as<std::string>(), "/**");
    const YAML::Node parameters = file["/**"]["ros__parameters"];
    ASSERT_TRUE(parameters.IsMap());

    std::set<std::string> expected;
    for (const auto& s : zq4ros::settings()) {
        if (s.in_parameters_file) expected.emplace(s.parameter);
    }
    std::set<std::string> listed;
    const zq4ros::options defaults = zq4ros::default_options();
    for (const auto& entry : parameters) {
        const std::string name = entry.first.as<std::string>();
        listed.insert(name);
        if (zq4ros::parameter_setting(name) == nullptr) continue;  // reported below
        // The value as a -p rule: it must leave every setting at its default.
        YAML::Emitter value;
        value << YAML::Flow << entry.second;
        const std::string rule = name + ":=" + value.c_str();
        const std::vector<std::string_view> arguments{"--ros-args", "-p", rule};
        EXPECT_TRUE(zq4ros::parse_options(arguments, nullptr) == defaults) << rule;
    }
    EXPECT_EQ(listed, expected);

    const std::string launch = read(ZQ4_ROS_SOURCE_DIR "/launch/zq4.launch.py");
    const std::string key = "\"node_name\": \"";
    const auto at = launch.find(key);
    ASSERT_NE(at, std::string::npos);
    const auto start = at + key.size();
    EXPECT_EQ(launch.substr(start, launch.find('"', start) - start), zq4ros::default_node_name);
}

}  // namespace
