#include "action_control.hpp"

namespace korvane::api {

action_control& the_action_control() noexcept {
    static action_control control;
    return control;
}

}  // namespace korvane::api
