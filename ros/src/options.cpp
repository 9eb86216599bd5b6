#include "options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "names.hpp"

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
  --odom-rate HZ           odometry and transform rate (default 50)
  --no-tf                  do not publish the transform on /tf
  --pose-covariance a,b,c,d,e,f
                           diagonal of the pose covariance: x, y, z, rotation about x,
                           y, z (default 0.001,0.001,0.001,0.001,0.001,0.01)
  --twist-covariance a,b,c,d,e,f
                           the same for the twist
  --help                   show this text and exit

SIGINT or SIGTERM stops the chassis, locks it and ends the program with exit code 0.
)";

namespace {

double number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) {
        throw usage_error(option + " needs a number, not '" + text + "'");
    }
    return v;
}

double positive(const std::string& option, const std::string& text) {
    const double v = number(option, text);
    if (v <= 0) throw usage_error(option + " must be positive, not '" + text + "'");
    return v;
}

covariance_diagonal diagonal(const std::string& option, const std::string& text) {
    covariance_diagonal d{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const auto comma = text.find(',', start);
        const bool last = i + 1 == d.size();
        if (last != (comma == std::string::npos)) {
            throw usage_error(option + " needs six numbers separated by commas, not '" + text +
                              "'");
        }
        d[i] = number(option, text.substr(start, last ? std::string::npos : comma - start));
        if (d[i] < 0) throw usage_error(option + " takes no negative variance");
        start = comma + 1;
    }
    return d;
}

std::string frame(const std::string& option, const std::string& text) {
    if (text.empty()) throw usage_error(option + " needs a frame name");
    return text;
}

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

}  // namespace

options parse_options(std::span<const std::string_view> arguments, const char* domain_variable) {
    options o;
    bool port_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option(arguments[i]);
        std::optional<std::string> inline_value;
        if (const auto eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
            inline_value = option.substr(eq + 1);
            option.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= arguments.size()) throw usage_error(option + " needs a value");
            return std::string(arguments[++i]);
        };
        auto flag = [&] {
            if (inline_value) throw usage_error(option + " takes no value");
            return true;
        };

        if (option == "--help" || option == "-h") {
            o.help = flag();
        } else if (option == "--port") {
            o.port = value();
            if (o.port.empty()) throw usage_error("--port needs a port name");
            port_given = true;
        } else if (option == "--sim") {
            o.sim = flag();
        } else if (option == "--no-unlock") {
            o.unlock = !flag();
        } else if (option == "--namespace") {
            o.name_space = normalized_namespace(value());
        } else if (option == "--frame-prefix") {
            o.frame_prefix = value();
        } else if (option == "--odom-frame") {
            o.odom_frame = frame(option, value());
        } else if (option == "--base-frame") {
            o.base_frame = frame(option, value());
        } else if (option == "--cmd-vel-stamped") {
            o.cmd_vel_stamped = flag();
        } else if (option == "--cmd-timeout") {
            o.cmd_timeout = positive(option, value());
            if (o.cmd_timeout > 3600) throw usage_error("--cmd-timeout must be at most 3600 s");
        } else if (option == "--odom-rate") {
            o.odom_rate = positive(option, value());
            if (o.odom_rate > 1000) throw usage_error("--odom-rate must be at most 1000 Hz");
        } else if (option == "--no-tf") {
            o.tf = !flag();
        } else if (option == "--pose-covariance") {
            o.pose_covariance = diagonal(option, value());
        } else if (option == "--twist-covariance") {
            o.twist_covariance = diagonal(option, value());
        } else {
            throw usage_error("unknown option '" + option + "'");
        }
    }
    if (o.sim && port_given) throw usage_error("--sim and --port exclude each other");
    if (!o.help) o.domain_id = domain(domain_variable);
    return o;
}

}  // namespace zq4ros
