#include "path_svg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text between the caption's tags.
std::string caption_of(const std::string& svg) {
    const auto open = svg.find("<text class=\"caption\"");
    const auto start = svg.find('>', open) + 1;
    return svg.substr(start, svg.find("</text>", start) - start);
}

TEST(PathSvg, CaptionTextIsEscapedAndValidUtf8) {
    const std::vector<korvane::path::path_sample> samples = {{0, 0, 0, 0, 0, 0},
                                                             {1, 1, 0, 0, 0, 0}};
    zq4ctl::svg_options options;
    options.caption = "a&b<c>\"d\"\x01\t路径\xff\xc3 end";
    const std::string caption = caption_of(zq4ctl::path_svg(samples, options));
    EXPECT_EQ(
        caption.rfind("a&amp;b&lt;c&gt;&quot;d&quot;?\t路径?? end: 2 samples over 1.0 s, path "
                      "1.000 m, end x=1.000 y=0.000 theta=0.000",
                      0),
        0u)
        << caption;
}

TEST(PathSvg, WithoutSamplesOnlyTheGridIsDrawn) {
    const std::string svg = zq4ctl::path_svg({}, {});
    EXPECT_EQ(svg.find("class=\"path\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"grid-x\""), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

}  // namespace
