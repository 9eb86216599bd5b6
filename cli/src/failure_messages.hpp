#pragma once

// What zq4ctl tells its user when the SDK reports a failure: the SDK's texts are short and
// name system calls and error numbers; the user needs the port, what went wrong in words and
// what to do about it. One table covers every text the SDK stores; a text the table does not
// know (a newer SDK's) is shown as it is.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq4ctl {

// The message for one SDK failure text. `port` is the port the failing connection is on
// (empty when none is known); a connection failure names its own ports. May hold several
// lines (a scan that found no chassis says why for each port), without a final line feed.
std::string failure_message(std::string_view sdk_text, std::string_view port);

// The words of the chassis going offline under a running program, shared by every command
// that sees it.
std::string offline_message(std::string_view port);

// The SDK's fixed texts that have their own message, for the test that none is missing.
std::vector<std::string_view> translated_sdk_texts();

// For a port that another process holds: "PID 1234 (zq4ctl)", found through the kernel's
// table of file locks; empty when it cannot be told.
std::string port_holder(const std::string& port);

}  // namespace zq4ctl
