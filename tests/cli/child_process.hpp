#pragma once

// The shared child-process helper under the names the client's tests use, and zq4ctl itself
// as the child.

#include <chrono>
#include <string>
#include <vector>

#include "zq4_test/child_process.hpp"

namespace zq4ctl_test {

using zq4_test::child_io;
using zq4_test::child_outcome;
using zq4_test::child_process;

// Runs zq4ctl with `arguments` to its end.
child_outcome run_zq4ctl(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const child_io& io = {});

}  // namespace zq4ctl_test
