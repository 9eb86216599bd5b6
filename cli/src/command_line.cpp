#include "command_line.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <tuple>
#include <utility>

#include "errors.hpp"
#include "parameter_names.hpp"
#include "quantity.hpp"

namespace zq4ctl {
namespace {

// The interval must let the SDK answer between two reports and stay a sane number of seconds.
constexpr double min_interval = 0.05;
constexpr double max_interval = 3600;

// Teleop's time-out must outlast a key's repeat delay and not be a way round holding.
constexpr double min_key_timeout = 0.2;
constexpr double max_key_timeout = 60;

// CLI11 names the option at the start of its message ("--port: 1 required TEXT missing",
// "sim was given a disallowed flag override").
std::string option_of(const std::string& message) {
    std::string name = message.substr(0, message.find_first_of(": "));
    if (!name.starts_with("-")) name = (name.size() == 1 ? "-" : "--") + name;
    return name;
}

// CLI11 reads "-5" as a number but "-.5" as the short option "-.": such a token is given to it
// with a zero before the point, which reads as the same number, and taken back afterwards.
constexpr std::string_view point_zero = "-0";

bool starts_with_point(std::string_view token) {
    return token.size() > 1 && token[0] == '-' && token[1] == '.';
}

std::string as_argument(std::string_view token) {
    if (starts_with_point(token)) return std::string(point_zero) + std::string(token.substr(1));
    return std::string(token);
}

// The tokens as given for those that as_argument changed, in their order.
void restore_points(std::vector<std::string>& words, std::span<const std::string_view> tokens) {
    std::vector<std::string_view> changed;
    for (const auto token : tokens) {
        if (starts_with_point(token)) changed.push_back(token);
    }
    auto next = changed.begin();
    for (std::string& word : words) {
        if (next == changed.end()) return;
        if (word == as_argument(*next)) word = std::string(*next++);
    }
}

// "NAME=VALUE": a parameter by name or id, and a value in its unit or with a unit of its kind.
parameter_setting parse_setting(const std::string& text, const std::string& command) {
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        throw usage_error("option --set needs NAME=VALUE, not '" + text + "'", command);
    }
    const std::string name = text.substr(0, eq);
    const int id = parameter_argument(name, command);
    const parameter_info* info = find_parameter(id);
    const double value =
        quantity_argument(text.substr(eq + 1), info != nullptr ? info->kind : quantity_kind::plain,
                          "value for " + name, command);
    return {id, value, text};
}

}  // namespace

command_line parse_command_line(std::span<const std::string_view> tokens) {
    command_line line;
    CLI::App app("zq4ctl");
    app.set_help_flag();
    // Unknown options are reported below in this program's words.
    app.allow_extras();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    std::string port;
    std::string interval;
    std::string timeout;
    std::string record;
    std::string output;
    std::vector<std::string> words;
    std::vector<std::string> settings;
    CLI::Option* const port_option = app.add_option("-p,--port", port);
    CLI::Option* const interval_option = app.add_option("--interval", interval);
    CLI::Option* const timeout_option = app.add_option("--timeout", timeout);
    CLI::Option* const record_option = app.add_option("--record", record);
    CLI::Option* const output_option = app.add_option("-o,--output", output);
    // Every option but --help and --version, with the group that decides which commands take it.
    const std::vector<std::pair<CLI::Option*, option_group>> grouped = {
        {port_option, options_connection},
        {app.add_flag("--sim", line.sim)->disable_flag_override(), options_connection},
        {app.add_flag("-q,--quiet", line.quiet)->disable_flag_override(), options_progress},
        {app.add_flag("--no-unlock", line.no_unlock)->disable_flag_override(), options_unlock},
        {app.add_flag("-w,--watch", line.watch)->disable_flag_override(), options_watch},
        {interval_option, options_watch},
        {app.add_flag("--hold", line.hold)->disable_flag_override(), options_teleop},
        {timeout_option, options_teleop},
        {app.add_flag("-v,--verbose", line.verbose)->disable_flag_override(), options_verbose},
        {record_option, options_record},
        {output_option, options_output},
        {app.add_flag("--json", line.json)->disable_flag_override(), options_json},
        {app.add_flag("--csv", line.csv)->disable_flag_override(), options_csv},
        {app.add_option("--set", settings)
             ->allow_extra_args(false)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll),
         options_connection},
    };
    app.add_flag("-h,--help", line.help)->disable_flag_override();
    app.add_flag("--version", line.version)->disable_flag_override();
    app.add_option("words", words);

    std::vector<std::string> reversed;
    reversed.reserve(tokens.size());
    for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) reversed.push_back(as_argument(*t));
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string message = e.what();
        throw usage_error(
            "option " + option_of(message) +
                (message.find("flag override") != std::string::npos ? " takes no value"
                                                                    : " needs a value"),
            words.empty() ? std::string() : words.front());
    } catch (const CLI::ParseError& e) {
        throw usage_error(e.what(), words.empty() ? std::string() : words.front());
    }
    restore_points(words, tokens);
    if (!words.empty()) {
        line.command = words.front();
        line.arguments.assign(words.begin() + 1, words.end());
    }
    // CLI11 leaves the "--" that ends the options among what it did not take.
    for (const std::string& extra : app.remaining()) {
        if (extra != "--") throw usage_error("unknown option '" + extra + "'", line.command);
    }
    for (const CLI::Option* given : app.parse_order()) {
        for (const auto& [option, group] : grouped) {
            if (option == given) line.options.push_back({option->get_name(), group});
        }
    }

    if (port_option->count() > 0) {
        if (port.empty()) throw usage_error("option --port needs a port name", line.command);
        line.port = port;
    }
    for (auto [option, value, target] : {std::tuple{record_option, &record, &line.record},
                                         std::tuple{output_option, &output, &line.output}}) {
        if (option->count() == 0) continue;
        if (value->empty()) {
            throw usage_error("option " + option->get_name() + " needs a file name", line.command);
        }
        *target = *value;
    }
    if (interval_option->count() > 0) {
        const double value =
            quantity_argument(interval, quantity_kind::time, "interval", line.command);
        if (value < min_interval || value > max_interval) {
            throw usage_error(
                "invalid interval '" + interval + "': must be between 0.05 and 3600 s",
                line.command);
        }
        line.interval = value;
        line.watch = true;
    }
    if (timeout_option->count() > 0) {
        const double value =
            quantity_argument(timeout, quantity_kind::time, "time-out", line.command);
        if (value < min_key_timeout || value > max_key_timeout) {
            throw usage_error("invalid time-out '" + timeout + "': must be between 0.2 and 60 s",
                              line.command);
        }
        line.key_timeout = value;
    }
    for (const std::string& setting : settings) {
        line.settings.push_back(parse_setting(setting, line.command));
    }
    if (line.sim && !line.port.empty()) {
        throw usage_error("--sim and --port exclude each other", line.command);
    }
    if (line.json && line.csv)
        throw usage_error("--json and --csv exclude each other", line.command);
    if (line.csv && !line.watch) throw usage_error("--csv needs --watch", line.command);
    if (line.hold && timeout_option->count() > 0) {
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
