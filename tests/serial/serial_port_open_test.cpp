#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pty_far_end.hpp"
#include "serial/serial_port.hpp"
#include "serial_error.hpp"

namespace korvane::serial {
namespace {

using testing::expect_serial_error;
using testing::pty_far_end;

std::optional<std::runtime_error> open_error(const std::string& name) {
    try {
        serial_port port(name);
    } catch (const std::runtime_error& error) {
        return error;
    }
    return std::nullopt;
}

int open_descriptor_count() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir != nullptr && ::readdir(dir) != nullptr) ++count;
    if (dir != nullptr) ::closedir(dir);
    return count;
}

TEST(SerialPortOpen, MissingPortFailsAtTheOpenStepWithItsErrno) {
    for (const std::string name : {"zq4-no-such-port", "/dev/zq4-no-such-port"}) {
        SCOPED_TRACE(name);
        const auto error = open_error(name);
        ASSERT_TRUE(error.has_value());
        expect_serial_error(*error, "open(...)", ENOENT);
    }
}

// Only serial terminals are opened: anything else is refused after a look at what the path
// names, without the open that could act on a device.
TEST(SerialPortOpen, RefusesWhatIsNotASerialTerminalWithoutOpeningIt) {
    char file_template[] = "/tmp/zq4-serial-test-XXXXXX";
    const int file = ::mkstemp(file_template);
    ASSERT_GE(file, 0);
    ::close(file);
    char dir_template[] = "/tmp/zq4-serial-test-dir-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);

    struct refused {
        std::string path;
        int code;
    };
    const refused cases[] = {
        {file_template, ENODEV},  // a regular file
        {dir_template, ENODEV},   // a directory
        {"/dev/full", ENOTTY},    // a character device of another driver
        {"/dev/ptmx", ENOTTY},    // a terminal, but no serial port
        {"/dev/tty", ENOTTY},     // the controlling terminal
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        // Other processes open the shared devices (/dev/ptmx above all) at any moment, and an
        // open seen while the port was refused may be theirs: the path counts as opened by the
        // refusal only if an open is seen on every try.
        constexpr int tries = 8;
        int tries_with_an_open = 0;
        for (int attempt = 0; attempt < tries; ++attempt) {
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);

            const auto error = open_error(path);
            ASSERT_TRUE(error.has_value());
            expect_serial_error(*error, "open(...)", code);

            char events[4096];
            if (::read(watch, events, sizeof events) > 0) ++tries_with_an_open;
            ::close(watch);
            if (tries_with_an_open == attempt) break;  // this try saw no open
        }
        EXPECT_LT(tries_with_an_open, tries) << "the path was opened";
    }
    ::unlink(file_template);
    ::rmdir(dir_template);
}

TEST(SerialPortOpen, OpensAPathAsGivenAndANameUnderDev) {
    pty_far_end far_end;
    { serial_port by_path(far_end.port_path()); }

    const std::string name = "zq4-serial-test-" + std::to_string(::getpid());
    const std::string link = "/dev/" + name;
    ASSERT_EQ(::symlink(far_end.port_path().c_str(), link.c_str()), 0);
    EXPECT_NO_THROW(serial_port by_name(name));
    ::unlink(link.c_str());
}

// A stable name of an adapter, given without its folder, is found under /dev/serial/by-id.
TEST(SerialPortOpen, StableNameWithoutItsFolderIsFoundUnderSerialById) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to add a name under /dev/serial/by-id";
    pty_far_end far_end;
    const std::string folder = "/dev/serial/by-id";
    std::vector<std::string> made;
    for (const std::string& dir : {std::string("/dev/serial"), folder}) {
        if (::mkdir(dir.c_str(), 0755) == 0) made.insert(made.begin(), dir);
    }
    const std::string name = "usb-Korvane_ZQ4_test_" + std::to_string(::getpid()) + "-if00";
    const std::string link = folder + "/" + name;
    ASSERT_EQ(::symlink(far_end.port_path().c_str(), link.c_str()), 0);
    EXPECT_NO_THROW(serial_port port(name));
    ::unlink(link.c_str());
    for (const std::string& dir : made) ::rmdir(dir.c_str());
}

TEST(SerialPortOpen, SecondOpenFailsAtTheLockAndLeavesNothingOpen) {
    pty_far_end far_end;
    auto first = std::make_unique<serial_port>(far_end.port_path());

    const int descriptors = open_descriptor_count();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto error = open_error(far_end.port_path());
        ASSERT_TRUE(error.has_value());
        expect_serial_error(*error, "flock(fd, LOCK_EX | LOCK_NB)", EWOULDBLOCK);
    }
    EXPECT_EQ(open_descriptor_count(), descriptors);

    first.reset();
    EXPECT_NO_THROW(serial_port again(far_end.port_path()));
}

// Opens `path` for reading and writing as another user (65534) in a child process; returns
// 0 or the errno of the open.
int open_as_other_user(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        ::_exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pseudo-terminal keeps an exclusive mark for as long as its other side is open, so a client
// killed outright would leave it behind and keep every other user out until the simulator
// restarts. The lock goes with the process; the mark is never set on a pseudo-terminal.
TEST(SerialPortOpen, AKilledClientLeavesThePseudoTerminalOpenToOtherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to open as another user";
    pty_far_end far_end;
    ASSERT_EQ(::chmod(far_end.port_path().c_str(), 0666), 0);
    ASSERT_EQ(open_as_other_user(far_end.port_path()), 0);  // open to everyone

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t client = ::fork();
    if (client == 0) {
        serial_port port(far_end.port_path());
        [[maybe_unused]] const auto n = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // While the client runs, the SDK's lock keeps other users of the SDK out.
    const auto second = open_error(far_end.port_path());
    ASSERT_TRUE(second.has_value());
    expect_serial_error(*second, "flock(fd, LOCK_EX | LOCK_NB)", EWOULDBLOCK);

    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    EXPECT_EQ(open_as_other_user(far_end.port_path()), 0);
    // The killed client's guardian puts the terminal back, then lets go of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (open_error(far_end.port_path()).has_value() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NO_THROW(serial_port again(far_end.port_path()));
}

// The line settings the chassis needs, as a second look at the terminal shows them.
TEST(SerialPortOpen, SetsRaw115200EightBitsWithoutFlowControl) {
    pty_far_end far_end;
    auto port = std::make_unique<serial_port>(far_end.port_path());

    const int look = ::open(far_end.port_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(look, &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), B115200);
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    ::close(look);
}

}  // namespace
}  // namespace korvane::serial
