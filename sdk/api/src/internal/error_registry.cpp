#include "error_registry.hpp"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace korvane::api {

namespace {

// Node-based, so a text stays where it is until its own entry is erased.
struct registry {
    std::shared_mutex mutex;
    std::unordered_map<handler_t, std::string> texts;
};

registry& the_registry() {
    static registry instance;
    return instance;
}

constexpr char empty_text[] = "";

}  // namespace

void set_error_info(handler_t id, std::string_view text) {
    auto& r = the_registry();
    std::unique_lock lock(r.mutex);
    if (text.empty()) {
        r.texts.erase(id);
    } else {
        r.texts.insert_or_assign(id, std::string(text));
    }
}

const char* get_error_info(handler_t id) noexcept {
    auto& r = the_registry();
    std::shared_lock lock(r.mutex);
    const auto found = r.texts.find(id);
    return found == r.texts.end() ? empty_text : found->second.c_str();
}

std::string take_error_info(handler_t id) {
    auto& r = the_registry();
    std::string text;
    {
        std::shared_lock lock(r.mutex);
        const auto found = r.texts.find(id);
        if (found == r.texts.end()) {
            return text;
        }
        text = found->second;
    }
    std::unique_lock lock(r.mutex);
    r.texts.erase(id);
    return text;
}

void remove_error_info(handler_t id) noexcept {
    auto& r = the_registry();
    std::unique_lock lock(r.mutex);
    r.texts.erase(id);
}

void clear_error_info() noexcept {
    auto& r = the_registry();
    std::unique_lock lock(r.mutex);
    r.texts.clear();
}

}  // namespace korvane::api
