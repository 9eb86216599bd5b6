#pragma once

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <thread>

namespace korvane::serial {

// The last frames written (a stop command, say) get this long to leave at the speed they were
// written with before the terminal's old settings come back; a line that does not drain does
// not hold the close up.
inline constexpr std::chrono::milliseconds restore_drain_limit{100};

// Puts a terminal back as it was before the SDK opened it: the driver's low-latency mode off
// when the SDK turned it on, the line settings (when known), and the exclusive flag dropped.
// The one routine for both who may have to: the serial port closing, and the guardian after its
// owner has ended.
inline void put_terminal_back(int fd, const termios* settings, bool exclusive,
                              bool low_latency_set) noexcept {
    if (low_latency_set) {
        serial_struct serial{};
        if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
            serial.flags &= ~ASYNC_LOW_LATENCY;
            ::ioctl(fd, TIOCSSERIAL, &serial);
        }
    }
    if (settings != nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + restore_drain_limit;
        int queued = 0;
        while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::tcsetattr(fd, TCSANOW, settings);
    }
    if (exclusive) ::ioctl(fd, TIOCNXCL);
}

}  // namespace korvane::serial
