#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pty_far_end.hpp"
#include "serial/serial_port.hpp"
#include "serial_error.hpp"
#include "zq4_test/wait.hpp"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using testing::pty_far_end;

// What one read did: the bytes, or the failure text, and when it ended.
struct read_outcome {
    std::vector<std::uint8_t> bytes;
    std::string error;
    steady::time_point ended;
};

read_outcome read_once(serial_port& port) {
    read_outcome outcome;
    std::array<std::uint8_t, serial_port::read_size> buffer{};
    try {
        const std::size_t count = port.read(buffer);
        outcome.bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (const std::runtime_error& error) {
        outcome.error = error.what();
    }
    outcome.ended = steady::now();
    return outcome;
}

bool still_running(const std::future<read_outcome>& reader) {
    return reader.wait_for(0s) == std::future_status::timeout;
}

// Whether thread `tid` of this process sits blocked in poll, where a read waits for data.
bool blocked_in_poll(pid_t tid) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    syscall >> number;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Starts a read in the background and returns once it waits for data, its thread blocked in
// the port's poll: the read has begun (a read merely still running after a while might not
// have). Also returns when the read has already ended.
std::future<read_outcome> blocked_read(serial_port& port) {
    auto tid = std::make_shared<std::atomic<pid_t>>(0);
    auto reader = std::async(std::launch::async, [&port, tid] {
        tid->store(static_cast<pid_t>(::gettid()));
        return read_once(port);
    });
    EXPECT_TRUE(zq4_test::wait_until([&] {
        return (tid->load() != 0 && blocked_in_poll(tid->load())) || !still_running(reader);
    })) << "the read never began";
    return reader;
}

class SerialPortRead : public ::testing::Test {
  protected:
    pty_far_end far_end;
    std::unique_ptr<serial_port> port = std::make_unique<serial_port>(far_end.port_path());
};

TEST_F(SerialPortRead, SilentPortBlocksUntilBreakReadAndASecondReadReturnsAtOnce) {
    auto reader = blocked_read(*port);
    ASSERT_TRUE(still_running(reader));

    // A second reader finds the read in progress and gives up at once.
    const auto second_started = steady::now();
    const read_outcome second = read_once(*port);
    EXPECT_TRUE(second.bytes.empty());
    EXPECT_TRUE(second.error.empty());
    EXPECT_LT(second.ended - second_started, 100ms);
    EXPECT_TRUE(still_running(reader));

    const auto break_started = steady::now();
    std::thread breaker([this] { port->break_read(); });
    breaker.join();
    // break_read returns only once the reader has left the read; the reader's thread still has
    // to hand its outcome over.
    ASSERT_EQ(reader.wait_for(zq4_test::generous_wait), std::future_status::ready);
    const read_outcome first = reader.get();
    EXPECT_TRUE(first.bytes.empty());
    EXPECT_TRUE(first.error.empty()) << first.error;
    EXPECT_LT(first.ended - break_started, 1s);
}

TEST_F(SerialPortRead, BreakLeavesNoWakeUpForALaterRead) {
    port->break_read();  // nothing to interrupt: returns at once
    auto idle = blocked_read(*port);
    port->break_read();
    EXPECT_TRUE(idle.get().bytes.empty());

    // A read begun after the break blocks until data comes.
    auto reader = blocked_read(*port);
    ASSERT_TRUE(still_running(reader));
    far_end.send({0x5A});
    const read_outcome outcome = reader.get();
    EXPECT_EQ(outcome.bytes, std::vector<std::uint8_t>{0x5A}) << outcome.error;
}

TEST_F(SerialPortRead, BurstComesBackFromOneReadShortlyAfterItsLastByte) {
    std::vector<std::uint8_t> burst(20);
    std::iota(burst.begin(), burst.end(), std::uint8_t{0xA0});
    auto reader = blocked_read(*port);
    const auto sent = steady::now();
    far_end.send(burst);
    const read_outcome outcome = reader.get();
    EXPECT_EQ(outcome.bytes, burst) << outcome.error;
    EXPECT_LT(outcome.ended - sent, 500ms);
}

// The silence interval decides whether two bursts make one read or two.
TEST_F(SerialPortRead, SilenceIntervalJoinsOrSplitsBursts) {
    const std::vector<std::uint8_t> first = {1, 2, 3, 4, 5, 6};
    const std::vector<std::uint8_t> second = {7, 8, 9};
    struct split_case {
        std::chrono::microseconds interval;
        std::chrono::milliseconds gap;
        std::size_t first_read;
    };
    for (const auto& c : {split_case{30ms, 5ms, 9}, split_case{0ms, 40ms, 6}}) {
        port->set_silence_interval(c.interval);
        // A busy machine may stretch the gap past the silence interval, or keep the reader
        // from the first burst until the second is there: such a try shows nothing and is
        // made again. A read that always joined or always split is never let off.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            auto reader = blocked_read(*port);
            const auto first_sending = steady::now();
            far_end.send(first);
            std::this_thread::sleep_for(c.gap);
            const auto second_sending = steady::now();
            far_end.send(second);
            const auto second_sent = steady::now();
            const read_outcome outcome = reader.get();
            if (outcome.bytes.size() < 9) {
                EXPECT_EQ(read_once(*port).bytes, second);
            }
            const bool disturbed = c.first_read == 9 ? second_sent - first_sending >= c.interval
                                                     : outcome.ended >= second_sending;
            if (disturbed) continue;
            EXPECT_EQ(outcome.bytes.size(), c.first_read) << outcome.error;
            shown = true;
        }
        EXPECT_TRUE(shown) << "every try was disturbed";
    }
}

