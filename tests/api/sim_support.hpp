#pragma once

// Helpers of the end-to-end tests: a private ports directory and reading a progress value
// that the SDK writes from another thread; waiting and the error texts from the shared support.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "korvane/zq4_flat.h"
#include "zq4_test/connected_simulator.hpp"
#include "zq4_test/wait.hpp"

namespace api_test {

// Points XDG_RUNTIME_DIR at a fresh private directory for the life of the object, so that
// only the simulators of this test are registered there.
class private_runtime_dir {
  public:
    private_runtime_dir() {
        char pattern[] = "/tmp/zq4-api-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "";
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            old_ = old;
            had_old_ = true;
        }
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~private_runtime_dir() {
        if (had_old_) {
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    private_runtime_dir(const private_runtime_dir&) = delete;
    private_runtime_dir& operator=(const private_runtime_dir&) = delete;

  private:
    std::string path_;
    std::string old_;
    bool had_old_ = false;
};

inline double read_progress(double& progress) {
    return std::atomic_ref<double>(progress).load(std::memory_order_relaxed);
}

using zq4_test::seconds_since;
using zq4_test::take_text;
using zq4_test::wait_until;

}  // namespace api_test
