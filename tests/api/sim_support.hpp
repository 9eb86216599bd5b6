#pragma once

// Helpers of the end-to-end tests: a private ports directory, waiting for conditions, and
// reading a progress value that the SDK writes from another thread.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "korvane/zq4_flat.h"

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

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Polls every 10 ms until the condition holds or the time is up; returns the condition.
template <typename F>
bool wait_for(F condition, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (seconds_since(start) > seconds) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The text under the id, removed from the registry.
inline std::string take_text(zq4_handler_t id) {
    const char* text = zq4_get_error_info(id);
    EXPECT_NE(text, nullptr);
    std::string copy = text != nullptr ? text : "<null>";
    zq4_remove_error_info(id);
    return copy;
}

}  // namespace api_test
