// Built when zq4ctl has no gamepad input: teleop drives from the terminal only.

#include "pad_source.hpp"

namespace zq4ctl {

std::unique_ptr<pad_source> open_pad_source() {
    return nullptr;
}

}  // namespace zq4ctl
