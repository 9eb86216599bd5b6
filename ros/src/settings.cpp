#include "settings.hpp"

#include <array>

#include "names.hpp"
#include "option_values.hpp"

namespace zq4ros {
namespace {

const std::array<setting, 15> all{{
    {"--port", "port", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         if (text.empty()) throw usage_error(what + " needs a port name");
         o.port = text;
     }},
    {"--sim", "sim", true, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.sim = boolean(what, text);
     }},
    {"--no-unlock", "unlock", true, false,
     [](options& o, const std::string& what, const std::string& text) {
         o.unlock = boolean(what, text);
     }},
    {"--namespace", "", false, true,
     [](options& o, const std::string&, const std::string& text) {
         o.name_space = normalized_namespace(text);
     }},
    {"--frame-prefix", "frame_prefix", false, true,
     [](options& o, const std::string&, const std::string& text) { o.frame_prefix = text; }},
    {"--odom-frame", "odom_frame", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.odom_frame = frame(what, text);
     }},
    {"--base-frame", "base_frame", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.base_frame = frame(what, text);
     }},
    {"--cmd-vel-stamped", "cmd_vel_stamped", true, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.cmd_vel_stamped = boolean(what, text);
     }},
    {"--cmd-timeout", "cmd_timeout", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.cmd_timeout = positive(what, text, 3600, "3600 s");
     }},
    {"--odom-rate", "odom_rate", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.odom_rate = positive(what, text, 1000, "1000 Hz");
     }},
    {"--no-tf", "publish_tf", true, false,
     [](options& o, const std::string& what, const std::string& text) {
         o.tf = boolean(what, text);
     }},
    {"--pose-covariance", "pose_covariance", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.pose_covariance = diagonal(what, text);
     }},
    {"--twist-covariance", "twist_covariance", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         o.twist_covariance = diagonal(what, text);
     }},
    {"--ros-distro", "ros_distro", false, true,
     [](options& o, const std::string& what, const std::string& text) {
         if (text == "humble") {
             o.distro = ros_distro::humble;
         } else if (text == "jazzy") {
             o.distro = ros_distro::jazzy;
         } else {
             throw usage_error(what + " must be humble or jazzy, not '" + text + "'");
         }
     }},
    // A ROS parameter of every node; the driver has only the system clock.
    {"", "use_sim_time", true, true,
     [](options&, const std::string& what, const std::string& text) {
         if (boolean(what, text)) {
             throw usage_error(
                 "use_sim_time:=true is not supported: zq4-ros drives a real chassis and stamps "
                 "its messages with the system clock");
         }
     }},
}};

}  // namespace

std::span<const setting> settings() {
    return all;
}

const setting* parameter_setting(std::string_view name) {
    for (const auto& s : all) {
        if (!s.parameter.empty() && s.parameter == name) return &s;
    }
    return nullptr;
}

}  // namespace zq4ros
