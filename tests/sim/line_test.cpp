// The pseudo-terminal line: raw bytes both ways, registration, hang-up and reconnection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "korvane/sim/simulator.hpp"
#include "pty_client.hpp"
#include "serial/list_serial_ports.hpp"

namespace {

namespace can = korvane::can;
namespace sim = korvane::sim;
namespace frames = sim::testing::frames;
using namespace std::chrono_literals;
using sim::testing::bytes_of;
using sim::testing::pty_client;
using sim::testing::unregistered;
using sim::testing::wait_until;

// Uses lstat, which looks at the link itself and not at its target, so a link left behind by a
// terminal that has gone still counts as existing.
bool link_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// readlink writes no terminating zero, so the string is built from the returned length. Any
// failure, such as a path that is no link, gives an empty string.
std::string link_target(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string{} : std::string(buf, static_cast<std::size_t>(n));
}

TEST(Line, EveryByteValueReachesTheClientUnchanged) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Twice, so that CR LF, XON/XOFF and the control characters also follow one another.
    std::vector<std::uint8_t> twice = all;
    // The second half runs backwards, from 255 down to 0, which makes 512 bytes with 0xFF twice at
    // the seam and gives neighbouring values in both orders.
    twice.insert(twice.end(), all.rbegin(), all.rend());
    s.inject(twice);
    EXPECT_EQ(line.read_bytes(twice.size(), 2000ms), twice);
    // The read above stops at 512 bytes, so surplus bytes behind them would go unnoticed without
    // asking for one more.
    EXPECT_TRUE(line.read_bytes(1, 50ms).empty());
}

TEST(Line, EveryByteValueReachesTheSimulatorUnchanged) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // Frames carrying every byte value in every data byte; any translation on the way
    // (CR to LF, XON/XOFF, interrupt or erase characters) breaks a CRC or a value.
    std::vector<can::frame> sent;
    std::vector<std::uint8_t> stream;
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint32_t>(v);
        // The shifts are done on an unsigned value: for v = 0x80 the result is 0x80808080, which
        // does not fit a signed 32-bit integer. The cast then keeps the bit pattern.
        const auto value = static_cast<std::int32_t>(b << 24 | b << 16 | b << 8 | b);
        sent.push_back(can::build_frame(0x11, static_cast<std::uint8_t>(v % 2), 0x01, value));
        const auto bytes = bytes_of(sent.back());
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    line.write_bytes(stream);
    // Waits for at least the number sent; the exact comparison of the snapshot below then also
    // catches surplus frames.
    ASSERT_TRUE(wait_until([&] { return s.received().size() >= sent.size(); }));
    const auto got = s.received();
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The whole byte array can be compared because a frame with a 32-bit value is a long one
        // and fills all 14 bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(got[i].bytes.begin(), got[i].bytes.end()),
                  bytes_of(sent[i]))
            << "frame " << i;
    }
}

TEST(Line, RegisteredWhileRunningAndRemovedOnStop) {
    sim::simulator s(sim::options{});
    const std::string link = s.registered_path();
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(link.substr(0, link.rfind('/')), korvane::serial::ports_directory());
    EXPECT_EQ(link_target(link), s.port_path());
    const auto ports = korvane::serial::list_serial_ports();
    EXPECT_NE(std::find(ports.begin(), ports.end(), link), ports.end());

    // The link is a working port.
    {
        // The inner block closes this client before stop() is called, so the removal of the link
        // is tested with no client connected.
        pty_client line(link);
        EXPECT_EQ(line.ask(frames::angle_request(), 1).size(), 1u);
    }

    s.stop();
    EXPECT_FALSE(link_exists(link));
    s.stop();  // again: nothing happens
    // The earlier list is a snapshot, so the ports have to be scanned again to see the removal.
    const auto after = korvane::serial::list_serial_ports();
    EXPECT_EQ(std::find(after.begin(), after.end(), link), after.end());
}

TEST(Line, EverySimulatorHasItsOwnRegistrationRemovedOnDestruction) {
    // Declared outside the block so that the paths outlive both simulators, whose destructors run
    // at its closing brace.
    std::string first, second;
    {
        sim::simulator a(sim::options{});
        sim::simulator b(sim::options{});
        first = a.registered_path();
        second = b.registered_path();
        EXPECT_NE(first, second);
        EXPECT_NE(a.port_path(), b.port_path());
        EXPECT_TRUE(link_exists(first));
        EXPECT_TRUE(link_exists(second));
    }
    EXPECT_FALSE(link_exists(first));
    EXPECT_FALSE(link_exists(second));
}

