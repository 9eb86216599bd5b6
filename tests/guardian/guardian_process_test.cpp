#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/can/frame.hpp"
#include "serial/guardian_protocol_posix.hpp"

namespace {

namespace protocol = korvane::serial::guardian_protocol;
namespace can = korvane::can;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;

// The two drive targets with speed 0.
const can::frame left_stop = can::build_frame(can::node::drive_type, 0, can::message::target, 0);
const can::frame right_stop = can::build_frame(can::node::drive_type, 1, can::message::target, 0);

bytes stop_bytes() {
    bytes b(left_stop.bytes.begin(), left_stop.bytes.begin() + left_stop.size);
    b.insert(b.end(), right_stop.bytes.begin(), right_stop.bytes.begin() + right_stop.size);
    return b;
}

// A guardian on the slave side of a fresh pseudo-terminal, started as the SDK starts it, with
// this process as its owner; the test holds the master side and the owner's end of the link.
class guardian_run {
  public:
    explicit guardian_run(const char* version = protocol::version) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        port_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        start(version);
    }
    // On a pseudo-terminal the caller set up (and keeps).
    guardian_run(int master, int port)
        : master_(::fcntl(master, F_DUPFD_CLOEXEC, 0)), port_(::fcntl(port, F_DUPFD_CLOEXEC, 0)) {
        start(protocol::version);
    }

    void start(const char* version) {
        int ends[2];
        if (port_ < 0 || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("no port or link");
        }
        link_ = ends[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, port_, protocol::port_descriptor);
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], protocol::link_descriptor);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const std::string owner = std::to_string(::getpid());
        char* const argv[] = {const_cast<char*>("zq4-guardian"), const_cast<char*>(version),
                              const_cast<char*>(owner.c_str()), nullptr};
        if (::posix_spawn(&pid_, ZQ4_GUARDIAN_PATH, &actions, &attributes, argv, environ) != 0) {
            throw std::runtime_error("posix_spawn");
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }
    ~guardian_run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (link_ >= 0) ::close(link_);
        ::close(port_);
        ::close(master_);
    }

    // True once the guardian has said it runs.
    bool ready() const {
        pollfd readable{link_, POLLIN, 0};
        char answer = 0;
        return ::poll(&readable, 1, 5000) == 1 && ::recv(link_, &answer, 1, 0) == 1 &&
               answer == protocol::ready;
    }

    void send(const bytes& message) const {
        ASSERT_EQ(::send(link_, message.data(), message.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(message.size()));
    }
    void send(protocol::kind k) const { send(bytes{k}); }
    void arm() const {
        bytes m = {protocol::stop_frames, 2, static_cast<std::uint8_t>(left_stop.size)};
        m.insert(m.end(), left_stop.bytes.begin(), left_stop.bytes.begin() + left_stop.size);
        m.push_back(static_cast<std::uint8_t>(right_stop.size));
        m.insert(m.end(), right_stop.bytes.begin(), right_stop.bytes.begin() + right_stop.size);
        send(m);
    }
    void restore_with(const termios& settings) const {
        protocol::restore_record record;
        record.settings = settings;
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
        send(bytes(raw, raw + sizeof record));
    }
    // The owner ends: its end of the link closes.
    void owner_ends() {
        ::close(link_);
        link_ = -1;
    }

    // The exit status once the guardian has ended within `limit`, else -1.
    int wait_for_end(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }

    // Everything the port has sent by now, with the time of each read.
    struct arrival {
        std::chrono::steady_clock::time_point time;
        bytes data;
    };
    std::vector<arrival> received(std::chrono::milliseconds during) const {
        std::vector<arrival> all;
        const auto deadline = std::chrono::steady_clock::now() + during;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n > 0) all.push_back({std::chrono::steady_clock::now(), bytes(chunk, chunk + n)});
        }
        return all;
    }
    static bytes joined(const std::vector<arrival>& arrivals) {
        bytes all;
        for (const auto& a : arrivals) all.insert(all.end(), a.data.begin(), a.data.end());
        return all;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    int master_ = -1;
    int port_ = -1;
    int link_ = -1;
    pid_t pid_ = -1;
};

