#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::serial::testing {

// The far end of a port under test: the master side of a fresh pseudo-terminal, whose slave
// is the port.
class pty_far_end {
  public:
    pty_far_end() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) throw std::runtime_error("posix_openpt failed");
        char name[128] = {};
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            ::close(master_);
            throw std::runtime_error("cannot set up the pseudo-terminal");
        }
        slave_path_ = name;
        // Reads below wait with poll and must never block on their own.
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~pty_far_end() { hang_up(); }

    pty_far_end(const pty_far_end&) = delete;
    pty_far_end& operator=(const pty_far_end&) = delete;

    const std::string& port_path() const { return slave_path_; }

    // Sends bytes to the port, in one write.
    void send(const std::vector<std::uint8_t>& bytes) const {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("far end could not send");
        }
    }

    // Receives what the port sent until `count` bytes have come or `limit` has passed.
    std::vector<std::uint8_t> receive(std::size_t count, std::chrono::milliseconds limit) const {
        std::vector<std::uint8_t> bytes;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t chunk[4096];
            const ssize_t got =
                ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    // Pulls the plug: the port sees a hang-up.
    void hang_up() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string slave_path_;
};

}  // namespace korvane::serial::testing
