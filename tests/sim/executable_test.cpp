// zq4-sim as a program: prints its port, runs until SIGINT or SIGTERM, cleans up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "pty_client.hpp"
#include "serial/list_serial_ports.hpp"

// POSIX leaves this declaration to the program; the constructor below passes it to posix_spawn, so
// the simulator runs with the environment of the test.
extern char** environ;

namespace {

namespace sim = korvane::sim;
namespace frames = sim::testing::frames;
using namespace std::chrono_literals;
using sim::testing::pty_client;

// zq4-sim started with the given arguments, stdout and stderr read through pipes.
class program {
  public:
    // Starts the child at once. Both pipes exist before the spawn, so output written early waits
    // in them until a test reads it.
    explicit program(std::vector<std::string> args) {
        // The path of the executable becomes argv[0], which is also the path that posix_spawn
        // runs.
        args.insert(args.begin(), ZQ4_SIM_EXECUTABLE);
        int out[2], err[2];
        // Close-on-exec keeps the pipe ends out of the started program, and out of a second one
        // started while the first still runs. Otherwise a foreign copy of a write end could hold
        // off the end of file.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made as descriptors 1 and 2 do not carry the close-on-exec flag, so they are
        // what the child keeps of the pipes.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must stay unchanged until
        // posix_spawn has returned.
        for (auto& a : args) argv.push_back(a.data());
        // argv has to end with a null pointer, as exec reads up to it.
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself instead of setting errno. Hence rc is kept
        // and looked at only after the descriptors are dealt with.
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent must give up its write ends as well: all_output and all_errors read until end
        // of file, which comes only when no write end is open.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("posix_spawn");
    }

