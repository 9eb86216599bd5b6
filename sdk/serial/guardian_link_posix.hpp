#pragma once

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "serial/guardian_protocol_posix.hpp"

namespace korvane::serial {

struct crash_stop;

// The owner's side of the guardian of one open port: a zq4-guardian process that shares the
// port and commands the drive wheels to stand if this process ends (killed, crashed, _exit)
// or stops sending heartbeats while they turn. See sdk/guardian.
//
// The first guardian of a process also installs a handler of the fatal signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT) that tells every guardian of the process to stop the wheels
// at once, holds every later write of the process to its ports, and then hands the signal on
// to the handler that was there before. A crash so stops the wheels when it begins, not when
// the process has ended after its core dump, a sanitizer's report or a crash handler of the
// program's own.
//
// A guardian that ends on its own (killed by hand, say) is noticed by the owner through its
// process descriptor, and started again in its place: until one runs again, heartbeat(true)
// says the wheels must not turn.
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
    // stand. Returns false when the wheels may not turn: no guardian runs.
    bool heartbeat(bool moving) noexcept;

    // When the guardian last stopped turning wheels for a lapse of the heartbeats (this process
    // suspended or starved for the lapse), as steady-clock nanoseconds; 0 when never. Known from
    // the heartbeats alone: a lapse under way counts from the moment it is due.
    std::int64_t lapsed_at() const noexcept;

    // Readable once the guardian has ended (a process descriptor); -1 where the kernel offers
    // none, and the end is then noticed by the next heartbeat.
    int end_watch() const noexcept { return end_watch_; }
    // Whether the guardian has ended and no new one runs yet.
    bool lost() const noexcept { return lost_.load(); }
    // Takes the end of the guardian as known: heartbeats say no until restart succeeds.
    void mark_lost() noexcept { lost_.store(true); }
    // Starts a new guardian in place of one that has ended, tells it what the old one was
    // told, and reaps the old one. The wheels must stand when this is called; false, with
    // errno set, when no new guardian could be started (still lost).
    bool restart() noexcept;

    // In a process forked from the owner: lets go of this process's copies of the link and
    // the watch, telling the guardian nothing (it watches over the owner, not this copy).
    // Nothing of the link is used afterwards, the destructor included.
    void abandon() noexcept;

    // Bracket every write of this process to the port, one writer at a time. begin_write
    // returns false while the process handles a fatal signal: the write must not be made, so
    // that the guardian's stop frames are the last the wheels get. end_write follows a
    // begin_write that returned true.
    [[nodiscard]] bool begin_write() noexcept;
    void end_write() noexcept;

  private:
    friend struct crash_stop;

    guardian_link(int port, pid_t pid, int link) noexcept;
    // False when the guardian's end of the link is closed: it has ended.
    bool send(const void* message, std::size_t size) noexcept;

    int port_;
    pid_t owner_;  // the process that started the guardian
    pid_t pid_;
    // Keeps its number for the link's whole life, a new guardian's included: a thread sending
    // while the guardian is replaced reaches the old one or the new, never another file.
    int link_;
    int end_watch_ = -1;
    bool abandoned_ = false;
    std::atomic<bool> moving_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> last_beat_ns_{0};  // the last heartbeat for motion
    std::atomic<std::int64_t> lapse_ns_{0};      // the last lapse found by a heartbeat
    std::atomic<pid_t> writer_{0};               // the thread writing to the port now, 0 when none
    // What the guardian has been told, for one started in its place: the last restore record
    // and stop frames message, given before the threads that use the port start.
    std::optional<guardian_protocol::restore_record> restore_;
    std::array<std::uint8_t, guardian_protocol::max_message_size> stop_message_{};
    std::size_t stop_size_ = 0;
};

}  // namespace korvane::serial
