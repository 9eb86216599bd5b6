// The simulator answers every request of the message catalogue with the right frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/sim/simulator.hpp"
#include "pty_client.hpp"

namespace {

namespace can = korvane::can;
namespace sim = korvane::sim;
using namespace std::chrono_literals;
using can::build_frame;
using sim::testing::bytes_of;
using sim::testing::pty_client;
using sim::testing::unregistered;

// The number of replies is also how many the test waits for; an empty list means that the
// simulator must stay silent.
struct request_case {
    const char* name;
    can::frame request;
    std::vector<can::frame> replies;
};

class Requests : public ::testing::TestWithParam<request_case> {};

TEST_P(Requests, AnswersWithTheCatalogueReplies) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    const auto& c = GetParam();
    // With no replies expected, this sends the request and returns at once, since zero frames are
    // already there. The silence is then tested by the 50 ms read at the end.
    const auto got = line.ask(c.request, c.replies.size(), 2000ms);
    ASSERT_EQ(got.size(), c.replies.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Comparing by position also fixes the order of the replies, for example wheel 0 before
        // wheel 1.
        EXPECT_EQ(bytes_of(got[i]), bytes_of(c.replies[i])) << "reply " << i;
    }
    // Nothing more arrives after the replies.
    EXPECT_TRUE(line.read_frames(1, 50ms).empty());
}

// The types are spelled out because the values differ in width: the client reads encoder counts as
// 32 bits, angles as 16 and states as 8.
const std::int32_t zero32 = 0;
const std::int16_t zero16 = 0;
// The state each node reports before any unlock frame has been sent.
const std::uint8_t locked = 0xFF;

// Each case gets a fresh simulator, so counts and angle are zero and all nodes are locked. Index
// 0x0F addresses every node of a type, and type 0x3F reaches drive and steering nodes alike, which
// is why one state request brings three replies. The silent cases cover commands, absent nodes,
// unknown messages and requests that wrongly carry a value.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Requests,
    ::testing::Values(
        request_case{"encoder",
                     build_frame(0x11, 0x0F, 0x06),
                     {build_frame(0x11, 0, 0x06, zero32), build_frame(0x11, 1, 0x06, zero32)}},
        request_case{
            "encoder_left_only", build_frame(0x11, 0, 0x06), {build_frame(0x11, 0, 0x06, zero32)}},
        request_case{
            "encoder_right_only", build_frame(0x11, 1, 0x06), {build_frame(0x11, 1, 0x06, zero32)}},
        request_case{"angle", build_frame(0x12, 0, 0x03), {build_frame(0x12, 0, 0x03, zero16)}},
        request_case{"state",
                     build_frame(0x3F, 0x0F, 0x80),
                     {build_frame(0x11, 0, 0x80, locked), build_frame(0x11, 1, 0x80, locked),
                      build_frame(0x12, 0, 0x80, locked)}},
        request_case{"state_of_the_drive_nodes",
                     build_frame(0x11, 0x0F, 0x80),
                     {build_frame(0x11, 0, 0x80, locked), build_frame(0x11, 1, 0x80, locked)}},
        request_case{
            "drive_setup_has_no_reply", build_frame(0x11, 0x0F, 0x0A, std::uint8_t{2}), {}},
        request_case{"lock_has_no_reply", build_frame(0x3F, 0x0F, 0xFF), {}},
        request_case{"node_index_2_is_nobody", build_frame(0x11, 2, 0x06), {}},
        request_case{"steering_index_1_is_nobody", build_frame(0x12, 1, 0x03), {}},
        request_case{"unknown_message", build_frame(0x11, 0x0F, 0x42), {}},
        request_case{"long_encoder_frame_is_no_request", build_frame(0x11, 0x0F, 0x06, zero32), {}},
        request_case{"long_angle_frame_is_no_request", build_frame(0x12, 0, 0x03, zero16), {}},
        request_case{"unknown_node_type", build_frame(0x13, 0, 0x03), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Requests, WorkedRequestBytesGetAnswers) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // Written out as literal bytes, so that the request does not depend on build_frame; the last
    // byte is the CRC.
    const std::vector<std::uint8_t> angle_request{0xFE, 0x01, 0x20, 0x03, 0x00, 0x4E};
    line.write_bytes(angle_request);
    const auto got = line.read_frames(1, 2000ms);
    ASSERT_EQ(got.size(), 1u);
    // The last expected byte is copied from the reply itself, so this comparison covers the first
    // 13 bytes only. The CRC is checked by the next one, against build_frame.
    EXPECT_EQ(bytes_of(got[0]),
              (std::vector<std::uint8_t>{0xFE, 0x21, 0x20, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, bytes_of(got[0])[13]}));
    EXPECT_EQ(bytes_of(got[0]), bytes_of(build_frame(0x12, 0, 0x03, zero16)));
}

