// run

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "connection.hpp"
#include "dispatch.hpp"
#include "errors.hpp"

namespace zq4ctl {
namespace {

// One line of a script, checked before anything runs.
struct step {
    int number;
    command_line line;
    const command* c;
    command_action action;
};

// The words of a line: blanks separate them; '#' at the start of a word starts a comment.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word.front() == '#') break;
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> read_lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream opened;
    std::istream* in = &std::cin;
    if (file != "-") {
        opened.open(file);
        if (!opened) throw usage_error("cannot read '" + file + "'", "run");
        in = &opened;
    }
    for (std::string line; std::getline(*in, line);) lines.push_back(line);
    return lines;
}

std::string where(const std::string& file, int number) {
    return (file == "-" ? std::string("standard input") : file) + ":" + std::to_string(number) +
           ": ";
}

// Parses and checks every line, so that a mistake on line 9 stops the script before line 1
// moves the chassis.
std::vector<step> prepare_steps(const context& ctx, const std::string& file) {
    std::vector<step> steps;
    const std::vector<std::string> lines = read_lines(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::vector<std::string> words = words_of(lines[i]);
        if (words.empty()) continue;
        try {
            const std::vector<std::string_view> tokens(words.begin(), words.end());
            command_line line = parse_command_line(tokens);
            if (line.sim || !line.port.empty() || !line.settings.empty() || !line.record.empty()) {
                throw usage_error(
                    "--port, --sim, --set and --record belong on zq4ctl's own command line", "run");
            }
            if (line.help || line.version || line.command.empty()) {
                throw usage_error("a line names one command and its arguments", "run");
            }
            const command& c = known_command(line.command, "run");
            if (c.name == "run" || c.name == "teleop") {
                throw usage_error(std::string(c.name) + " cannot run in a script", "run");
            }
            check_options(line, accepted_options(c));
            check_argument_count(c, line.arguments.size());
            // What holds for the whole script.
            line.port = ctx.line.port;
            line.sim = ctx.line.sim;
            line.quiet = line.quiet || ctx.line.quiet;
            line.no_unlock = line.no_unlock || ctx.line.no_unlock;
            line.verbose = line.verbose || ctx.line.verbose;
            line.json = line.json || ctx.line.json;
            const command_action action = c.prepare(line.arguments);
            steps.push_back({number, std::move(line), &c, action});
        } catch (const usage_error& e) {
            throw usage_error(where(file, number) + e.what(), "run");
        }
    }
    return steps;
}

int run_script(context& ctx, const std::string& file) {
    const std::vector<step> steps = prepare_steps(ctx, file);
    for (const step& s : steps) {
        context step_context{s.line, ctx.interrupt, ctx.canceller, progress_style_of(s.line),
                             ctx.link};
        try {
            const int code = s.action(step_context);
            if (code != exit_success) return code;
        } catch (...) {
            const std::string port = ctx.link != nullptr ? ctx.link->port() : std::string();
            return report_failure(std::current_exception(), port, s.line.verbose,
                                  where(file, s.number));
        }
        if (ctx.interrupt.raised()) throw interrupted_error(ctx.interrupt.signal(), "interrupted");
    }
    return exit_success;
}

}  // namespace

std::vector<command> run_commands() {
    return {
        {
            "run",
            "FILE",
            "run the commands of a file (or - for standard input) on one connection",
            "Reads one command per line, as it would follow 'zq4ctl' (options included, such as\n"
            "--no-unlock, --quiet or --json), and runs them in order on one connection, so that\n"
            "'unlock', 'lock', 'set' and 'reset' carry over to the moves that follow. Blank\n"
            "lines and everything from a word that starts with '#' on are skipped.\n"
            "Every line is checked before the first one runs: a mistake anywhere is a usage\n"
            "error (exit code 2, with the line's number) and nothing moves. The script stops at\n"
            "the first command that fails, with its line number and exit code. --port, --sim,\n"
            "--set and --record go on zq4ctl's own command line (a recording then covers the\n"
            "whole script); 'run' and 'teleop' cannot be in a script.\n"
            "For example, a file with the lines\n"
            "  unlock\n"
            "  set width 42cm        # calibrated\n"
            "  straight 0.3 1\n"
            "  turn 45deg/s 90deg\n"
            "run with 'zq4ctl --port ttyUSB0 run square.txt'.\n",
            connection_need::required,
            options_connection | options_progress | options_unlock | options_json,
            1,
            1,
            [](std::span<const std::string> args) -> command_action {
                return [file = args[0]](context& ctx) { return run_script(ctx, file); };
            },
        },
    };
}

}  // namespace zq4ctl
