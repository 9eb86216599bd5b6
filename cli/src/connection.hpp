#pragma once

// The connection of one zq4ctl run: the chassis in the SDK, and the simulator behind it with
// --sim. Closing (or destroying) it shuts the SDK's chassis down before the simulator stops.

#include <memory>
#include <string>

#include "command_line.hpp"
#include "progress_bar.hpp"

namespace korvane::sim {
class simulator;
}

namespace zq4ctl {

class connection {
  public:
    // Connects on --port, on a simulator started here with --sim, or else by scanning every
    // port. Throws sdk_error with the SDK's text when no chassis answers.
    static std::unique_ptr<connection> open(const command_line& line, progress_style style);

    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    const std::string& port() const { return port_; }
    // The simulator started with --sim, else null.
    korvane::sim::simulator* simulator() const { return simulator_.get(); }

    // Shuts the chassis down; throws sdk_error when the SDK reports a failure.
    void close();

    // For a program about to leave at once, from any thread: takes the chassis out of the SDK,
    // which commands zero wheel speeds as it lets go of the port. Waits for a shutdown that is
    // under way elsewhere, so its stop command is out when this returns.
    static void release_now() noexcept;

    // For a program that the system ends as soon as this returns, from any thread: cancels the
    // move, commands the chassis to stop, waits until it stands (at most 1.5 s), then releases
    // it as release_now does.
    static void stop_and_release() noexcept;

  private:
    connection() = default;

    std::unique_ptr<korvane::sim::simulator> simulator_;
    std::string port_;
    bool open_ = false;
};

}  // namespace zq4ctl
