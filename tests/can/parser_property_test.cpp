// Good frames laid into random noise: every one is delivered, in order, and nothing is
// delivered that was cut from inside a good frame or invented from the noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "korvane/can/crc8.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/can/parser.hpp"

namespace {

namespace can = korvane::can;
using bytes = std::vector<std::uint8_t>;

struct laid_stream {
    bytes stream;
    std::vector<bytes> frames;
    std::vector<std::pair<std::size_t, std::size_t>> noise;  // [begin, end) of each noise run
};

bytes random_frame(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    const auto type = static_cast<std::uint8_t>(byte(rng) & 0x3F);
    const auto index = static_cast<std::uint8_t>(byte(rng) & 0x0F);
    const auto message = static_cast<std::uint8_t>(byte(rng));
    can::frame f;
    switch (byte(rng) % 4) {
        case 0:
            f = can::build_frame(type, index, message);
            break;
        case 1:
            f = can::build_frame(type, index, message, static_cast<std::int32_t>(rng()));
            break;
        case 2:
            f = can::build_frame(type, index, message, static_cast<std::int16_t>(rng()));
            break;
        default:
            // 0xFE inside the data field: the parser must not start over inside the frame.
            f = can::build_frame(type, index, message, static_cast<std::int32_t>(0xFE0120FE));
            break;
    }
    return bytes(f.bytes.begin(), f.bytes.begin() + f.size);
}

laid_stream lay(std::uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> run(0, 40);
    laid_stream out;
    for (int i = 0; i < frames; ++i) {
        const std::size_t begin = out.stream.size();
        const int n = run(rng);
        for (int k = 0; k < n; ++k) {
            // Noise is rich in frame starts and long-frame identifiers.
            const int pick = byte(rng);
            out.stream.push_back(pick < 40   ? 0xFE
                                 : pick < 60 ? 0x21
                                             : static_cast<std::uint8_t>(byte(rng)));
        }
        out.noise.emplace_back(begin, out.stream.size());
        out.frames.push_back(random_frame(rng));
        out.stream.insert(out.stream.end(), out.frames.back().begin(), out.frames.back().end());
    }
    // A frame start in the last noise run may still be waiting for its bytes when the good
    // frames end; quiet bytes let the parser judge it and reach the last good frame.
    out.stream.insert(out.stream.end(), can::long_frame_size, 0x00);
    return out;
}

// Noise must not form a frame of its own by chance, or the property would not be exact: clear
// every 0xFE of the noise that would start a frame with a matching CRC.
void remove_chance_frames(laid_stream& s) {
    // Clearing one start changes the bytes that an earlier candidate covers: repeat until none.
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto [begin, end] : s.noise) {
            for (std::size_t i = begin; i < end; ++i) {
                if (s.stream[i] != can::start_of_frame || i + 1 >= s.stream.size()) continue;
                const std::size_t n = (s.stream[i + 1] & can::has_data_bit) ? 14 : 6;
                if (i + n > s.stream.size()) continue;
                const auto body = std::span(s.stream).subspan(i + 1, n - 2);
                if (can::crc8(body) == s.stream[i + n - 1]) {
                    s.stream[i] = 0x00;
                    changed = true;
                }
            }
        }
    }
}

TEST(ParserProperty, GoodFramesInNoiseAreDeliveredInOrderAndNothingElse) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        laid_stream s = lay(seed, 50);
        remove_chance_frames(s);
        std::vector<bytes> seen;
        can::parser p([&](const can::parser::result& r) {
            const std::size_t n = r.type == can::parser::result::short_frame ? 6 : 14;
            seen.emplace_back(r.bytes.begin(), r.bytes.begin() + n);
        });
        for (auto b : s.stream) p.push(b);
        ASSERT_EQ(seen, s.frames) << "seed " << seed;
    }
}

}  // namespace
