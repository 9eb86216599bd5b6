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
        std::fputs(zq4ros::usage_text, stdout);
        return 0;
    }

    // SIGINT and SIGTERM are read from a descriptor by the driver's loop; blocked here, before
    // any thread starts, so that no other thread takes them. A shell may start a background
    // job with SIGINT ignored: it still ends this program.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    const int signal_fd = signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signal_fd < 0) {
        std::perror("zq4-ros: signalfd");
        return 1;
    }
    bool stop = false;
    const auto stop_requested = [&] {
        signalfd_siginfo info{};
        while (!stop && ::read(signal_fd, &info, sizeof info) == sizeof info) stop = true;
        return stop;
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
    return 0;
}
