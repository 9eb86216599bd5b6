#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_far_end.hpp"
#include "serial/list_serial_ports.hpp"
#include "serial/port_sources.hpp"
#include "serial/serial_port.hpp"
#include "serial_error.hpp"

namespace korvane::serial {
namespace {

namespace fs = std::filesystem;
using testing::pty_far_end;

constexpr uid_t other_user = 1;

std::string private_temp_directory() {
    char name[] = "/tmp/zq4-serial-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A registration name of this process: "<label>-<pid>-<n>".
std::string own(const std::string& label, int n) {
    return label + "-" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Points XDG_RUNTIME_DIR at a private temporary directory for the test, and back afterwards.
class PortsDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved_ = value;
        runtime_ = private_temp_directory();
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }

    std::string register_port(const std::string& name, const std::string& target) {
        const std::string link = ports_directory() + "/" + name;
        if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink");
        return link;
    }

    std::string runtime_;
    std::optional<std::string> saved_;
};

TEST_F(PortsDirectory, LivesInAUsableRuntimeDirectoryElseInTmp) {
    EXPECT_EQ(ports_directory(), runtime_ + "/zq4/ports");

    const std::string fallback = "/tmp/zq4-" + std::to_string(::geteuid()) + "/ports";
    const std::string foreign = runtime_ + "/foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), other_user, other_user), 0);
    for (const std::string& unusable :
         std::vector<std::string>{"", "relative/dir", "/nonexistent/zq4-test", foreign}) {
        SCOPED_TRACE(unusable);
        ::setenv("XDG_RUNTIME_DIR", unusable.c_str(), 1);
        EXPECT_EQ(ports_directory(), fallback);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ports_directory(), fallback);
}

TEST_F(PortsDirectory, EnsureCreatesPrivateDirectoriesWhateverTheUmask) {
    const mode_t saved_umask = ::umask(0277);
    const std::string created = ensure_ports_directory();
    ::umask(saved_umask);
    EXPECT_EQ(created, runtime_ + "/zq4/ports");
    EXPECT_EQ(mode_of(runtime_ + "/zq4"), 0700u);
    EXPECT_EQ(mode_of(created), 0700u);
    EXPECT_EQ(ensure_ports_directory(), created);  // an existing private directory is fine
}

TEST_F(PortsDirectory, EnsureRefusesADirectoryThatIsNotPrivate) {
    const std::string zq4 = runtime_ + "/zq4";
    const std::string elsewhere = runtime_ + "/elsewhere";
    struct case_t {
        const char* what;
        void (*prepare)(const std::string& zq4, const std::string& elsewhere);
    };
    const case_t cases[] = {
        {"a symbolic link",
         [](const std::string& z, const std::string& e) {
             ::mkdir(e.c_str(), 0700);
             ::symlink(e.c_str(), z.c_str());
         }},
        {"open to others",
         [](const std::string& z, const std::string&) { ::mkdir(z.c_str(), 0755); }},
        {"another owner",
         [](const std::string& z, const std::string&) {
             ::mkdir(z.c_str(), 0700);
             ::chown(z.c_str(), other_user, other_user);
         }},
        {"ports owned by another user",
         [](const std::string& z, const std::string&) {
             ::mkdir(z.c_str(), 0700);
             ::mkdir((z + "/ports").c_str(), 0700);
             ::chown((z + "/ports").c_str(), other_user, other_user);
         }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        std::error_code ignored;
        fs::remove_all(zq4, ignored);
        fs::remove_all(elsewhere, ignored);
        prepare(zq4, elsewhere);
        EXPECT_THROW(ensure_ports_directory(), std::runtime_error);
    }
}

TEST_F(PortsDirectory, RegisteredPortIsListedUntilItsRegistrationGoes) {
    pty_far_end far_end;
    ensure_ports_directory();
    const std::string link = register_port(own("sim", 1), far_end.port_path());

    const std::vector<std::string> listed = list_serial_ports();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), link);  // registered ports come after the hardware

