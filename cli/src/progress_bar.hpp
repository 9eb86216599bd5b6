#pragma once

// Shows the progress of a running move. The SDK writes the progress from the moving thread
// through std::atomic_ref<double>; the reporter thread reads it the same way.

#include <atomic>
#include <cstdio>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace zq4ctl {

enum class progress_style {
    bar,    // one line redrawn in place, for a terminal
    lines,  // a line at every tenth: "straight: 30%"
    none,   // nothing (--quiet)
};

// Whole percent of a fraction, clamped to 0..100; NaN counts as 0.
int progress_percent(double fraction);

// "label [##########..........]  50%" with `width` cells between the brackets.
std::string render_progress_bar(std::string_view label, double fraction, int width);

// The double a progress is written to, aligned for std::atomic_ref.
struct progress_value {
    alignas(std::atomic_ref<double>::required_alignment) double value = 0;

    double load() { return std::atomic_ref<double>(value).load(std::memory_order_relaxed); }
    void store(double v) { std::atomic_ref<double>(value).store(v, std::memory_order_relaxed); }
};

class progress_reporter {
  public:
    // Starts reporting `progress` to `out` (unless the style is none).
    progress_reporter(std::string label, progress_value& progress, progress_style style,
                      std::FILE* out = stdout);
    ~progress_reporter();

    progress_reporter(const progress_reporter&) = delete;
    progress_reporter& operator=(const progress_reporter&) = delete;

    // Stops the reporting thread and shows the last value (ends the bar's line). Idempotent.
    void finish();

  private:
    void report(bool final);

    std::string label_;
    progress_value& progress_;
    progress_style style_;
    std::FILE* out_;
    int last_printed_ = -1;  // lines style: the last percentage printed
    int last_percent_ = -1;  // bar style: the percentage drawn
    bool finished_ = false;
    std::jthread thread_;
};

}  // namespace zq4ctl
