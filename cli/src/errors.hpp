#pragma once

// The three ways a zq4ctl command can fail, each with its own exit code.

#include <stdexcept>
#include <string>

namespace zq4ctl {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// The command line is wrong: exit code 2. `command` names the command whose help applies
// (empty for the program's own help).
class usage_error : public std::runtime_error {
  public:
    explicit usage_error(const std::string& message, std::string command = {})
        : std::runtime_error(message), command_(std::move(command)) {}
    const std::string& command() const noexcept { return command_; }

  private:
    std::string command_;
};

// A call into the SDK failed; the message is the SDK's own text. Exit code 1.
class sdk_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A signal ended the command. The exit code is 128 + the signal number; the message (maybe
// empty) is printed first.
class interrupted_error : public std::runtime_error {
  public:
    interrupted_error(int signal, const std::string& message)
        : std::runtime_error(message), signal_(signal) {}
    int signal() const noexcept { return signal_; }
    int exit_code() const noexcept { return 128 + signal_; }

  private:
    int signal_;
};

}  // namespace zq4ctl
