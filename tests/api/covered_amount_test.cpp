// What an action has covered over segments between pauses, for a travel measure that goes on
// counting while the chassis rolls to a stop and for a time measure that does not.

#include "internal/covered_amount.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api = korvane::api;
using paused = api::covered_amount::while_paused;

namespace {

// A step calls neither start_segment nor pause; it only asks for the amounts at its measure.
enum class event { start, pause, step };

struct reading {
    event what;
    // Raw reading with an arbitrary origin: the first case starts at 10, so 10.4 means 0.4
    // covered.
    double measure;
    double covered;     // expected after the event
    double in_segment;  // expected after the event
};

struct sequence {
    std::string name;
    paused mode;
    std::vector<reading> readings;
};

TEST(CoveredAmount, SegmentsAndPauses) {
    // With counts, a pause at 0.5 and a restart at 0.56 add the 0.06 between them to covered,
    // while in_segment restarts from 0. With does_not_count, the 4.7 from 100.3 to 105 is dropped,
    // so 105.2 gives 0.3 + 0.2 = 0.5. In the last case 1.1 lies below the segment's start at 1.2,
    // and in_segment is 0, not -0.1.
    const sequence cases[] = {
        {"without a pause the measure since the start",
         paused::counts,
         {{event::start, 10, 0, 0}, {event::step, 10.4, 0.4, 0.4}, {event::step, 11, 1, 1}}},
        {"travel while stopping after a pause counts, once",
         paused::counts,
         {{event::start, 0, 0, 0},
          {event::step, 0.5, 0.5, 0.5},
          {event::pause, 0.5, 0.5, 0},
          {event::start, 0.56, 0.56, 0},
          {event::step, 0.8, 0.8, 0.24},
          {event::pause, 0.8, 0.8, 0},
          {event::start, 0.85, 0.85, 0},
          {event::step, 1.0, 1.0, 0.15}}},
        {"time while paused does not count",
         paused::does_not_count,
         {{event::start, 100, 0, 0},
          {event::step, 100.3, 0.3, 0.3},
          {event::pause, 100.3, 0.3, 0},
          {event::start, 105, 0.3, 0},
          {event::step, 105.2, 0.5, 0.2}}},
        {"a measure that steps back never takes the amount back",
         paused::counts,
         {{event::start, 1, 0, 0},
          {event::step, 1.5, 0.5, 0.5},
          {event::pause, 1.5, 0.5, 0},
          {event::start, 1.2, 0.5, 0},
          {event::step, 1.1, 0.5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api::covered_amount covered(c.mode);
        double last = 0;
        for (const auto& r : c.readings) {
            SCOPED_TRACE(r.measure);
            // The event is applied before the queries, so a start or pause row already expects
            // in_segment to be 0.
            if (r.what == event::start) covered.start_segment(r.measure);
            if (r.what == event::pause) covered.pause(r.measure);
            EXPECT_NEAR(covered.covered(r.measure), r.covered, 1e-12);
            EXPECT_NEAR(covered.in_segment(r.measure), r.in_segment, 1e-12);
            // Unlike the checks above, this has no tolerance: even a rounding-sized drop between
            // readings fails.
            EXPECT_GE(covered.covered(r.measure), last);
            last = covered.covered(r.measure);
        }
    }
}

}  // namespace