TEST(Line, LinksOfKilledSimulatorsAreCleanedUp) {
    // The links are planted before any simulator starts in this test, so the directory must be
    // there first.
    const std::string dir = korvane::serial::ensure_ports_directory();
    // A process that has ended: its pid is free.
    const pid_t child = ::fork();
    // _exit skips exit handlers and stream flushing, so the forked copy of the test program does
    // not repeat the parent's output or cleanup.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is reaped, an ended child remains a zombie and keeps its pid, so the wait is what
    // makes the pid belong to no process.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // Three names tell the cleanup rule apart: the simulator prefix with a pid that has ended, the
    // same prefix with this running process's pid, and another prefix with the ended pid. Only the
    // first may be removed.
    const std::string dead = dir + "/zq4-sim-" + std::to_string(child) + "-1";
    const std::string alive = dir + "/zq4-sim-" + std::to_string(::getpid()) + "-999999";
    const std::string other = dir + "/not-a-simulator-" + std::to_string(child) + "-1";
    for (const auto& l : {dead, alive, other}) {
        ::unlink(l.c_str());
        // symlink fails when the name already exists, hence the unlink just before it, which
        // clears leftovers of an earlier run.
        ASSERT_EQ(::symlink("/dev/null", l.c_str()), 0) << l;
    }

    // Starting a simulator is what triggers the cleanup, so the links must be in place before this
    // line.
    sim::simulator s(sim::options{});
    EXPECT_FALSE(link_exists(dead));
    EXPECT_TRUE(link_exists(alive));
    EXPECT_TRUE(link_exists(other));
    ::unlink(alive.c_str());
    ::unlink(other.c_str());
}

TEST(Line, NotRegisteredOnRequest) {
    sim::simulator s(unregistered());
    EXPECT_TRUE(s.registered_path().empty());
    const auto ports = korvane::serial::list_serial_ports();
    // An unregistered simulator has no name to search for, so each listed link is followed and
    // compared with the terminal path instead.
    for (const auto& p : ports) EXPECT_NE(link_target(p), s.port_path());
}

TEST(Line, HangUpShowsAsAnUnpluggedDevice) {
    sim::simulator s(sim::options{});
    pty_client line(s.port_path());
    ASSERT_EQ(line.ask(frames::angle_request(), 1).size(), 1u);

    s.hang_up();
    // Only POLLIN is requested, since poll reports POLLHUP whether or not it is asked for.
    pollfd p{line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    std::uint8_t b;
    const ssize_t n = ::read(line.fd(), &b, 1);
    // Reading from a terminal whose other side has closed gives end of file or EIO, depending on
    // the platform, so both are accepted.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
    EXPECT_FALSE(link_exists(s.registered_path()));

    // Nothing breaks afterwards.
    s.hang_up();
    s.inject(std::vector<std::uint8_t>{1, 2, 3});
    // 0xFF is the locked state, expected here of both drive nodes and the steering node.
    EXPECT_EQ(s.node_states(), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    s.stop();
}

TEST(Line, ClientsMayComeAndGo) {
    sim::simulator s(unregistered());
    for (int i = 0; i < 3; ++i) {
        // Nobody on the line for a while: the simulator keeps running.
        std::this_thread::sleep_for(30ms);
        // The client is destroyed at the end of each pass, so every pass opens the terminal anew
        // after a spell without a client.
        pty_client line(s.port_path());
        EXPECT_EQ(line.ask(frames::encoder_request(), 2).size(), 2u) << "client " << i;
    }
}

TEST(Line, StopWhileAClientIsConnectedHangsUpTheLine) {
    // Held by pointer so that the simulator can be destroyed while the client, still in scope,
    // keeps its descriptor open.
    auto s = std::make_unique<sim::simulator>(unregistered());
    pty_client line(s->port_path());
    line.send(frames::unlock());
    // Waiting for the steering node to leave the locked state ensures that the unlock frame has
    // been handled before the simulator is destroyed.
    ASSERT_TRUE(wait_until([&] { return s->node_states()[2] == 1; }));
    s.reset();
    pollfd p{line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
}

TEST(Line, AccessorsAreSafeFromManyThreads) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::unlock());
    line.send(frames::wheel_target(0x0F, 20000));
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&s, t] {
            for (int i = 0; i < 200; ++i) {
                (void)s.true_pose();
                (void)s.encoder_counts();
                (void)s.received();
                if (t == 0) {
                    // Reading, changing and writing back the faults are separate calls. Only
                    // thread 0 does this, so no other thread's change can be lost in between. The
                    // delay alternates between 0 and 1 ms.
                    sim::faults f = s.get_faults();
                    f.reply_delay_ms = (i % 2) * 1.0;
                    s.set_faults(f);
                }
                // Injected bytes travel towards the client, so they add nothing to the received
                // frames counted at the end.
                if (t == 1) s.inject(std::vector<std::uint8_t>{0x00});
            }
        });
    }
    for (int i = 0; i < 20; ++i) line.send(frames::encoder_request());
    for (auto& r : readers) r.join();
    EXPECT_TRUE(wait_until([&] { return s.true_distance() > 0; }));
    // 22 frames are the unlock, the wheel target and the 20 encoder requests.
    EXPECT_TRUE(wait_until([&] { return s.received().size() == 22u; }));
}

}  // namespace
