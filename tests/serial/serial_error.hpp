#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

namespace korvane::serial::testing {

// Checks the text of a serial_port failure: the step, the code, and a source line that really
// is the line raising this step.
inline void expect_serial_error(const std::runtime_error& error, const std::string& step,
                                int code) {
    const std::string text = error.what();
    const std::regex form(
        R"(error occurred in class serial_port, when (.+) with code (\d+)\nsdk/serial/serial_port\((\d+)\))");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, form)) << text;
    EXPECT_EQ(parts[1].str(), step) << text;
    EXPECT_EQ(parts[2].str(), std::to_string(code)) << text;

    const int line = std::stoi(parts[3].str());
    std::ifstream source(ZQ4_SERIAL_PORT_SOURCE);
    ASSERT_TRUE(source) << "cannot read " << ZQ4_SERIAL_PORT_SOURCE;
    std::string source_line;
    for (int i = 0; i < line && std::getline(source, source_line); ++i) {
    }
    EXPECT_NE(source_line.find("__LINE__"), std::string::npos)
        << "line " << line << ": " << source_line;
    EXPECT_NE(source_line.find('"' + step + '"'), std::string::npos)
        << "line " << line << ": " << source_line;
}

}  // namespace korvane::serial::testing
