#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "korvane/zq4/chassis.hpp"
#include "request_schedule.hpp"
#include "sim_support.hpp"

namespace {

using namespace chassis_test;
using korvane::sim::faults;
using korvane::sim::simulator;
using korvane::zq4::chassis;
using korvane::zq4::chassis_state;

TEST(ChassisConstruction, FirstFramesOnTheWire) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    const auto frames = frames_received(sim);
    ASSERT_GE(frames.size(), 7u);
    const std::vector<bytes> expected{encoder_request, angle_request, encoder_request,
                                      angle_request,   drive_setup,   lock_all,
                                      state_request};
    EXPECT_EQ(std::vector<bytes>(frames.begin(), frames.begin() + 7), expected);
    EXPECT_TRUE(c.running());
    EXPECT_EQ(c.state(), chassis_state::locked);
    EXPECT_FALSE(c.unlocked());
}

TEST(ChassisConstruction, DevicesThatAreNoChassisFailAfterAboutOneSecond) {
    struct failing_device {
        std::string name;
        faults fault;
    };
    faults silent;
    silent.silent = true;
    faults drive_only;
    drive_only.only_drive_nodes = true;
    faults steering_index;
    steering_index.steering_index_1 = true;
    const failing_device cases[] = {
        {"silent port", silent},
        {"only the drive nodes answer", drive_only},
        {"steering node at index 1", steering_index},
    };
    for (const auto& d : cases) {
        SCOPED_TRACE(d.name);
        simulator sim(unregistered(d.fault));
        const auto start = clock::now();
        try {
            chassis c(sim.port_path());
            ADD_FAILURE() << "construction succeeded";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "it's not a zq4 chassis");
        }
        // The handshake's second, less a little, plus a busy machine's margin.
        const double elapsed = seconds_since(start);
        EXPECT_GT(elapsed, 0.8);
        EXPECT_LT(elapsed, 2.5);
        // The port was closed again: a new chassis can open it.
        sim.set_faults({});
        EXPECT_NO_THROW(chassis again(sim.port_path()));
    }
}

