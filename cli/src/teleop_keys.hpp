#pragma once

// The keys of terminal teleop, decoded from the bytes a terminal in raw mode sends: arrow keys
// come as escape sequences (ESC [ A, or ESC O A in the terminal's application mode, with
// modifiers as ESC [ 1 ; 5 A), which a read may split anywhere.

#include <string_view>
#include <vector>

namespace zq4ctl {

enum class teleop_key {
    faster,      // Up, w
    slower,      // Down, s
    turn_left,   // Left, a
    turn_right,  // Right, d
    stop,        // space
    quit,        // q, Ctrl-C, Ctrl-D, Ctrl-backslash
    other,       // any other key: counts as a key press, changes nothing
};

class teleop_key_decoder {
  public:
    // Decodes the bytes read, keeping an unfinished escape sequence for the next call.
    std::vector<teleop_key> feed(std::string_view bytes);

  private:
    enum class state { ground, escape, csi, ss3 };
    state state_ = state::ground;
};

}  // namespace zq4ctl
