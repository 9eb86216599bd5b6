#pragma once

#include <string>

namespace korvane::sim {

// A symbolic link to a terminal in the per-user ports directory, so that port discovery
// lists it: zq4-sim-<pid>-<n>, and where a name is given, a link of that name to it (port
// discovery lists the name instead). The links are removed by remove() or on destruction; a
// given name only unless another registration has taken it since.
class port_registration {
  public:
    port_registration() = default;
    // An empty name picks a name of its own; a given name replaces a link of that name.
    // Throws std::system_error (EINVAL for a name that is not a plain file name).
    explicit port_registration(const std::string& target, const std::string& name = {});
    ~port_registration();

    port_registration(const port_registration&) = delete;
    port_registration& operator=(const port_registration&) = delete;

    // The name given, else the link of its own name.
    const std::string& link_path() const { return link_path_; }
    void remove();

  private:
    std::string link_path_;
    std::string own_path_;
    bool linked_ = false;
};

}  // namespace korvane::sim
