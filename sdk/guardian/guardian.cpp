#include "guardian.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serial/terminal_restore_posix.hpp"

namespace korvane::guardian {
namespace {

namespace protocol = serial::guardian_protocol;

constexpr std::int64_t ms_ns = 1'000'000;
// A frame gets this long to leave in all, as the owner's own writes.
constexpr std::int64_t write_time_per_byte_ns = 10 * ms_ns;

std::int64_t now_ns() noexcept {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Writes all bytes, waiting for room within the frame's time.
void write_all(int fd, const std::uint8_t* bytes, std::size_t size) noexcept {
    const std::int64_t deadline =
        now_ns() + write_time_per_byte_ns * static_cast<std::int64_t>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) return;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left / ms_ns) + 1);
        if ((writable.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    }
}

}  // namespace

guardian::guardian(int port, int link, long owner) noexcept
    : port_(port), link_(link), owner_(owner), watch_(now_ns()) {
    // A descriptor of the owner's process tells of its end even when another process (a
    // child forked without exec) still holds a copy of the owner's end of the link.
    owner_watch_ = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(owner), 0));
}

bool guardian::owner_gone() const noexcept {
    // Adopted by another process: the owner ended before the watch above was set.
    if (::getppid() != owner_) return true;
    if (owner_watch_ < 0) return false;
    pollfd ended{owner_watch_, POLLIN, 0};
    return ::poll(&ended, 1, 0) > 0;
}

int guardian::run() noexcept {
    const char ready = protocol::ready;
    ::send(link_, &ready, 1, MSG_NOSIGNAL);
    bool owner_here = !owner_gone();
    while (owner_here) {
        const std::int64_t wait = watch_.wait_ns(now_ns());
        const int timeout_ms = wait < 0 ? -1 : static_cast<int>(wait / ms_ns) + 1;
        pollfd fds[2] = {{link_, POLLIN, 0}, {owner_watch_, POLLIN, 0}};
        const int ready_count = ::poll(fds, owner_watch_ >= 0 ? 2 : 1, timeout_ms);
        if (ready_count < 0 && errno != EINTR) break;
        // Messages first: heartbeats waiting here were sent in time, however late this
        // process got to run.
        owner_here = take_messages();
        if (watch_.closed()) {
            ::close(port_);
            return 0;
        }
        if (owner_here && owner_watch_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            owner_here = false;
        }
        // The owner is stopped, frozen or stuck: the wheels stand until it comes back.
        if (owner_here) act(watch_.look(now_ns()));
    }
    // What the owner said before it went counts, even when it went before this process first
    // looked.
    take_messages();
    if (watch_.closed()) {
        ::close(port_);
        return 0;
    }
    if (watch_.stop_at_end()) stop_wheels();
    restore_port();
    ::close(port_);
    return 0;
}

void guardian::act(watch::action action) noexcept {
    switch (action) {
        case watch::action::none:
            break;
        case watch::action::stop_wheels:
            stop_wheels();
            break;
        case watch::action::stop_wheels_and_answer: {
            if (watch_.wheels_turn()) stop_wheels();
            // An owner that is the first process of a PID namespace waits for this: its end
            // takes every process of the namespace with it, this one included.
            const char stopped = protocol::stopped;
            ::send(link_, &stopped, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        }
    }
}

bool guardian::take_messages() noexcept {
    for (;;) {
        std::uint8_t message[protocol::max_message_size + sizeof(protocol::restore_record)];
        const ssize_t size = ::recv(link_, message, sizeof message, MSG_DONTWAIT);
        if (size > 0) {
            take(message, static_cast<std::size_t>(size));
            if (watch_.closed()) return false;
            continue;
        }
        if (size < 0 && errno == EINTR) continue;
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of file: the owner's end is closed
    }
}

void guardian::take(const std::uint8_t* message, std::size_t size) noexcept {
    switch (message[0]) {
        case protocol::restore:
            if (size == sizeof(protocol::restore_record)) {
                protocol::restore_record record;
                std::memcpy(&record, message, sizeof record);
                restore_ = record;
            }
            return;
        case protocol::stop_frames: {
            if (size < 2) return;
            const std::size_t count = std::min<std::size_t>(message[1], stop_frames_.size());
            std::size_t at = 2;
            std::size_t taken = 0;
            for (; taken < count && at < size; ++taken) {
                const std::size_t length = message[at++];
                if (length > protocol::max_frame_size || at + length > size) break;
                std::memcpy(stop_frames_[taken].bytes.data(), message + at, length);
                stop_frames_[taken].size = length;
                at += length;
            }
            stop_frame_count_ = taken;
            if (taken > 0) watch_.armed();
            return;
        }
        default:
            act(watch_.take(message[0], now_ns()));
    }
}

void guardian::stop_wheels() noexcept {
    for (std::size_t n = 0; n < stop_frame_count_; ++n) {
        write_all(port_, stop_frames_[n].bytes.data(), stop_frames_[n].size);
    }
}

void guardian::restore_port() noexcept {
    if (!restore_) return;
    // The stop frames leave at the owner's speed before the old settings come back.
    serial::put_terminal_back(port_, &restore_->settings, restore_->exclusive != 0,
                              restore_->low_latency_set != 0);
}

}  // namespace korvane::guardian
