// Registration under a fixed port name: a restarted simulator comes back under the same name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "korvane/sim/simulator.hpp"
#include "serial/list_serial_ports.hpp"
#include "serial/serial_port.hpp"

namespace {

namespace sim = korvane::sim;

sim::options named(const std::string& name) {
    sim::options o;
    o.port_name = name;
    return o;
}

// Where the name leads in the end: the name is an alias of the simulator's own link.
std::string target_of(const std::string& link) {
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string target = resolved;
    std::free(resolved);
    return target;
}

bool listed(const std::string& port) {
    const auto ports = korvane::serial::list_serial_ports();
    return std::find(ports.begin(), ports.end(), port) != ports.end();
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

// Scans list the name in place of the simulator's own link, and only while the simulator
// holds its terminal.
TEST(PortName, ScansListTheNameWhileItsSimulatorRuns) {
    const std::string name = "zq4-sim-test-listed-" + std::to_string(::getpid());
    sim::options o = named(name);
    sim::simulator s(o);
    const std::string link = s.registered_path();
    const std::string directory = link.substr(0, link.rfind('/') + 1);
    const std::string own = directory + [&] {
        char buffer[256] = {};
        const auto n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
        return std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }();
    EXPECT_TRUE(listed(link));
    EXPECT_FALSE(listed(own));

    s.hang_up();  // the line is gone, the simulator still runs
    EXPECT_FALSE(listed(link));
    EXPECT_FALSE(listed(own));
}

TEST(PortName, NamesThatAreNoPlainFileNamesAreRefused) {
    for (const std::string name : {"a/b", ".", "..", "../escape"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(sim::simulator s(named(name)), std::system_error);
    }
}

// The SDK opens a registered port by its bare name, as it opens ttyUSB0 under /dev: a program
// given the name a simulator was started with finds it, and nothing once the simulator has gone.
TEST(PortName, TheSdkOpensARegisteredPortByItsName) {
    const std::string name = "zq4-sim-test-open-" + std::to_string(::getpid());
    auto s = std::make_unique<sim::simulator>(named(name));
    { korvane::serial::serial_port by_name(name); }
    // The simulator's own registered name opens as well.
    const std::string link = s->registered_path();
    char own[256] = {};
    ASSERT_GT(::readlink(link.c_str(), own, sizeof own - 1), 0);
    { korvane::serial::serial_port by_own_name(own); }
    s.reset();
    try {
        korvane::serial::serial_port gone(name);
        FAIL() << "opened a name whose simulator has gone";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("when open(...) with code 2\n"), std::string::npos)
            << e.what();
    }
}

}  // namespace
