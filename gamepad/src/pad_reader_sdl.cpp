// Pads through SDL2's game-controller layer: only its joystick and game-controller parts, no
// video, no signal handlers of its own.

#include <SDL.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gamepad/pad_reader.hpp"

namespace gamepad {
namespace {

constexpr Uint32 subsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;

static_assert(static_cast<int>(button::left_shoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
static_assert(static_cast<int>(button::right_shoulder) == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
static_assert(static_cast<int>(button::touchpad) == SDL_CONTROLLER_BUTTON_TOUCHPAD);
static_assert(button_count == SDL_CONTROLLER_BUTTON_MAX);

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct pad_reader::impl {
    settings config;
    listener on_change;
    std::string error;

    mutable std::mutex report_mutex;
    pad_report current;

    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
    std::thread thread;

    // Owned by the thread.
    SDL_GameController* pad = nullptr;
    std::string pad_name;
    pad_state state;
    // Every axis and button as last read: any difference is input.
    std::array<Sint16, SDL_CONTROLLER_AXIS_MAX> axes{};

    void run();
    // One look at the pads: reads them and reports a change.
    void look();
    void open_any(std::int64_t now);
    void close();
    void read_pad(std::int64_t now);
    void publish(std::int64_t now);
};

void pad_reader::impl::look() {
    // Reads the devices and notices pads plugged in or out; no events are queued.
    SDL_GameControllerUpdate();
    // Taken after reading, so that input is never dated before it happened.
    const std::int64_t now = now_ns();
    if (pad != nullptr && SDL_GameControllerGetAttached(pad) == SDL_FALSE) {
        close();
    }
    if (pad == nullptr) {
        open_any(now);
    }
    read_pad(now);
    publish(now);
}

void pad_reader::impl::run() {
    for (;;) {
        look();
        std::unique_lock lock(stop_mutex);
        if (stop_signal.wait_for(lock, std::chrono::milliseconds(poll_interval_ms),
                                 [this] { return stopping; })) {
            break;
        }
    }
    close();
}

void pad_reader::impl::open_any(std::int64_t now) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (SDL_IsGameController(i) == SDL_FALSE) {
            continue;
        }
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (c == nullptr) {
            continue;
        }
        pad = c;
        const char* name = SDL_GameControllerName(c);
        pad_name = name != nullptr && *name != '\0' ? name : "gamepad";
        state = pad_state{};
        state.connected = true;
        state.last_input_ns = now;
        axes.fill(0);
        return;
    }
}

void pad_reader::impl::close() {
    if (pad != nullptr) {
        SDL_GameControllerClose(pad);
    }
    pad = nullptr;
    pad_name.clear();
    state = pad_state{};
}

void pad_reader::impl::read_pad(std::int64_t now) {
    if (pad == nullptr) {
        return;
    }
    bool changed = false;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const Sint16 v = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a));
        changed = changed || v != axes[static_cast<std::size_t>(a)];
        axes[static_cast<std::size_t>(a)] = v;
    }
    button_set held = 0;
    for (int b = 0; b < button_count; ++b) {
        if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0) {
            held |= bit(static_cast<button>(b));
        }
    }
    changed = changed || held != state.held;
    state.held = held;
    state.left = {axis_value(axes[SDL_CONTROLLER_AXIS_LEFTX]),
                  axis_value(axes[SDL_CONTROLLER_AXIS_LEFTY])};
    if (changed) {
        state.last_input_ns = now;
    }
}

void pad_reader::impl::publish(std::int64_t now) {
    pad_report next;
    next.connected = state.connected;
    next.name = pad_name;
    next.command = command_for(state, config, now);
    {
        const std::lock_guard lock(report_mutex);
        if (next == current) {
            return;
        }
        current = next;
    }
    if (on_change) {
        on_change(next);
    }
}

pad_reader::pad_reader(const settings& s, listener on_change) : m_impl(std::make_unique<impl>()) {
    m_impl->config = s;
    m_impl->on_change = std::move(on_change);
    // Ctrl-C and SIGTERM stay the program's own; pads are read without a window to focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(subsystems) != 0) {
        const char* why = SDL_GetError();
        m_impl->error = std::string("cannot start SDL's game-controller layer: ") +
                        (why != nullptr ? why : "SDL gave no reason");
        return;
    }
    // The pads are read directly (see run): nothing would take the events out of the queue.
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    // The pads present now are reported before the constructor returns.
    m_impl->look();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

pad_reader::~pad_reader() {
    if (!m_impl->thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_impl->stop_mutex);
        m_impl->stopping = true;
    }
    m_impl->stop_signal.notify_all();
    m_impl->thread.join();
    SDL_QuitSubSystem(subsystems);
}

pad_report pad_reader::report() const {
    const std::lock_guard lock(m_impl->report_mutex);
    return m_impl->current;
}

const std::string& pad_reader::error() const {
    return m_impl->error;
}

bool pads_supported() {
    return true;
}

}  // namespace gamepad
