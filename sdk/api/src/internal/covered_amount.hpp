#pragma once

#include <optional>

namespace korvane::api {

// How much of its amount an action has covered, over the segments between its pauses. The
// measure is read when a segment starts, at every step and when a pause is seen; it must not
// decrease. A travel measure goes on counting while the chassis rolls to a stop after a pause
// (that distance is covered all the same); a time measure counts moving time only.
class covered_amount {
  public:
    enum class while_paused { counts, does_not_count };

    explicit covered_amount(while_paused paused) noexcept : paused_(paused) {}

    // A segment starts (the action starts or resumes) with the measure at `value`.
    void start_segment(double value) noexcept;

    // A pause is seen with the measure at `value`: the segment ends there.
    void pause(double value) noexcept;

    // Covered in all, with the measure now at `value`: never less than before.
    double covered(double value) const noexcept;

    // Covered since the present segment started.
    double in_segment(double value) const noexcept;

  private:
    while_paused paused_;
    double before_ = 0;  // covered before the present segment
    double start_ = 0;
    std::optional<double> paused_at_;
};

}  // namespace korvane::api
