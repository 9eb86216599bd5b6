#include "serial/guardian_link_posix.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "serial/guardian_protocol_posix.hpp"

namespace korvane::serial {
namespace {

namespace protocol = guardian_protocol;

// How long a new guardian may take to start, and a closing one to let go of the port.
constexpr int start_limit_ms = 5000;
constexpr int close_limit_ms = 2000;

// The directory of the file this code was loaded from: libzq4.so, or a program linking the
// SDK statically.
std::string own_directory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&guardian_link::wanted), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Where zq4-guardian may be: installed, relative to the library; then in the build tree.
std::vector<std::string> helper_candidates() {
    std::vector<std::string> candidates;
    if (const std::string dir = own_directory(); !dir.empty()) {
        candidates.push_back(dir + "/" + ZQ4_GUARDIAN_FROM_LIBRARY);
    }
    candidates.emplace_back(ZQ4_GUARDIAN_IN_BUILD);
    return candidates;
}

// Waits until `fd` is readable or hung up, at most `limit_ms`; false on time-out.
bool wait_readable(int fd, int limit_ms) noexcept {
    pollfd readable{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&readable, 1, limit_ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Spawns the guardian at `path` with the port and the link as its descriptors 3 and 4 and
// nothing else of this process: /dev/null for the standard streams, every other descriptor
// closed before it runs, a session of its own, default signal handling.
int spawn(const std::string& path, int port, int link, pid_t& pid) {
    // Copies above 4, so that placing one cannot overwrite the other.
    const int port_copy = ::fcntl(port, F_DUPFD_CLOEXEC, 10);
    const int link_copy = ::fcntl(link, F_DUPFD_CLOEXEC, 10);
    int error = port_copy < 0 || link_copy < 0 ? errno : 0;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (error == 0) error = ::posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
        ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
        ::posix_spawn_file_actions_adddup2(&actions, port_copy, protocol::port_descriptor);
        ::posix_spawn_file_actions_adddup2(&actions, link_copy, protocol::link_descriptor);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, protocol::link_descriptor + 1);
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const std::string owner = std::to_string(::getpid());
        char* const argv[] = {const_cast<char*>("zq4-guardian"),
                              const_cast<char*>(protocol::version),
                              const_cast<char*>(owner.c_str()), nullptr};
        char* const envp[] = {nullptr};
        error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    if (port_copy >= 0) ::close(port_copy);
    if (link_copy >= 0) ::close(link_copy);
    return error;
}

}  // namespace

// What happens on a fatal signal. Everything the handler touches is a lock-free atomic or
// written before the handler is installed, and it calls only async-signal-safe functions: it
// may interrupt any thread anywhere, an allocation or a lock of the SDK's included.
struct crash_stop {
    // The signals of a crash: a fault, or abort() (a failed assertion, an uncaught exception,
    // a sanitizer's report).
    static constexpr std::array<int, 5> signals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    // Far more ports than one process drives; a port beyond them is still guarded, only
    // stopped once the process has ended.
    static constexpr std::size_t max_links = 32;
    // How long the handler waits for a frame another thread is writing to leave, so that the
    // guardian's stop frames come after it: a write's own limit for the longest frame (10 ms a
    // byte). A write normally takes microseconds.
    static constexpr std::int64_t writer_wait_ns = 150'000'000;
    // How long the first process of a PID namespace waits for its guardian's stop: two stop
    // frames at 10 ms a byte.
    static constexpr std::int64_t stop_wait_ns = 300'000'000;

    // The guardian links of this process.
    static inline std::array<std::atomic<guardian_link*>, max_links> links{};
    // Handlers reading `links` now: a link is not destroyed under them.
    static inline std::atomic<int> readers{0};
    // Fatal signals being handled: the process's writes to its ports are held meanwhile.
    static inline std::atomic<int> crashing{0};
    // The actions the handler replaced, one per signal; written before it is installed.
    static inline std::array<struct sigaction, signals.size()> previous{};
    static inline std::array<bool, signals.size()> installed{};

    static void add(guardian_link* link) noexcept {
        for (auto& slot : links) {
            guardian_link* none = nullptr;
            if (slot.compare_exchange_strong(none, link)) return;
        }
    }

