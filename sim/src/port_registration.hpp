#pragma once

#include <string>

namespace korvane::sim {

// A symbolic link to a terminal in the per-user ports directory, so that port discovery
// lists it. The link is removed by remove() or on destruction.
class port_registration {
  public:
    port_registration() = default;
    explicit port_registration(const std::string& target);  // throws std::system_error
    ~port_registration();

    port_registration(const port_registration&) = delete;
    port_registration& operator=(const port_registration&) = delete;

    const std::string& link_path() const { return link_path_; }
    void remove();

  private:
    std::string link_path_;
    bool linked_ = false;
};

}  // namespace korvane::sim
