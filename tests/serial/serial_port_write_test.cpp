/*
 * Writes through a serial_port and checks what reaches the far end of a pseudo-terminal, or how
 * the write fails when that end hangs up or never reads. Each test creates its far end first and
 * opens the port on its path, so no state passes between tests. Expected failures go to
 * expect_serial_error with the call's name and an errno value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pty_far_end.hpp"
#include "serial/serial_port.hpp"
#include "serial_error.hpp"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using testing::expect_serial_error;
using testing::pty_far_end;

TEST(SerialPortWrite, BytesArriveAtTheFarEndUnchanged) {
    pty_far_end far_end;
    serial_port port(far_end.port_path());
    // Bytes a terminal in cooked mode would translate or act on.
    const std::vector<std::uint8_t> frame = {0x0A, 0x0D, 0x03, 0x11, 0x13, 0x00, 0x7F, 0xFF};
    port.write(frame);
    EXPECT_EQ(far_end.receive(frame.size(), 2s), frame);
}

// Nothing is attempted for an empty range: not even a hung-up line makes it fail.
TEST(SerialPortWrite, WritingNothingReturnsAtOnceWithoutTouchingThePort) {
    pty_far_end far_end;
    serial_port port(far_end.port_path());
    far_end.hang_up();
    const auto started = steady::now();
    EXPECT_NO_THROW(port.write({}));
    EXPECT_LT(steady::now() - started, 100ms);
    // The same line must refuse a single byte, which proves that the empty write above succeeded
    // despite the hang-up.
    const std::uint8_t byte = 1;
    try {
        port.write({&byte, 1});
        FAIL() << "a write to a hung-up line succeeded";
    } catch (const std::runtime_error& error) {
        expect_serial_error(error, "write", EIO);
    }
}

TEST(SerialPortWrite, FarEndThatNeverReadsMakesAWriteFailAfterItsLimit) {
    pty_far_end far_end;
    serial_port port(far_end.port_path());
    const std::vector<std::uint8_t> chunk(100, 0x55);  // a limit of 1 s
    // Early writes succeed while there is buffer room, so the clock restarts for each one and
    // times only the write that fails. The loop gives up after 10000 * 100 = 1,000,000 bytes.
    for (int i = 0; i < 10000; ++i) {
        const auto started = steady::now();
        try {
            port.write(chunk);
        } catch (const std::runtime_error& error) {
            const auto took = steady::now() - started;
            expect_serial_error(error, "write", ETIMEDOUT);
            EXPECT_GE(took, 900ms);
            EXPECT_LT(took, 3s);
            return;
        }
    }
    FAIL() << "the far end's buffer never filled";
}

// Frames from several threads reach the far end whole, even when the queue fills and a frame
// goes out in several pieces.
TEST(SerialPortWrite, ConcurrentWritersNeverInterleaveFrames) {
    pty_far_end far_end;
    serial_port port(far_end.port_path());
    constexpr int writers = 4;
    constexpr int frames_per_writer = 20;
    constexpr std::size_t frame_size = 3000;

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&port, w] {
            for (int f = 0; f < frames_per_writer; ++f) {
                // Each frame gets its own fill byte, 0 to 79: writer 2's frame 5 is filled with 2
                // * 20 + 5 = 45.
                const auto value = static_cast<std::uint8_t>(w * frames_per_writer + f);
                port.write(std::vector<std::uint8_t>(frame_size, value));
            }
        });
    }
    const std::size_t total = writers * frames_per_writer * frame_size;
    // Reading has to come before the joins: with nobody draining the 240,000 bytes, writers could
    // time out, and an exception leaving a thread ends the process.
    const std::vector<std::uint8_t> received = far_end.receive(total, 20s);
    for (auto& thread : threads) thread.join();

    ASSERT_EQ(received.size(), total);
    std::vector<bool> seen(writers * frames_per_writer, false);
    for (std::size_t start = 0; start < total; start += frame_size) {
        const std::uint8_t value = received[start];
        for (std::size_t i = start; i < start + frame_size; ++i) {
            ASSERT_EQ(received[i], value) << "frames interleaved at byte " << i;
        }
        // Keeps the index inside the 80 entries of seen.
        ASSERT_LT(value, seen.size());
        EXPECT_FALSE(seen[value]);
        seen[value] = true;
    }
}

}  // namespace
}  // namespace korvane::serial
