#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chassis_impl.hpp"
#include "clock.hpp"
#include "korvane/can/parser.hpp"
#include "korvane/common/failure.hpp"

namespace korvane::zq4 {
namespace {

constexpr std::int64_t handshake_timeout_ns = ms_to_ns(1000);
constexpr auto watchdog_period = std::chrono::milliseconds(50);
// A request that is still unanswered this long after the first ones is sent again, at every
// watchdog turn until its node answers or the time is up: on a noisy line one reply in two may
// be lost. A clean line answers within milliseconds and sees no repetition.
constexpr std::int64_t handshake_resend_after_ns = ms_to_ns(100);
// The first node states come within milliseconds of the request on a clean line; a loaded
// machine may take longer to read them, and a chassis reported offline right after it connected
// would end every watch and move that begins at once. A device that sends no states at all is
// still accepted, after the same second the handshake allows.
constexpr std::int64_t node_state_wait_ns = handshake_timeout_ns;
constexpr auto node_state_poll = std::chrono::milliseconds(5);

// Who decided the handshake: the reader when every node has answered, the watchdog when the
// time is up or a repeated request could not be written. Whichever comes first wins.
enum outcome : int { pending, answered, timed_out, given_up, write_failed };

}  // namespace

void chassis::impl::handshake(const std::string& port_name, const std::function<bool()>& canceled) {
    send(messages::encoder_request());
    send(messages::angle_request());
    send(messages::encoder_request());
    send(messages::angle_request());

    const std::int64_t start = now_ns();
    std::atomic<int> result{pending};
    std::mutex watchdog_mutex;
    std::condition_variable watchdog_wake;
    bool finished = false;  // guarded by watchdog_mutex
    // Which nodes have answered: written by the reader, read by the watchdog.
    std::array<std::atomic<bool>, messages::node_count> heard{};
    std::exception_ptr write_failure;  // written by the watchdog before it sets write_failed

    // Sends again the requests of the nodes that have not answered yet: the same frames as the
    // first ones.
    const auto resend_unanswered = [&] {
        frame_batch again;
        if (!heard[messages::left_drive].load() || !heard[messages::right_drive].load()) {
            again.add(messages::encoder_request());
        }
        if (!heard[messages::steering].load()) again.add(messages::angle_request());
        if (!again.empty()) send(again);
    };

    // Repeats unanswered requests and ends a read that waits past the deadline; the port stays
    // closed to reads afterwards so that a read beginning after the deadline returns at once as
    // well.
    std::thread watchdog([&] {
        std::unique_lock lock(watchdog_mutex);
        while (!watchdog_wake.wait_for(lock, watchdog_period, [&] { return finished; })) {
            const std::int64_t waited = now_ns() - start;
            const bool late = waited > handshake_timeout_ns;
            if (!late && waited >= handshake_resend_after_ns && result.load() == pending) {
                try {
                    resend_unanswered();
                } catch (...) {
                    write_failure = std::current_exception();
                    int expected = pending;
                    if (result.compare_exchange_strong(expected, write_failed)) {
                        port.stop_reading();
                    }
                    return;
                }
            }
            if (late || (canceled && canceled())) {
                int expected = pending;
                if (result.compare_exchange_strong(expected, late ? timed_out : given_up)) {
                    port.stop_reading();
                }
                return;
            }
        }
    });
    const auto stop_watchdog = [&] {
        {
            std::lock_guard lock(watchdog_mutex);
            finished = true;
        }
        watchdog_wake.notify_all();
        watchdog.join();
    };

    // The first counts are where the wheels' travel is counted from.
    const double fastest = fastest_wheel_pulses_per_second(parameters.snapshot().max_wheel_speed);
    can::parser parser([&](const can::parser::result& r) {
        if (r.type != can::parser::result::long_frame) return;
        const std::uint8_t* f = r.bytes.data();
        const int node = messages::source_node(f);
        const std::uint8_t message = can::message_type(f);
        const std::int64_t now = now_ns();
        if (node == messages::left_drive && message == can::message::encoder) {
            left_wheel.update(can::pulses_to_radians(can::read_i32(f)), now);
            left_encoder.take(can::read_i32(f), now, fastest);
        } else if (node == messages::right_drive && message == can::message::encoder) {
            right_wheel.update(can::pulses_to_radians(can::read_i32(f)), now);
            right_encoder.take(can::read_i32(f), now, fastest);
        } else if (node == messages::steering && message == can::message::angle) {
            steering.update(can::rudder_units_to_radians(can::read_i16(f)), now);
        } else {
            return;
        }
        heard[node].store(true);
    });

    // The reader's view of the outcome; a failed write of the watchdog is its failure.
    const auto decided = [&] {
        const int r = result.load();
        if (r == write_failed) std::rethrow_exception(write_failure);
        return r;
    };
    try {
        std::array<std::uint8_t, serial::serial_port::read_size> buffer{};
        while (!(heard[0].load() && heard[1].load() && heard[2].load())) {
            const std::size_t count = port.read(buffer);
            for (std::size_t i = 0; i < count; ++i) parser.push(buffer[i]);
            if (decided() == given_up) throw failure(error::action_canceled, port_name);
            if (result.load() == timed_out || now_ns() - start > handshake_timeout_ns) {
                throw failure(error::not_a_chassis, port_name);
            }
        }
        int expected = pending;
        if (!result.compare_exchange_strong(expected, answered)) {
            decided();
            throw failure(expected == given_up ? error::action_canceled : error::not_a_chassis,
                          port_name);
        }
    } catch (...) {
        stop_watchdog();
        throw;
    }
    stop_watchdog();
}

void chassis::impl::wait_for_node_states() {
    const std::int64_t start = now_ns();
    while (now_ns() - start < node_state_wait_ns) {
        bool all_known = true;
        for (const auto& s : node_states) all_known = all_known && s.load() != 0;
        if (all_known) return;
        std::this_thread::sleep_for(node_state_poll);
    }
}

}  // namespace korvane::zq4
