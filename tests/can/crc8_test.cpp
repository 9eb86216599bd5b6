/*
 * Pins crc8 to fixed results, so a changed polynomial, bit order or start value fails here.
 */
#include "korvane/can/crc8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using korvane::can::crc8;

TEST(Crc8, CheckValueOfStandardText) {
    constexpr std::string_view text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(crc8({bytes, text.size()}), 0xA1);
}

TEST(Crc8, TableBeginning) {
    const std::uint8_t expected[] = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83};
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(crc8(std::span(&i, 1)), expected[i]) << int(i);
    }
}

TEST(Crc8, AngleRequestIdentifier) {
    const std::uint8_t bytes[] = {0x01, 0x20, 0x03, 0x00};
    EXPECT_EQ(crc8(bytes), 0x4E);
    // An empty span is valid input and yields 0x00, the CRC before the first byte is taken in.
    EXPECT_EQ(crc8({}), 0x00);
}

}  // namespace
