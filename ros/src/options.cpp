#include "options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ros_arguments.hpp"
#include "settings.hpp"

namespace zq4ros {

const char* const usage_text = R"(Usage: zq4-ros [options]

A ROS 2 base driver for the ZQ4 chassis on DDS: takes velocity commands on cmd_vel,
publishes odom, /tf and /diagnostics. Needs no ROS 2 installation; ROS_DOMAIN_ID
(default 0) selects the DDS domain, CYCLONEDDS_URI configures Cyclone DDS.

Connection:
  --port NAME              the chassis's serial port (default: the first port of a scan
                           that answers as a ZQ4)
  --sim                    drive a simulated chassis started in this process
  --no-unlock              do not unlock the chassis after connecting

Names:
  --namespace NS           topics cmd_vel and odom under NS (/tf and /diagnostics stay
                           absolute)
  --frame-prefix P         put P before both frame names (robot1/ gives robot1/odom)
  --odom-frame F           frame of the odometry (default odom)
  --base-frame F           frame of the chassis (default base_link)

Commands and odometry:
  --cmd-vel-stamped        cmd_vel carries geometry_msgs/msg/TwistStamped instead of Twist
  --cmd-timeout S          stop when no command arrives for S seconds (default 0.5)
  --odom-rate HZ           highest odometry and transform rate (default 50)
  --no-tf                  do not publish the transform on /tf
  --pose-covariance a,b,c,d,e,f
                           diagonal of the pose covariance: x, y, z, rotation about x,
                           y, z (default 0.001,0.001,0.001,0.001,0.001,0.01)
  --twist-covariance a,b,c,d,e,f
                           the same for the twist

ROS 2:
  --ros-distro D           layout of the graph messages: humble or jazzy (default jazzy;
                           Iron and later use jazzy's)
  --help                   show this text and exit

  --ros-args ... [--]      ROS 2's arguments, as launch files pass them:
    -r __node:=NAME          the node's name (default zq4_ros)
    -r __ns:=/NS             the node's namespace (as --namespace)
    -r FROM:=TO              remap a topic: cmd_vel, odom, /tf, /diagnostics, joint_states,
                             ~/enable, ~/reset_odometry, ~/state
    -p NAME:=VALUE           a parameter: port, sim, frame_prefix, odom_frame, base_frame,
                             cmd_vel_stamped, cmd_timeout, odom_rate, publish_tf,
                             pose_covariance, twist_covariance, unlock, ros_distro
                             (use_sim_time:=false is accepted)
    --params-file FILE       parameters in ROS 2's YAML layout (NODE: ros__parameters: ...)
    --log-level LEVEL        debug, info, warn, error or fatal
    -e, --enclave PATH       the node's security enclave
  Parameters override options; -p overrides files.

Security as in ROS 2: ROS_SECURITY_ENABLE=true, ROS_SECURITY_STRATEGY=Enforce|Permissive,
ROS_SECURITY_KEYSTORE=DIR, the enclave from --enclave or ROS_SECURITY_ENCLAVE_OVERRIDE
(zq4-keystore makes keystores).

SIGINT or SIGTERM stops the chassis, locks it and ends the program with exit code 0.
)";

namespace {

std::uint32_t domain(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The ids whose ports fit below 65536 with the standard port mapping.
    if (*end != '\0' || errno != 0 || v < 0 || v > 232) {
        throw usage_error(std::string("ROS_DOMAIN_ID must be a number from 0 to 232, not '") +
                          text + "'");
    }
    return static_cast<std::uint32_t>(v);
}

// CLI11 names the option at the start of its message ("--port: 1 required TEXT missing",
// "sim was given a disallowed flag override").
std::string option_of(const std::string& message) {
    std::string name = message.substr(0, message.find_first_of(": "));
    if (!name.starts_with("-")) name = "--" + name;
    return name;
}

// The program's own options, read by CLI11 into text and then applied in the order of the
// list of settings.
void parse_program_options(const std::vector<std::string>& arguments, options& o) {
    CLI::App app("zq4-ros");
    app.set_help_flag();
    app.allow_extras();
    app.add_flag("-h,--help", o.help)->disable_flag_override();
    std::vector<std::string> values(settings().size());
    std::vector<CLI::Option*> given(settings().size(), nullptr);
    for (std::size_t i = 0; i < settings().size(); ++i) {
        const setting& s = settings()[i];
        if (s.option.empty()) continue;
        const std::string name(s.option);
        given[i] = s.flag ? app.add_flag(name)->disable_flag_override()
                          : app.add_option(name, values[i])
                                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string message = e.what();
        throw usage_error(option_of(message) + (message.find("flag override") != std::string::npos
                                                    ? " takes no value"
                                                    : " needs a value"));
    } catch (const CLI::ParseError& e) {
        throw usage_error(e.what());
    }
    if (const auto extra = app.remaining(); !extra.empty()) {
        throw usage_error("unknown option '" + extra.front() + "'");
    }
    for (std::size_t i = 0; i < settings().size(); ++i) {
        if (given[i] == nullptr || given[i]->count() == 0) continue;
        const setting& s = settings()[i];
        const std::string what(s.option);
        s.apply(o, what, s.flag ? (s.option_means ? "true" : "false") : values[i]);
    }
}

}  // namespace

options parse_options(std::span<const std::string_view> arguments, const char* domain_variable) {
    options o;
    // ROS 2's arguments run from --ros-args to a "--" or the end; there may be several runs.
    std::vector<std::string> program;
    std::vector<std::string> ros;
    bool in_ros = false;
    for (const auto a : arguments) {
        if (a == "--ros-args") {
            in_ros = true;
        } else if (in_ros && a == "--") {
            in_ros = false;
        } else {
            (in_ros ? ros : program).emplace_back(a);
        }
    }
    parse_program_options(program, o);
    const bool port_option = !o.port.empty();
    const bool sim_option = o.sim;
    if (o.sim && port_option) throw usage_error("--sim and --port exclude each other");
    apply_ros_arguments(ros, o);
    if (o.sim && !o.port.empty()) {
        throw usage_error(std::string(sim_option ? "--sim" : "parameter sim") + " and " +
                          (port_option ? "--port" : "parameter port") + " exclude each other");
    }
    if (!o.help) o.domain_id = domain(domain_variable);
    return o;
}

}  // namespace zq4ros
