#pragma once

// The exception every layer of the SDK fails with: the text the caller reads, the code that
// stands for it, and where they apply the system's error number and the port.

#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/common/error_texts.hpp"
#include "korvane/zq4/error.hpp"

namespace korvane {

class failure : public std::runtime_error {
  public:
    // A failure with the code's fixed text.
    explicit failure(zq4::error code, std::string port = {})
        : failure(code, std::string(error_text::text_of(code)), 0, std::move(port)) {}

    // A failure with a composed text (the serial port's).
    failure(zq4::error code, const std::string& text, int system_error, std::string port)
        : std::runtime_error(text),
          code_(code),
          system_error_(system_error),
          port_(std::move(port)) {}

    zq4::error code() const noexcept { return code_; }
    // errno (GetLastError() on Windows) of the system call that failed; 0 when none did.
    int system_error() const noexcept { return system_error_; }
    // The port the failure concerns; empty when it concerns none.
    const std::string& port() const noexcept { return port_; }

  private:
    zq4::error code_;
    int system_error_;
    std::string port_;
};

}  // namespace korvane
