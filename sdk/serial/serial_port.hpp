#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace korvane::serial {

// One open serial port for the chassis engine: raw 115200 baud, 8 data bits, opened
// exclusively. Reads block until a byte arrives and can be interrupted from another thread;
// writes return when every byte has been handed to the port. Every failure throws
// std::runtime_error with the text
//   "error occurred in class serial_port, when <step> with code <errno>\n"
//   "sdk/serial/serial_port(<line>)".
class serial_port {
  public:
    static constexpr std::size_t read_size = 64;

    // `name` is a path when it contains '/', otherwise a name under /dev/. Only terminal
    // devices are opened.
    explicit serial_port(const std::string& name);
    ~serial_port();

    serial_port(const serial_port&) = delete;
    serial_port& operator=(const serial_port&) = delete;

    // Blocks until at least one byte has arrived, then collects until 64 bytes, the silence
    // interval (3 ms unless set) after the last byte, or 64 ms in all. Returns 0 at once when
    // another read is in progress, and 0 when interrupted by break_read or after stop_reading.
    // Throws on a read error or a hang-up.
    std::size_t read(std::span<std::uint8_t, read_size> buffer);

    // Writes all bytes, within 10 ms per byte in all; throws on error or time-out. While the
    // process handles a fatal signal (a crash), returns without writing: its guardian has
    // stopped the wheels, and nothing of the dying process may drive them again (Linux).
    void write(std::span<const std::uint8_t> bytes);

    // Sets how long a read waits for further bytes after the last one. Zero returns what has
    // arrived at once: the lowest latency, with a frame sometimes handed over in two reads.
    void set_silence_interval(std::chrono::microseconds interval) noexcept;

    // Ends a blocked read and waits until no read is in progress.
    void break_read();

    // The frames that command the drive wheels to stand, once the port has answered as a
    // chassis. From then on the port's guardian (Linux) writes them, each in one write, when
    // this process ends without closing the port while the wheels turn, or stops calling
    // heartbeat for 0.5 s while they turn. Before, it only puts the port back.
    void guard_with(std::span<const std::span<const std::uint8_t>> stop_frames) noexcept;

    // Whether the wheels are now commanded to turn; called on every command sent to them,
    // before a command to turn is written. Costs nothing while they stand. Returns false when
    // the wheels must not turn: the port's guardian (Linux) has ended and no new one runs yet.
    bool heartbeat(bool moving) noexcept;

    // When the port's guardian (Linux) last stopped turning wheels because no heartbeat came for
    // its lapse (0.5 s): this process was suspended or starved meanwhile. Steady-clock
    // nanoseconds; 0 when never, and without a guardian.
    std::int64_t guardian_lapse_ns() const noexcept;

    // False while the port's guardian has ended and a new one could not be started: the
    // wheels stand until one runs (a read retries every second). True without a guardian.
    bool guarded() const noexcept;

    // True in a process forked from the one that opened the port: the copy is inert. Its
    // descriptors were closed at the fork, reads return 0, writes fail, and nothing touches
    // the opening process's port, threads or guardian.
    bool forked_copy() const noexcept;

    // Like break_read, and every later read returns 0 at once. Used by an owner that is
    // shutting down, so that a read starting after the request cannot block.
    void stop_reading();

    // For a process that is ending while its other threads may have been stopped anywhere,
    // holding any lock: writes `bytes` straight to the port, waiting only for that write (at
    // most 10 ms per byte), and closes the port. Takes no lock and waits for no other thread;
    // later reads return 0 and later writes fail.
    void write_and_close_at_exit(std::span<const std::uint8_t> bytes) noexcept;

  private:
    // The operating system's handles and the reading and writing that use them; each
    // platform's source defines it.
    struct impl;
    friend struct forked_ports;

    void close() noexcept;
    // Wakes a blocked read and waits until no read is in progress; leaves no wake-up behind
    // for a later read.
    void interrupt_read() noexcept;
    // Waits for this writer's turn, until `deadline`; false when it did not come in time.
    bool take_write_turn(std::chrono::steady_clock::time_point deadline);
    void end_write_turn() noexcept;
    // Waits until no write is in progress.
    void wait_for_writers() noexcept;
    // From a read, once the guardian has ended: stops the wheels and starts a new guardian.
    void replace_guardian();

    std::unique_ptr<impl> impl_;
    std::atomic<bool> stopped_{false};
    std::atomic<std::chrono::microseconds> silence_interval_{std::chrono::microseconds(3000)};
    // Held by the one read in progress.
    std::mutex read_mutex_;
    // Writers take turns, so that every frame goes out whole: `writing_` is set while one
    // writes, under `write_mutex_`; `write_done_` tells the next one.
    std::mutex write_mutex_;
    std::condition_variable write_done_;
    bool writing_ = false;
};

}  // namespace korvane::serial