    ASSERT_EQ(::unlink(link.c_str()), 0);
    EXPECT_FALSE(contains(list_serial_ports(), link));
}

TEST_F(PortsDirectory, OnlyLinksToLiveDevicesAreListedInNaturalOrder) {
    pty_far_end first;
    pty_far_end second;
    const std::string directory = ensure_ports_directory();
    // A character device that a printer driver owns (lp, major 6), under its usual name.
    const std::string printer = runtime_ + "/lp0";
    ASSERT_EQ(::mknod(printer.c_str(), S_IFCHR | 0600, ::makedev(6, 0)), 0);
    const std::string file = runtime_ + "/file";
    std::ofstream(file) << "not a port";

    const std::string sim_10 = register_port(own("sim", 10), second.port_path());
    const std::string sim_2 = register_port(own("sim", 2), first.port_path());
    register_port(own("gone", 1), "/dev/pts/zq4-no-such-terminal");
    register_port(own("file", 1), file);
    register_port(own("printer", 1), printer);
    register_port(own("lp", 1), first.port_path());
    register_port(own("parport", 0), second.port_path());
    std::ofstream(directory + "/plain") << "not a link";

    const std::vector<std::string> expected = {sim_2, sim_10};
    EXPECT_EQ(list_registered_ports(directory), expected);
    const std::vector<std::string> all = list_serial_ports();
    ASSERT_GE(all.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), all.end() - 2));
}

// A process that holds the far end of a pseudo-terminal until the test ends, the way a
// simulator in another process does.
class far_end_holder {
  public:
    far_end_holder() {
        pty_far_end far_end;
        port_ = far_end.port_path();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
        // The child keeps its copy of the master; this process lets go of its own.
    }
    ~far_end_holder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    const std::string& port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::string port_;
};

// A process that has only the slave side of a pseudo-terminal open, as a shell or a program
// reading the terminal as its standard input has, until the test ends.
class slave_holder {
  public:
    explicit slave_holder(const std::string& port) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int tell = ::dup2(ready[1], 3);
            ::close_range(4, ~0U, 0);
            if (::open(port.c_str(), O_RDWR | O_NOCTTY) < 0) ::_exit(1);
            ::close(tell);
            ::pause();
            ::_exit(0);
        }
        // The child has the terminal open once it has closed its end of the pipe.
        ::close(ready[1]);
        char ignored = 0;
        [[maybe_unused]] const auto done = ::read(ready[0], &ignored, 1);
        ::close(ready[0]);
    }
    ~slave_holder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// A process id that belonged to a process that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A simulator killed outright leaves its link behind, and the terminal it pointed to goes to
