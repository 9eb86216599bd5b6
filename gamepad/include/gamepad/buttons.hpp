#pragma once

// The buttons of a pad in the standard layout of SDL's game-controller layer (an Xbox-style pad:
// A at the bottom of the four face buttons, shoulder buttons above the triggers), under the
// names SDL's controller mappings use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gamepad {

// In SDL's order: the value of each is its SDL_GameControllerButton.
enum class button : std::uint8_t {
    a,
    b,
    x,
    y,
    back,
    guide,
    start,
    left_stick,
    right_stick,
    left_shoulder,
    right_shoulder,
    dpad_up,
    dpad_down,
    dpad_left,
    dpad_right,
    misc1,
    paddle1,
    paddle2,
    paddle3,
    paddle4,
    touchpad,
};

inline constexpr int button_count = 21;

// The set of buttons held, one bit per button.
using button_set = std::uint32_t;

constexpr button_set bit(button b) {
    return button_set{1} << static_cast<unsigned>(b);
}

// "leftshoulder", "a", ... as in SDL's mappings; "lb" and "rb" also name the shoulder buttons.
std::optional<button> button_named(std::string_view name);
std::string name_of(button b);
// The accepted names, separated by ", ", for help and error texts.
std::string button_names();

}  // namespace gamepad
