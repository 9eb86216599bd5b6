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

TEST(ChassisSlot, HeldExclusivelyIsBusyAndEmptyIsNull) {
    auto& slot = api::the_chassis_slot();
    const auto use = [](zq4::chassis&) { return 1; };
    {
        std::unique_lock exchanging(slot.mutex);
        // Users are refused at once, without waiting for the exchange.
        std::string message;
        std::thread([&] {
            try {
                api::with_chassis(use);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        }).join();
        EXPECT_EQ(message, "pointer is busy");
        std::string text;
        std::thread([&] { text = api::take_error_info(api::invoke_with_handler(use)); }).join();
        EXPECT_EQ(text, "pointer is busy");
    }
    EXPECT_EQ(api::take_error_info(api::invoke_with_handler(use)), "pointer is null");
    EXPECT_EQ(api::exchange_chassis(nullptr), nullptr);
}

TEST(Boundary, EveryFailureLeavesAText) {
    struct not_a_std_exception {};
    struct silent_failure : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    const auto failing = [](auto thrown) {
        const api::handler_t id = api::next_handler();
        try {
            throw thrown;
        } catch (...) {
            api::store_current_failure(id);
        }
        return api::take_error_info(id);
    };
    EXPECT_EQ(failing(std::runtime_error("undefined id")), "undefined id");
    EXPECT_EQ(failing(std::runtime_error("multi\nline")), "multi\nline");
    EXPECT_EQ(failing(not_a_std_exception{}), "unknown error");
    EXPECT_EQ(failing(silent_failure{}), "unknown error");
    EXPECT_EQ(failing(42), "unknown error");
}

TEST(ErrorRegistry, TakeCopiesAndErasesAndEmptyTextErases) {
    const api::handler_t id = api::next_handler();
    api::set_error_info(id, "first");
    api::set_error_info(id, "second");
    EXPECT_STREQ(api::get_error_info(id), "second");
    EXPECT_EQ(api::take_error_info(id), "second");
    EXPECT_STREQ(api::get_error_info(id), "");
    EXPECT_EQ(api::take_error_info(id), "");

    api::set_error_info(id, "text");
    api::set_error_info(id, "");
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
    EXPECT_EQ(api::current_port(), first);
}
