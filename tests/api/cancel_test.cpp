// Cancels from several threads at once, and moves that outlive their connection: a cancel ends
// the action running when it was called and only that one, and a move never drives a chassis
// other than the one it began on.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connected_chassis.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"

namespace zq4 = korvane::zq4;
namespace sim = korvane::sim;
using api_test::take_text;
using api_test::wait_until;
using namespace std::chrono_literals;

namespace {

// How long an action may take to notice a cancel: one 50 ms pass and one step, on a machine
// busy enough to hold a thread back for seconds.
constexpr auto action_end_limit = 5s;

// Runs a flat action on its own thread; the text of its id is the future's value. The action
// is tried again while it finds the turn taken: by an_action_runs, which takes it for a moment.
template <typename F>
std::future<std::string> start_action(F action) {
    return std::async(std::launch::async, [action] {
        for (;;) {
            std::string text = take_text(action());
            if (text != "another action is invoking") return text;
        }
    });
}

// Whether some command holds the turn: a stop command is refused then (and harmless if not).
bool an_action_runs() {
    return take_text(zq4_drive_physical(0, std::nan(""))) == "another action is invoking";
}

// Declared after the futures of a test's moves: on the way out of a failed assertion, cancels
// until every move has ended, so that destroying their futures does not wait for ever.
class end_moves_on_exit {
  public:
    explicit end_moves_on_exit(std::initializer_list<std::future<std::string>*> moves)
        : moves_(moves) {}
    ~end_moves_on_exit() {
        for (auto* move : moves_) {
            while (move->valid() && move->wait_for(20ms) != std::future_status::ready) {
                zq4_cancel_action();
            }
        }
    }
    end_moves_on_exit(const end_moves_on_exit&) = delete;
    end_moves_on_exit& operator=(const end_moves_on_exit&) = delete;

  private:
    std::vector<std::future<std::string>*> moves_;
};

bool standing(const sim::simulator& s) {
    const auto w = s.wheel_speeds();
    return std::abs(w[0]) < 1e-3 && std::abs(w[1]) < 1e-3;
}

class Cancel : public api_test::ConnectedChassis {
  protected:
    void SetUp() override {
        ConnectedChassis::SetUp();
        if (!HasFatalFailure()) unlock();
    }
};

// Move A is paused and holds the turn. X cancels and at once starts move B (paused too, so it
// runs until canceled); Y cancels a moment after X. Y asked while A ran: it returns once A has
// ended, never waiting for B, which began after it was called. Repeated, since the overlap of
// X's new move with Y's cancel depends on the scheduling.
TEST_F(Cancel, EndsOnlyTheActionRunningWhenItWasCalled) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        zq4_set_paused(1);
        double progress_a = 0;
        auto a = start_action([&] { return zq4_drive_timing(0.2, 0, 30, &progress_a); });
        const end_moves_on_exit end_a{&a};
        ASSERT_TRUE(wait_until(an_action_runs));

        double progress_b = 0;
        std::promise<void> x_canceled;
        auto x = std::async(std::launch::async, [&] {
            zq4_cancel_action();
            x_canceled.set_value();
            return take_text(zq4_drive_timing(0.2, 0, 30, &progress_b));
        });
        auto y = std::async(std::launch::async, [] {
            std::this_thread::sleep_for(1ms);
            zq4_cancel_action();
        });
        const end_moves_on_exit end_x{&x};

        ASSERT_EQ(a.wait_for(action_end_limit), std::future_status::ready);
        EXPECT_EQ(a.get(), "action canceled");
        x_canceled.get_future().wait();
        ASSERT_EQ(y.wait_for(action_end_limit), std::future_status::ready)
            << "a cancel waits for a move that began after it was called";

        // B either began after both cancels and still waits, paused, or Y's cancel ended it. It
        // may not have begun yet, and a cancel before it begins leaves it alone: cancel until X
        // hands back B's outcome.
        const auto deadline = std::chrono::steady_clock::now() + action_end_limit;
        do {
            zq4_cancel_action();
        } while (x.wait_for(20ms) != std::future_status::ready &&
                 std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(x.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(x.get(), "action canceled");
        EXPECT_FALSE(an_action_runs());
    }
    EXPECT_TRUE(standing(sim()));
}

// A cancel with nothing running returns at once and leaves the next action alone; a cancel
// while an action runs never makes another command fail.
TEST_F(Cancel, WithNothingRunningSparesTheNextAction) {
    const auto start = std::chrono::steady_clock::now();
    zq4_cancel_action();
    EXPECT_LT(api_test::seconds_since(start), 1.0);
    double progress = 0;
    EXPECT_EQ(take_text(zq4_drive_timing(0.2, 0, 0.3, &progress)), "");
    EXPECT_GE(progress, 1);
}

// Cancels from many threads at once, each while a move runs: every one returns, and every move
// ends canceled.
TEST_F(Cancel, ManyCancelsAtOnceAllReturn) {
    zq4_set_paused(1);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        double progress = 0;
        auto move = start_action([&] { return zq4_drive_timing(0.2, 0, 30, &progress); });
        const end_moves_on_exit end_move{&move};
        ASSERT_TRUE(wait_until(an_action_runs));
        std::vector<std::future<void>> cancels;
        for (int i = 0; i < 6; ++i) {
            cancels.push_back(std::async(std::launch::async, [] { zq4_cancel_action(); }));
        }
        for (auto& c : cancels) {
            ASSERT_EQ(c.wait_for(action_end_limit), std::future_status::ready);
        }
        ASSERT_EQ(move.wait_for(action_end_limit), std::future_status::ready);
        EXPECT_EQ(move.get(), "action canceled");
    }
}

// A connection to another chassis while a move runs (paused, or driving) ends that move: it
// gives up with "action canceled" and commands nothing to the new chassis, although the connect
// clears the paused flag.
TEST_F(Cancel, ANewConnectionEndsTheMoveOfThePreviousOne) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "driving");
        sim::options options;
        options.register_port = false;
        sim::simulator other(options);

        zq4_set_paused(paused ? 1 : 0);
        double progress = 0;
        auto move = start_action([&] { return zq4_drive_timing(0.2, 0, 30, &progress); });
        const end_moves_on_exit end_move{&move};
        ASSERT_TRUE(wait_until(an_action_runs));
        if (!paused) {
            ASSERT_TRUE(wait_until([&] { return !standing(sim()); }));
        }

        double connect_progress = 0;
        ASSERT_EQ(take_text(zq4_initialize(other.port_path().c_str(), &connect_progress)), "");
        EXPECT_EQ(zq4_is_paused(), 0);
        ASSERT_EQ(move.wait_for(action_end_limit), std::future_status::ready);
        EXPECT_EQ(move.get(), "action canceled");
        EXPECT_TRUE(standing(other));

        // Back to the fixture's simulator, for the next case and the teardown.
        ASSERT_EQ(take_text(zq4_initialize(sim().port_path().c_str(), &connect_progress)), "");
        unlock();
    }
}

}  // namespace
