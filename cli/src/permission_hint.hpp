#pragma once

// A hint for a port that exists but may not be opened: which group owns it and how to join.

#include <string>
#include <vector>

namespace zq4ctl {

// For an SDK failure text that reports a permission error (code 13), one line about the first
// of `ports` that this user may not open: the group that owns it and the command that adds the
// user to that group. Empty when none applies.
std::string permission_hint(const std::string& sdk_message, const std::vector<std::string>& ports);

}  // namespace zq4ctl
