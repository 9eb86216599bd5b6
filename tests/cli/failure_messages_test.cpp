#include "failure_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "error_texts.hpp"

namespace {

namespace text = korvane::api::error_text;
using zq4ctl::failure_message;

TEST(FailureMessages, EverySdkTextHasItsOwnMessage) {
    const auto known = zq4ctl::translated_sdk_texts();
    for (const std::string_view sdk_text : text::fixed) {
        SCOPED_TRACE(std::string(sdk_text));
        EXPECT_NE(std::find(known.begin(), known.end(), sdk_text), known.end());
        EXPECT_NE(failure_message(sdk_text, "ttyUSB0"), sdk_text);
    }
    // A serial port failure becomes words whatever the step.
    const std::string serial = text::serial_port_failure("frobnicate", EIO, 1);
    EXPECT_EQ(failure_message(serial, "ttyUSB0").find("error occurred"), std::string::npos);
}

TEST(FailureMessages, SerialFailuresSayWhatHappenedAndWhatToDo) {
    struct serial_case {
        const char* step;
        int code;
        std::string expected;
    };
    const serial_case cases[] = {
        {"open(...)", ENOENT,
         "ttyUSB7: no such port (No such file or directory); is the adapter plugged in? 'zq4ctl "
         "ports' lists the ports there are"},
        {"open(...)", ENOTTY, "ttyUSB7 is not a serial port (Inappropriate ioctl for device)"},
        {"open(...)", ENODEV, "ttyUSB7 is not a serial port (No such device)"},
        {"open(...)", EACCES, "ttyUSB7: Permission denied; you may not open this port"},
        {"flock(fd, LOCK_EX | LOCK_NB)", EWOULDBLOCK,
         "ttyUSB7 is in use by another program: end that program or choose another port"},
        // Windows: ERROR_ACCESS_DENIED, which a port held by another program gives too.
        {"CreateFileW(...)", 5,
         "ttyUSB7 is in use by another program, or access denied: end that program or choose "
         "another port"},
        {"read", EIO,
         "the chassis stopped answering on ttyUSB7 (cable, power?): Input/output error"},
        {"write", ETIMEDOUT,
         "the chassis stopped answering on ttyUSB7 (cable, power?): Connection timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(failure_message(text::serial_port_failure(c.step, c.code, 99), "ttyUSB7"),
                  c.expected);
    }
}

TEST(FailureMessages, AConnectionFailureSpeaksOfEachPort) {
    const std::string one = std::string("ttyS0") + std::string(text::port_separator) +
                            text::serial_port_failure("open(...)", ENOENT, 12);
    EXPECT_EQ(failure_message(one, ""),
              failure_message(text::serial_port_failure("open(...)", ENOENT, 12), "ttyS0"));

    const std::string two =
        one + "\n/dev/pts/4" + std::string(text::port_separator) + text::not_a_chassis;
    EXPECT_EQ(failure_message(two, ""),
              "no chassis answered on any of the ports tried:\n  " +
                  failure_message(text::serial_port_failure("open(...)", ENOENT, 12), "ttyS0") +
                  "\n  /dev/pts/4: no ZQ4 chassis answered within 1 s (is it switched on and its "
                  "cable on this port?)");
}

TEST(FailureMessages, OfflineAndUnknownTexts) {
    EXPECT_EQ(failure_message(text::critical_error, "/dev/pts/3"),
              "the chassis is offline: port /dev/pts/3 has gone or stopped answering (cable, "
              "power?)");
    // A text of a newer SDK stands as it is.
    EXPECT_EQ(failure_message("something new", "ttyS0"), "something new");
}

}  // namespace
