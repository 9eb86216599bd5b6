// Registration under a fixed port name: a restarted simulator comes back under the same name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "korvane/sim/simulator.hpp"
#include "serial/list_serial_ports.hpp"

namespace {

namespace sim = korvane::sim;

sim::options named(const std::string& name) {
    sim::options o;
    o.port_name = name;
    return o;
}

std::string target_of(const std::string& link) {
    char buffer[256] = {};
    const auto n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string{} : std::string(buffer, static_cast<std::size_t>(n));
}

TEST(PortName, ANewSimulatorTakesTheNameOverAndTheOldOneLeavesItsLinkAlone) {
    const std::string name = "zq4-sim-test-name-" + std::to_string(::getpid());
    auto first = std::make_unique<sim::simulator>(named(name));
    const std::string link = first->registered_path();
    EXPECT_EQ(link, korvane::serial::ports_directory() + "/" + name);
    EXPECT_EQ(target_of(link), first->port_path());

    // The first one is still running (or was killed and left its link): the name moves on.
    sim::simulator second(named(name));
    EXPECT_EQ(second.registered_path(), link);
    EXPECT_EQ(target_of(link), second.port_path());

    first.reset();
    EXPECT_EQ(target_of(link), second.port_path());
    second.stop();
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(PortName, NamesThatAreNoPlainFileNamesAreRefused) {
    for (const std::string name : {"a/b", ".", "..", "../escape"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(sim::simulator s(named(name)), std::system_error);
    }
}

}  // namespace
