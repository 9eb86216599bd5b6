#include "command_line.hpp"

#include <algorithm>
#include <optional>

#include "errors.hpp"
#include "quantity.hpp"

namespace zq4ctl {
namespace {

bool is_option(std::string_view token) {
    if (token.size() < 2 || token.front() != '-') return false;
    const char second = token[1];
    return !(second >= '0' && second <= '9') && second != '.';
}

// The interval must let the SDK answer between two reports and stay a sane number of seconds.
constexpr double min_interval = 0.05;
constexpr double max_interval = 3600;

// Teleop's time-out must outlast a key's repeat delay and not be a way round holding.
constexpr double min_key_timeout = 0.2;
constexpr double max_key_timeout = 60;

}  // namespace

command_line parse_command_line(std::span<const std::string_view> tokens) {
    command_line line;
    bool options_ended = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (options_ended || !is_option(token)) {
            if (line.command.empty()) {
                line.command = std::string(token);
            } else {
                line.arguments.emplace_back(token);
            }
            continue;
        }
        if (token == "--") {
            options_ended = true;
            continue;
        }
        // Split "--name=value"; short options take no inline value.
        std::string_view name = token;
        std::optional<std::string_view> inline_value;
        if (const auto eq = token.find('=');
            token.starts_with("--") && eq != std::string_view::npos) {
            name = token.substr(0, eq);
            inline_value = token.substr(eq + 1);
        }
        const auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= tokens.size()) {
                throw usage_error("option " + std::string(name) + " needs a value", line.command);
            }
            return tokens[++i];
        };
        const auto flag = [&] {
            if (inline_value) {
                throw usage_error("option " + std::string(name) + " takes no value", line.command);
            }
        };

        if (name == "-h" || name == "--help") {
            flag();
            line.help = true;
        } else if (name == "--version") {
            flag();
            line.version = true;
        } else if (name == "-p" || name == "--port") {
            const std::string_view port = value();
            if (port.empty()) throw usage_error("option --port needs a port name", line.command);
            line.port = std::string(port);
            line.options.push_back({std::string(name), options_connection});
        } else if (name == "--sim") {
            flag();
            line.sim = true;
            line.options.push_back({std::string(name), options_connection});
        } else if (name == "-q" || name == "--quiet") {
            flag();
            line.quiet = true;
            line.options.push_back({std::string(name), options_progress});
        } else if (name == "--no-unlock") {
            flag();
            line.no_unlock = true;
            line.options.push_back({std::string(name), options_unlock});
        } else if (name == "-w" || name == "--watch") {
            flag();
            line.watch = true;
            line.options.push_back({std::string(name), options_watch});
        } else if (name == "-v" || name == "--verbose") {
            flag();
            line.verbose = true;
            line.options.push_back({std::string(name), options_verbose});
        } else if (name == "--interval") {
            const std::string_view text = value();
            const double interval =
                quantity_argument(text, quantity_kind::time, "interval", line.command);
            if (interval < min_interval || interval > max_interval) {
                throw usage_error(
                    "invalid interval '" + std::string(text) + "': must be between 0.05 and 3600 s",
                    line.command);
            }
            line.interval = interval;
            line.watch = true;
            line.options.push_back({std::string(name), options_watch});
        } else if (name == "--hold") {
            flag();
            line.hold = true;
            line.options.push_back({std::string(name), options_teleop});
        } else if (name == "--timeout") {
            const std::string_view text = value();
            const double timeout =
                quantity_argument(text, quantity_kind::time, "time-out", line.command);
            if (timeout < min_key_timeout || timeout > max_key_timeout) {
                throw usage_error(
                    "invalid time-out '" + std::string(text) + "': must be between 0.2 and 60 s",
                    line.command);
            }
            line.key_timeout = timeout;
            line.options.push_back({std::string(name), options_teleop});
        } else {
            throw usage_error("unknown option '" + std::string(token) + "'", line.command);
        }
    }
    if (line.sim && !line.port.empty()) {
        throw usage_error("--sim and --port exclude each other", line.command);
    }
    const bool timeout_given =
        std::any_of(line.options.begin(), line.options.end(),
                    [](const given_option& o) { return o.name == "--timeout"; });
    if (line.hold && timeout_given) {
        throw usage_error("--hold and --timeout exclude each other", line.command);
    }
    return line;
}

void check_options(const command_line& line, unsigned accepted_groups) {
    for (const given_option& option : line.options) {
        // --verbose also adds the SDK's own text to a failure's message, for any command.
        if (option.group == options_verbose) continue;
        if ((accepted_groups & option.group) == 0) {
            throw usage_error("option " + option.name + " does not apply to " + line.command,
                              line.command);
        }
    }
}

}  // namespace zq4ctl
