#pragma once

// A pad for tests: SDL's virtual joystick in the standard controller layout, in this process's
// SDL. It holds its own reference on SDL's joystick layer, so it outlives any pad reader.

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "gamepad/buttons.hpp"

namespace test_pad {

class virtual_pad {
  public:
    explicit virtual_pad(const char* name = "Virtual Test Pad") {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
            throw std::runtime_error(std::string("SDL: ") + SDL_GetError());
        }
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
            throw std::runtime_error(std::string("SDL: ") + SDL_GetError());
        }
        m_joystick = SDL_JoystickOpen(index);
        m_id = SDL_JoystickInstanceID(m_joystick);
    }

    ~virtual_pad() {
        unplug();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    virtual_pad(const virtual_pad&) = delete;
    virtual_pad& operator=(const virtual_pad&) = delete;

    // Left stick, each axis within [-1, 1] (y down).
    void stick(double x, double y) {
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTX, raw(x));
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTY, raw(y));
    }
    void hold(gamepad::button b, bool down = true) {
        SDL_JoystickSetVirtualButton(m_joystick, static_cast<int>(b), down ? 1 : 0);
    }
    void release(gamepad::button b) { hold(b, false); }

    void unplug() {
        if (m_joystick == nullptr) {
            return;
        }
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        // The device index of a virtual joystick can change as others come and go.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }

  private:
    static Sint16 raw(double v) {
        const double scaled = v < 0 ? v * 32768.0 : v * 32767.0;
        return static_cast<Sint16>(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
    }

    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
};

}  // namespace test_pad
