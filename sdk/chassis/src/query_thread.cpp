#include <algorithm>
#include <chrono>

#include "chassis_impl.hpp"
#include "clock.hpp"
#include "request_schedule.hpp"

namespace korvane::zq4 {
namespace {

constexpr auto encoder_period = std::chrono::nanoseconds(encoder_period_ns);
constexpr auto angle_period = std::chrono::nanoseconds(angle_period_ns);
constexpr auto state_period = std::chrono::seconds(1);
// A state request some node has not answered is asked again this long after, and then every
// state_retry_period until every node has answered or the next one is due: on a noisy line one
// state reply in two may be lost, and a node's state must not lapse (two seconds after its
// last reply) while it is there and answering. A clean line answers at once and sees no
// repetition.
constexpr auto state_retry_delay = std::chrono::milliseconds(100);
constexpr auto state_retry_period = std::chrono::milliseconds(50);
// The two drive nodes answer an encoder request back to back. When one has answered and the
// other's reply has not come this long after, it was lost: the request is sent again at the
// query thread's next turn (at least every angle period), so the odometry, which waits for
// both wheels, is not held back a whole encoder period or more. The replies to it make a round
// of their own (the receive thread begins a new round with a reply after a request), so both
// wheels' travel in the step reaches to the same request. Only within the period of the
// round: a wheel that has stopped answering is not asked for ever more often. A clean line
// never leaves a round waiting this long.
constexpr std::int64_t encoder_retry_delay_ns = ms_to_ns(10);

}  // namespace

void chassis::impl::start_threads() {
    query_thread = std::thread([this] { query_loop(); });
    try {
        receive_thread = std::thread([this] { receive_loop(); });
    } catch (...) {
        stop_threads();
        throw;
    }
}

void chassis::impl::fail() noexcept {
    {
        std::lock_guard lock(wake_mutex);
        running.store(false);
    }
    wake.notify_all();
    // A read that begins from now on returns at once, so the receive thread cannot block.
    port.stop_reading();
}

void chassis::impl::stop_threads() noexcept {
    fail();
    if (receive_thread.joinable()) receive_thread.join();
    if (query_thread.joinable()) query_thread.join();
}

// Sends the periodic requests, each when it is due, and sleeps until the next one is due or
// the chassis stops. Due times are absolute: the periods hold however late a wake-up comes.
void chassis::impl::query_loop() {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto encoder_due = start + encoder_period;
    auto angle_due = start + angle_period;
    auto state_due = start + state_period;
    // The last state request from the schedule (at first the one that came with the drive
    // setup), and when it is next repeated if some node has not answered it.
    std::int64_t state_asked_ns = first_states_asked_ns;
    auto state_retry_due = start + state_retry_delay;
    const auto state_unanswered = [&] {
        return std::any_of(state_seen.begin(), state_seen.end(), [&](const auto& seen) {
            return seen.load(std::memory_order_relaxed) < state_asked_ns;
        });
    };
    const auto encoder_reply_lost = [&](std::int64_t at) {
        const std::int64_t partial = encoder_round_partial.load(std::memory_order_relaxed);
        return partial != 0 && at - partial >= encoder_retry_delay_ns &&
               at - partial < encoder_period_ns &&
               at - encoder_asked.load(std::memory_order_relaxed) >= encoder_retry_delay_ns;
    };
    auto woken_for = start;
    try {
        std::unique_lock lock(wake_mutex);
        while (running.load()) {
            lock.unlock();
            const auto now = clock::now();
            const std::int64_t at = now_ns();
            if (now - woken_for >= std::chrono::nanoseconds(suspension_gap_ns)) {
                awake_since.store(at, std::memory_order_relaxed);
            }
            frame_batch due;
            if (now >= encoder_due) {
                due.add(messages::encoder_request());
                encoder_due = next_due<clock>(encoder_due, encoder_period, now);
                encoder_asked.store(at, std::memory_order_relaxed);
            } else if (encoder_reply_lost(at)) {
                due.add(messages::encoder_request());
                encoder_asked.store(at, std::memory_order_relaxed);
            }
            if (now >= angle_due) {
                due.add(messages::angle_request());
                angle_due = next_due<clock>(angle_due, angle_period, now);
            }
            if (now >= state_due) {
                due.add(messages::state_request());
                state_due = next_due<clock>(state_due, state_period, now);
                state_asked_ns = at;
                state_retry_due = now + state_retry_delay;
            } else if (now >= state_retry_due) {
                state_retry_due = clock::time_point::max();
                if (state_unanswered()) {
                    due.add(messages::state_request());
                    state_retry_due = now + state_retry_period;
                }
            }
            if (!due.empty()) send(due);
            const auto next = std::min({encoder_due, angle_due, state_due, state_retry_due});
            woken_for = next;
            lock.lock();
            wake.wait_until(lock, next, [this] { return !running.load(); });
        }
    } catch (...) {
        fail();
    }
}

}  // namespace korvane::zq4
