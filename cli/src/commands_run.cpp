// run

#include <cstdio>
#include <filesystem>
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

std::string script_name(const std::string& file) {
    return file == "-" ? std::string("standard input") : file;
}

std::string where(const std::string& file, std::size_t number) {
    return script_name(file) + ":" + std::to_string(number) + ": ";
}

// A script is a short text. Larger input is something else (a device, a binary, a log), and is
// refused before it fills the memory.
constexpr std::size_t script_limit = 1024 * 1024;
constexpr std::size_t line_limit = 4096;

// The length of the UTF-8 sequence that starts at `text[i]`, or 0 if none does.
std::size_t utf8_sequence(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xc2 && lead < 0xe0 ? 2
                               : lead >= 0xe0 && lead < 0xf0 ? 3
                               : lead >= 0xf0 && lead < 0xf5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = i + 1; k < i + length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
    }
    return length;
}

// Why a line is not a line of text, or empty if it is one.
std::string text_fault(const std::string& line) {
    if (line.size() > line_limit)
        return "a line longer than " + std::to_string(line_limit) + " characters";
    const auto hex = [](unsigned char c) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", c);
        return std::string(text);
    };
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0) return "a NUL byte: a script is text";
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
            return "a control character (byte " + hex(c) + "): a script is text";
        const std::size_t length = utf8_sequence(line, i);
        if (length == 0) return "a byte that is not UTF-8 text (" + hex(c) + ")";
        i += length;
    }
    return {};
}

std::vector<std::string> read_lines(const std::string& file) {
    std::ifstream opened;
    std::istream* in = &std::cin;
    if (file != "-") {
        std::error_code error;
        const auto type = std::filesystem::status(file, error).type();
        if (!error && type != std::filesystem::file_type::regular &&
            type != std::filesystem::file_type::fifo) {
            throw usage_error("'" + file + "' is not a script: give a text file, a pipe or - " +
                                  "for standard input",
                              "run");
        }
        opened.open(file, std::ios::binary);
        if (!opened) throw usage_error("cannot read '" + file + "'", "run");
        in = &opened;
    }
    std::string text(script_limit + 1, '\0');
    in->read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in->gcount()));
    if (text.size() > script_limit) {
        throw usage_error((file == "-" ? script_name(file) : "'" + file + "'") +
                              " is longer than 1 MiB: a script is a list of commands",
                          "run");
    }
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);) {
        const std::string fault = text_fault(line);
        if (!fault.empty()) throw usage_error(where(file, lines.size() + 1) + fault, "run");
        lines.push_back(line);
    }
    return lines;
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
