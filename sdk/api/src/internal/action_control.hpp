#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace korvane::api {

// Which motion command runs, and the pause and cancel requests that reach it.
//
// At most one motion command holds the turn at a time; the others are refused at once ("another
// action is invoking"), never queued. A cancel is a request counted under the same small lock
// that hands out the turn, so every command knows whether a cancel came after it began: it ends
// the command that was running when it was called, and no other. That lock is a leaf, held only
// to read or change these few fields; nothing waits on it except for them.
class action_control {
  public:
    // One command's hold on the turn, given back when destroyed.
    class turn {
      public:
        turn(turn&& other) noexcept
            : control_(std::exchange(other.control_, nullptr)),
              sequence_(other.sequence_),
              cancels_at_start_(other.cancels_at_start_) {}
        turn(const turn&) = delete;
        turn& operator=(const turn&) = delete;
        turn& operator=(turn&&) = delete;
        ~turn();

        // Whether cancel() has been called since this command took the turn.
        bool canceled() const noexcept {
            return control_->cancels_.load(std::memory_order_acquire) != cancels_at_start_;
        }

      private:
        friend class action_control;
        turn(action_control& control, std::uint64_t sequence, std::uint64_t cancels) noexcept
            : control_(&control), sequence_(sequence), cancels_at_start_(cancels) {}

        action_control* control_;
        std::uint64_t sequence_;
        std::uint64_t cancels_at_start_;
    };

    // The turn, unless another command holds it.
    std::optional<turn> try_take_turn();

    // Ends the command running now, if any, and returns once it has given back its turn; returns
    // at once when none runs. Never waits for a command that began after the call.
    void cancel();

    // How many cancels there have been: a connection attempt that sees it change gives up.
    std::uint64_t cancel_count() const noexcept { return cancels_.load(std::memory_order_acquire); }

    // Read by a running action at every pass; left alone by the actions themselves.
    std::atomic<bool> paused{false};

  private:
    std::mutex mutex_;
    std::condition_variable turn_given_back_;
    std::uint64_t running_ = 0;  // the sequence number of the command holding the turn, 0: none
    std::uint64_t last_sequence_ = 0;
    std::atomic<std::uint64_t> cancels_{0};  // written under mutex_, read anywhere
};

action_control& the_action_control() noexcept;

}  // namespace korvane::api
