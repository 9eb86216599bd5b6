#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/can/frame.hpp"

namespace korvane::sim {

// Real geometry and motor limits of the simulated chassis.
struct geometry {
    double width = 0.41;                 // m
    double length = 0.324;               // m
    double wheel_radius = 0.1;           // m
    double max_wheel_acceleration = 20;  // rad/s^2, motor limit of each drive wheel
    double steering_rate = 3.0;          // rad/s, steering slew limit
};

// Faults on demand. Each can be changed while the simulator runs.
struct faults {
    bool silent = false;            // answers nothing at all
    bool only_drive_nodes = false;  // the steering node never answers
    bool steering_index_1 = false;  // steering replies carry index 1
    bool no_state_replies = false;  // no node answers state requests
    double corruption_rate = 0;     // probability of flipping a bit in each byte sent
    double reply_delay_ms = 0;      // every reply leaves this much later
    // Per node (left, right, steering): a state it reports whatever it is told (1, 0xFF or
    // any other value); it ignores lock control meanwhile. A node stuck at 0xFF (or at any
    // value but 1) does not move; one stuck at 1 moves even when told to lock.
    std::array<std::optional<std::uint8_t>, 3> stuck_state{};
    // Both times count from when the value is set (at construction, or by a set_faults call
    // that changes it); commands are still obeyed after the simulator stops answering.
    std::optional<double> stop_answering_after_s;
    std::optional<double> hang_up_after_s;  // closes the line, as an unplug
};

// One frame received from the chassis engine, with its arrival time (steady clock, ns).
struct received_frame {
    std::int64_t time_ns = 0;
    std::array<std::uint8_t, can::long_frame_size> bytes{};
    std::size_t size = 0;
};

// Pose of the axle midpoint from where the simulator started: x forward, y left, theta
// counterclockwise and not wrapped (two turns read 4 pi).
struct pose {
    double x = 0;
    double y = 0;
    double theta = 0;
};

// The true pose when the drive nodes answered an encoder request: the time the request
// arrived, when their counts were taken (steady clock, ns), and the pose at that instant.
struct pose_sample {
    std::int64_t time_ns = 0;
    pose at;
};

// The requests the simulator counts as they arrive, answered or not.
enum class request { encoder, angle, state };

struct options {
    geometry geo{};
    faults fault{};
    bool register_port = true;  // link the port into the per-user ports directory
    // Name of the link there; empty: a name of its own. A fixed name lets a restarted
    // simulator come back under the same port name; a link of that name is replaced.
    std::string port_name;
    std::uint64_t seed = 1;  // for corruption
};

// A simulated ZQ4 on a pseudo-terminal. Starts on construction and runs its own thread.
class simulator {
  public:
    explicit simulator(options opts = {});
    ~simulator();  // stops, closes the line and removes the registration

    simulator(const simulator&) = delete;
    simulator& operator=(const simulator&) = delete;

    // Path of the terminal to open, for example /dev/pts/5.
    const std::string& port_path() const;
    // Registered link in the ports directory, empty when not registered. The path stays
    // readable after the link is removed (stop, hang-up).
    const std::string& registered_path() const;

    // Stops the thread, closes the line and removes the registration; the accessors below
    // keep returning the last state. Idempotent.
    void stop();

    // True motion.
    pose true_pose() const;
    double true_distance() const;  // path length of the axle midpoint, m
    // The true pose at every encoder request answered, oldest first (the latest 100000).
    std::vector<pose_sample> pose_log() const;
    std::array<double, 2> wheel_speeds() const;  // rad/s, left and right
    double steering_angle() const;               // rad, relative to the present zero
    double steering_zero() const;                // rad, absolute angle taken as zero
    std::array<std::uint8_t, 3> node_states() const;
    std::array<std::int32_t, 2> encoder_counts() const;

    // Frames received so far, in order.
    std::vector<received_frame> received() const;
    // Those received at `time_ns` (steady clock) or later.
    std::vector<received_frame> received_since(std::int64_t time_ns) const;
    void clear_received();

    // Waits on events of the simulator: each returns true once the event has happened, and
    // false when the deadline passed or the simulator stopped first. They block on the
    // simulator's own notifications, which come with every frame received and at least every
    // 10 ms while it runs.
    using deadline = std::chrono::steady_clock::time_point;

    // Requests of the kind received since the start; the mark for wait_for_requests.
    std::uint64_t request_count(request kind) const;
    // Until `count` requests of the kind have been received since the start:
    // `request_count(kind) + n` waits for n more.
    bool wait_for_requests(request kind, std::uint64_t count, deadline until) const;

    // Drive targets received since the start, for either wheel; the mark for
    // wait_for_wheel_command.
    std::uint64_t wheel_command_count() const;
    // Until a drive target whose value has the sign of `sign` (-1, 0 or 1) arrives for either
    // wheel after the first `after` drive targets.
    bool wait_for_wheel_command(int sign, std::uint64_t after, deadline until) const;

    // Until both drive wheels' true speeds are 0.
    bool wait_until_standing(deadline until) const;

    faults get_faults() const;
    void set_faults(const faults& f);

    // Sends raw bytes to the chassis engine (junk bursts, hand-made frames), in order with
    // the replies and never corrupted.
    void inject(std::span<const std::uint8_t> bytes);

    // Closes the line now, as an unplugged device.
    void hang_up();

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace korvane::sim
