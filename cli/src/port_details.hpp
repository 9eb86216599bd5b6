#pragma once

// The text 'zq4ctl ports --verbose' prints for one port.

#include <korvane/zq4.hpp>

#include <string>

namespace zq4ctl {

// Adapters whose latency timer is above this hold received bytes long enough to slow the
// chassis's control step.
inline constexpr int latency_timer_limit_ms = 2;

// The port's name on the first line, then one indented "key: value" line for each thing known
// about it, and a warning line where its latency timer slows the link. Ends with a line feed.
std::string port_details(const korvane::zq4::port_description& port);

}  // namespace zq4ctl
