#pragma once

// Every signal whose default action ends the process and that arrives from outside (kill, the
// terminal, a closed session, resource limits, a service manager): a program driving the
// chassis catches each of them and stops the wheels before it ends, and the guardian ignores
// them all. POSIX only. Faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) belong to the thread that caused them and are left
// alone; SIGKILL and SIGSTOP cannot be caught.

#include <array>
#include <csignal>

namespace korvane {

inline constexpr std::array fixed_ending_signals{
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls f with every ending signal: the fixed ones, then the real-time signals the C library
// leaves to programs (their default also ends the process).
template <typename F>
void for_each_ending_signal(F&& f) {
    for (int s : fixed_ending_signals) f(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
#endif
}

}  // namespace korvane
