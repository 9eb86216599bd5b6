#include "serial/guardian_link_posix.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

bool guardian_link::wanted() noexcept {
    const char* setting = std::getenv("ZQ4_GUARDIAN");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

std::unique_ptr<guardian_link> guardian_link::start(int port) noexcept {
    try {
        int ends[2];
        // Close-on-exec: a program the owner starts later must not inherit the owner's end,
        // which would keep the link open after the owner has ended.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
        int error = ENOENT;
        pid_t pid = -1;
        for (const std::string& path : helper_candidates()) {
            error = spawn(path, port, ends[1], pid);
            if (error != ENOENT && error != EACCES && error != ENOEXEC) break;
        }
        ::close(ends[1]);
        if (error != 0) {
            ::close(ends[0]);
            errno = error;
            return nullptr;
        }
        std::unique_ptr<guardian_link> link(new guardian_link(pid, ends[0]));
        char answer = 0;
        if (!wait_readable(ends[0], start_limit_ms) ||
            ::recv(ends[0], &answer, 1, MSG_DONTWAIT) != 1 || answer != protocol::ready) {
            // It ended at once (another version), or never came up.
            ::kill(pid, SIGKILL);
            link.reset();
            errno = ECHILD;
            return nullptr;
        }
        return link;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

guardian_link::~guardian_link() {
    // A child forked from the owner that ends with its copy of the link: the guardian still
    // watches over the owner, and is not this process's child to reap.
    if (::getpid() != owner_) {
        ::close(link_);
        return;
    }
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

void guardian_link::send(const void* message, std::size_t size) noexcept {
    // Never blocks: a guardian that has gone (killed on its own) costs nothing more than this
    // call. MSG_NOSIGNAL: no SIGPIPE for its closed end.
    while (::send(link_, message, size, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void guardian_link::restore_with(const termios& settings, bool exclusive,
                                 bool low_latency_set) noexcept {
    protocol::restore_record record;
    record.settings = settings;
    record.exclusive = exclusive ? 1 : 0;
    record.low_latency_set = low_latency_set ? 1 : 0;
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
    send(message, size);
}

void guardian_link::heartbeat(bool moving) noexcept {
    if (moving) {
        moving_.store(true, std::memory_order_relaxed);
        const char message = protocol::moving;
        send(&message, 1);
    } else if (moving_.exchange(false, std::memory_order_relaxed)) {
        const char message = protocol::standing;
        send(&message, 1);
    }
}

}  // namespace korvane::serial
