/*
 * Checks natural_less on pairs whose order is known, asking both ways round so that a comparison
 * answering true for both fails too.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "serial/natural_order.hpp"

namespace korvane::serial {
namespace {

TEST(NaturalOrder, CountsDigitRunsByValue) {
    struct ordered {
        std::string_view before;
        std::string_view after;
    };
    // Byte order would put ttyS10 before ttyS2, since '1' sorts below '2'; by value 2 comes before
    // 10. The longest runs do not fit a 64-bit integer.
    const ordered cases[] = {
        {"ttyS2", "ttyS10"},
        {"ttyS9", "ttyS10"},
        {"ttyS10", "ttyS11"},
        {"ttyACM0", "ttyS0"},
        {"ttyS", "ttyS0"},
        {"ttyUSB1", "ttyUSB1a"},
        {"/dev/ttyUSB2", "/dev/ttyUSB12"},
        {"/tmp/zq4-0/ports/sim-9", "/tmp/zq4-0/ports/sim-10"},
        {"a1b2", "a1b10"},
        {"a01", "a1"},  // the same value: plain byte order keeps the order strict
        {"x99999999999999999999998", "x99999999999999999999999"},
        {"x9", "x10000000000000000000000"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(std::string(before) + " < " + std::string(after));
        EXPECT_TRUE(natural_less(before, after));
        EXPECT_FALSE(natural_less(after, before));
    }
    EXPECT_FALSE(natural_less("ttyS3", "ttyS3"));
}

}  // namespace
}  // namespace korvane::serial
