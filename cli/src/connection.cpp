#include "connection.hpp"

#include <korvane/sim/simulator.hpp>
#include <korvane/zq4.hpp>

#include <mutex>

#include "errors.hpp"
#include "move_runner.hpp"

namespace zq4ctl {
namespace {

// Held across every shutdown: the SDK's shutdown returns at once when another thread has
// already taken the chassis out, possibly before that thread has stopped the wheels.
std::mutex shutdown_mutex;

}  // namespace

std::unique_ptr<connection> connection::open(const command_line& line, progress_style style) {
    std::unique_ptr<connection> link(new connection());
    std::string name = line.port;
    if (line.sim) {
        korvane::sim::options options;
        options.register_port = false;
        link->simulator_ = std::make_unique<korvane::sim::simulator>(options);
        name = link->simulator_->port_path();
    }
    progress_value progress;
    korvane::zq4::result<std::string> connected;
    {
        // Only a scan takes long enough to deserve a progress display, and only on a terminal.
        progress_reporter reporter("scanning ports", progress,
                                   name.empty() && style == progress_style::bar
                                       ? progress_style::bar
                                       : progress_style::none);
        connected = korvane::zq4::initialize(name, &progress.value);
    }
    // The message for the user (failure_messages) names each port and what to do about it.
    if (!connected.error_info.empty()) throw sdk_error(connected);
    link->open_ = true;
    link->port_ = connected.value;
    return link;
}

connection::~connection() {
    if (!open_) return;
    std::lock_guard lock(shutdown_mutex);
    korvane::zq4::shutdown();
}

void connection::close() {
    if (!open_) return;
    open_ = false;
    korvane::zq4::result<void> closed;
    {
        std::lock_guard lock(shutdown_mutex);
        closed = korvane::zq4::shutdown();
    }
    if (!closed.error_info.empty()) throw sdk_error(closed);
}

void connection::release_now() noexcept {
    try {
        // A running move would otherwise command its next step after the release.
        korvane::zq4::cancel_action();
        std::lock_guard lock(shutdown_mutex);
        korvane::zq4::shutdown();
    } catch (...) {
        // Leaving anyway.
    }
}

void connection::stop_and_release() noexcept {
    try {
        korvane::zq4::cancel_action();
        stop_and_wait_standing();
    } catch (...) {
        // Released below in any case.
    }
    release_now();
}

}  // namespace zq4ctl
