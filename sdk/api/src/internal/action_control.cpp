#include "action_control.hpp"

namespace korvane::api {

action_control::turn::~turn() {
    if (control_ == nullptr) return;
    {
        std::lock_guard lock(control_->mutex_);
        if (control_->running_ == sequence_) control_->running_ = 0;
    }
    control_->turn_given_back_.notify_all();
}

std::optional<action_control::turn> action_control::try_take_turn() {
    std::lock_guard lock(mutex_);
    if (running_ != 0) return std::nullopt;
    running_ = ++last_sequence_;
    return turn(*this, running_, cancels_.load(std::memory_order_relaxed));
}

void action_control::cancel() {
    std::unique_lock lock(mutex_);
    cancels_.fetch_add(1, std::memory_order_acq_rel);
    const std::uint64_t canceled = running_;
    if (canceled == 0) return;
    // The command sees the count at its next pass and gives back its turn; a command that
    // takes the turn afterwards has another sequence number.
    turn_given_back_.wait(lock, [&] { return running_ != canceled; });
}

action_control& the_action_control() noexcept {
    static action_control control;
    return control;
}

}  // namespace korvane::api