    // Once this returns, no handler uses `link` any more.
    static void remove(guardian_link* link) noexcept {
        for (auto& slot : links) {
            guardian_link* expected = link;
            slot.compare_exchange_strong(expected, nullptr);
        }
        // A handler that found the link before it was taken out is done with it within its
        // wait for a writer.
        while (readers.load() != 0) {
            const timespec pause{0, 100'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    // Installs the handler, once per process; a handler installed later by the program takes
    // over, and keeps this one working if it hands the signal on as this one does.
    static void install() noexcept {
        static std::mutex once;
        static bool done = false;
        const std::lock_guard<std::mutex> lock(once);
        if (done) return;
        done = true;
        struct sigaction ours {};
        ours.sa_sigaction = &handle;
        // On the alternate stack where the thread has one, as the handler it hands on to
        // expects: a stack overflow leaves no room on the thread's own.
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        for (std::size_t n = 0; n < signals.size(); ++n) {
            // Recorded before the handler can run: installing it is a system call after this.
            if (::sigaction(signals[n], nullptr, &previous[n]) != 0) continue;
            installed[n] = ::sigaction(signals[n], &ours, nullptr) == 0;
        }
        // The code of the handler leaves with the library (dlclose): the actions it replaced
        // come back first where it is still the one installed.
        struct removal {
            ~removal() {
                for (std::size_t n = 0; n < signals.size(); ++n) {
                    struct sigaction now {};
                    if (installed[n] && ::sigaction(signals[n], nullptr, &now) == 0 &&
                        (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == &handle) {
                        ::sigaction(signals[n], &previous[n], nullptr);
                    }
                }
            }
        };
        [[maybe_unused]] static removal at_unload;
    }

    static std::int64_t now_ns() noexcept {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    // Holds the writes of this process to its ports and tells every guardian to stop the
    // wheels.
    static void stop_all_now() noexcept {
        crashing.fetch_add(1);
        readers.fetch_add(1);
        const pid_t process = ::getpid();
        const pid_t thread = ::gettid();
        for (auto& slot : links) {
            guardian_link* const link = slot.load();
            // A process forked without exec has copies of its parent's links, not its wheels.
            if (link == nullptr || link->owner_ != process) continue;
            // A frame that another thread began to write before the hold goes out first. One
            // that this thread was writing when the signal came waits for the handler.
            const std::int64_t deadline = now_ns() + writer_wait_ns;
            for (;;) {
                const pid_t writer = link->writer_.load();
                if (writer == 0 || writer == thread || now_ns() >= deadline) break;
                const timespec pause{0, 50'000};
                ::nanosleep(&pause, nullptr);
            }
            const char message = protocol::stop_now;
            while (::send(link->link_, &message, 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
                   errno == EINTR) {
            }
            // The first process of a PID namespace takes every process of the namespace with
            // it when it ends, its guardians included: the stop must have left before.
            if (process == 1) wait_for_stop(link->link_);
        }
        readers.fetch_sub(1);
    }

    // Waits until the guardian on `link` says its stop frames are written, at most
    // stop_wait_ns.
    static void wait_for_stop(int link) noexcept {
        const std::int64_t deadline = now_ns() + stop_wait_ns;
        for (;;) {
            const std::int64_t left = deadline - now_ns();
            if (left <= 0) return;
            pollfd answer{link, POLLIN, 0};
            const timespec timeout{0, static_cast<long>(left)};
            if (::ppoll(&answer, 1, &timeout, nullptr) < 0 && errno != EINTR) return;
            char message = 0;
            const ssize_t size = ::recv(link, &message, 1, MSG_DONTWAIT);
            if (size == 0 || (size < 0 && errno != EINTR && errno != EAGAIN)) return;
            if (size == 1 && message == protocol::stopped) return;
        }
    }

    // Sends `signal` to this thread again, with its original information where it has it.
    static void raise_again(int signal, siginfo_t* info) noexcept {
        if (info == nullptr ||
            ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), signal, info) != 0) {
            ::raise(signal);
        }
    }

    // Hands the signal on to the action that was there before, as the kernel would have
    // delivered it. Returns whether the process goes on: a handler of the program's returned.
    static bool hand_on(int signal, siginfo_t* info, void* context, const struct sigaction& before,
                        bool fault) noexcept {
        if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
            ::sigaction(signal, &before, nullptr);
            // A fault comes again when the faulting instruction runs again on return, now
            // with the default action (the kernel does not let a fault be ignored). A sent
            // signal is sent again: blocked here, it arrives on return.
            if (!fault) raise_again(signal, info);
            return false;
        }
        if ((before.sa_flags & SA_RESETHAND) != 0) {
            struct sigaction by_default {};
            by_default.sa_handler = SIG_DFL;
            sigemptyset(&by_default.sa_mask);
            ::sigaction(signal, &by_default, nullptr);
        }
        sigset_t blocked = before.sa_mask;
        if ((before.sa_flags & SA_NODEFER) == 0) sigaddset(&blocked, signal);
        sigset_t was;
        ::pthread_sigmask(SIG_BLOCK, &blocked, &was);
        if ((before.sa_flags & SA_NODEFER) != 0) {
            sigset_t this_one;
            sigemptyset(&this_one);
            sigaddset(&this_one, signal);
            ::pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
        }
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signal, info, context);
        } else {
            before.sa_handler(signal);
        }
        ::pthread_sigmask(SIG_SETMASK, &was, nullptr);
        return true;
    }

    static void handle(int signal, siginfo_t* info, void* context) noexcept {
        const int saved_errno = errno;
        std::size_t n = 0;
        while (n + 1 < signals.size() && signals[n] != signal) ++n;
        const struct sigaction& before = previous[n];
        // Raised by the kernel for the instruction that faulted, not sent by a process.
        const bool fault = info != nullptr && info->si_code > 0;
        // An ignored signal that was sent ends nothing.
        if (before.sa_handler == SIG_IGN && !fault) {
            errno = saved_errno;
            return;
        }
        stop_all_now();
        // A program that deals with the signal and goes on drives again.
        if (hand_on(signal, info, context, before, fault)) crashing.fetch_sub(1);
        errno = saved_errno;
    }
};

bool guardian_link::wanted() noexcept {
    const char* setting = std::getenv("ZQ4_GUARDIAN");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

namespace {

// Reaps the guardian `pid`, ended or not: a program that reaps every child itself, or ignores
// SIGCHLD, has done so.
void reap(pid_t pid) noexcept {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A process descriptor of `pid`, readable once it has ended; -1 where the kernel has none.
int end_watch_of(pid_t pid) noexcept {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Starts a guardian for `port` and waits until it runs. Returns the owner's end of its link,
// or -1 with errno set.
int start_guardian(int port, pid_t& pid) {
    int ends[2];
    // Close-on-exec: a program the owner starts later must not inherit the owner's end,
    // which would keep the link open after the owner has ended.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    int error = ENOENT;
    for (const std::string& path : helper_candidates()) {
        error = spawn(path, port, ends[1], pid);
        if (error != ENOENT && error != EACCES && error != ENOEXEC) break;
    }
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        errno = error;
        return -1;
    }
    char answer = 0;
    if (!wait_readable(ends[0], start_limit_ms) || ::recv(ends[0], &answer, 1, MSG_DONTWAIT) != 1 ||
        answer != protocol::ready) {
        // It ended at once (another version), or never came up.
        reap(pid);
        ::close(ends[0]);
        errno = ECHILD;
        return -1;
    }
    return ends[0];
}

}  // namespace

guardian_link::guardian_link(int port, pid_t pid, int link) noexcept
    : port_(port), owner_(::getpid()), pid_(pid), link_(link), end_watch_(end_watch_of(pid)) {}

std::unique_ptr<guardian_link> guardian_link::start(int port) noexcept {
    try {
        pid_t pid = -1;
        const int link = start_guardian(port, pid);
        if (link < 0) return nullptr;
        std::unique_ptr<guardian_link> guardian(new guardian_link(port, pid, link));
        crash_stop::install();
        crash_stop::add(guardian.get());
        return guardian;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

bool guardian_link::restart() noexcept {
    try {
        pid_t pid = -1;
        const int link = start_guardian(port_, pid);
        if (link < 0) return false;
        // Told before it takes the old one's place, so that whatever reaches it from then on
        // (a crash's stop above all) finds it knowing the frames.
        if (restore_) ::send(link, &*restore_, sizeof *restore_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (stop_size_ > 0) {
            ::send(link, stop_message_.data(), stop_size_, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        const int error = ::dup3(link, link_, O_CLOEXEC) < 0 ? errno : 0;
        ::close(link);
        if (error != 0) {
            reap(pid);
            errno = error;
            return false;
        }
        reap(pid_);
        if (end_watch_ >= 0) ::close(end_watch_);
        pid_ = pid;
        end_watch_ = end_watch_of(pid);
        // The wheels stand: the new guardian hears of motion with the next heartbeat.
        moving_.store(false);
        lost_.store(false);
        return true;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

void guardian_link::abandon() noexcept {
    if (abandoned_) return;
    abandoned_ = true;
    ::close(link_);
    if (end_watch_ >= 0) ::close(end_watch_);
}

guardian_link::~guardian_link() {
    crash_stop::remove(this);
    if (abandoned_) return;
    // A child forked from the owner that ends with its copy of the link: the guardian still
    // watches over the owner, and is not this process's child to reap.
    if (::getpid() != owner_) {
        abandon();
        return;
    }
    if (end_watch_ >= 0) ::close(end_watch_);
    const char message = protocol::close;
    send(&message, 1);
    // The guardian closes the port before it ends, and with it its end of the link.
    char ignored[16];
    bool ended = false;
    while (!ended && wait_readable(link_, close_limit_ms)) {
        ended = ::recv(link_, ignored, sizeof ignored, MSG_DONTWAIT) == 0;
    }
    ::close(link_);
    // One that does not end in time (stopped by hand, say) must not hold the caller up.
    if (!ended) ::kill(pid_, SIGKILL);
    // Reaps it; a program that ignores SIGCHLD, or reaps every child itself, has done so.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool guardian_link::send(const void* message, std::size_t size) noexcept {
    // Never blocks: a guardian that has gone (killed on its own) costs nothing more than this
    // call. MSG_NOSIGNAL: no SIGPIPE for its closed end.
    for (;;) {
        if (::send(link_, message, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
        if (errno == EINTR) continue;
        // A full link (a guardian stopped by hand) loses the message, nothing more.
        return errno != EPIPE && errno != ECONNRESET && errno != ENOTCONN;
    }
}

void guardian_link::restore_with(const termios& settings, bool exclusive,
                                 bool low_latency_set) noexcept {
    protocol::restore_record record;
    record.settings = settings;
    record.exclusive = exclusive ? 1 : 0;
    record.low_latency_set = low_latency_set ? 1 : 0;
    restore_ = record;
    send(&record, sizeof record);
}

void guardian_link::guard_with(
    std::span<const std::span<const std::uint8_t>> stop_frames) noexcept {
    std::uint8_t message[protocol::max_message_size] = {protocol::stop_frames, 0};
    std::size_t size = 2;
    for (const auto& frame : stop_frames) {
        if (message[1] == protocol::max_stop_frames || frame.size() > protocol::max_frame_size) {
            break;
        }
        message[size++] = static_cast<std::uint8_t>(frame.size());
        std::memcpy(message + size, frame.data(), frame.size());
        size += frame.size();
        ++message[1];
    }
    std::memcpy(stop_message_.data(), message, size);
    stop_size_ = size;
    send(message, size);
}

std::int64_t guardian_link::lapsed_at() const noexcept {
    const std::int64_t last = last_beat_ns_.load();
    if (moving_.load() && !lost_.load() && last != 0 &&
        crash_stop::now_ns() - last >= protocol::heartbeat_lapse_ns) {
        return last + protocol::heartbeat_lapse_ns;
    }
    return lapse_ns_.load();
}

bool guardian_link::begin_write() noexcept {
    // Marked before the hold is looked at, and the handler holds before it looks at the mark:
    // either the write is not made, or the handler waits until it has been.
    writer_.store(::gettid());
    if (crash_stop::crashing.load() == 0) return true;
    writer_.store(0);
    return false;
}

void guardian_link::end_write() noexcept {
    writer_.store(0);
}

bool guardian_link::heartbeat(bool moving) noexcept {
    if (moving) {
        if (lost_.load()) return false;
        const std::int64_t now = crash_stop::now_ns();
        const std::int64_t last = last_beat_ns_.exchange(now);
        // The guardian applies the same rule to the same heartbeats.
        if (moving_.exchange(true) && last != 0 && now - last >= protocol::heartbeat_lapse_ns) {
            lapse_ns_.store(last + protocol::heartbeat_lapse_ns);
        }
        const char message = protocol::moving;
        if (!send(&message, 1)) {
            mark_lost();
            return false;
        }
    } else if (moving_.exchange(false)) {
        const char message = protocol::standing;
        send(&message, 1);
    }
    return true;
}

}  // namespace korvane::serial
