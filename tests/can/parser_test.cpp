/*
 * Feeds byte streams to the parser one byte at a time and checks which frames reach its callback,
 * in what order and on which push. The parser keeps the bytes of an unfinished frame between
 * pushes, and when a candidate fails it has to look again at the bytes it already holds, since a
 * good frame may have begun among them. Most streams are table rows run through one parameterized
 * test; the separate tests look at the parser's state in the middle of a frame and during the
 * callback.
 */
#include "korvane/can/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "korvane/can/crc8.hpp"
#include "korvane/can/frame.hpp"

namespace {

namespace can = korvane::can;
using bytes = std::vector<std::uint8_t>;

const bytes angle_request = {0xFE, 0x01, 0x20, 0x03, 0x00, 0x4E};

// Joins the parts in order, so that junk, damaged frames and good frames arrive as one unbroken
// read.
bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes encoder_reply(std::int32_t count) {
    const auto f = can::build_frame(0x11, 0, 0x06, count);
    return bytes(f.bytes.begin(), f.bytes.begin() + f.size);
}

// An encoder reply whose data field begins with a complete angle request.
bytes reply_hiding_a_frame() {
    // The six hidden bytes overwrite data bytes 5 to 10, so the CRC over bytes 1 to 12 must be
    // computed again. With the old one the outer frame would fail, and the inner request could be
    // delivered in its place.
    auto f = can::build_frame(0x11, 0, 0x06, std::int32_t{0});
    const std::uint8_t hidden[] = {0xFE, 0x01, 0x20, 0x03, 0x00, 0x4E};
    std::copy(std::begin(hidden), std::end(hidden), f.bytes.begin() + 5);
    f.bytes[13] = can::crc8(std::span(f.bytes).subspan(1, 12));
    return bytes(f.bytes.begin(), f.bytes.end());
}

// Takes the half-open range [from, to), so slices 0 to 7 and 7 to 14 split a long frame without
// losing or repeating a byte. The caller keeps to within the size of b.
bytes slice(const bytes& b, std::size_t from, std::size_t to) {
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

// The name becomes part of the gtest test name, so it must be unique and free of spaces. An empty
// counts list means that the push results are not compared.
struct parser_case {
    std::string name;
    std::vector<bytes> reads;         // pushed in this grouping, byte by byte
    std::vector<bytes> delivered;     // frames the callback must see, in order
    std::vector<std::size_t> counts;  // expected return of every push, when given
};

class ParserCases : public ::testing::TestWithParam<parser_case> {};

TEST_P(ParserCases, DeliversExactlyTheGoodFrames) {
    const auto& c = GetParam();
    std::vector<bytes> seen;
    can::parser p([&](const can::parser::result& r) {
        const std::size_t n = r.type == can::parser::result::short_frame ? 6 : 14;
        seen.emplace_back(r.bytes.begin(), r.bytes.begin() + n);
    });
    std::vector<std::size_t> counts;
    for (const auto& read : c.reads) {
        // One parser serves all the reads of a case, so a frame cut between two reads must be
        // completed from the bytes kept from the first.
        for (auto b : read) counts.push_back(p.push(b));
    }
    EXPECT_EQ(seen, c.delivered);
    if (!c.counts.empty()) {
        EXPECT_EQ(counts, c.counts);
    }
    // Each stream ends with a complete frame or with bytes that can no longer become one, so
    // nothing may be left waiting.
    EXPECT_TRUE(p.buffer().empty());
    EXPECT_EQ(p.frame_pos(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stream, ParserCases,
    ::testing::Values(
        parser_case{
            "byte_by_byte_short_frame", {angle_request}, {angle_request}, {0, 0, 0, 0, 0, 1}},
        parser_case{"leading_junk", {concat({{0x00, 0x13}, angle_request})}, {angle_request}, {}},
        parser_case{"long_frame_split_over_reads",
                    {slice(encoder_reply(-5), 0, 7), slice(encoder_reply(-5), 7, 14)},
                    {encoder_reply(-5)},
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        parser_case{"bad_crc", {{0xFE, 0x01, 0x20, 0x03, 0x00, 0x4F}}, {}, {}},
        parser_case{"good_frame_inside_damaged_one",
                    {concat({{0xFE, 0x01, 0x20}, angle_request})},
                    {angle_request},
                    {}},
        parser_case{"two_frames_in_one_read",
                    {concat({angle_request, encoder_reply(5092)})},
                    {angle_request, encoder_reply(5092)},
                    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        parser_case{"junk_longer_than_frame_leaves_nothing_of_it",
                    {concat({bytes(9, 0x55), reply_hiding_a_frame()})},
                    {reply_hiding_a_frame()},
                    {}}),
    [](const auto& info) { return info.param.name; });

TEST(Parser, HasDataBitWaitsForTwelveMoreBytes) {
    int frames = 0;
    can::parser p([&](const can::parser::result&) { ++frames; });
    // These are the angle request's bytes with 0x20 set in the second one, so the sixth byte no
    // longer ends the frame.
    for (std::uint8_t b : {0xFE, 0x21, 0x20, 0x03, 0x00, 0x4E}) p.push(b);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(p.frame_pos(), 10);  // four of the twelve bytes after the identifier
}

TEST(Parser, CallbackRunsBeforeTheFrameIsRemoved) {
    std::size_t buffered_during_callback = 0;
    can::parser* self = nullptr;
    can::parser p(
        [&](const can::parser::result&) { buffered_during_callback = self->buffer().size(); });
    // The callback reads the parser through self, so this must be set before the first push.
    self = &p;
    for (auto b : angle_request) p.push(b);
    EXPECT_EQ(buffered_during_callback, 6u);
    EXPECT_TRUE(p.buffer().empty());
}

}  // namespace