termios settings_of(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return t;
}

// The owner ends without closing: the drive wheels are commanded to stand only when the port
// answered as a chassis and they were commanded to turn; the terminal goes back in every case.
TEST(GuardianProcess, OwnerThatEndsLeavesTheWheelsStandingAndThePortAsItWas) {
    struct case_t {
        const char* name;
        bool armed;
        std::vector<protocol::kind> messages;
        bool stops;
    };
    const case_t cases[] = {
        {"moving", true, {protocol::moving}, true},
        {"come to stand", true, {protocol::moving, protocol::standing}, false},
        {"never moved", true, {}, false},
        {"no chassis on the port", false, {protocol::moving}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guardian_run g;
        ASSERT_TRUE(g.ready());
        const termios before = settings_of(g.port());
        g.restore_with(before);
        termios raw = before;
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, B115200);
        ASSERT_EQ(::tcsetattr(g.port(), TCSANOW, &raw), 0);
        if (c.armed) g.arm();
        for (const auto m : c.messages) g.send(m);
        g.owner_ends();
        EXPECT_EQ(g.wait_for_end(2s), 0);
        const bytes sent = guardian_run::joined(g.received(100ms));
        EXPECT_EQ(sent, c.stops ? stop_bytes() : bytes{});
        const termios after = settings_of(g.port());
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    }
}

// A crashing owner says so before it ends: turning wheels are commanded to stand at once, while
// the owner still sends heartbeats (so the lapse plays no part); guarding goes on, and the
// owner's end stops them again and puts the port back. Wheels commanded to stand, or a port that
// never answered as a chassis, get nothing.
TEST(GuardianProcess, StopNowStopsTurningWheelsAtOnceAndGuardingGoesOn) {
    struct case_t {
        const char* name;
        bool armed;
        std::vector<protocol::kind> messages;
        bool stops;
    };
    const case_t cases[] = {
        {"moving", true, {protocol::moving}, true},
        {"come to stand", true, {protocol::moving, protocol::standing}, false},
        {"no chassis on the port", false, {protocol::moving}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guardian_run g;
        ASSERT_TRUE(g.ready());
        const termios before = settings_of(g.port());
        g.restore_with(before);
        termios raw = before;
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(g.port(), TCSANOW, &raw), 0);
        if (c.armed) g.arm();
        for (const auto m : c.messages) g.send(m);
        g.send(protocol::stop_now);
        if (c.stops) {
            bytes sent;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (sent.size() < stop_bytes().size() &&
                   std::chrono::steady_clock::now() < deadline) {
                g.send(protocol::moving);
                const bytes more = guardian_run::joined(g.received(20ms));
                sent.insert(sent.end(), more.begin(), more.end());
            }
            EXPECT_EQ(sent, stop_bytes());
        }
        g.owner_ends();
        EXPECT_EQ(g.wait_for_end(2s), 0);
        // Written before it ended: all there is.
        const bytes at_end = guardian_run::joined(g.received(100ms));
        EXPECT_EQ(at_end, c.stops ? stop_bytes() : bytes{});
        const termios after = settings_of(g.port());
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

// The owner's end of the link may live on in a child the owner forked without exec: the
// guardian still sees the owner itself end.
TEST(GuardianProcess, OwnerThatEndsIsSeenWhileItsChildStillHoldsItsEndOfTheLink) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    ASSERT_TRUE(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
                ::ptsname_r(master, name, sizeof name) == 0);
    const int port = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(port, 0);
    const pid_t owner = ::fork();
    if (owner == 0) {
        guardian_run g(master, port);
        if (!g.ready()) ::_exit(1);
        g.arm();
        g.send(protocol::moving);
        // A child that keeps a copy of every descriptor for a while.
        if (::fork() == 0) {
            ::sleep(5);
            ::_exit(0);
        }
        ::_exit(0);  // without a word, the guardian left running
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto ended = std::chrono::steady_clock::now();
    bytes sent;
    while (sent.size() < stop_bytes().size() && std::chrono::steady_clock::now() - ended < 2s) {
        pollfd readable{master, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) continue;
        std::uint8_t chunk[64];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n > 0) sent.insert(sent.end(), chunk, chunk + n);
    }
    // At once, not after the heartbeat lapse.
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 400ms);
    EXPECT_EQ(sent, stop_bytes());
    ::close(port);
    ::close(master);
}

