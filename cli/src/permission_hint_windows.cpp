#include "permission_hint.hpp"

namespace zq4ctl {

// Ports on Windows have no owning group to join.
std::string permission_hint(const std::string&, const std::vector<std::string>&) {
    return {};
}

}  // namespace zq4ctl
