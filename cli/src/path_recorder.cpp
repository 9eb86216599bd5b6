#include "path_recorder.hpp"

#include <korvane/zq4.hpp>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "korvane/path/csv.hpp"

namespace zq4ctl {

using namespace korvane::path;
namespace {

// The SDK integrates a sample per encoder reply pair, every 50 ms: reading five times as often
// catches each one, soon after it is made.
constexpr auto read_period = std::chrono::milliseconds(10);

std::string file_error(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

path_recorder::path_recorder(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) throw std::runtime_error(file_error("cannot create", path_, errno));
    const std::string header = path_csv_header();
    if (std::fputs(header.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        const int error = errno;
        std::fclose(file_);
        file_ = nullptr;
        throw std::runtime_error(file_error("cannot write", path_, error));
    }
}

path_recorder::~path_recorder() {
    stop();
}

void path_recorder::start() {
    if (thread_.joinable() || file_ == nullptr) return;
    thread_ = std::thread([this] { run(); });
}

void path_recorder::finish() {
    const int error = stop();
    if (error != 0) throw std::runtime_error(file_error("cannot write", path_, error));
}

void path_recorder::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        take_sample();
        lock.lock();
        wake_.wait_for(lock, read_period, [this] { return stopping_; });
    }
}

void path_recorder::take_sample() {
    const auto read = korvane::zq4::get_odometry();
    if (!read.error_info.empty()) return;  // no chassis: nothing to record
    const korvane::zq4::odometry& o = read.value;
    // A sample is known by the time the SDK made it; before the first one that is the epoch.
    const clock::time_point made = o.time.monotonic;
    if (made == clock::time_point{} || (have_last_ && made == last_made_)) return;
    if (!have_last_) first_made_ = made;
    have_last_ = true;
    last_made_ = made;
    write(
        {std::chrono::duration<double>(made - first_made_).count(), o.x, o.y, o.theta, o.vx, o.w});
}

void path_recorder::write(const path_sample& sample) {
    if (write_error_ != 0) return;
    const std::string row = path_csv_row(sample);
    // Each row goes out at once: a program that ends abruptly leaves every row before it.
    errno = 0;
    if (std::fputs(row.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        write_error_ = errno != 0 ? errno : EIO;
    }
}

int path_recorder::stop() {
    if (file_ == nullptr) return write_error_;
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        take_sample();
    }
    errno = 0;
    if (std::fclose(file_) != 0 && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
    file_ = nullptr;
    return write_error_;
}

}  // namespace zq4ctl
