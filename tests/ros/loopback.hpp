#pragma once

// Keeps every DDS packet of the tests on this machine. Called at the start of the test
// program, before any thread: as root, the program moves into a network namespace of its own
// that has only the loopback interface (and so do the drivers it starts); in any case
// CYCLONEDDS_URI binds Cyclone DDS to the loopback interface, multicast off, with 127.0.0.1
// as the only peer, and traces each participant's network set-up for the isolation check.

#include <cstdint>
#include <string>

namespace zq4ros_test {

enum class isolation { private_namespace, loopback_configuration };

void isolate_network();

isolation network_isolation();
// The domain the tests use (also set as ROS_DOMAIN_ID): 0 in a namespace of our own, else
// one picked from the process id, away from other test programs running at the same time.
std::uint32_t test_domain();
// The directory of the configuration and the participants' trace files.
const std::string& trace_directory();

}  // namespace zq4ros_test