TEST(GuardianProcess, NormalCloseEndsItWithoutAWord) {
    guardian_run g;
    ASSERT_TRUE(g.ready());
    g.arm();
    g.send(protocol::moving);
    g.send(protocol::close);
    EXPECT_EQ(g.wait_for_end(2s), 0);
    EXPECT_TRUE(g.received(700ms).empty());
}

// A stopped or stuck owner: the wheels stand 0.5 s after the last heartbeat, once; heartbeats
// that come back need nothing more, and a new lapse stops them again.
TEST(GuardianProcess, HeartbeatLapseStopsTheWheelsOnceAndItsReturnNeedsNothing) {
    guardian_run g;
    ASSERT_TRUE(g.ready());
    g.arm();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto last = std::chrono::steady_clock::now();
        g.send(protocol::moving);
        const auto arrivals = g.received(1200ms);
        ASSERT_EQ(guardian_run::joined(arrivals), stop_bytes());
        const auto after = arrivals.front().time - last;
        EXPECT_GE(after, 450ms);
        EXPECT_LE(after, 700ms);
        // The owner is back: heartbeats every 20 ms, and nothing from the guardian.
        const auto until = std::chrono::steady_clock::now() + 800ms;
        while (std::chrono::steady_clock::now() < until) {
            g.send(protocol::moving);
            EXPECT_TRUE(g.received(20ms).empty());
        }
    }
    g.send(protocol::close);
    EXPECT_EQ(g.wait_for_end(2s), 0);
}

// Nothing of the owner's but the port and the link, no terminal of the owner's, and deaf to
// the signals a service manager or a terminal sends to every process of a group.
TEST(GuardianProcess, HoldsOnlyThePortAndTheLinkInASessionOfItsOwnDeafToEndingSignals) {
    // A file of the owner's that a program start would hand on: the guardian closes it.
    const int owners_file = ::open("/dev/null", O_RDONLY);
    guardian_run g;
    ::close(owners_file);
    ASSERT_TRUE(g.ready());
    std::set<std::string> descriptors;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(g.pid()) + "/fd")) {
        descriptors.insert(entry.path().filename().string());
    }
    // The standard streams are the test's here; the SDK gives it /dev/null.
    const std::set<std::string> allowed = {"0", "1", "2", "3", "4"};
    for (const auto& d : descriptors) {
        const auto file =
            std::filesystem::read_symlink("/proc/" + std::to_string(g.pid()) + "/fd/" + d);
        // Besides, its own watch on the owner's process.
        EXPECT_TRUE(allowed.count(d) == 1 || file == "anon_inode:[pidfd]")
            << "descriptor " << d << ": " << file;
    }
    EXPECT_EQ(descriptors.count("3"), 1u);
    EXPECT_EQ(descriptors.count("4"), 1u);
    EXPECT_EQ(::getsid(g.pid()), g.pid());
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGUSR1, SIGPIPE}) {
        ::kill(g.pid(), s);
    }
    EXPECT_EQ(g.wait_for_end(300ms), -1) << "a signal ended it";
    g.send(protocol::close);
    EXPECT_EQ(g.wait_for_end(2s), 0);
}

TEST(GuardianProcess, RefusesAnotherVersionOfTheLink) {
    guardian_run g("zq4-guardian-0");
    EXPECT_FALSE(g.ready());
    EXPECT_EQ(g.wait_for_end(2s), 2);
}

}  // namespace
