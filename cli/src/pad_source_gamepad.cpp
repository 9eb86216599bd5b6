// The gamepad input of teleop: the pad reader of the gamepad library, its buttons chosen by
// ZQ4_PAD_DEADMAN and ZQ4_PAD_TURBO.

#include <cstdio>

#include "gamepad/environment.hpp"
#include "gamepad/pad_reader.hpp"
#include "gamepad_reading.hpp"
#include "pad_source.hpp"

namespace zq4ctl {
namespace {

class gamepad_source final : public pad_source {
  public:
    explicit gamepad_source(const gamepad::settings& s) : reader_(s, {}) {}

    const std::string& error() const { return reader_.error(); }

    pad_reading poll(const drive_limits& limits) override {
        return reading_of(reader_.report(), limits);
    }

  private:
    gamepad::pad_reader reader_;
};

}  // namespace

std::unique_ptr<pad_source> open_pad_source() {
    gamepad::settings s;
    if (const std::string problems = gamepad::apply_environment(s); !problems.empty()) {
        std::fprintf(stderr, "zq4ctl: %s\n", problems.c_str());
    }
    auto source = std::make_unique<gamepad_source>(s);
    if (!source->error().empty()) {
        return nullptr;
    }
    return source;
}

}  // namespace zq4ctl
