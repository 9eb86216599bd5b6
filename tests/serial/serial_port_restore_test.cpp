// A port is handed back as it was found: line settings, the driver's low-latency mode and the
// exclusive mark, after a close and after an open that fails part-way. A scan opens terminals
// that are not the chassis's, such as a serial console.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/common/failure.hpp"
#include "pty_far_end.hpp"
#include "serial/port_sources.hpp"
#include "serial/serial_port.hpp"

namespace korvane::serial {
namespace {

using namespace std::chrono_literals;
using testing::pty_far_end;

constexpr const char* uart = "/dev/ttyS0";

// Opens the port; another program's scan may hold it for a moment.
std::unique_ptr<serial_port> open_when_free(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        try {
            return std::make_unique<serial_port>(path);
        } catch (const failure& error) {
            const bool held = error.code() == zq4::error::port_in_use;
            if (!held || std::chrono::steady_clock::now() > deadline) throw;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// A second descriptor on the terminal, to look at it and to set it up as another program had.
class look {
  public:
    explicit look(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~look() {
        if (fd_ >= 0) ::close(fd_);
    }
    look(const look&) = delete;
    look& operator=(const look&) = delete;

    bool is_open() const { return fd_ >= 0; }
    termios settings() const {
        termios tio{};
        ::tcgetattr(fd_, &tio);
        return tio;
    }
    void set(const termios& tio) const { ::tcsetattr(fd_, TCSANOW, &tio); }
    bool exclusive() const {
        int flag = 0;
        ::ioctl(fd_, TIOCGEXCL, &flag);
        return flag != 0;
    }
    std::optional<int> serial_flags() const {
        serial_struct serial{};
        if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return std::nullopt;
        return serial.flags;
    }
    bool set_low_latency(bool on) const {
        serial_struct serial{};
        if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return false;
        serial.flags = on ? serial.flags | ASYNC_LOW_LATENCY : serial.flags & ~ASYNC_LOW_LATENCY;
        return ::ioctl(fd_, TIOCSSERIAL, &serial) == 0;
    }

  private:
    int fd_;
};

// Waits until no program holds the terminal (another test's scan may open the UART for a
// second), so that what is read is the terminal's own state, not the holder's.
void wait_until_free(const look& l) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (l.exclusive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
}

void expect_same_settings(const termios& got, const termios& expected) {
    EXPECT_EQ(got.c_iflag, expected.c_iflag);
    EXPECT_EQ(got.c_oflag, expected.c_oflag);
    EXPECT_EQ(got.c_cflag, expected.c_cflag);
    EXPECT_EQ(got.c_lflag, expected.c_lflag);
    EXPECT_EQ(::cfgetispeed(&got), ::cfgetispeed(&expected));
    EXPECT_EQ(::cfgetospeed(&got), ::cfgetospeed(&expected));
    EXPECT_TRUE(std::equal(std::begin(got.c_cc), std::end(got.c_cc), std::begin(expected.c_cc)));
}

// Settings another program may have left: a terminal as a shell has it, and a modem line.
std::vector<termios> foreign_settings(const termios& start) {
    termios shell = start;
    shell.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    shell.c_iflag |= ICRNL | IXON;
    shell.c_oflag |= OPOST;
    ::cfsetispeed(&shell, B38400);
    ::cfsetospeed(&shell, B38400);
    termios modem = start;
    modem.c_cflag = (modem.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CRTSCTS;
    ::cfsetispeed(&modem, B9600);
    ::cfsetospeed(&modem, B9600);
    return {shell, modem};
}

// The board's UART, when this machine has one that answers (not a placeholder) and the test
// may open it; the reason otherwise.
std::optional<std::string> uart_missing() {
    const auto ports = list_hardware_ports("/sys/class/tty");
    if (std::find(ports.begin(), ports.end(), uart) == ports.end()) {
        return std::string("no UART at ") + uart;
    }
    const look l(uart);
    if (!l.is_open()) return std::string("cannot open ") + uart + ": " + std::strerror(errno);
    if (!l.serial_flags()) return std::string(uart) + " has no serial driver flags";
    return std::nullopt;
}

std::vector<std::string> terminals_to_try() {
    static const pty_far_end far_end;
    std::vector<std::string> terminals = {far_end.port_path()};
    if (!uart_missing()) terminals.push_back(uart);
    return terminals;
}

TEST(SerialPortRestore, CloseGivesBackTheSettingsTheTerminalHad) {
    for (const std::string& path : terminals_to_try()) {
        const look l(path);
        ASSERT_TRUE(l.is_open()) << path;
        const termios original = l.settings();
        for (const termios& before : foreign_settings(original)) {
            SCOPED_TRACE(path);
            wait_until_free(l);
            l.set(before);
            const termios expected = l.settings();  // as the driver keeps them
            {
                const auto port = open_when_free(path);
                EXPECT_EQ(l.settings().c_lflag & ICANON, 0u);  // raw while open
            }
            expect_same_settings(l.settings(), expected);
        }
        l.set(original);
    }
}

// Makes every later eventfd call of this process fail as if it had run out of descriptors.
bool make_eventfd_fail() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_eventfd2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EMFILE & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The last set-up step fails (no descriptor left for the wake-up): everything the open changed
// before it is put back, and the port opens again.
TEST(SerialPortRestore, OpenThatFailsPartWayGivesBackWhatItChanged) {
    for (const std::string& path : terminals_to_try()) {
        SCOPED_TRACE(path);
        const look l(path);
        ASSERT_TRUE(l.is_open());
        wait_until_free(l);
        const termios original = l.settings();
        l.set(foreign_settings(original)[0]);
        const termios before = l.settings();
        const auto flags_before = l.serial_flags();

        const pid_t child = ::fork();
        if (child == 0) {
            int code = 1;
            // Another test's scan may hold the port for a moment: tried again until it is free.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            for (bool filtered = make_eventfd_fail(); filtered && code == 1;) {
                try {
                    serial_port port(path);
                    code = 2;
                } catch (const failure& error) {
                    if (error.code() == zq4::error::port_in_use &&
                        std::chrono::steady_clock::now() < deadline) {
                        std::this_thread::sleep_for(20ms);
                        continue;
                    }
                    const std::string text = error.what();
                    code = text.find("when eventfd(") != std::string::npos &&
                                   error.system_error() == EMFILE
                               ? 0
                               : 3;
                } catch (...) {
                    code = 4;
                }
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0)
            << "1: no filter, 2: opened, 3: another failure, 4: not the SDK's failure";

        expect_same_settings(l.settings(), before);
        EXPECT_FALSE(l.exclusive());
        EXPECT_EQ(l.serial_flags(), flags_before);
        EXPECT_NO_THROW(open_when_free(path));
        l.set(original);
    }
}

// While the port is open, the driver runs in low-latency mode (and only this process's SDK may
// open it); closing puts the flags back as they were, whichever way they were.
TEST(SerialPortRestore, UartRunsInLowLatencyModeWhileOpen) {
    if (const auto reason = uart_missing()) GTEST_SKIP() << *reason;
    const look l(uart);
    wait_until_free(l);
    const auto original = l.serial_flags();
    ASSERT_TRUE(original);
    for (const bool low_latency_before : {false, true}) {
        SCOPED_TRACE(low_latency_before ? "low latency before" : "normal before");
        wait_until_free(l);
        if (!l.set_low_latency(low_latency_before)) GTEST_SKIP() << "cannot change the flags";
        const auto before = l.serial_flags();
        {
            const auto port = open_when_free(uart);
            const auto during = l.serial_flags();
            ASSERT_TRUE(during);
            EXPECT_NE(*during & ASYNC_LOW_LATENCY, 0);
            EXPECT_TRUE(l.exclusive());
        }
        EXPECT_EQ(l.serial_flags(), before);
        EXPECT_FALSE(l.exclusive());
    }
    l.set_low_latency((*original & ASYNC_LOW_LATENCY) != 0);
}

}  // namespace
}  // namespace korvane::serial
