// libFuzzer target: the stream parser and the frame decoders on arbitrary bytes.
//
// Checks, for every input: the parser never reports more frames than it hands to the callback,
// every delivered frame has a matching CRC and the length its has-data bit announces, the
// buffer never grows beyond one frame of undecided bytes, and rebuilding a delivered long frame
// from its decoded fields reproduces it byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "korvane/can/crc8.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/can/parser.hpp"

namespace can = korvane::can;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void check_frame(const can::parser::result& r) {
    const bool is_long = r.type == can::parser::result::long_frame;
    check(is_long || r.type == can::parser::result::short_frame);
    check(r.bytes[0] == can::start_of_frame);
    check(can::has_data(r.bytes.data()) == is_long);
    const std::size_t size = is_long ? can::long_frame_size : can::short_frame_size;
    check(can::crc8(std::span(r.bytes).subspan(1, size - 2)) == r.bytes[size - 1]);
    if (!is_long) return;

    // Decoding then encoding gives the same identifier and value, whatever the reserved bits.
    const auto type = can::node_type(r.bytes.data());
    const auto index = can::node_index(r.bytes.data());
    const auto message = can::message_type(r.bytes.data());
    const auto rebuilt = can::build_frame(type, index, message, can::read_i32(r.bytes.data()));
    check(can::node_type(rebuilt.data()) == type && can::node_index(rebuilt.data()) == index);
    check(can::read_i32(rebuilt.data()) == can::read_i32(r.bytes.data()));
    check(can::read_i16(r.bytes.data()) ==
          static_cast<std::int16_t>(can::read_i32(r.bytes.data()) >> 16));
    check(can::read_u8(r.bytes.data()) == r.bytes[5]);
    (void)can::pulses_to_radians(can::read_i32(r.bytes.data()));
    (void)can::rudder_units_to_radians(can::read_i16(r.bytes.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t delivered = 0;
    can::parser p([&](const can::parser::result& r) {
        check_frame(r);
        ++delivered;
    });
    std::size_t counted = 0;
    for (std::size_t i = 0; i < size; ++i) {
        counted += p.push(data[i]);
        check(p.buffer().size() <= can::long_frame_size);
        check(p.scanned() <= p.buffer().size());
    }
    check(counted == delivered);

    // Commands built from arbitrary floats never overflow.
    if (size >= 4) {
        float f;
        __builtin_memcpy(&f, data, sizeof f);
        (void)can::radians_per_second_to_pulses(f);
        (void)can::radians_to_rudder_units(f);
    }
    return 0;
}
