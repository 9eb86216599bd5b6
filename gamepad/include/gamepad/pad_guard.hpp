#pragma once

// When a pad may drive, and with what: the deadman button, the turbo button and the silence
// stop, as one pure function of the pad's state and the time.

#include <cstdint>
#include <optional>

#include "gamepad/buttons.hpp"
#include "gamepad/stick_mapping.hpp"

namespace gamepad {

struct settings {
    // Held to drive; released, the chassis stops.
    button deadman = button::left_shoulder;
    // Held with the deadman for the higher limits; none: no turbo.
    std::optional<button> turbo;
    // Radius of the dead zone around the stick's centre, as a part of full deflection.
    double dead_zone = 0.15;
    // A pad that reports nothing for longer than this stops the chassis until it reports again.
    std::int64_t silence_ns = 500'000'000;
};

// What the pad in use reports.
struct pad_state {
    bool connected = false;
    stick left;                      // the left stick as read, each axis within [-1, 1]
    button_set held = 0;             // the buttons held
    std::int64_t last_input_ns = 0;  // steady clock, when the pad last reported a change
};

enum class pad_status : std::uint8_t {
    no_pad,    // no pad connected
    released,  // the deadman button is not held
    silent,    // deadman held, but the pad has not reported for longer than the silence time
    driving,
};

struct pad_command {
    pad_status status = pad_status::no_pad;
    stick knob;  // where the on-screen knob stands: the shaped stick, centred unless driving
    bool turbo = false;  // driving with the turbo button held (never without a turbo button)

    bool driving() const { return status == pad_status::driving; }
    friend bool operator==(const pad_command&, const pad_command&) = default;
};

pad_command command_for(const pad_state& pad, const settings& s, std::int64_t now_ns);

}  // namespace gamepad
