#pragma once

// A hint for a port that exists but may not be opened: which group owns it and how to join.

#include <string>

namespace korvane::apps {

// For a port this user may not open: the group that owns it and the command that adds the user
// to that group, in one line. Empty when that would not help.
std::string permission_hint(const std::string& port);

}  // namespace korvane::apps
