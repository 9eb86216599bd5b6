#include "permission_hint.hpp"

namespace korvane::apps {

// Ports on Windows have no owning group to join.
std::string permission_hint(const std::string&) {
    return {};
}

}  // namespace korvane::apps
