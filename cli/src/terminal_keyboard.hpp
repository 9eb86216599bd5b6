#pragma once

// The keyboard of the terminal on standard input, key by key, and the terminal on standard
// output for a status line redrawn in place.
//
// Raw mode (no echo, no line editing, Ctrl-C and Ctrl-Z as plain keys) lasts while a
// raw_mode object lives: its destructor puts the terminal's settings back, on a normal end as
// on an exception. For a program about to leave at once from another thread,
// restore_terminal_now puts them back too.

#include <chrono>
#include <memory>
#include <string>

namespace zq4ctl {

class terminal_keyboard {
  public:
    // Null when standard input is not a terminal here; `why_not` then says why.
    static std::unique_ptr<terminal_keyboard> open(std::string& why_not);

    terminal_keyboard(const terminal_keyboard&) = delete;
    terminal_keyboard& operator=(const terminal_keyboard&) = delete;

    class raw_mode {
      public:
        explicit raw_mode(terminal_keyboard& keyboard);  // throws when the terminal refuses
        ~raw_mode();
        raw_mode(const raw_mode&) = delete;
        raw_mode& operator=(const raw_mode&) = delete;
    };

    // Waits up to `timeout` for keys and returns the bytes read, empty when none came. Throws
    // std::runtime_error when the terminal has gone (end of input, hang-up, read error).
    std::string read(std::chrono::milliseconds timeout);

  private:
    terminal_keyboard() = default;
};

// Whether standard output is a terminal, and its width in columns (0 when unknown).
bool output_is_terminal();
int output_columns();

// Puts a terminal left in raw mode back as it was. Any thread; does nothing when none is.
void restore_terminal_now() noexcept;

}  // namespace zq4ctl
