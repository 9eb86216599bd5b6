// state, odometry, lock, unlock

#include <korvane/zq4.hpp>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "chassis_lock.hpp"
#include "command.hpp"
#include "connection.hpp"
#include "errors.hpp"
#include "failure_messages.hpp"
#include "output.hpp"
#include "quantity.hpp"

namespace zq4ctl {
namespace {

// Prints one report, or with --watch one every interval until a signal arrives. A watch ended
// by Ctrl-C is the normal end of the command: exit code 0. A chassis that goes offline during a
// watch (its port unplugged or gone) ends it with exit code 1: its figures would only repeat.
int report(context& ctx, bool with_state) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto interval = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(ctx.line.interval));
    for (auto next = start;; next += interval) {
        std::string text;
        if (ctx.line.watch) {
            text = "t=" +
                   format_fixed(std::chrono::duration<double>(clock::now() - start).count(), 2) +
                   " ";
        }
        const korvane::zq4::chassis_state state = korvane::zq4::check_state();
        if (with_state) text += "state=" + std::string(state_name(state)) + " ";
        if (ctx.line.watch && state == korvane::zq4::chassis_state::offline) {
            if (with_state) print_line(text.substr(0, text.size() - 1));
            throw std::runtime_error(offline_message(ctx.link->port()));
        }
        text += odometry_text(read_odometry());
        print_line(text);
        if (std::ferror(stdout)) return exit_failure;  // the reader has gone
        if (!ctx.line.watch) return exit_success;
        const auto now = clock::now();
        if (next + interval < now) next = now - interval;  // fell behind: no burst of reports
        if (ctx.interrupt.wait_for(next + interval - now)) return exit_success;
    }
}

constexpr std::string_view odometry_fields =
    "Odometry fields: x, y (m) and theta (rad) from where the connection started, vx, vy (m/s)\n"
    "and w (rad/s) now; x points forward, y left, angles count counterclockwise.\n";

}  // namespace

std::vector<command> state_commands() {
    static const std::string state_details =
        "Prints \"state=STATE\" (offline, unlocked, locked, or error when the nodes disagree)\n"
        "and the odometry on one line. With --watch, prints a line every interval (0.5 s unless\n"
        "--interval says otherwise), each starting with the seconds since the start (t=), until\n"
        "Ctrl-C ends it with exit code 0. When the chassis goes offline during a watch (its port\n"
        "unplugged or gone), the last line shows state=offline and the command ends with exit\n"
        "code 1.\n\n" +
        std::string(odometry_fields);
    static const std::string odometry_details =
        "Prints the odometry on one line; with --watch, as for 'state' (a chassis that goes\n"
        "offline ends the watch with exit code 1).\n\n" +
        std::string(odometry_fields);
    return {
        {
            "state",
            "",
            "show the chassis state and odometry, once or with --watch",
            state_details,
            connection_need::required,
            options_connection | options_watch,
            0,
            0,
            [](std::span<const std::string>) -> command_action {
                return [](context& ctx) { return report(ctx, true); };
            },
        },
        {
            "odometry",
            "",
            "show the odometry, once or with --watch",
            odometry_details,
            connection_need::required,
            options_connection | options_watch,
            0,
            0,
            [](std::span<const std::string>) -> command_action {
                return [](context& ctx) { return report(ctx, false); };
            },
        },
        {
            "lock",
            "",
            "lock the chassis and wait until it reports locked",
            "Fails when the chassis does not report \"locked\" within 5 s. Note that every\n"
            "connection starts with the chassis locked.\n",
            connection_need::required,
            options_connection,
            0,
            0,
            [](std::span<const std::string>) -> command_action {
                return [](context& ctx) {
                    set_unlocked(ctx, false);
                    print_line("state=locked");
                    return 0;
                };
            },
        },
        {
            "unlock",
            "",
            "unlock the chassis and wait until it reports unlocked",
            "Fails when the chassis does not report \"unlocked\" within 5 s. Every connection\n"
            "starts with the chassis locked, so the unlock lasts for this run only; the moves\n"
            "unlock by themselves (see --no-unlock).\n",
            connection_need::required,
            options_connection,
            0,
            0,
            [](std::span<const std::string>) -> command_action {
                return [](context& ctx) {
                    set_unlocked(ctx, true);
                    print_line("state=unlocked");
                    return 0;
                };
            },
        },
    };
}

}  // namespace zq4ctl