// the next program that opens one: such a link must never be listed (a scan would write into
// that program's terminal).
TEST_F(PortsDirectory, OnlyRegistrationsWhoseProcessStillHoldsTheTerminalAreListed) {
    far_end_holder held_there;  // first, so that the child holds nothing of this process
    pty_far_end held_here;
    const std::string directory = ensure_ports_directory();
    const std::string self = std::to_string(::getpid());
    const std::string there = std::to_string(held_there.pid());
    const std::string ended = std::to_string(ended_process());
    // A killed simulator's process id, reused by a process that took over its terminal.
    const slave_holder reused(held_here.port_path());
    const std::string slave_only = std::to_string(reused.pid());

    struct case_t {
        std::string name;
        std::string target;
        bool listed;
    };
    const case_t cases[] = {
        {"sim-" + self + "-1", held_here.port_path(), true},
        {"sim-" + there + "-1", held_there.port(), true},
        {"sim-" + ended + "-1", held_here.port_path(), false},       // its process has ended
        {"sim-" + self + "-2", held_there.port(), false},            // alive, not holding it
        {"sim-" + there + "-2", held_here.port_path(), false},       // the same the other way
        {"sim-" + slave_only + "-1", held_here.port_path(), false},  // only the slave side
        {"sim", held_here.port_path(), false},                       // no process named
        {"sim-" + self, held_here.port_path(), false},               // no number after the id
        {"sim-0-1", held_here.port_path(), false},                   // no process 0
        {"-" + self + "-1", held_here.port_path(), false},           // no label
        {"sim-" + self + "x-1", held_here.port_path(), false},
    };
    for (const auto& c : cases) register_port(c.name, c.target);
    const std::vector<std::string> listed = list_registered_ports(directory);
    for (const auto& [name, target, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(contains(listed, directory + "/" + name), expected);
    }
}

// A stable name points to a registration by its name: listed while that one is live, and in
// its place.
TEST_F(PortsDirectory, AliasIsListedInsteadOfTheLiveRegistrationItNames) {
    pty_far_end far_end;
    const std::string directory = ensure_ports_directory();
    const std::string live = register_port(own("sim", 1), far_end.port_path());
    const std::string stale =
        register_port("sim-" + std::to_string(ended_process()) + "-1", far_end.port_path());
    const std::string alias = register_port("robot", fs::path(live).filename());
    const std::string stale_alias = register_port("old-robot", fs::path(stale).filename());
    const std::string alias_of_alias = register_port("robot-2", "robot");

    EXPECT_EQ(list_registered_ports(directory), std::vector<std::string>{alias});
    ASSERT_EQ(::unlink(live.c_str()), 0);
    EXPECT_TRUE(list_registered_ports(directory).empty());
    (void)stale_alias;
    (void)alias_of_alias;
}

// Named on purpose, a stale registration is refused before anything opens its terminal.
TEST_F(PortsDirectory, StaleRegistrationIsNotOpenedEvenByName) {
    pty_far_end far_end;
    ensure_ports_directory();
    const std::string stale =
        register_port("sim-" + std::to_string(ended_process()) + "-1", far_end.port_path());
    const std::string live = register_port(own("sim", 1), far_end.port_path());

    const int look = ::open(far_end.port_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(look, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    try {
        serial_port port(stale);
        ADD_FAILURE() << "a stale registration was opened";
    } catch (const std::runtime_error& error) {
        testing::expect_serial_error(error, "open(...)", ENOENT);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(look, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(look);
    EXPECT_NO_THROW(serial_port port(live));
}

TEST_F(PortsDirectory, DirectoryThatIsNotPrivateIsIgnored) {
    pty_far_end far_end;
    const std::string directory = ensure_ports_directory();
    const std::string link = register_port(own("sim", 1), far_end.port_path());
    ASSERT_TRUE(contains(list_serial_ports(), link));

    ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
    EXPECT_FALSE(contains(list_serial_ports(), link));
    ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
    ASSERT_EQ(::chown(directory.c_str(), other_user, other_user), 0);
    EXPECT_FALSE(contains(list_serial_ports(), link));

    // A ports directory that is a link to a private directory is not taken either.
    const std::string real = runtime_ + "/real";
    ASSERT_EQ(::rename(directory.c_str(), real.c_str()), 0);
    ASSERT_EQ(::chown(real.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::symlink(real.c_str(), directory.c_str()), 0);
    EXPECT_TRUE(list_registered_ports(real).size() == 1);
    EXPECT_TRUE(list_registered_ports(directory).empty());
}

// Listing and opening by name make the one check: a name in a ports directory that others may
// write to, that another user owns or that is a symbolic link is neither listed nor opened, and
// the refusal says why.
TEST_F(PortsDirectory, AnUntrustedDirectoryIsNeitherListedNorOpenedByName) {
    pty_far_end far_end;
    const std::string directory = ensure_ports_directory();
    const std::string link = register_port(own("sim", 1), far_end.port_path());
    const std::string alias = register_port("robot", fs::path(link).filename());
    const std::string real = runtime_ + "/real";
    struct case_t {
        const char* what;
        void (*untrust)(const std::string& directory, const std::string& real);
        void (*restore)(const std::string& directory, const std::string& real);
        int error;
        std::string reason;
    };
    const case_t cases[] = {
        {"open to everyone",
         [](const std::string& d, const std::string&) { ::chmod(d.c_str(), 0777); },
         [](const std::string& d, const std::string&) { ::chmod(d.c_str(), 0700); }, EACCES,
         "not taken from the ports directory: " + directory +
             " is open to other users (mode 0777), who could have registered any name in it: "
             "make it private with 'chmod 700 " +
             directory + "'"},
        {"another owner",
         [](const std::string& d, const std::string&) {
             ::chown(d.c_str(), other_user, other_user);
         },
         [](const std::string& d, const std::string&) {
             ::chown(d.c_str(), ::geteuid(), ::getegid());
         },
         EACCES,
         "not taken from the ports directory: " + directory +
             " belongs to another user (uid 1), who could have registered any name in it: "
             "remove it"},
        {"a symbolic link to a private directory",
         [](const std::string& d, const std::string& r) {
             ::rename(d.c_str(), r.c_str());
             ::symlink(r.c_str(), d.c_str());
         },
         [](const std::string& d, const std::string& r) {
             ::unlink(d.c_str());
             ::rename(r.c_str(), d.c_str());
         },
         EACCES,
         "not taken from the ports directory: " + directory +
             " is a symbolic link, not a directory of this user: remove it, and the next "
             "simulator creates the directory afresh"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(contains(list_serial_ports(), alias));
        EXPECT_NO_THROW(serial_port port("robot"));
        c.untrust(directory, real);
        EXPECT_FALSE(contains(list_serial_ports(), alias));
        EXPECT_TRUE(list_registered_ports(directory).empty());
        for (const std::string& name : {std::string("robot"), link}) {
            SCOPED_TRACE(name);
            const registration_check check =
                check_registration(directory, fs::path(name).filename());
            EXPECT_EQ(check.error, c.error);
            EXPECT_EQ(check.reason, c.reason);
            try {
                serial_port port(name);
                ADD_FAILURE() << "opened through an untrusted ports directory";
            } catch (const std::runtime_error& error) {
                testing::expect_serial_error(error, "open(...)", c.error);
            }
        }
        c.restore(directory, real);
    }
    // A stale registration says so, and the reason names it.
    const std::string stale =
        register_port("sim-" + std::to_string(ended_process()) + "-1", far_end.port_path());
    const registration_check check = check_registration(directory, fs::path(stale).filename());
    EXPECT_EQ(check.error, ENOENT);
    EXPECT_EQ(check.reason, stale + " is stale: the program that registered it has ended");
    EXPECT_NO_THROW(serial_port port("robot"));
}

// A sysfs tty class directory built in a temporary folder.
class FakeClassTty {
  public:
    FakeClassTty() : root_(private_temp_directory()) {}
    ~FakeClassTty() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // An entry; `with_device` gives it a device link, `type` writes the UART type attribute.
    void add(const std::string& name, bool with_device, const char* type = nullptr) {
        const std::string entry = root_ + "/" + name;
        fs::create_directories(entry);
        if (with_device) fs::create_directory_symlink(root_, entry + "/device");
        if (type != nullptr) std::ofstream(entry + "/type") << type << "\n";
    }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
};

TEST(HardwarePorts, DevicesWithARealUartInNaturalOrderWithoutParallelPorts) {
    FakeClassTty tty;
    tty.add("ttyS0", true, "0");  // a placeholder: no UART answers
    tty.add("ttyS1", true, "4");
    tty.add("ttyS10", true, "4");
    tty.add("ttyS2", true, "4");
    tty.add("ttyS3", true);  // no type to show a UART
    tty.add("ttyUSB0", true);
    tty.add("ttyACM1", true);
    tty.add("tty1", false);  // a virtual console
    tty.add("console", false);
    tty.add("ptmx", false);
    tty.add("lp0", true);
    tty.add("parport0", true);
    tty.add("serial!ttyX0", true);  // /dev/serial/ttyX0

    const std::vector<std::string> expected = {
        "/dev/serial/ttyX0", "/dev/ttyACM1", "/dev/ttyS1",
        "/dev/ttyS2",        "/dev/ttyS10",  "/dev/ttyUSB0",
    };
    EXPECT_EQ(list_hardware_ports(tty.root()), expected);
}

TEST(HardwarePorts, MissingClassDirectoryGivesNothing) {
    EXPECT_TRUE(list_hardware_ports("/nonexistent/zq4-test/class/tty").empty());
}

TEST(ListSerialPorts, NeverListsParallelPorts) {
    for (const std::string& port : list_serial_ports()) {
        const std::string name = fs::path(port).filename().string();
        EXPECT_NE(name.rfind("lp", 0), 0u) << port;
        EXPECT_NE(name.rfind("parport", 0), 0u) << port;
    }
}

}  // namespace
}  // namespace korvane::serial
