#pragma once

#include <string>
#include <string_view>

namespace korvane::serial {

// A port registered in the ports directory is a symbolic link named "<label>-<pid>-<n>" (for
// example zq4-sim-4711-1): the process that registered it, then a number of the process's own
// choosing. The link points to the terminal, or, as a stable alias, to the name of such a link
// in the same directory.
//
// A registration outlives its process when that process is killed, and the terminal it points
// to is handed to the next program that asks for one. So a link counts only while its process
// is alive, belongs to this user and still provides the terminal: holds the master side of a
// pseudo-terminal, or the device itself for any other terminal. A process that merely has the
// slave side open (a shell, a program reading it as its standard input) does not count.

// The process id in a registered link's name, or 0 when the name has another form.
long registration_pid(std::string_view name) noexcept;

// True while the link `name` in `directory` is a live registration, as above. An alias is
// live while the link it names is.
bool is_live_registration(const std::string& directory, const std::string& name) noexcept;

// The name an alias in `directory` points to, or empty when `name` is no alias.
std::string alias_target(const std::string& directory, const std::string& name);

}  // namespace korvane::serial
