#include "library_lifetime.hpp"

namespace korvane::api {

// dlclose runs the destructors with no lock that a thread needs to end: the chassis is
// destroyed as usual, its wheels stopped and its threads joined.
void keep_loaded() noexcept {}

}  // namespace korvane::api
