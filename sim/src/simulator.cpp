/*
 * Runs a simulated chassis behind a pseudo-terminal. One thread polls the line, feeds received
 * bytes to the frame parser, lets the nodes answer, and queues the replies, which faults may
 * delay, corrupt or suppress. Motion is not tied to that thread's pace: whoever holds the mutex
 * first integrates it up to the present, so an accessor sees current values between passes.
 * Commands from other threads change state under the mutex and then wake the poll. Waiting hooks
 * are notified after each pass, and stop() joins the thread before it closes the line.
 */
#include "korvane/sim/simulator.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "chassis_nodes.hpp"
#include "korvane/can/parser.hpp"
#include "physics.hpp"
#include "port_registration.hpp"
#include "pseudo_terminal.hpp"

namespace korvane::sim {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t max_recorded_frames = 200000;
constexpr std::size_t max_logged_poses = 100000;
// 1 MiB of output waiting for a reader.
constexpr std::size_t max_pending_bytes = 1 << 20;
constexpr auto max_idle = 10ms;  // longest poll when nothing is due

std::int64_t ns_of(clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Fault times as durations; negative or NaN is none, and anything beyond a century is a
// century, so that no conversion overflows.
clock::duration seconds(double s) {
    constexpr double century = 100.0 * 365 * 24 * 3600;
    if (!(s > 0)) return clock::duration::zero();
    return std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(std::min(s, century)));
}

// A deadline armed when a fault value is set, kept while the value stays the same.
void rearm(std::optional<clock::time_point>& deadline, const std::optional<double>& before,
           const std::optional<double>& after, clock::time_point now) {
    // NaN disarms like an absent value, but zero or a negative number gives a deadline that is due
    // at once. Setting 5 s again after 3 s leaves 2 s to go, while changing it to 8 s counts 8 s
    // from now.
    if (!after || std::isnan(*after)) {
        deadline.reset();
    } else if (!before || *before != *after || !deadline) {
        deadline = now + seconds(*after);
    }
}

}  // namespace

// State shared by the simulator's thread and the callers of the public methods. Members are
// destroyed in reverse order, so the registration removes its links before the terminal they point
// to is closed.
struct simulator::impl {
    explicit impl(const options& opts)
        : motion(opts.geo),
          nodes(motion),
          fault(opts.fault),
          rng(opts.seed),
          parser([this](const can::parser::result& r) { on_frame(r); }) {
        if (opts.register_port)
            registration = std::make_unique<port_registration>(pty.slave_path(), opts.port_name);
        // Copied once and not changed afterwards, so registered_path() can return a reference
        // without taking the mutex. It is empty when no port was registered.
        registered_path = registration ? registration->link_path() : std::string{};
        wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        last_advance = clock::now();
        // With no earlier value to compare, a fault time given in the options is armed from the
        // moment of construction.
        rearm(stop_answering_at, std::nullopt, fault.stop_answering_after_s, last_advance);
        rearm(hang_up_at, std::nullopt, fault.hang_up_after_s, last_advance);
        nodes.apply(fault);
    }

    ~impl() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Everything below that touches shared state runs with `mutex` held.

    void advance(clock::time_point now) {
        // Once running is false the motion is frozen, so accessors called after stop() keep
        // returning the state at the stop.
        if (!running || now <= last_advance) return;
        motion.advance(std::chrono::duration<double>(now - last_advance).count());
        last_advance = now;
    }

    bool answering(clock::time_point now) const {
        return !fault.silent && !(stop_answering_at && now >= *stop_answering_at);
    }