TEST(Requests, RequestsSplitAcrossWritesAndAmidJunkAreAnswered) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // The torn frame begins just like a real one and is followed directly by a complete request.
    // The simulator has to find the new start without losing that request.
    std::vector<std::uint8_t> stream{0x00, 0x13, 0xFE, 0x01};  // junk and a torn frame
    for (const auto& f : {build_frame(0x12, 0, 0x03), build_frame(0x11, 0x0F, 0x06)}) {
        const auto b = bytes_of(f);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    // Sending single bytes a millisecond apart means that the simulator has to assemble frames
    // over many reads: 4 junk bytes and two 6-byte requests make 16 writes.
    for (const std::uint8_t b : stream) {
        line.write_bytes(std::span(&b, 1));
        std::this_thread::sleep_for(1ms);
    }
    const auto got = line.read_frames(3, 2000ms);
    ASSERT_EQ(got.size(), 3u);
    // The replies must come in the order of the requests: one for the angle, then the encoder
    // replies of wheels 0 and 1.
    EXPECT_EQ(can::message_type(got[0].data()), 0x03);
    EXPECT_EQ(can::node_index(got[1].data()), 0);
    EXPECT_EQ(can::node_index(got[2].data()), 1);
}

TEST(Requests, RepliesArePrompt) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.drain();
    // Like the chassis engine's angle requests, one every 20 ms: each reply within a few ms.
    std::vector<double> latency_ms;
    for (int i = 0; i < 25; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        // A reply that is missing after 500 ms ends the test here, so every latency recorded
        // belongs to a real reply.
        const auto got = line.ask(build_frame(0x12, 0, 0x03), 1, 500ms);
        ASSERT_EQ(got.size(), 1u);
        latency_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count());
        // The pause comes after the latency has been taken and does not count towards it.
        std::this_thread::sleep_for(20ms);
    }
    std::sort(latency_ms.begin(), latency_ms.end());
    // A shared machine may stall now and then; the median tells the simulator's own speed, and
    // all but the slowest reply (one stall of the machine) come within 200 ms.
    EXPECT_LT(latency_ms[latency_ms.size() / 2], 10.0);
    // Of 25 sorted values this is index 23, the second slowest, so a single outlier is tolerated
    // but two are not.
    EXPECT_LT(latency_ms[latency_ms.size() - 2], 200.0);
}

TEST(Requests, RecordsEveryGoodFrameWithItsArrivalTime) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // Raw clock ticks are compared directly with time_ns below, which relies on steady_clock
    // counting in nanoseconds, as it does in the common standard libraries.
    const auto before = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto target = build_frame(0x11, 0, 0x01, std::int32_t{-1});
    line.send(build_frame(0x12, 0, 0x03));
    // Differs from the good angle request only in its last byte, 0x4F in place of 0x4E, so nothing
    // but the CRC check can reject it.
    line.write_bytes(std::vector<std::uint8_t>{0xFE, 0x01, 0x20, 0x03, 0x00, 0x4F});  // bad CRC
    line.send(target);
    // Only the angle request is answered. Its reply does not show that the wheel target behind it
    // has been handled too, hence the polling below, which gives up after about half a second.
    line.read_frames(1, 300ms);
    std::vector<sim::received_frame> got;
    for (int i = 0; i < 100 && got.size() < 2; ++i) {
        got = s.received();
        std::this_thread::sleep_for(5ms);
    }
    // Taken once polling has ended, so it is an upper bound for both arrival times.
    const auto after = std::chrono::steady_clock::now().time_since_epoch().count();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size, 6u);
    // A short frame uses only the first 6 bytes of the array, so the rest is left out of the
    // comparison; the long frame below fills all 14.
    EXPECT_EQ(std::vector<std::uint8_t>(got[0].bytes.begin(), got[0].bytes.begin() + 6),
              bytes_of(build_frame(0x12, 0, 0x03)));
    EXPECT_EQ(got[1].size, 14u);
    EXPECT_EQ(std::vector<std::uint8_t>(got[1].bytes.begin(), got[1].bytes.end()),
              bytes_of(target));
    for (const auto& f : got) {
        EXPECT_GE(f.time_ns, before);
        EXPECT_LE(f.time_ns, after);
    }
    // Equal times are allowed, as both frames may arrive together.
    EXPECT_LE(got[0].time_ns, got[1].time_ns);
    s.clear_received();
    EXPECT_TRUE(s.received().empty());
}

}  // namespace
