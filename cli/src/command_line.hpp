#pragma once

// Splits the command line into options, the command and its arguments.
//
// Options may stand before or after the command. A token that begins with "-" and a digit or a
// point is a (negative) number, not an option; "--" ends the options.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq4ctl {

// Groups of options; a command names the groups it accepts (--help always applies).
enum option_group : unsigned {
    options_connection = 1u << 0,  // --port, --sim
    options_progress = 1u << 1,    // --quiet
    options_unlock = 1u << 2,      // --no-unlock
    options_watch = 1u << 3,       // --watch, --interval
    options_teleop = 1u << 4,      // --hold, --timeout
    options_verbose = 1u << 5,     // --verbose
    options_record = 1u << 6,      // --record, for every command that connects
    options_output = 1u << 7,      // --output
    options_json = 1u << 8,        // --json
    options_csv = 1u << 9,         // --csv
};

struct given_option {
    std::string name;  // as spelled on the command line, without a value: "--port"
    option_group group;
};

// A parameter set with --set NAME=VALUE right after connecting.
struct parameter_setting {
    int id;
    double value;
    std::string text;  // as given: "width=41cm"
};

struct command_line {
    std::string command;                 // empty when none was given
    std::vector<std::string> arguments;  // positional arguments after the command
    std::vector<given_option> options;   // every option given, in order, except --help

    std::string port;  // --port NAME; empty: scan (or the simulator with --sim)
    bool sim = false;
    bool quiet = false;
    bool no_unlock = false;
    bool watch = false;
    double interval = 0.5;   // seconds between two reports with --watch
    bool hold = false;       // teleop: keep the speed without keys
    double key_timeout = 2;  // teleop: seconds without a key before the chassis stops
    bool verbose = false;
    std::string record;  // --record FILE: the odometry samples go there
    std::string output;  // --output FILE; empty: standard output
    bool json = false;   // JSON instead of text: one object, or one per line with --watch
    bool csv = false;    // with --watch: comma-separated values under a header line
    std::vector<parameter_setting> settings;  // --set, in the order given
    bool help = false;
    bool version = false;
};

// Throws usage_error for an unknown option, a missing or bad option value, or options that
// contradict each other.
command_line parse_command_line(std::span<const std::string_view> tokens);

// Throws usage_error when an option given is not in the groups the command accepts.
void check_options(const command_line& line, unsigned accepted_groups);

}  // namespace zq4ctl
