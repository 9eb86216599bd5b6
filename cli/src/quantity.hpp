#pragma once

// Strict parsing of the numbers on the command line. A number is what std::from_chars reads
// (an optional leading '+' is also accepted), finite, and followed by nothing but an optional
// unit of the quantity's kind. Values come back in SI units: metres, seconds, radians.

#include <optional>
#include <string>
#include <string_view>

namespace zq4ctl {

enum class quantity_kind {
    plain,          // no unit
    length,         // m (default), cm, mm
    speed,          // m/s (default), cm/s
    angle,          // rad (default), deg
    angular_speed,  // rad/s (default), deg/s
    time,           // s (default), ms
};

// The value in SI units, or nothing when the text is not a finite number with a known unit.
std::optional<double> parse_quantity(std::string_view text, quantity_kind kind);

// As parse_quantity, but a bad text is a usage error naming `what` and the accepted units.
double quantity_argument(std::string_view text, quantity_kind kind, std::string_view what,
                         std::string_view command = {});

// A whole number in the range of int, strictly parsed.
std::optional<int> parse_integer(std::string_view text);

// Units accepted for a kind, for messages and help: "m, cm, mm".
std::string unit_list(quantity_kind kind);

// The shortest text that reads back as exactly the same double.
std::string format_exact(double value);

// For a value that single precision holds exactly (a parameter read back from the chassis):
// the shortest text that reads back as the same single-precision number ("0.41" for the
// double nearest to 0.41f); other values as format_exact.
std::string format_single(double value);

// The double that format_single's text reads as: for JSON, whose writer prints doubles.
double shortest_single(double value);

// Fixed-point text with the given number of decimals.
std::string format_fixed(double value, int decimals);

}  // namespace zq4ctl