    ~program() {
        // A program that a failed assertion left running is killed and reaped here. Once wait()
        // has stored an exit code, the pid is released and may belong to another process, so it
        // must not be signalled any more.
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // One line of standard output, without its line feed; empty at the end or on time-out.
    std::optional<std::string> line(std::chrono::milliseconds timeout = 3000ms) {
        // One deadline covers the whole call, however many reads a line takes.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The buffer is searched before any read, since one read may bring several lines.
            // After "a\nb\n" the first call returns "a" and the next returns "b" without touching
            // the pipe.
            if (const auto nl = out_buf_.find('\n'); nl != std::string::npos) {
                std::string l = out_buf_.substr(0, nl);
                out_buf_.erase(0, nl + 1);
                return l;
            }
            // The cast cuts down to whole milliseconds, so 0.4 ms left counts as 0 and ends the
            // call. poll therefore never gets a negative time-out, which would make it wait
            // forever.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // Both a time-out and an interrupted poll go back to the top, where the deadline
            // decides.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            // Text without a final line feed is not returned as a line; it stays in out_buf_,
            // where all_output still finds it.
            if (n <= 0) return std::nullopt;
            out_buf_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Returns what line() has read but not handed out, followed by the rest of the pipe. It blocks
    // until end of file, so call it once the program has ended or is sure to end.
    std::string all_output() {
        std::string s = out_buf_;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    // Blocks until end of file like all_output, but has no buffer to start from because line()
    // reads standard output only.
    std::string all_errors() {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(err_, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // The exit code, or nothing if the program is still running after the time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = 3000ms) {
        // The child is polled every 5 ms instead of waited for in a blocking call, so a simulator
        // that ignores its signal fails the test and does not hang it.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The status of a child can be collected only once. The stored code answers later calls
        // and also tells the destructor that there is nothing left to kill.
        while (!exit_code_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // Death by a signal is mapped to 128 plus its number, as shells do: SIGKILL,
                // number 9, gives 137. A program that itself exits with 137 looks the same.
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(5ms);
        }
        return exit_code_;
    }

  private:
    // Stays -1 until the spawn fills it in; the destructor signals only a pid above 0.
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    // Bytes read from the pipe beyond the last line handed out.
    std::string out_buf_;
    // Empty until wait() has reaped the child, and never changed after that.
    std::optional<int> exit_code_;
};

// Uses lstat, which looks at the link itself, so a link whose terminal is gone still counts as
// existing.
bool link_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// One signal and the code that program::wait must report for it. SIGINT and SIGTERM are an orderly
// stop with 0; the others give 128 plus the signal number.
struct ending_signal {
    const char* name;
    int signal;
    int exit_code;
};

class Signals : public ::testing::TestWithParam<ending_signal> {};

// Whatever signal ends the simulator, short of SIGKILL, its registration goes with it: a link
// left behind would lead a later scan to whatever terminal gets its number next.
TEST_P(Signals, PrintsItsPortsAnswersAndCleansUpOnTheSignal) {
    // A crash ends in a core dump, which the test does not want.
    rlimit no_core{0, 0};
    // The child inherits the limit, so it has to be set before the program starts.
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    program p({"--quiet"});
    // With registration on, the first line is the link and the second is the terminal it points
    // to.
    const auto link = p.line();
    const auto pty = p.line();
    ASSERT_TRUE(link && pty);
    // Cuts the link at its last slash, which leaves the directory to compare.
    EXPECT_EQ(link->substr(0, link->rfind('/')), korvane::serial::ports_directory());
    // readlink adds no terminating zero. The zeroed array and the size less one make sure that one
    // follows.
    char target[256] = {};
    ASSERT_GT(::readlink(link->c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), *pty);
    {
        // The inner block ends the client before the signal is sent. Talking through the link, not
        // the terminal's own path, shows that the link is usable.
        pty_client line(*link);
        // A state request is answered by three nodes: the two drive nodes and the steering node.
        EXPECT_EQ(line.ask(frames::state_request(), 3).size(), 3u);
    }
    p.signal(GetParam().signal);
    // Waiting comes before the link check: only after the exit is the clean-up certain to be over.
    EXPECT_EQ(p.wait(), GetParam().exit_code);
    EXPECT_FALSE(link_exists(*link));
}

// The last argument turns each name into a test suffix, so names must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stop, Signals,
    ::testing::Values(ending_signal{"sigint", SIGINT, 0}, ending_signal{"sigterm", SIGTERM, 0},
                      ending_signal{"sighup", SIGHUP, 128 + SIGHUP},
                      ending_signal{"sigquit", SIGQUIT, 128 + SIGQUIT},
                      ending_signal{"sigusr1", SIGUSR1, 128 + SIGUSR1},
                      ending_signal{"sigalrm", SIGALRM, 128 + SIGALRM},
                      ending_signal{"realtime", SIGRTMIN + 1, 128 + SIGRTMIN + 1},
                      ending_signal{"crash", SIGSEGV, 128 + SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixed name leads through the simulator's own link; a crash takes both away.
TEST(Executable, FixedNameAndItsLinkGoOnACrash) {
    rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    // The process id keeps test programs that run at the same time from using the same port name.
    const std::string name = "zq4-sim-test-crash-" + std::to_string(::getpid());
    program p({"--quiet", "--port-name", name});
    const auto link = p.line();
    // The second call to line() takes the terminal's line off the output; its text is not needed
    // here.
    ASSERT_TRUE(link && p.line());
    EXPECT_EQ(*link, korvane::serial::ports_directory() + "/" + name);
    char own[256] = {};
    ASSERT_GT(::readlink(link->c_str(), own, sizeof own - 1), 0);
    // The fixed name holds a bare file name, relative to the ports directory, so the directory has
    // to be put in front. The chain is fixed name, own link, terminal.
    const std::string own_link = korvane::serial::ports_directory() + "/" + own;
    ASSERT_TRUE(link_exists(own_link));
    p.signal(SIGSEGV);
    EXPECT_EQ(p.wait(), 128 + SIGSEGV);
    EXPECT_FALSE(link_exists(*link));
    EXPECT_FALSE(link_exists(own_link));
}

// SIGKILL leaves the link. The next pseudo-terminal opened gets the same number (the lowest
// free one), but the link is not listed: its process no longer holds the terminal.
TEST(Executable, LinkOfAKilledSimulatorIsNotListed) {
    program p({"--quiet"});
    const auto link = p.line();
    const auto pty = p.line();
    ASSERT_TRUE(link && pty);
    // Scans anew on every call, so the same check can be repeated as the situation changes.
    const auto listed = [&link] {
        const auto ports = korvane::serial::list_serial_ports();
        return std::find(ports.begin(), ports.end(), *link) != ports.end();
    };
    // Shows that the scan does find the link while the simulator lives. Without this, the negative
    // checks below would also pass if it were never listed.
    ASSERT_TRUE(listed());
    p.signal(SIGKILL);
    // Waits until the process is really gone, and with it its hold on the terminal.
    EXPECT_EQ(p.wait(), 128 + SIGKILL);
    ASSERT_TRUE(link_exists(*link));
    EXPECT_FALSE(listed());

    // Another program's terminal, most likely under the old number (other programs on the
    // machine may take it first): a process of the same user holds it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The other side of a new pseudo-terminal can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    EXPECT_FALSE(listed());
    // The next simulator clears it away.
    program next({"--quiet"});
    // The first line of output tells that the new simulator has registered, so the old link can be
    // checked without a further wait.
    ASSERT_TRUE(next.line());
    EXPECT_FALSE(link_exists(*link));
    ::close(master);
}

TEST(Executable, WithoutRegistrationPrintsTheTerminalOnly) {
    program p({"--no-register", "--quiet"});
    // Without registration there is no link line, and the terminal comes first.
    const auto pty = p.line();
    ASSERT_TRUE(pty);
    // rfind with position 0 tries only the very start, which makes this a prefix test.
    EXPECT_EQ(pty->rfind("/dev/pts/", 0), 0u) << *pty;
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    // The program has ended, so this reads to the end of file and shows that the terminal's path
    // was the only output.
    EXPECT_EQ(p.all_output(), "");
}

// Extra arguments, the request to send and the number of frames that must come back.
struct option_case {
    const char* name;
    std::vector<std::string> args;
    korvane::can::frame request;
    std::size_t replies;
};

class Options : public ::testing::TestWithParam<option_case> {};

TEST_P(Options, FaultOptionsChangeTheAnswers) {
    auto args = GetParam().args;
    args.push_back("--no-register");
    program p(args);
    const auto pty = p.line();
    ASSERT_TRUE(pty);
    pty_client line(*pty);
    // Asks for one frame more than expected, so that a surplus reply is caught too. For the silent
    // case this means waiting 300 ms for a single frame that must not come.
    const auto got = line.ask(GetParam().request, GetParam().replies + 1, 300ms);
    EXPECT_EQ(got.size(), GetParam().replies);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

// The long case gives many options at once and then expects the usual two encoder replies, still
// well inside the 300 ms despite the 20 ms delay. It also covers the ways to write a stuck state:
// a word, a hexadecimal and a decimal number.
INSTANTIATE_TEST_SUITE_P(
    Faults, Options,
    ::testing::Values(
        option_case{"none", {}, frames::state_request(), 3},
        option_case{"silent", {"--silent"}, frames::state_request(), 0},
        option_case{"only_drive_nodes", {"--only-drive-nodes"}, frames::state_request(), 2},
        option_case{"no_state_replies", {"--no-state-replies"}, frames::state_request(), 0},
        option_case{"stop_answering", {"--stop-answering-after=0"}, frames::encoder_request(), 0},
        option_case{"delay_and_geometry",
                    {"--reply-delay-ms",
                     "20",
                     "--width",
                     "0.5",
                     "--length",
                     "0.3",
                     "--wheel-radius",
                     "0.08",
                     "--max-wheel-acceleration",
                     "5",
                     "--steering-rate",
                     "2",
                     "--seed",
                     "3",
                     "--corruption-rate",
                     "0",
                     "--stuck-left",
                     "unlocked",
                     "--stuck-right",
                     "0xff",
                     "--stuck-steering",
                     "2",
                     "--status-interval",
                     "0.05"},
                    frames::encoder_request(),
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Executable, StuckAndSteeringOptionsShowInTheReplies) {
    program p({"--no-register", "--quiet", "--steering-index-1", "--stuck-right", "unlocked"});
    const auto pty = p.line();
    ASSERT_TRUE(pty);
    pty_client line(*pty);
    const auto got = line.ask(frames::state_request(), 3);
    ASSERT_EQ(got.size(), 3u);
    // Replies come in the order left, right, steering. The left node is untouched and reports
    // 0xFF, locked; the right one is stuck at 1, unlocked; the steering node answers under index
    // 1.
    EXPECT_EQ(korvane::can::read_u8(got[0].data()), 0xFF);
    EXPECT_EQ(korvane::can::read_u8(got[1].data()), 1);
    EXPECT_EQ(korvane::can::node_index(got[2].data()), 1);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

TEST(Executable, StatusLinesFollowThePorts) {
    program p({"--no-register", "--status-interval", "0.05"});
    // The terminal's line has to be taken first, as status lines come after it.
    ASSERT_TRUE(p.line());
    const auto status = p.line(2000ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("x=", 0), 0u) << *status;
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 0);
}

TEST(Executable, HangUpOptionClosesTheLineButKeepsRunning) {
    program p({"--no-register", "--quiet", "--hang-up-after", "0.2"});
    const auto pty = p.line();
    ASSERT_TRUE(pty);
    pty_client line(*pty);
    pollfd fd{line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 3000), 1);
    // poll reports POLLHUP even though only POLLIN was asked for.
    EXPECT_NE(fd.revents & POLLHUP, 0);
    // An empty result means the process is still running after 100 ms: the line was closed, not
    // the program.
    EXPECT_FALSE(p.wait(100ms));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

TEST(Executable, HelpExplainsEveryOption) {
    program p({"--help"});
    EXPECT_EQ(p.wait(), 0);
    // The text stays in the pipe after the program has ended, so it can be read after the wait.
    const std::string help = p.all_output();
    for (const char* option : {"--no-register",
                               "--quiet",
                               "--status-interval",
                               "--help",
                               "--width",
                               "--length",
                               "--wheel-radius",
                               "--max-wheel-acceleration",
                               "--steering-rate",
                               "--silent",
                               "--only-drive-nodes",
                               "--steering-index-1",
                               "--no-state-replies",
                               "--corruption-rate",
                               "--reply-delay-ms",
                               "--stuck-left",
                               "--stuck-right",
                               "--stuck-steering",
                               "--stop-answering-after",
                               "--hang-up-after",
                               "--seed"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

class BadArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

// Bad usage ends with status 2 and a message on standard error. Standard output stays empty, so a
// script that reads the port from there gets no false one.
TEST_P(BadArguments, AreRefusedWithUsageStatus) {
    program p(GetParam());
    EXPECT_EQ(p.wait(), 2);
    EXPECT_EQ(p.all_output(), "");
    EXPECT_NE(p.all_errors().find("zq4-sim: "), std::string::npos);
}

// Covers an unknown option, a missing value, text or nan for a number, values out of range (256
// does not fit a byte, a rate ends at 1), a value given to a plain switch, and port names that are
// no single file name.
INSTANTIATE_TEST_SUITE_P(Usage, BadArguments,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"--width"},
                                           std::vector<std::string>{"--width", "wide"},
                                           std::vector<std::string>{"--width", "-1"},
                                           std::vector<std::string>{"--corruption-rate", "1.5"},
                                           std::vector<std::string>{"--stuck-left", "256"},
                                           std::vector<std::string>{"--reply-delay-ms", "nan"},
                                           std::vector<std::string>{"--quiet=yes"},
                                           std::vector<std::string>{"--port-name", "a/b"},
                                           std::vector<std::string>{"--port-name", ".."},
                                           std::vector<std::string>{"--port-name", ""}));

TEST(PortNameOption, ARestartedSimulatorComesBackUnderTheSameName) {
    const std::string name = "zq4-sim-test-restart-" + std::to_string(::getpid());
    // Kept outside the block, as it is compared with the link of the second simulator.
    std::string first_link;
    {
        program p({"--quiet", "--port-name", name});
        const auto link = p.line();
        ASSERT_TRUE(link && p.line());
        EXPECT_EQ(*link, korvane::serial::ports_directory() + "/" + name);
        first_link = *link;
        p.signal(SIGTERM);
        EXPECT_EQ(p.wait(), 0);
        EXPECT_FALSE(link_exists(first_link));
    }
    program again({"--quiet", "--port-name", name});
    // An optional compared with a string is unequal when empty, so a missing line fails here as
    // well.
    EXPECT_EQ(again.line(), first_link);
    const auto pty = again.line();
    ASSERT_TRUE(pty);
    // Connects by the path the first simulator had, as a client with a fixed setting would, and
    // must reach the second one.
    pty_client line(first_link);
    EXPECT_EQ(line.ask(frames::angle_request(), 1).size(), 1u);
    again.signal(SIGINT);
    EXPECT_EQ(again.wait(), 0);
}

}  // namespace
