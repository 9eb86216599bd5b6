#pragma once

// Draws a recorded path as an SVG picture: the path, a heading marker every second, the start and
// the end pose, a metric grid with labelled axes, and a scale bar.

#include <span>
#include <string>

#include "korvane/path/sample.hpp"

namespace zq4ctl {

struct svg_options {
    int width = 800;  // pixels
    int height = 600;
    std::string caption;  // the first words of the caption line, e.g. the recording's name
};

// The whole document, UTF-8. Path, markers and grid come in the picture's pixels: grid lines
// carry class "grid-x" or "grid-y", their labels (in metres) sit in groups of class "labels-x"
// and "labels-y" at the lines' positions, and the path is the polyline of class "path".
std::string path_svg(std::span<const korvane::path::path_sample> samples,
                     const svg_options& options);

}  // namespace zq4ctl
