#include "parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using namespace korvane::zq4;

TEST(Parameters, DefaultsReadBackInSinglePrecision) {
    const parameter_set p;
    const double expected[] = {0.41f, 0.324f,     0.1f,       10.995575f,
                               1.1f,  0.7853982f, 0.7853982f, 10.995575f};
    for (int id = 0; id < parameter_count; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(p.get(static_cast<parameter_id>(id)), expected[id]);
        EXPECT_EQ(default_parameter(static_cast<parameter_id>(id)), expected[id]);
    }
    EXPECT_NE(p.get(parameter_id::width), 0.41);  // 0.4099999964...
    EXPECT_TRUE(std::isnan(default_parameter(static_cast<parameter_id>(8))));
    EXPECT_TRUE(std::isnan(default_parameter(static_cast<parameter_id>(-1))));
}

TEST(Parameters, WriteNarrowsToSinglePrecision) {
    parameter_set p;
    p.set(parameter_id::wheel_radius, static_cast<float>(0.123));
    EXPECT_EQ(p.get(parameter_id::wheel_radius), static_cast<double>(0.123f));
    EXPECT_NE(p.get(parameter_id::wheel_radius), 0.123);
    EXPECT_EQ(p.snapshot().wheel_radius, 0.123f);
}

TEST(Parameters, UndefinedIdThrows) {
    parameter_set p;
    for (int id : {-1, 8, 1000}) {
        SCOPED_TRACE(id);
        try {
            p.get(static_cast<parameter_id>(id));
            FAIL() << "read succeeded";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "undefined id");
        }
        EXPECT_THROW(p.set(static_cast<parameter_id>(id), 1.0f), std::invalid_argument);
    }
}

}  // namespace
