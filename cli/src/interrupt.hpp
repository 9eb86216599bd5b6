#pragma once

// Records that the user asked the program to stop (Ctrl-C or a termination signal) and lets
// waits end early when that happens.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zq4ctl {

class interrupt_flag {
  public:
    // Called from the signal-watching thread.
    void raise(int signal);

    bool raised() const { return signal_.load() != 0; }
    // The first signal received, 0 if none.
    int signal() const { return signal_.load(); }

    // Waits for `duration` or until the flag is raised; returns whether it is raised.
    bool wait_for(std::chrono::nanoseconds duration);

  private:
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    std::condition_variable raised_;
};

}  // namespace zq4ctl
