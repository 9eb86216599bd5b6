#include "korvane/can/parser.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "korvane/can/crc8.hpp"
#include "korvane/can/frame.hpp"

namespace korvane::can {

parser::parser(callback_type callback) : callback_(std::move(callback)) {}

parser::result parser::step(std::uint8_t byte) {
    result r;
    if (frame_pos_ == 0) {
        if (byte == start_of_frame) frame_pos_ = 1;
        return r;
    }
    if (frame_pos_ == 1) {
        frame_[1] = byte;
        frame_pos_ = (byte & has_data_bit) ? 6 : 2;
        return r;
    }
    if (frame_pos_ < 6) {
        frame_[frame_pos_] = byte;
        if (++frame_pos_ < 6) return r;
        frame_pos_ = 0;
        const bool good = crc8(std::span(frame_).subspan(1, 4)) == frame_[5];
        r.type = good ? result::short_frame : result::short_frame_bad_crc;
        std::copy_n(frame_.begin(), short_frame_size, r.bytes.begin());
        return r;
    }
    frame_[frame_pos_ - 4] = byte;
    if (++frame_pos_ < 18) return r;
    frame_pos_ = 0;
    const bool good = crc8(std::span(frame_).subspan(1, 12)) == frame_[13];
    r.type = good ? result::long_frame : result::long_frame_bad_crc;
    r.bytes = frame_;
    return r;
}

void parser::discard(std::size_t count) {
    count = std::min(count, buffer_.size());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    while (!buffer_.empty() && buffer_.front() != start_of_frame) buffer_.pop_front();
    scanned_ = 0;
}

std::size_t parser::push(std::uint8_t byte) {
    buffer_.push_back(byte);
    std::size_t frames = 0;
    while (scanned_ < buffer_.size()) {
        const bool at_rest = frame_pos_ == 0;
        const result r = step(buffer_[scanned_++]);
        switch (r.type) {
            case result::nothing:
                // A byte skipped while waiting for a start is dropped at once, so the front of
                // the buffer is always the start of the frame being assembled. Otherwise the
                // removal after a good frame would count from stale bytes and could leave part
                // of that frame behind to be rescanned.
                if (at_rest && frame_pos_ == 0) {
                    buffer_.erase(buffer_.begin() + static_cast<std::ptrdiff_t>(scanned_ - 1));
                    --scanned_;
                }
                break;
            case result::short_frame_bad_crc:
            case result::long_frame_bad_crc:
                discard(1);
                break;
            case result::short_frame:
                if (callback_) callback_(r);
                discard(short_frame_size);
                ++frames;
                break;
            case result::long_frame:
                if (callback_) callback_(r);
                discard(long_frame_size);
                ++frames;
                break;
            default:
                break;
        }
    }
    return frames;
}

}  // namespace korvane::can
