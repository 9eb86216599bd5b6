// Built without SDL2: no pad is ever found.

#include "gamepad/pad_reader.hpp"

namespace gamepad {

struct pad_reader::impl {
    std::string error = "built without SDL2: no gamepad support";
};

pad_reader::pad_reader(const settings&, listener) : m_impl(std::make_unique<impl>()) {}

pad_reader::~pad_reader() = default;

pad_report pad_reader::report() const {
    return {};
}

const std::string& pad_reader::error() const {
    return m_impl->error;
}

bool pads_supported() {
    return false;
}

}  // namespace gamepad
