#pragma once

#include <string>

namespace korvane::sim {

// A pseudo-terminal pair in raw mode. The simulator works the master side; the slave side
// is the serial port a client opens. One slave descriptor stays open inside, so the master
// does not see a hang-up while no client is connected.
class pseudo_terminal {
  public:
    pseudo_terminal();  // throws std::system_error
    ~pseudo_terminal();

    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    bool is_open() const { return master_ >= 0; }

    // Closes both sides held here; a client still holding the slave then sees a hang-up.
    void close();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

}  // namespace korvane::sim
