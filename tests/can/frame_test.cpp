/*
 * Checks that frames are built to exact bytes and that the readers get the same fields back out of
 * them. A frame is 0xFE, two address bytes, the message byte and a zero byte, then eight data
 * bytes if it carries a value, and last a CRC over what lies between the start byte and itself.
 * The unit conversions are checked here too, because their integer results are what goes into the
 * data field.
 */
#include "korvane/can/frame.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace can = korvane::can;
using bytes = std::vector<std::uint8_t>;

bytes of(const can::frame& f) {
    // The array has room for a long frame, so only the first size bytes count; a short frame uses
    // 6 of them.
    return bytes(f.bytes.begin(), f.bytes.begin() + f.size);
}

struct worked_frame {
    std::string name;
    can::frame frame;
    bytes expected;
};

TEST(Frame, WorkedFramesByteForByte) {
    using namespace can::node;
    using namespace can::message;
    // The address packs six type bits and four index bits: type 0x12 with index 0 puts the top two
    // type bits in 0x01 and the low four, followed by the index, in 0x20. A value adds 0x20 to the
    // first address byte, so 0x03 becomes 0x23 when unlocking.
    const worked_frame cases[] = {
        {"angle request",
         can::build_frame(steering_type, steering_index, angle),
         {0xFE, 0x01, 0x20, 0x03, 0x00, 0x4E}},
        {"encoder request",
         can::build_frame(drive_type, every_index, encoder),
         {0xFE, 0x01, 0x1F, 0x06, 0x00, 0x30}},
        {"state request",
         can::build_frame(every_type, every_index, state),
         {0xFE, 0x03, 0xFF, 0x80, 0x00, 0x75}},
        {"lock every node",
         can::build_frame(every_type, every_index, lock_control),
         {0xFE, 0x03, 0xFF, 0xFF, 0x00, 0xDB}},
        {"rudder zero",
         can::build_frame(steering_type, steering_index, rudder_zero),
         {0xFE, 0x01, 0x20, 0x06, 0x00, 0xB1}},
        {"lock left drive",
         can::build_frame(drive_type, left_index, lock_control),
         {0xFE, 0x01, 0x10, 0xFF, 0x00, 0x44}},
        {"unlock every node",
         can::build_frame(every_type, every_index, lock_control, can::unlock_value),
         {0xFE, 0x23, 0xFF, 0xFF, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x08}},
        {"drive setup",
         can::build_frame(drive_type, every_index, drive_setup, can::drive_setup_value),
         {0xFE, 0x21, 0x1F, 0x0A, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xFA}},
    };
    for (const auto& c : cases) EXPECT_EQ(of(c.frame), c.expected) << c.name;
}

TEST(Frame, ValueEncodings) {
    // The C++ type of the value selects its width: an int32 fills four data bytes, an int16 two,
    // and the rest stay zero.
    const auto speed = can::build_frame(0x11, 0, 0x01, std::int32_t{-1});
    EXPECT_EQ(bytes(speed.bytes.begin() + 5, speed.bytes.begin() + 13),
              (bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    const auto angle = can::build_frame(0x12, 0, 0x01, std::int16_t{-1});
    EXPECT_EQ(bytes(angle.bytes.begin() + 5, angle.bytes.begin() + 13),
              (bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(can::radians_per_second_to_pulses(1.0f), 5092);
    EXPECT_EQ(can::radians_per_second_to_pulses(-1.0f), -5092);
    // Conversion truncates toward zero: 0.1 / 0.0003834952 is about 260.8, giving -260. That is
    // 0xFEFC, sent high byte first.
    EXPECT_EQ(can::radians_to_rudder_units(-0.1f), -260);
    const auto rudder = can::build_frame(0x12, 0, 0x01, can::radians_to_rudder_units(-0.1f));
    EXPECT_EQ(rudder.bytes[5], 0xFE);
    EXPECT_EQ(rudder.bytes[6], 0xFC);
}

TEST(Frame, OutOfRangeCommandsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(can::radians_per_second_to_pulses(1e30f), INT32_MAX);
    EXPECT_EQ(can::radians_per_second_to_pulses(-1e30f), INT32_MIN);
    EXPECT_EQ(can::radians_per_second_to_pulses(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(can::radians_to_rudder_units(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Frame, DecodingIgnoresReservedBitsAndByteFour) {
    auto f = can::build_frame(0x11, 1, 0x06, std::int32_t{-123456});
    EXPECT_TRUE(can::has_data(f.data()));
    EXPECT_EQ(can::node_type(f.data()), 0x11);
    EXPECT_EQ(can::node_index(f.data()), 1);
    EXPECT_EQ(can::message_type(f.data()), 0x06);
    EXPECT_EQ(can::read_i32(f.data()), -123456);
    // The CRC is not recomputed after these changes, so the field readers are seen to work without
    // a matching one.
    f.bytes[1] |= 0xDC;  // every reserved bit
    f.bytes[4] = 0x5A;
    EXPECT_EQ(can::node_type(f.data()), 0x11);
    EXPECT_EQ(can::node_index(f.data()), 1);
    EXPECT_EQ(can::message_type(f.data()), 0x06);

    const auto angle = can::build_frame(0x12, 0, 0x03, std::int16_t{-2048});
    EXPECT_EQ(can::read_i16(angle.data()), -2048);
    EXPECT_EQ(can::read_u8(can::build_frame(0x3F, 0xF, 0xFF, std::uint8_t{0xFF}).data()), 0xFF);
}

TEST(Frame, ShortAndLongLengthFollowHasDataBit) {
    EXPECT_EQ(can::build_frame(0x11, 0, 0x06).size, 6u);
    EXPECT_FALSE(can::has_data(can::build_frame(0x11, 0, 0x06).data()));
    // A value of zero still makes a long frame: passing a value decides the length, not what it
    // holds.
    EXPECT_EQ(can::build_frame(0x11, 0, 0x06, std::uint8_t{0}).size, 14u);
}

TEST(Frame, WireUnitConversions) {
    EXPECT_DOUBLE_EQ(can::pulses_to_radians(32000), double(32000.0f * 0.00019634955f));
    EXPECT_NEAR(can::pulses_to_radians(32000), 2 * 3.14159265, 1e-4);
    EXPECT_NEAR(can::rudder_units_to_radians(4096), 3.14159265 / 2, 1e-4);
}

}  // namespace
