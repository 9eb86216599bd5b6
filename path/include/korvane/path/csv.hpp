#pragma once

// Path recordings as CSV: a header line naming the columns, then one line per sample.

#include <array>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/path/sample.hpp"

namespace korvane::path {

// The columns of a recording, in the order they are written; the header line names them.
inline constexpr std::array<std::string_view, 6> path_csv_columns = {"time",  "x",  "y",
                                                                     "theta", "vx", "w"};

// "time,x,y,theta,vx,w\n"
std::string path_csv_header();

// One line, with six decimals and a line feed: "1.250000,0.300000,0.000000,0.000000,...\n".
std::string path_csv_row(const path_sample& sample);

// Reads a recording. The header may name further columns, in any order; those of
// path_csv_columns must all be there. Throws std::runtime_error naming `name` and the line for
// anything else: a missing column, a field that is not a finite number, a time that goes back,
// no samples at all.
std::vector<path_sample> read_path_csv(std::istream& in, std::string_view name);

}  // namespace korvane::path