TEST(ChassisConstruction, SteeringAnsweringWithShortFramesIsNoChassis) {
    faults f;
    f.only_drive_nodes = true;
    simulator sim(unregistered(f));
    std::atomic<bool> stop{false};
    // The steering node's angle replies come as short frames, which carry no angle; every 10 ms
    // as a node answers the requests.
    std::thread steering([&] {
        while (!stop) {
            sim.inject(angle_request);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = clock::now();
    try {
        chassis c(sim.port_path());
        ADD_FAILURE() << "construction succeeded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "it's not a zq4 chassis");
    }
    stop = true;
    steering.join();
    // The handshake's second, less a little, plus a busy machine's margin.
    EXPECT_GT(seconds_since(start), 0.8);
    EXPECT_LT(seconds_since(start), 2.5);
}

TEST(ChassisConstruction, PortFailurePropagatesUnchanged) {
    try {
        chassis c("/nonexistent/zq4-port");
        FAIL() << "construction succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("error occurred in class serial_port, when ", 0), 0u)
            << e.what();
    }
}

// The wait for the first states is one second, the handshake's own window: a device that
// sends none is accepted after it, reported offline; a busy machine's margin above.
TEST(ChassisConstruction, NoStateRepliesAcceptedAfterOneSecond) {
    faults f;
    f.no_state_replies = true;
    simulator sim(unregistered(f));
    const auto start = clock::now();
    chassis c(sim.port_path());
    // The 100 ms the handshake waits for state replies, plus a busy machine's margin.
    const double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 0.99);
    EXPECT_LT(elapsed, 3.0);
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(c.state(), chassis_state::offline);
    EXPECT_TRUE(c.running());
}

// Requests lost on the way are asked again, as the same bytes: a device that answers only
// after the first requests went unanswered still connects within the handshake's second, and
// learns its states long before the next scheduled state request.
TEST(ChassisConstruction, UnansweredRequestsAreRepeatedAsTheSameFrames) {
    using korvane::sim::request;
    faults silent;
    silent.silent = true;
    simulator sim(unregistered(silent));
    std::optional<std::string> failed;
    std::unique_ptr<chassis> c;
    std::thread connecting([&] {
        try {
            c = std::make_unique<chassis>(sim.port_path());
        } catch (const std::exception& e) {
            failed = e.what();
        }
    });
    // Two repetitions of each request beyond the two the handshake begins with.
    const bool repeated = sim.wait_for_requests(request::encoder, 4, deadline_in()) &&
                          sim.wait_for_requests(request::angle, 4, deadline_in());
    faults quiet_states;
    quiet_states.no_state_replies = true;
    sim.set_faults(quiet_states);
    connecting.join();
    ASSERT_TRUE(repeated);
    ASSERT_FALSE(failed) << *failed;
    ASSERT_TRUE(c);
    auto frames = frames_received(sim);
    const auto setup = std::find(frames.begin(), frames.end(), drive_setup);
    ASSERT_NE(setup, frames.end());
    for (auto f = frames.begin(); f != setup; ++f) {
        EXPECT_TRUE(*f == encoder_request || *f == angle_request) << f - frames.begin();
    }
    EXPECT_GE(count_frames({frames.begin(), setup}, encoder_request), 4);

    // The state request with the drive setup, unanswered, is asked again and again.
    const auto asked = sim.request_count(request::state);
    ASSERT_TRUE(sim.wait_for_requests(request::state, asked + 3, deadline_in()));
    const auto answering = clock::now();
    sim.set_faults({});
    ASSERT_TRUE(wait_until([&] { return c->state() == chassis_state::locked; }));
    // A repetition at least every 100 ms, plus a busy machine's margin; the next request on
    // the schedule may be a second away.
    EXPECT_LT(seconds_since(answering), 0.9);
    frames = frames_received(sim);
    EXPECT_EQ(count_frames(frames, state_request),
              static_cast<int>(sim.request_count(request::state)));
}

TEST(ChassisConstruction, DestructionIsPromptEvenWhenTheDeviceIsSilent) {
    simulator sim(unregistered());
    auto c = std::make_unique<chassis>(sim.port_path());
    faults f;
    f.silent = true;
    sim.set_faults(f);
    // Silent for the chassis once requests go unanswered.
    const auto angle = korvane::sim::request::angle;
    ASSERT_TRUE(sim.wait_for_requests(angle, sim.request_count(angle) + 2, deadline_in()));
    const auto start = clock::now();
    c.reset();
    // Closing waits for the threads' current pass (a few ms); the rest is a busy machine's
    // margin.
    EXPECT_LT(seconds_since(start), 0.5);
}

TEST(ChassisConstruction, QueryPeriods) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    const auto cleared = clock::now();
    sim.clear_received();
    const auto states_before = sim.request_count(korvane::sim::request::state);
    // The window in which the requests are counted; it ends once the state request due 1 s
    // after the query thread's start has arrived, however late a busy machine sends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(sim.wait_for_requests(korvane::sim::request::state, states_before + 1,
                                      zq4_test::deadline_in()));
    const auto frames = frames_received(sim);
    // A busy machine may oversleep: the most requests the grid allows follow from the time
    // gone by since before the clearing, taken after the frames are read.
    const double window = seconds_since(cleared);
    const auto most = [window](double period) { return static_cast<int>(window / period) + 1; };
    // 20 ms and 50 ms periods, and one state request per second.
    EXPECT_GE(count_frames(frames, angle_request), 35);
    EXPECT_LE(count_frames(frames, angle_request), most(0.02));
    EXPECT_GE(count_frames(frames, encoder_request), 15);
    EXPECT_LE(count_frames(frames, encoder_request), most(0.05));
    EXPECT_GE(count_frames(frames, state_request), 1);
    EXPECT_LE(count_frames(frames, state_request), most(1.0));
}

}  // namespace

namespace {

// The query thread's schedule: a grid that late wake-ups do not shift and stalls do not turn
// into bursts.
TEST(RequestSchedule, DueTimesStayOnTheirGrid) {
    using clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const clock::time_point t0{std::chrono::seconds(100)};
    const milliseconds period(20);
    struct row {
        int due_ms;  // of the request just sent, from t0
        int now_ms;  // when it went out
        int next_ms;
    };
    const row rows[] = {
        {0, 0, 20},      // on time
        {0, 7, 20},      // late: the next keeps its place
        {0, 19, 20},     // very late, still within the period
        {0, 20, 40},     // a whole period late: that request is not sent twice
        {0, 45, 60},     // two periods missed: the next grid point after now
        {40, 100, 120},  // exactly on a later grid point
    };
    for (const row& r : rows) {
        const auto next = korvane::zq4::next_due<clock>(t0 + milliseconds(r.due_ms), period,
                                                        t0 + milliseconds(r.now_ms));
        EXPECT_EQ(next, t0 + milliseconds(r.next_ms)) << r.due_ms << " " << r.now_ms;
    }
    // Sent 3 ms late every time for a second: still 50 requests, none dropped, none added.
    auto due = t0 + period;
    int sent = 0;
    while (due <= t0 + std::chrono::seconds(1)) {
        due = korvane::zq4::next_due<clock>(due, period, due + milliseconds(3));
        ++sent;
    }
    EXPECT_EQ(sent, 50);
}

}  // namespace
