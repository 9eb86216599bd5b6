#pragma once

// Watches for gamepads and reports what the one in use commands. The first pad found is used
// until it goes; then the next one present, if any. Pads may come and go at any time.

#include <functional>
#include <memory>
#include <string>

#include "gamepad/pad_guard.hpp"

namespace gamepad {

struct pad_report {
    bool connected = false;
    std::string name;  // of the pad in use; empty without one
    pad_command command;

    friend bool operator==(const pad_report&, const pad_report&) = default;
};

// How often the reader looks at the pads, and so the longest a change waits to be reported.
inline constexpr int poll_interval_ms = 10;

class pad_reader {
  public:
    using listener = std::function<void(const pad_report&)>;

    // Starts the pad layer in the calling thread (the destructor must run in the same thread),
    // then watches the pads on a thread of its own, which calls `on_change` with the new report
    // after every change: a pad connected or gone, the command changed (deadman, stick, turbo,
    // silence). The pads present at the start are in the report, and reported through
    // `on_change` in the calling thread, before the constructor returns. `on_change` may be
    // empty.
    pad_reader(const settings& s, listener on_change);
    // Stops watching; `on_change` is not called once the destructor has returned.
    ~pad_reader();

    pad_reader(const pad_reader&) = delete;
    pad_reader& operator=(const pad_reader&) = delete;

    pad_report report() const;
    // Empty while pads are watched; otherwise why they cannot be.
    const std::string& error() const;

  private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

// Whether this build reads pads at all.
bool pads_supported();

}  // namespace gamepad
