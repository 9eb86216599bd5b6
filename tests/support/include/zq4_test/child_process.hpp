#pragma once

// Runs a program as a child process with its standard output and error captured through
// pipes, for tests of command-line programs.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zq4_test/wait.hpp"

namespace zq4_test {

struct child_outcome {
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Where the child's standard streams go besides the defaults (input inherited, output and error
// into pipes that out() and the outcome collect).
struct child_io {
    std::string stdin_path;   // opened for reading as standard input ("/dev/null")
    std::string stdout_path;  // opened for writing as standard output ("/dev/full")
    // A terminal (the far side of a pseudo-terminal) for standard input and output; the
    // paths above take precedence over it.
    int terminal_fd = -1;
};

class child_process {
  public:
    // Starts `program` with `arguments`, the default disposition for every signal and none
    // blocked.
    child_process(const std::string& program, const std::vector<std::string>& arguments,
                  const child_io& io = {});
    ~child_process();  // kills a child still running

    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Collects output until standard output contains `text`, the child closes its output or the
    // time runs out. Returns whether the text was seen.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout = generous_wait);
    // The same until standard output holds at least `lines` line feeds.
    bool wait_for_lines(std::size_t lines, std::chrono::milliseconds timeout = generous_wait);

    void send_signal(int signal);

    // Collects the rest of the output and waits for the end; kills the child after `timeout`.
    child_outcome finish(std::chrono::milliseconds timeout = generous_wait);

    const std::string& out() const { return outcome_.out; }
    pid_t pid() const { return pid_; }

  private:
    // Reads what is there, waiting at most `timeout`; false once both pipes are closed.
    bool pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    child_outcome outcome_;
};

}  // namespace zq4_test
