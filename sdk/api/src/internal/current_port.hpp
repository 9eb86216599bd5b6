#pragma once

#include <string>

namespace korvane::api {

// The port name of the chassis in the slot, "" when there is none. The returned pointer stays
// valid for the life of the process: every name ever set is kept, once per distinct name, so
// a reader racing with a change sees either the old or the new name, never freed memory.
const char* current_port() noexcept;
void set_current_port(const std::string& name);

}  // namespace korvane::api
