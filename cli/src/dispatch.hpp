#pragma once

// What every command line goes through, for zq4ctl's own and for each line of 'zq4ctl run':
// finding the command, checking it, and reporting a failure.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "command.hpp"
#include "progress_bar.hpp"

namespace zq4ctl {

// The command of that name; a usage error with the closest names otherwise.
const command& known_command(const std::string& name, const std::string& help_command = {});

// Throws usage_error when the command does not take that many arguments.
void check_argument_count(const command& c, std::size_t given);

// Whether the command connects, given the options.
bool wants_connection(const command& c, const command_line& line);

// How progress shows: nothing with --quiet or --json, a bar on a terminal, lines otherwise.
progress_style progress_style_of(const command_line& line);

// Prints "zq4ctl: <where><message>" on standard error after flushing standard output.
void print_error(std::string_view message, std::string_view where = {});

// Prints the failure `error` for the user and returns the exit code: a usage error (2, with a
// hint to the help), a signal (128 + its number), an SDK failure as failure_messages words it
// (with --verbose the SDK's own text after it) or any other failure (1). `port` is the
// connection's port, `where` goes before the message ("line 3: ").
int report_failure(std::exception_ptr error, std::string_view port, bool verbose,
                   std::string_view where = {});

}  // namespace zq4ctl
