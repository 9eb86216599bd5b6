#pragma once

// The driver's state as diagnostic_msgs/msg/DiagnosticArray: one status for the chassis and
// its commands.

#include <korvane/zq4.hpp>

#include <array>
#include <cstdint>
#include <string>

#include "diagnostic_msgs.h"

namespace zq4ros {

struct diagnostic_report {
    korvane::zq4::chassis_state state = korvane::zq4::chassis_state::offline;
    std::string port;  // empty when none is connected
    std::uint64_t commands_received = 0;
    std::uint64_t commands_refused = 0;
    std::string last_failure;  // the latest connection failure, empty when none
    std::string command_type;  // the ROS type the driver takes on its command topic
    // What stops commands from arriving (publishers of another type), with the remedy; empty
    // when nothing. Raises the level to WARN at least.
    std::string command_problem;
    std::string security;  // whether DDS Security is on, and the enclave
};

// Owns the texts the message points to; neither copied nor moved.
class diagnostics_message {
  public:
    diagnostics_message(const diagnostic_report& report, builtin_interfaces_msg_dds__Time_ stamp);
    diagnostics_message(const diagnostics_message&) = delete;
    diagnostics_message& operator=(const diagnostics_message&) = delete;

    const diagnostic_msgs_msg_dds__DiagnosticArray_& message() const { return array_; }

  private:
    static constexpr std::size_t value_count = 8;

    std::string name_ = "zq4-ros: chassis";
    std::string message_;
    std::string hardware_id_;
    std::string empty_;
    std::array<std::string, value_count> keys_;
    std::array<std::string, value_count> values_;
    std::array<diagnostic_msgs_msg_dds__KeyValue_, value_count> pairs_{};
    diagnostic_msgs_msg_dds__DiagnosticStatus_ status_{};
    diagnostic_msgs_msg_dds__DiagnosticArray_ array_{};
};

}  // namespace zq4ros