    // Called by the parser from within read_line(), so the mutex is held, `arrival` is set and the
    // motion has already been advanced to that same time. Results that are not complete frames are
    // ignored.
    void on_frame(const can::parser::result& r) {
        if (r.type != can::parser::result::short_frame &&
            r.type != can::parser::result::long_frame) {
            return;
        }
        received_frame f;
        // Frames completed in the same pass share one time stamp, which keeps the record sorted by
        // time, as received_since() needs.
        f.time_ns = ns_of(arrival);
        f.bytes = r.bytes;
        f.size = r.type == can::parser::result::long_frame ? can::long_frame_size
                                                           : can::short_frame_size;
        if (frames.size() >= max_recorded_frames) frames.pop_front();
        frames.push_back(f);
        // Counted before the answer is decided, so a silent simulator still satisfies hooks that
        // wait for requests.
        count(r.bytes.data());

        replies.clear();
        nodes.handle(r.bytes.data(), fault, answering(arrival), replies);
        // Logs the true pose only for encoder requests that got an answer. The time is that of the
        // request, even if the reply is delayed or later corrupted.
        if (r.type == can::parser::result::short_frame &&
            can::message_type(r.bytes.data()) == can::message::encoder && !replies.empty()) {
            if (poses.size() >= max_logged_poses) poses.pop_front();
            poses.push_back({ns_of(arrival), motion.true_pose()});
        }
        for (const can::frame& reply : replies) {
            if (fault.reply_delay_ms > 0) {
                const auto due = arrival + seconds(fault.reply_delay_ms / 1000.0);
                // Delays may change at run time: keep the queue ordered by due time.
                auto at = std::upper_bound(
                    delayed.begin(), delayed.end(), due,
                    [](clock::time_point t, const pending_reply& p) { return t < p.due; });
                // Inserting after equal due times keeps replies to one request in order. If the
                // delay drops from 20 ms to 5 ms, a reply queued 10 ms after an earlier one is due
                // at 15 ms and goes ahead of the one due at 20 ms.
                delayed.insert(at, pending_reply{due, reply});
            } else {
                send(reply.bytes.data(), reply.size, true);
            }
        }
    }

    // Counts the requests and drive targets the hooks wait for.
    void count(const std::uint8_t* frame) {
        const std::uint8_t type = can::node_type(frame);
        const std::uint8_t message = can::message_type(frame);
        if (!can::has_data(frame)) {
            if (message == can::message::encoder && type == can::node::drive_type) {
                ++requests[static_cast<int>(request::encoder)];
            } else if (message == can::message::angle && type == can::node::steering_type) {
                ++requests[static_cast<int>(request::angle)];
            } else if (message == can::message::state) {
                ++requests[static_cast<int>(request::state)];
            }
        } else if (message == can::message::target && type == can::node::drive_type &&
                   (can::node_index(frame) <= can::node::right_index ||
                    can::node_index(frame) == can::node::every_index)) {
            const std::int32_t value = can::read_i32(frame);
            // Slots are 0 for negative, 1 for zero and 2 for positive. A forward command followed
            // by a zero one leaves {0, 2, 1}, so a wait for sign 0 after command 1 succeeds
            // because 2 > 1.
            last_wheel_command[value < 0 ? 0 : value == 0 ? 1 : 2] = ++wheel_commands;
        }
    }

    // Waits with `mutex` held in `lock` until the condition holds, the deadline passes or the
    // simulator stops; the motion is brought up to date before each look.
    template <typename Condition>
    bool wait_until(std::unique_lock<std::mutex>& lock, clock::time_point until,
                    Condition condition) {
        // The inner test also ends the wait when the simulator stops, so the condition is
        // evaluated once more to tell success from a mere stop.
        return events.wait_until(lock, until, [&] {
            advance(clock::now());
            return condition() || !running;
        }) && condition();
    }

