// A program that drives the chassis on every port it is given and crashes when it gets
// SIGUSR1, with a crash handler of its own that takes its time, as a core dump or a sanitizer's
// report does. For the crash tests of the guardian.
//
// Usage: guardian_crashing_driver CRASH HANDLER PORT...
//   CRASH    segv: a write to address 0 (a fault); abort: std::abort(); raise: raise(SIGSEGV)
//   HANDLER  before: its handler of the five fatal signals is installed before the ports open;
//            on a signal it writes "handler N", sleeps 2 s, writes "handler done" and ends with
//            the signal's default action
//            after: the same, installed after the ports open
//            returns: installed before the ports open; it writes "handler N" and returns, and
//            the program writes "went on" and drives on
// Writes "signals own" once the ports are open when its handler (or the default action) is
// still the one installed for each fatal signal, "signals taken" otherwise; then "driving"
// once the wheels have been told to turn.

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvane/zq4/chassis.hpp"
#include "korvane/zq4/chassis_state.hpp"

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

bool handler_returns = false;

void say(const char* text) {
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text, std::strlen(text));
}

void own_handler(int signal) {
    char line[] = "handler 00\n";
    line[8] = static_cast<char>('0' + signal / 10);
    line[9] = static_cast<char>('0' + signal % 10);
    say(line);
    if (handler_returns) return;
    const timespec two_seconds{2, 0};
    ::nanosleep(&two_seconds, nullptr);
    say("handler done\n");
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void install_own_handler() {
    for (const int s : fatal_signals) ::signal(s, &own_handler);
}

// Whether each fatal signal still has the action this program gave it.
bool signals_own(bool installed) {
    for (const int s : fatal_signals) {
        struct sigaction now {};
        ::sigaction(s, nullptr, &now);
        if ((now.sa_flags & SA_SIGINFO) != 0) return false;
        if (now.sa_handler != (installed ? &own_handler : SIG_DFL)) return false;
    }
    return true;
}

// Out of the sanitizers' sight: the fault is the kernel's, not a report of theirs.
__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void write_nowhere() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string crash = argv[1];
    const std::string handler = argv[2];
    handler_returns = handler == "returns";
    // No core file of the crash in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // SIGUSR1 is waited for below; the chassis's threads inherit the mask.
    sigset_t trigger;
    sigemptyset(&trigger);
    sigaddset(&trigger, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &trigger, nullptr);
    if (handler != "after") install_own_handler();

    std::vector<std::unique_ptr<korvane::zq4::chassis>> chassis;
    for (int n = 3; n < argc; ++n) {
        chassis.push_back(std::make_unique<korvane::zq4::chassis>(argv[n]));
        chassis.back()->set_unlocked(true);
    }
    say(signals_own(handler != "after") ? "signals own\n" : "signals taken\n");
    if (handler == "after") install_own_handler();
    for (const auto& c : chassis) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (c->state() != korvane::zq4::chassis_state::unlocked) {
            if (std::chrono::steady_clock::now() > deadline) return 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Both wheels at 3 rad/s, the target renewed as a driving program does.
    std::thread driver([&] {
        for (;;) {
            for (const auto& c : chassis) c->set_target(3.0, 0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    driver.detach();
    say("driving\n");

    int received = 0;
    ::sigwait(&trigger, &received);
    if (crash == "segv") {
        write_nowhere();
    } else if (crash == "abort") {
        std::abort();
    } else {
        ::raise(SIGSEGV);
    }
    say("went on\n");
    for (;;) ::pause();
}
