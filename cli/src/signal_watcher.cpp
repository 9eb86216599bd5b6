#include "signal_watcher.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "korvane/common/ending_signals.hpp"

namespace zq4ctl {
namespace {

constexpr unsigned char stop_byte = 0;

// The terminal's stop signals (Ctrl-Z, a background job reading or writing the terminal): the
// wheels are stopped before the process stops.
constexpr std::array stop_signals{SIGTSTP, SIGTTIN, SIGTTOU};

template <typename F>
void for_each_watched(F&& f) {
    korvane::for_each_ending_signal(f);
    for (int s : stop_signals) f(s);
}

// The write end of the pipe, for the handler. One watcher per process.
std::atomic<int> handler_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void forward_signal(int signal) {
    const int saved_errno = errno;
    const int fd = handler_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // Nothing to do when the pipe is full: a signal is already waiting there.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

sigset_t watched_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_watched([&](int s) { sigaddset(&set, s); });
    return set;
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

signal_watcher::signal_watcher(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
    handler_fd.store(write_fd_, std::memory_order_relaxed);

    const sigset_t set = watched_set();
    if (const int e = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); e != 0) {
        errno = e;
        fail("pthread_sigmask");
    }
    struct sigaction action {};
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the watching thread's read must return with EINTR, for a runtime that
    // runs handlers late (ThreadSanitizer runs them when the interrupted call returns).
    action.sa_flags = 0;
    for_each_watched([&](int s) {
        // A signal ignored by whoever started us stays ignored (nohup, background jobs of a
        // shell without job control), except SIGTERM, the polite request to end.
        struct sigaction previous {};
        ::sigaction(s, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN && s != SIGTERM) return;
        ::sigaction(s, &action, nullptr);
    });
    // Writes to a closed pipe or terminal fail with EPIPE instead of ending the program
    // while the chassis may still be moving.
    ::signal(SIGPIPE, SIG_IGN);

    thread_ = std::thread([this] { watch(); });
}

bool signal_watcher::is_stop_signal(int signal) noexcept {
    return std::find(stop_signals.begin(), stop_signals.end(), signal) != stop_signals.end();
}

void signal_watcher::suspend() noexcept {
    // SIGSTOP rather than the stop signal itself: the kernel drops a terminal stop signal for a
    // process group without a controlling shell, and the stop must happen whoever sent it.
    ::kill(::getpid(), SIGSTOP);
}

void signal_watcher::set_before_end(std::function<void()> before_end) {
    before_end_ = std::move(before_end);
}

signal_watcher::~signal_watcher() {
    // The pipe holds at most a few signal bytes, so the stop byte finds room at once.
    while (::write(write_fd_, &stop_byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
        std::this_thread::yield();
    }
    if (thread_.joinable()) thread_.join();
    handler_fd.store(-1, std::memory_order_relaxed);
    ::close(read_fd_);
    ::close(write_fd_);
}

void signal_watcher::watch() {
    const sigset_t set = watched_set();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        unsigned char byte = 0;
        const auto n = ::read(read_fd_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == stop_byte) break;
        on_signal_(byte);
    }
    // Leaves with the signals blocked again, so none arrives on a thread that is gone.
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace zq4ctl
