/*
 * Talks to a simulator through its terminal, sending frames as raw bytes and turning the bytes
 * that come back into frames. Incoming data goes from read_frames into the parser, whose callback
 * queues each frame in pending_, and callers are served from the front of that queue. The request
 * helpers are built on send and read_frames. read_bytes takes bytes straight from the descriptor,
 * so what it consumes never reaches the parser. The descriptor is non-blocking, and the loops wait
 * with poll against a deadline.
 */
#include "pty_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korvane::sim::testing {
namespace {

using clock = std::chrono::steady_clock;

// Adds one because the cast drops fractions: with 0.4 ms left the result is 1, not 0, which
// callers take as time up. The price is an overshoot of about a millisecond.
int remaining_ms(clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

pty_client::pty_client(const std::string& path)
    : parser_([this](const can::parser::result& r) {
          // The callback captures this, so the parser is tied to this object's pending_ queue and
          // the client must not be copied. The size comes from the result type.
          can::frame f;
          f.bytes = r.bytes;
          f.size = r.type == can::parser::result::long_frame ? can::long_frame_size
                                                             : can::short_frame_size;
          pending_.push_back(f);
      }) {
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal, and O_NONBLOCK
    // lets the loops below keep their own deadlines.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    ::tcflush(fd_, TCIOFLUSH);
}

pty_client::~pty_client() {
    if (fd_ >= 0) ::close(fd_);
}

void pty_client::send(const can::frame& f) {
    write_bytes(std::span(f.bytes.data(), f.size));
}

void pty_client::write_bytes(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    // The two seconds cover the whole buffer, not each write, and are checked only after a write
    // that made no progress.
    const auto deadline = clock::now() + std::chrono::seconds(2);
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
        if (clock::now() > deadline) throw std::runtime_error("write timed out");
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

std::vector<std::uint8_t> pty_client::read_bytes(std::size_t count,
                                                 std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> got;
    const auto deadline = clock::now() + timeout;
    while (got.size() < count) {
        std::uint8_t buf[512];
        // Never reads more than is still wanted, so surplus bytes stay in the terminal for the
        // next call.
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // hung up
        const int wait = remaining_ms(deadline);
        if (wait == 0) break;
        pollfd p{fd_, POLLIN, 0};
        // An event without POLLIN means a hang-up or an error, so what has arrived is returned,
        // even if short.
        if (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN) == 0) break;
    }
    return got;
}

std::vector<can::frame> pty_client::read_frames(std::size_t count,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = clock::now() + timeout;
    while (pending_.size() < count) {
        const int wait = remaining_ms(deadline);
        if (wait == 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the remaining time decides
        // whether to stop.
        if (::poll(&p, 1, wait) <= 0) continue;
        if ((p.revents & POLLIN) == 0) break;  // hung up
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
        // One read may hold several frames or part of one. Extra frames stay in pending_ and a
        // partial one in the parser, both for the next call.
        for (ssize_t i = 0; i < n; ++i) parser_.push(buf[i]);
    }
    const std::size_t take = std::min(count, pending_.size());
    std::vector<can::frame> frames(pending_.begin(), pending_.begin() + take);
    pending_.erase(pending_.begin(), pending_.begin() + take);
    return frames;
}

std::vector<can::frame> pty_client::ask(const can::frame& request, std::size_t count,
                                        std::chrono::milliseconds timeout) {
    // Frames still queued from earlier traffic would be returned first, as if they answered this
    // request; drain() clears them beforehand.
    send(request);
    return read_frames(count, timeout);
}

std::array<std::int32_t, 2> pty_client::encoder_counts() {
    const auto got = ask(can::build_frame(0x11, 0x0F, 0x06), 2);
    if (got.size() != 2) throw std::runtime_error("no encoder replies");
    // Replies are taken in arrival order, left wheel before right, without checking the node
    // index.
    return {can::read_i32(got[0].data()), can::read_i32(got[1].data())};
}

std::int16_t pty_client::angle_units() {
    const auto got = ask(can::build_frame(0x12, 0, 0x03), 1);
    if (got.size() != 1) throw std::runtime_error("no angle reply");
    return can::read_i16(got[0].data());
}

std::array<std::uint8_t, 3> pty_client::node_states() {
    const auto got = ask(can::build_frame(0x3F, 0x0F, 0x80), 3);
    if (got.size() != 3) throw std::runtime_error("no state replies");
    return {can::read_u8(got[0].data()), can::read_u8(got[1].data()), can::read_u8(got[2].data())};
}

void pty_client::drain() {
    // With nothing arriving this takes the full 20 ms. The clear afterwards drops frames queued
    // beyond the 1000 taken.
    read_frames(1000, std::chrono::milliseconds(20));
    pending_.clear();
}

}  // namespace korvane::sim::testing
