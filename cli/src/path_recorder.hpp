#pragma once

// Records the chassis's odometry into a CSV file (path_csv) while a command runs: every sample
// the SDK makes, once, with the time it was made.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "korvane/path/sample.hpp"

namespace zq4ctl {

class path_recorder {
  public:
    // Creates (or empties) the file and writes the header. Throws std::runtime_error naming the
    // file when it cannot.
    explicit path_recorder(std::string path);
    // Stops as finish() does, without reporting a write error.
    ~path_recorder();
    path_recorder(const path_recorder&) = delete;
    path_recorder& operator=(const path_recorder&) = delete;

    // Starts reading the odometry in a thread of its own. Call it with the chassis connected.
    void start();

    // Stops reading after a last sample and closes the file. Call it before the chassis is shut
    // down. Throws std::runtime_error when a sample could not be written.
    void finish();

  private:
    using clock = std::chrono::steady_clock;

    void run();
    // Reads the odometry and writes it when it is a sample not written yet.
    void take_sample();
    void write(const korvane::path::path_sample& sample);
    // Joins the thread, takes the last sample and closes the file; returns the first write
    // error (0 when none).
    int stop();

    std::string path_;
    std::FILE* file_ = nullptr;
    int write_error_ = 0;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;

    // When the SDK made the first and the last sample written: readings of the last one again
    // are left out.
    bool have_last_ = false;
    clock::time_point first_made_{};
    clock::time_point last_made_{};
};

}  // namespace zq4ctl