    // Only queues the bytes; write_line() puts them on the line. After the line is closed they are
    // dropped.
    void send(const std::uint8_t* bytes, std::size_t size, bool may_corrupt) {
        if (!pty.is_open()) return;
        // The distribution requires a probability between 0 and 1, hence the clamp. The rate
        // applies per byte, not per frame.
        const double rate = fault.corruption_rate > 0 ? std::min(fault.corruption_rate, 1.0) : 0;
        std::bernoulli_distribution flip(rate);
        std::uniform_int_distribution<int> bit(0, 7);
        for (std::size_t i = 0; i < size; ++i) {
            std::uint8_t b = bytes[i];
            if (may_corrupt && rate > 0 && flip(rng)) {
                // Flips exactly one bit: with bit 3, 0x41 becomes 0x49.
                b = static_cast<std::uint8_t>(b ^ (1u << bit(rng)));
            }
            out.push_back(b);
        }
        // A device whose line nobody reads loses what does not fit, oldest first.
        while (out.size() > max_pending_bytes) out.pop_front();
    }

    // The queue is ordered by due time, so looking at the front is enough. Corruption is drawn
    // here, with the rate in force at release rather than at arrival.
    void release_due(clock::time_point now) {
        while (!delayed.empty() && delayed.front().due <= now) {
            const can::frame f = delayed.front().frame;
            delayed.pop_front();
            send(f.bytes.data(), f.size, true);
        }
    }

    void read_line(clock::time_point now) {
        std::uint8_t buf[256];
        // Must be set before any byte is pushed, since on_frame() stamps frames and computes reply
        // times from it.
        arrival = now;
        // Reads until the non-blocking master has nothing left, so a burst longer than the buffer
        // is handled in one pass.
        for (;;) {
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) parser.push(buf[i]);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return;  // EAGAIN, or nothing to read
        }
    }

    void write_line() {
        while (!out.empty() && pty.is_open()) {
            std::uint8_t buf[512];
            const std::size_t count = std::min(out.size(), sizeof buf);
            // A deque is not contiguous, so the bytes are gathered in a buffer for write().
            std::copy_n(out.begin(), count, buf);
            const ssize_t n = ::write(pty.master(), buf, count);
            if (n > 0) {
                // Only the bytes actually taken leave the queue; after a short write the rest is
                // tried again.
                out.erase(out.begin(), out.begin() + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return;  // full for now, or the line is gone
        }
    }

    void close_line() {
        // The port leaves the list before anyone can see the line go down.
        if (registration) registration->remove();
        // Runs only on the simulator's thread or after that thread has been joined, so the
        // descriptor is never closed while ppoll() waits on it without the mutex.
        pty.close();
        out.clear();
        delayed.clear();
        line_closed = true;
    }

    // The eventfd stays readable until it is drained, so a wake that comes just before ppoll()
    // still ends that wait. Several wakes merge into one pass.
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    // Each pass sleeps until input, a wake or the nearest deadline, then advances the motion and
    // serves the line. The mutex is held except during the sleep.
    void run() {
        std::unique_lock lock(mutex);
        bool master_hung = false;
        while (running) {
            const auto now = clock::now();
            auto until = now + max_idle;
            if (!delayed.empty()) until = std::min(until, delayed.front().due);
            if (hang_up_at && !line_closed) until = std::min(until, *hang_up_at);
            // A deadline already past would give a negative wait, which ppoll() rejects, so it
            // becomes zero.
            const auto wait = std::max(clock::duration::zero(), until - now);

            // poll ignores an entry whose descriptor is -1, which leaves only the wake descriptor
            // once the line is closed.
            pollfd fds[2] = {{wake_fd, POLLIN, 0}, {-1, 0, 0}};
            if (pty.is_open() && !master_hung) {
                fds[1].fd = pty.master();
                // POLLOUT is asked for only with bytes pending; an idle terminal is nearly always
                // writable and would end every sleep at once.
                fds[1].events = static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT));
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            const timespec timeout{static_cast<time_t>(ns / 1000000000),
                                   static_cast<long>(ns % 1000000000)};
            lock.unlock();
            ::ppoll(fds, 2, &timeout, nullptr);
            lock.lock();
            // stop() may have run during the sleep, and from then on the line is left for it to
            // close.
            if (!running) break;

            std::uint64_t drained = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd, &drained, sizeof drained);

            const auto t = clock::now();
            advance(t);
            if (!line_closed && (hang_up_requested || (hang_up_at && t >= *hang_up_at))) {
                close_line();
            }
            hang_up_requested = false;
            done.notify_all();
            // With the line closed the thread keeps running, so waiting hooks still see the motion
            // progress.
            if (!pty.is_open()) {
                events.notify_all();
                continue;
            }

            // Without a client the master never hangs up (a slave stays open inside); if it
            // does anyway, stop polling it rather than spin.
            master_hung =
                (fds[1].revents & (POLLHUP | POLLERR)) != 0 && (fds[1].revents & POLLIN) == 0;
            // This order lets an undelayed reply, or a delayed one that has come due, leave in the
            // same pass as the read.
            read_line(t);
            release_due(t);
            write_line();
            events.notify_all();
        }
        done.notify_all();
        events.notify_all();
    }

    struct pending_reply {
        clock::time_point due;
        can::frame frame;
    };

    pseudo_terminal pty;
    std::unique_ptr<port_registration> registration;
    std::string registered_path;
    int wake_fd = -1;

    mutable std::mutex mutex;
    // Signalled each pass and at the end of the thread; hang_up() waits on it.
    std::condition_variable done;
    std::condition_variable events;  // every pass of the thread, for the waiting hooks
    physics motion;
    chassis_nodes nodes;
    faults fault;
    std::optional<clock::time_point> stop_answering_at;
    std::optional<clock::time_point> hang_up_at;
    clock::time_point last_advance;
    clock::time_point arrival;
    std::mt19937_64 rng;
    can::parser parser;
    std::vector<can::frame> replies;
    std::deque<pending_reply> delayed;
    std::deque<std::uint8_t> out;
    std::deque<received_frame> frames;
    std::deque<pose_sample> poses;
    std::array<std::uint64_t, 3> requests{};  // by `request`
    std::uint64_t wheel_commands = 0;
    std::array<std::uint64_t, 3> last_wheel_command{};  // number of the latest, by sign
    bool running = true;
    bool line_closed = false;
    bool hang_up_requested = false;

    std::mutex stop_mutex;  // serialises stop()
    std::thread thread;
};

