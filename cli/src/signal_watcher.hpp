#pragma once

// Turns every signal that would end the process from outside (SIGINT, SIGQUIT, SIGTERM,
// SIGHUP, SIGUSR1, SIGALRM, the real-time signals, ...) and the terminal's stop signals
// (SIGTSTP, SIGTTIN, SIGTTOU) into calls of a function on a dedicated thread. A signal ignored
// at start stays ignored, except SIGTERM.
//
// The signal handler only writes the signal's number into a pipe (the self-pipe); the watching
// thread reads it and calls the function, so the function may do anything a thread may do,
// such as calling into the SDK. The signals are blocked in the thread that constructs the
// watcher, and in every thread started after it, so only the watching thread receives them:
// construct the watcher before any other thread starts.

#include <functional>
#include <thread>

namespace zq4ctl {

class signal_watcher {
  public:
    explicit signal_watcher(std::function<void(int signal)> on_signal);
    ~signal_watcher();

    // Windows: `before_end` runs after the function for the console events after which the
    // system ends the process as soon as the handler returns (closing the console window,
    // logging off, shutting down; it allows about 5 s), so it has to leave the chassis safe
    // itself. POSIX signals have no such event.
    void set_before_end(std::function<void()> before_end);

    // True for the terminal's stop signals, which the function handles and then passes to
    // suspend.
    static bool is_stop_signal(int signal) noexcept;

    // Stops the whole process, as the stop signal's default would have, and returns once it
    // has been continued (fg, SIGCONT). Call from the function only.
    static void suspend() noexcept;

    signal_watcher(const signal_watcher&) = delete;
    signal_watcher& operator=(const signal_watcher&) = delete;

  private:
    void watch();

    std::function<void(int)> on_signal_;
    std::function<void()> before_end_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::thread thread_;
};

}  // namespace zq4ctl
