#pragma once

// A pseudo-terminal for a child process: its far side is the child's terminal; this side
// types keys into it and collects what the child writes there.

#include <termios.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "zq4_test/wait.hpp"

namespace zq4_test {

class test_terminal {
  public:
    test_terminal();  // 120 columns by 40 rows, the system's default settings
    ~test_terminal();
    test_terminal(const test_terminal&) = delete;
    test_terminal& operator=(const test_terminal&) = delete;

    // The far side, for the child's standard input and output.
    int far_side() const { return slave_; }

    termios settings() const;
    // Waits until the terminal is in raw mode (no line editing) or the time runs out.
    bool wait_for_raw_mode(clock::duration timeout = generous_wait) const;

    void type(std::string_view keys);

    std::string output() const;
    // Waits until the child has written `text` or the time runs out.
    bool wait_for_output(std::string_view text, clock::duration timeout = generous_wait) const;

  private:
    void collect(std::stop_token stop);

    int master_ = -1;
    int slave_ = -1;
    mutable std::mutex mutex_;
    std::string output_;
    std::jthread reader_;
};

// Whether two terminal settings are the same in every flag and control character.
bool same_settings(const termios& a, const termios& b);

}  // namespace zq4_test