simulator::simulator(options opts) : impl_(std::make_unique<impl>(opts)) {
    // Started only after impl is fully constructed, because the thread uses its members at once.
    impl_->thread = std::thread([this] { impl_->run(); });
}

simulator::~simulator() {
    stop();
}

const std::string& simulator::port_path() const {
    // Set in the terminal's constructor and kept by close(), so no lock is needed and the path
    // remains readable after a hang-up.
    return impl_->pty.slave_path();
}

const std::string& simulator::registered_path() const {
    return impl_->registered_path;
}

void simulator::stop() {
    // A second caller waits here until the first has joined the thread and closed the line, then
    // finds nothing left to do.
    std::lock_guard stopping(impl_->stop_mutex);
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->running && !impl_->thread.joinable()) return;
        // Has to precede clearing `running`, after which advance() does nothing.
        impl_->advance(std::chrono::steady_clock::now());
        impl_->running = false;
    }
    impl_->wake();
    // Joined without holding the state mutex, which the thread needs to finish its last pass.
    if (impl_->thread.joinable()) impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    if (!impl_->line_closed) impl_->close_line();
}

pose simulator::true_pose() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advance(std::chrono::steady_clock::now());
    return impl_->motion.true_pose();
}

std::vector<pose_sample> simulator::pose_log() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->poses.begin(), impl_->poses.end()};
}

double simulator::true_distance() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advance(std::chrono::steady_clock::now());
    return impl_->motion.true_distance();
}

std::array<double, 2> simulator::wheel_speeds() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advance(std::chrono::steady_clock::now());
    return impl_->motion.wheel_speeds();
}

double simulator::steering_angle() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advance(std::chrono::steady_clock::now());
    return impl_->nodes.steering_angle();
}

double simulator::steering_zero() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->nodes.steering_zero();
}

std::array<std::uint8_t, 3> simulator::node_states() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->nodes.reported_states(impl_->fault);
}

