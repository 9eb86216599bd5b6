/*
 * Walks both names in step, comparing whole digit runs where both have a digit and single bytes
 * elsewhere; the first difference decides.
 */
#include "serial/natural_order.hpp"

#include <cstddef>

namespace korvane::serial {
namespace {

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

}  // namespace

bool natural_less(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            std::size_t a_end = i;
            while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
            std::size_t b_end = j;
            while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
            // Compare the values without converting, so long runs cannot overflow.
            std::size_t a_start = i;
            while (a_start + 1 < a_end && a[a_start] == '0') ++a_start;
            // Stripping stops before the run's last digit, so "0" and "000" both compare as "0"
            // and not as nothing.
            std::size_t b_start = j;
            while (b_start + 1 < b_end && b[b_start] == '0') ++b_start;
            const std::string_view a_value = a.substr(a_start, a_end - a_start);
            const std::string_view b_value = b.substr(b_start, b_end - b_start);
            // Without leading zeros, more digits mean a larger value: "2" sorts before "10"
            // because 1 < 2.
            if (a_value.size() != b_value.size()) return a_value.size() < b_value.size();
            if (a_value != b_value) return a_value < b_value;
            i = a_end;
            j = b_end;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    // The shorter name comes first when one is a prefix of the other.
    if (i < a.size() || j < b.size()) return i == a.size();
    // Reached when all parts matched. "COM01" and "COM1" differ only here, where '0' < '1' puts
    // "COM01" first.
    return a < b;
}

}  // namespace korvane::serial
