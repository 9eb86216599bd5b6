#include "names.hpp"

#include "options.hpp"

namespace zq4ros {
namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string normalized_namespace(std::string_view text) {
    const std::string given(text);
    while (text.starts_with('/')) text.remove_prefix(1);
    while (text.ends_with('/')) text.remove_suffix(1);
    bool token_start = true;
    for (const char c : text) {
        const bool fine = c == '/'      ? !token_start
                          : is_digit(c) ? !token_start
                                        : is_letter(c) || c == '_';
        if (!fine) {
            throw usage_error("invalid namespace '" + given +
                              "': tokens of letters, digits and underscores, not starting with a "
                              "digit, separated by single slashes");
        }
        token_start = c == '/';
    }
    return std::string(text);
}

std::string dds_topic(std::string_view name_space, std::string_view name) {
    std::string topic = "rt/";
    if (name.starts_with('/')) {
        name.remove_prefix(1);
    } else if (!name_space.empty()) {
        topic += name_space;
        topic += '/';
    }
    topic += name;
    return topic;
}

std::string frame_id(std::string_view prefix, std::string_view frame) {
    return std::string(prefix) + std::string(frame);
}

}  // namespace zq4ros
