#pragma once

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace korvane::serial {

// The owner's side of the guardian of one open port: a zq4-guardian process that shares the
// port and commands the drive wheels to stand if this process ends (killed, crashed, _exit)
// or stops sending heartbeats while they turn. See sdk/guardian.
class guardian_link {
  public:
    // Whether ports get a guardian: not when the environment sets ZQ4_GUARDIAN=0.
    static bool wanted() noexcept;

    // Starts a guardian for the open port `port` and waits until it runs. On failure returns
    // null with errno set.
    static std::unique_ptr<guardian_link> start(int port) noexcept;

    // A normal close: the guardian ends without sending anything. Returns once it has let go
    // of the port, so that the port can be opened again at once.
    ~guardian_link();

    guardian_link(const guardian_link&) = delete;
    guardian_link& operator=(const guardian_link&) = delete;

    // How to put the port back when this process ends without closing it; the last record
    // counts.
    void restore_with(const termios& settings, bool exclusive, bool low_latency_set) noexcept;

    // The frames that command the drive wheels to stand, each written as one write. Until they
    // are given (the port has answered as a chassis) the guardian sends nothing at all.
    void guard_with(std::span<const std::span<const std::uint8_t>> stop_frames) noexcept;

    // From the control step: whether the wheels are commanded to turn. Sends a heartbeat on
    // every call while they turn, one message when they come to stand, nothing while they
    // stand.
    void heartbeat(bool moving) noexcept;

  private:
    guardian_link(pid_t pid, int link) noexcept : owner_(::getpid()), pid_(pid), link_(link) {}
    void send(const void* message, std::size_t size) noexcept;

    pid_t owner_;  // the process that started the guardian
    pid_t pid_;
    int link_;
    std::atomic<bool> moving_{false};
};

}  // namespace korvane::serial
