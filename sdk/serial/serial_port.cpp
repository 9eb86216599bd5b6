/*
 * Writers share one flag under a mutex: a write takes the turn, ends it afterwards, and closing
 * code can wait until it is free.
 */
#include "serial/serial_port.hpp"

#include <algorithm>

// The parts of serial_port that are the same on every platform: settings and the turns that
// writers take.

namespace korvane::serial {

void serial_port::set_silence_interval(std::chrono::microseconds interval) noexcept {
    silence_interval_.store(std::max(interval, std::chrono::microseconds(0)),
                            std::memory_order_relaxed);
}

void serial_port::stop_reading() {
    // Set before the wake-up, so a read starting after it finds the flag.
    stopped_.store(true);
    break_read();
}

bool serial_port::take_write_turn(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(write_mutex_);
    // A free turn is taken even when the deadline has passed.
    if (!write_done_.wait_until(lock, deadline, [this] { return !writing_; })) return false;
    writing_ = true;
    return true;
}

void serial_port::end_write_turn() noexcept {
    {
        std::lock_guard<std::mutex> lock(write_mutex_);
        writing_ = false;
    }
    // Writers and wait_for_writers share this condition, so waking one waiter could miss the
    // other.
    write_done_.notify_all();
}

void serial_port::wait_for_writers() noexcept {
    std::unique_lock<std::mutex> lock(write_mutex_);
    write_done_.wait(lock, [this] { return !writing_; });
}

}  // namespace korvane::serial