TEST_F(SerialPortRead, ReadTakesAtMost64BytesAndLeavesTheRest) {
    std::vector<std::uint8_t> bytes(100);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    far_end.send(bytes);
    std::vector<std::uint8_t> received = read_once(*port).bytes;
    EXPECT_EQ(received.size(), serial_port::read_size);
    while (received.size() < bytes.size()) {
        const read_outcome more = read_once(*port);
        ASSERT_FALSE(more.bytes.empty()) << more.error;
        received.insert(received.end(), more.bytes.begin(), more.bytes.end());
    }
    EXPECT_EQ(received, bytes);
}

// Bytes that keep coming without a pause end a read after about 64 ms, not when they stop.
TEST_F(SerialPortRead, SteadyTrickleEndsAReadWithinItsTotalLimit) {
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        std::uint8_t value = 0;
        while (sending.load()) {
            far_end.send({value++});
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto started = steady::now();
    const read_outcome outcome = read_once(*port);
    const auto took = outcome.ended - started;
    sending.store(false);
    sender.join();
    EXPECT_FALSE(outcome.bytes.empty()) << outcome.error;
    EXPECT_LT(took, 400ms);
}

TEST_F(SerialPortRead, DestroyingThePortEndsABlockedReadWithZeroFirst) {
    auto reader = blocked_read(*port);
    ASSERT_TRUE(still_running(reader));

    const auto destroyed = steady::now();
    port.reset();  // waits for the reader to leave before closing
    EXPECT_LT(steady::now() - destroyed, 1s);
    ASSERT_EQ(reader.wait_for(zq4_test::generous_wait), std::future_status::ready);
    const read_outcome outcome = reader.get();
    // Had the port been closed under the read, poll would have failed instead.
    EXPECT_TRUE(outcome.bytes.empty());
    EXPECT_TRUE(outcome.error.empty()) << outcome.error;
}

TEST_F(SerialPortRead, HangUpMakesABlockedReadThrowEveryTime) {
    auto reader = blocked_read(*port);
    ASSERT_TRUE(still_running(reader));
    far_end.hang_up();
    ASSERT_EQ(reader.wait_for(zq4_test::generous_wait), std::future_status::ready);
    const read_outcome outcome = reader.get();
    EXPECT_TRUE(outcome.bytes.empty());
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_NE(outcome.error.find(" with code 5\n"), std::string::npos) << outcome.error;

    // The hang-up stays: each later read fails at once instead of spinning or blocking.
    for (int i = 0; i < 3; ++i) {
        const auto started = steady::now();
        const read_outcome again = read_once(*port);
        EXPECT_FALSE(again.error.empty());
        EXPECT_LT(again.ended - started, 500ms);
    }
}

TEST_F(SerialPortRead, StopReadingEndsABlockedReadAndEveryLaterOne) {
    auto reader = blocked_read(*port);
    port->stop_reading();
    // stop_reading returns once the reader has left the read; the reader's thread still has
    // to hand its outcome over.
    ASSERT_EQ(reader.wait_for(zq4_test::generous_wait), std::future_status::ready);
    EXPECT_TRUE(reader.get().bytes.empty());

    far_end.send({1, 2, 3});
    // Data on the line for a while changes nothing: every later read still ends at once.
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 3; ++i) {
        const auto started = steady::now();
        const read_outcome later = read_once(*port);
        EXPECT_TRUE(later.bytes.empty());
        EXPECT_TRUE(later.error.empty());
        EXPECT_LT(later.ended - started, 100ms);
    }
}

}  // namespace
}  // namespace korvane::serial
