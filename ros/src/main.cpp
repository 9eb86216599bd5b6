// zq4-ros: a ROS 2 base driver for the ZQ4 chassis on Cyclone DDS.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <korvane/sim/simulator.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "driver.hpp"
#include "korvane/common/ending_signals.hpp"
#include "options.hpp"

int main(int argc, char** argv) {
    zq4ros::options o;
    try {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        o = zq4ros::parse_options(arguments, std::getenv("ROS_DOMAIN_ID"));
    } catch (const zq4ros::usage_error& e) {
        std::fprintf(stderr, "zq4-ros: %s\nTry 'zq4-ros --help'.\n", e.what());
        return 2;
    }
    if (o.help) {
        std::fputs(zq4ros::usage_text().c_str(), stdout);
        return 0;
    }

    // Every signal that would end the program (SIGINT, SIGTERM, a closed session's SIGHUP,
    // SIGQUIT, SIGUSR1, the real-time signals, ...) is read from a descriptor by the driver's
    // loop, which then stops and locks the chassis; blocked here, before any thread starts, so
    // that no other thread takes them. A signal ignored by whoever started the program stays
    // ignored (nohup), except SIGTERM and SIGINT: a shell may start a background job with
    // SIGINT ignored, and it still ends this program.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    korvane::for_each_ending_signal([&](int s) {
        struct sigaction previous {};
        ::sigaction(s, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN && s != SIGTERM && s != SIGINT) return;
        std::signal(s, SIG_DFL);
        sigaddset(&stop_signals, s);
    });
    std::signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    const int signal_fd = signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signal_fd < 0) {
        std::perror("zq4-ros: signalfd");
        return 1;
    }
    int stop_signal = 0;  // the first signal that asked to stop
    const auto stop_requested = [&] {
        signalfd_siginfo info{};
        while (stop_signal == 0 && ::read(signal_fd, &info, sizeof info) == sizeof info) {
            stop_signal = static_cast<int>(info.ssi_signo);
        }
        return stop_signal != 0;
    };

    try {
        std::unique_ptr<korvane::sim::simulator> sim;
        std::string port = o.port;
        if (o.sim) {
            korvane::sim::options sim_options;
            sim_options.register_port = false;
            sim = std::make_unique<korvane::sim::simulator>(sim_options);
            port = sim->port_path();
        }
        zq4ros::run_driver(o, port, stop_requested);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zq4-ros: %s\n", e.what());
        return 1;
    }
    ::close(signal_fd);
    // SIGINT and SIGTERM are the ordinary ways to end a driver: a clean end. Any other signal
    // is reported in the exit code, as the shell reports a program it ended.
    if (stop_signal == 0 || stop_signal == SIGINT || stop_signal == SIGTERM) return 0;
    return 128 + stop_signal;
}
