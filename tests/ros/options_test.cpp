// zq4-ros's command line and ROS names.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "names.hpp"
#include "options.hpp"

namespace {

using zq4ros::options;
using zq4ros::parse_options;
using zq4ros::usage_error;

options parse(std::vector<std::string_view> arguments, const char* domain = nullptr) {
    return parse_options(arguments, domain);
}

TEST(Options, Defaults) {
    const options o = parse({});
    EXPECT_EQ(o.port, "");
    EXPECT_FALSE(o.sim);
    EXPECT_EQ(o.name_space, "");
    EXPECT_EQ(o.odom_frame, "odom");
    EXPECT_EQ(o.base_frame, "base_link");
    EXPECT_FALSE(o.cmd_vel_stamped);
    EXPECT_EQ(o.cmd_timeout, 0.5);
    EXPECT_EQ(o.odom_rate, 50);
    EXPECT_TRUE(o.tf);
    EXPECT_TRUE(o.unlock);
    EXPECT_EQ(o.domain_id, 0u);
}

TEST(Options, EveryOptionWithSpaceOrEquals) {
    const options o =
        parse({"--port", "ttyUSB0", "--namespace=/fleet/robot_2/", "--frame-prefix", "r2/",
               "--odom-frame", "world", "--base-frame=base", "--cmd-vel-stamped", "--cmd-timeout",
               "0.25", "--odom-rate=20", "--no-tf", "--pose-covariance", "1,2,3,4,5,6",
               "--twist-covariance=0,0,0,0,0,1e-3", "--no-unlock"},
              "42");
    EXPECT_EQ(o.port, "ttyUSB0");
    EXPECT_EQ(o.name_space, "fleet/robot_2");
    EXPECT_EQ(o.frame_prefix, "r2/");
    EXPECT_EQ(o.odom_frame, "world");
    EXPECT_EQ(o.base_frame, "base");
    EXPECT_TRUE(o.cmd_vel_stamped);
    EXPECT_EQ(o.cmd_timeout, 0.25);
    EXPECT_EQ(o.odom_rate, 20);
    EXPECT_FALSE(o.tf);
    EXPECT_EQ(o.pose_covariance, (zq4ros::covariance_diagonal{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o.twist_covariance, (zq4ros::covariance_diagonal{0, 0, 0, 0, 0, 1e-3}));
    EXPECT_FALSE(o.unlock);
    EXPECT_EQ(o.domain_id, 42u);
}

TEST(Options, BadInputIsAUsageErrorNamingTheProblem) {
    struct bad {
        std::vector<std::string_view> arguments;
        const char* domain;
        std::string message;
    };
    const bad cases[] = {
        {{"--port"}, nullptr, "--port needs a value"},
        {{"--port", ""}, nullptr, "--port needs a port name"},
        {{"--sim", "--port", "x"}, nullptr, "--sim and --port exclude each other"},
        {{"--sim=1"}, nullptr, "--sim takes no value"},
        {{"--cmd-timeout", "0"}, nullptr, "--cmd-timeout must be positive, not '0'"},
        {{"--cmd-timeout", "nan"}, nullptr, "--cmd-timeout needs a number, not 'nan'"},
        {{"--cmd-timeout", "1e9"}, nullptr, "--cmd-timeout must be at most 3600 s"},
        {{"--odom-rate", "-5"}, nullptr, "--odom-rate must be positive, not '-5'"},
        {{"--odom-rate", "5000"}, nullptr, "--odom-rate must be at most 1000 Hz"},
        {{"--pose-covariance", "1,2,3,4,5"}, nullptr, "--pose-covariance needs six numbers"},
        {{"--pose-covariance", "1,2,3,4,5,6,7"}, nullptr, "--pose-covariance needs six numbers"},
        {{"--twist-covariance", "1,2,x,4,5,6"}, nullptr, "--twist-covariance needs a number"},
        {{"--twist-covariance", "1,2,-3,4,5,6"}, nullptr, "--twist-covariance takes no negative"},
        {{"--namespace", "a//b"}, nullptr, "invalid namespace 'a//b'"},
        {{"--namespace", "robot-1"}, nullptr, "invalid namespace 'robot-1'"},
        {{"--namespace", "a/2b"}, nullptr, "invalid namespace 'a/2b'"},
        {{"--odom-frame", ""}, nullptr, "--odom-frame needs a frame name"},
        {{"--fly"}, nullptr, "unknown option '--fly'"},
        {{}, "233", "ROS_DOMAIN_ID must be a number from 0 to 232, not '233'"},
        {{}, "-1", "ROS_DOMAIN_ID must be a number from 0 to 232"},
        {{}, "7x", "ROS_DOMAIN_ID must be a number from 0 to 232"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse(c.arguments, c.domain);
            ADD_FAILURE() << "accepted";
        } catch (const usage_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(Options, HelpIgnoresABadDomain) {
    EXPECT_TRUE(parse({"--help"}, "x").help);
    EXPECT_EQ(parse({}, "").domain_id, 0u);
}

TEST(Names, TopicsAndFrames) {
    struct topic_case {
        std::string_view name_space, name, topic;
    };
    const topic_case cases[] = {
        {"", "cmd_vel", "rt/cmd_vel"},
        {"robot1", "cmd_vel", "rt/robot1/cmd_vel"},
        {"fleet/robot1", "odom", "rt/fleet/robot1/odom"},
        {"robot1", "/tf", "rt/tf"},
        {"", "/diagnostics", "rt/diagnostics"},
    };
    for (const auto& c : cases) EXPECT_EQ(zq4ros::dds_topic(c.name_space, c.name), c.topic);
    EXPECT_EQ(zq4ros::normalized_namespace("/"), "");
    EXPECT_EQ(zq4ros::normalized_namespace("_a1/B_2"), "_a1/B_2");
    EXPECT_EQ(zq4ros::frame_id("robot1/", "odom"), "robot1/odom");
    EXPECT_EQ(zq4ros::frame_id("", "base_link"), "base_link");
}

}  // namespace
