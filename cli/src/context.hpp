#pragma once

// What a command gets to work with.

#include "command_line.hpp"
#include "interrupt.hpp"
#include "progress_bar.hpp"

namespace zq4ctl {

class action_canceller;
class connection;

struct context {
    const command_line& line;
    interrupt_flag& interrupt;
    action_canceller& canceller;
    progress_style style;
    connection* link = nullptr;  // null for commands that do not connect
    bool outcome_ok = true;      // whether the last move succeeded: --json prints it only then
};

}  // namespace zq4ctl
