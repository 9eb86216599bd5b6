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

    // A stop signal is being handled: the program stops its wheels, then the process, and may
    // end only after it has been continued. The signal-watching thread marks the start and the
    // end; the main thread waits for the end before it leaves.
    void begin_suspension();
    void end_suspension();
    void wait_for_suspension();

  private:
    bool suspending_ = false;  // guarded by mutex_
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    std::condition_variable raised_;
};

}  // namespace zq4ctl
