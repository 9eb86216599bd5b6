#include "interrupt.hpp"

namespace zq4ctl {

void interrupt_flag::raise(int signal) {
    {
        std::lock_guard lock(mutex_);
        int none = 0;
        signal_.compare_exchange_strong(none, signal);
    }
    raised_.notify_all();
}

bool interrupt_flag::wait_for(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    return raised_.wait_for(lock, duration, [this] { return raised(); });
}

}  // namespace zq4ctl
