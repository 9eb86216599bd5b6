#pragma once

// What a program tells its user when the SDK reports a failure. The SDK's texts are short and
// name system calls and error numbers; the user needs the port, what went wrong in words and
// what to do about it. The message follows from the failure's code, never from its text; a
// code this program does not know (a newer SDK's) shows the SDK's text as it is.

#include <korvane/zq4.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace korvane::apps {

// An SDK failure as the result interface gives it.
struct sdk_failure {
    std::string text;
    zq4::error code = zq4::error::none;
    int system_error = 0;
    std::string port;
    std::vector<zq4::port_failure> tried;
};

template <typename Result>
sdk_failure failure_of(const Result& r) {
    return {r.error_info, r.code, r.system_error, r.port, r.tried};
}

// The message for one SDK failure. `port` is the port the failing connection is on (empty
// when none is known); a failure that names its own port uses that one. May hold several lines
// (a scan that found no chassis says why for each port), without a final line feed.
std::string failure_message(const sdk_failure& failure, std::string_view port);

// The words of the chassis going offline under a running program, shared by every command
// that sees it.
std::string offline_message(std::string_view port);

}  // namespace korvane::apps