std::array<std::int32_t, 2> simulator::encoder_counts() const {
    std::lock_guard lock(impl_->mutex);
    impl_->advance(std::chrono::steady_clock::now());
    return impl_->nodes.encoder_counts();
}

std::vector<received_frame> simulator::received() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->frames.begin(), impl_->frames.end()};
}

std::vector<received_frame> simulator::received_since(std::int64_t time_ns) const {
    std::lock_guard lock(impl_->mutex);
    const auto& frames = impl_->frames;
    // The lower bound is inclusive: for frames at 10, 20, 20 and 30, asking for 20 returns the
    // last three.
    const auto first = std::partition_point(frames.begin(), frames.end(),
                                            [&](const auto& f) { return f.time_ns < time_ns; });
    return {first, frames.end()};
}

void simulator::clear_received() {
    std::lock_guard lock(impl_->mutex);
    // Clears only the recorded frames; the request and wheel command counters go on, so counts
    // taken earlier remain usable.
    impl_->frames.clear();
}

std::uint64_t simulator::request_count(request kind) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests[static_cast<int>(kind)];
}

// `count` is a total since the start, not a number of further requests. To wait for the next one,
// pass request_count() + 1: after 7 requests, wait for 8.
bool simulator::wait_for_requests(request kind, std::uint64_t count, deadline until) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->wait_until(lock, until,
                             [&] { return impl_->requests[static_cast<int>(kind)] >= count; });
}

std::uint64_t simulator::wheel_command_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->wheel_commands;
}

// Waits for a command of the given sign numbered above `after`, normally a wheel_command_count()
// taken earlier, so one that arrived in between is not missed.
bool simulator::wait_for_wheel_command(int sign, std::uint64_t after, deadline until) const {
    const int slot = sign < 0 ? 0 : sign == 0 ? 1 : 2;
    std::unique_lock lock(impl_->mutex);
    return impl_->wait_until(lock, until, [&] { return impl_->last_wheel_command[slot] > after; });
}

bool simulator::wait_until_standing(deadline until) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->wait_until(lock, until, [&] {
        const auto speeds = impl_->motion.wheel_speeds();
        // An exact comparison works because the speed ramp ends on its goal value itself rather
        // than approaching it.
        return speeds[0] == 0 && speeds[1] == 0;
    });
}

faults simulator::get_faults() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fault;
}

void simulator::set_faults(const faults& f) {
    {
        std::lock_guard lock(impl_->mutex);
        const auto now = std::chrono::steady_clock::now();
        // Brings the motion up to now under the old faults before the new ones reach the nodes.
        impl_->advance(now);
        // Both deadlines are compared with the old fault values, so this must come before `fault`
        // is overwritten.
        rearm(impl_->stop_answering_at, impl_->fault.stop_answering_after_s,
              f.stop_answering_after_s, now);
        rearm(impl_->hang_up_at, impl_->fault.hang_up_after_s, f.hang_up_after_s, now);
        impl_->fault = f;
        impl_->nodes.apply(f);
    }
    // The thread may be asleep with a timeout computed from the old deadlines.
    impl_->wake();
}

void simulator::inject(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(impl_->mutex);
        // Injected bytes join the same queue as replies but are never corrupted. The wake is
        // needed because a poll begun with an empty queue does not watch for writability.
        impl_->send(bytes.data(), bytes.size(), false);
    }
    impl_->wake();
}

void simulator::hang_up() {
    std::unique_lock lock(impl_->mutex);
    // A stopping simulator closes the line itself, once its thread has left the line.
    if (impl_->line_closed || !impl_->running) return;
    impl_->hang_up_requested = true;
    impl_->wake();
    // Waiting releases the mutex so that the thread can close the line. The second condition keeps
    // the caller from hanging if stop() gets there first.
    impl_->done.wait(lock, [this] { return impl_->line_closed || !impl_->running; });
}

}  // namespace korvane::sim
