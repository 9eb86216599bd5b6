// The process-wide pieces behind the flat functions, tested directly: the chassis slot while
// it is being exchanged, the boundary that turns failures into texts, the registry's take,
// and the current port text.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "internal/chassis_slot.hpp"
#include "internal/current_port.hpp"
#include "internal/error_registry.hpp"
#include "internal/invoke_with_handler.hpp"

namespace api = korvane::api;
namespace zq4 = korvane::zq4;

// Everything here goes through the process-wide slot, so the test needs it to hold no chassis when
// it starts: the null expectations at the end depend on that.
TEST(ChassisSlot, HeldExclusivelyIsBusyAndEmptyIsNull) {
    auto& slot = api::the_chassis_slot();
    const auto use = [](zq4::chassis&) { return 1; };
    {
        std::unique_lock exchanging(slot.mutex);
        // Users are refused at once, without waiting for the exchange.
        std::string message;
        // The call runs on a second thread because this one owns the mutex, and trying a standard
        // mutex again from its owner is undefined. Joining before the check makes the write to
        // message visible here.
        std::thread([&] {
            try {
                api::with_chassis(use);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        }).join();
        EXPECT_EQ(message, "pointer is busy");
        api::failure_record failure;
        // The same refusal through the boundary: no exception reaches the thread function, which
        // would end the process. The returned id leads to the stored record instead, with a code
        // beside the text.
        std::thread([&] { failure = api::take_error_info(api::invoke_with_handler(use)); }).join();
        EXPECT_EQ(failure.text, "pointer is busy");
        EXPECT_EQ(failure.code, zq4::error::pointer_is_busy);
    }
    // This must come after the block above, whose end releases the mutex. While it was held, the
    // answer would be busy, whatever the slot contained.
    const api::failure_record empty = api::take_error_info(api::invoke_with_handler(use));
    EXPECT_EQ(empty.text, "pointer is null");
    EXPECT_EQ(empty.code, zq4::error::pointer_is_null);
    EXPECT_EQ(api::exchange_chassis(nullptr), nullptr);
}

TEST(Boundary, EveryFailureLeavesATextAndACode) {
    struct not_a_std_exception {};
    // An empty text means no failure in the registry, so storing this what() unchanged would make
    // the failure look like success.
    struct silent_failure : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    // store_current_failure gets only the id and finds the exception as the one being handled, so
    // it has to be called inside the catch block. Each call takes a fresh id, which keeps the
    // records apart.
    const auto failing = [](auto thrown) {
        const api::handler_t id = api::next_handler();
        try {
            throw thrown;
        } catch (...) {
            api::store_current_failure(id);
        }
        return api::take_error_info(id);
    };
    const api::failure_record own =
        failing(korvane::failure(zq4::error::port_failed, "multi\nline", 5, "/dev/ttyUSB3"));
    EXPECT_EQ(own.text, "multi\nline");
    EXPECT_EQ(own.code, zq4::error::port_failed);
    EXPECT_EQ(own.system_error, 5);
    EXPECT_EQ(own.port, "/dev/ttyUSB3");
    EXPECT_EQ(failing(korvane::failure(zq4::error::undefined_id)).text, "undefined id");
    // Whatever else escapes is an unknown error, with its message where it has one.
    const api::failure_record other = failing(std::runtime_error("out of threads"));
    EXPECT_EQ(other.text, "out of threads");
    EXPECT_EQ(other.code, zq4::error::unknown_error);
    // Three cases with no usable message: a class outside std::exception, an empty what() and a
    // plain int. The 42 must not turn up as a code.
    for (const auto& unknown :
         {failing(not_a_std_exception{}), failing(silent_failure{}), failing(42)}) {
        EXPECT_EQ(unknown.text, "unknown error");
        EXPECT_EQ(unknown.code, zq4::error::unknown_error);
    }
}

TEST(ErrorRegistry, TakeCopiesAndErasesAndEmptyTextErases) {
    const api::handler_t id = api::next_handler();
    api::set_error_info(id, zq4::error::not_finite);
    // The second record replaces the first under the same id, so not_finite is gone from here on.
    api::set_error_info(id, {"two ports",
                             zq4::error::no_chassis_found,
                             0,
                             {},
                             {{"ttyS0", zq4::error::port_unavailable, 2},
                              {"ttyS1", zq4::error::not_a_chassis, 0}}});
    EXPECT_STREQ(api::get_error_info(id), "two ports");
    EXPECT_EQ(api::get_error_code(id).code, zq4::error::no_chassis_found);
    zq4::error code{};
    // Starts at -1 so that the 2 read below can only have been written by the call.
    std::int32_t system_error = -1;
    EXPECT_STREQ(api::get_failed_port(id, -1, &code, &system_error), "");
    EXPECT_STREQ(api::get_failed_port(id, 0, &code, &system_error), "ttyS0");
    EXPECT_EQ(code, zq4::error::port_unavailable);
    EXPECT_EQ(system_error, 2);
    EXPECT_STREQ(api::get_failed_port(id, 1, &code, &system_error), "ttyS1");
    EXPECT_EQ(code, zq4::error::not_a_chassis);
    // Null marks the end of the list: with two ports tried, indexes 0 and 1 give names and 2 gives
    // null. Index -1 gave an empty text, not null.
    EXPECT_EQ(api::get_failed_port(id, 2, &code, &system_error), nullptr);
    EXPECT_EQ(api::take_error_info(id).tried.size(), 2U);
    EXPECT_STREQ(api::get_error_info(id), "");
    EXPECT_EQ(api::get_error_code(id).code, zq4::error::none);
    EXPECT_EQ(api::get_failed_port(id, 0, &code, &system_error), nullptr);
    // Taking an id that has already been taken gives an empty record and does not fail.
    EXPECT_EQ(api::take_error_info(id).text, "");

    // A failure is stored first so that the empty record after it has something to erase.
    api::set_error_info(id, zq4::error::not_finite);
    api::set_error_info(id, api::failure_record{});
    EXPECT_STREQ(api::get_error_info(id), "");
}

TEST(CurrentPort, EarlierTextsStayReadableAfterAChange) {
    EXPECT_STREQ(api::current_port(), "");
    api::set_current_port("/dev/ttyUSB0");
    const char* first = api::current_port();
    api::set_current_port("/dev/ttyUSB1");
    api::set_current_port("");
    EXPECT_STREQ(api::current_port(), "");
    // A reader that fetched the pointer before the change still reads a whole name.
    EXPECT_STREQ(first, "/dev/ttyUSB0");
    api::set_current_port("/dev/ttyUSB0");
    // Compares addresses, not characters: setting a name again brings back its earlier text, even
    // after other names came between.
    EXPECT_EQ(api::current_port(), first);
}
