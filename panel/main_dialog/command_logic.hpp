#pragma once

// Rules of command-control mode that need no widgets: number formatting, the parameter rows of
// each action type, slider scales, the coupling of distance (or angle), time and speed, the
// direction picture and the motion call a command makes.

#include <QString>
#include <optional>

namespace tovrig {

// The value of pi the panel computes with.
inline constexpr double kPanelPi = 3.1415926;

// Item indexes of the action box.
enum ActionType : int { kActionStraight = 0, kActionTurn = 1, kActionSpin = 2 };

// Rows of the parameter grid.
enum ParameterRow : int { kRowSpeed = 0, kRowAmount = 1, kRowTime = 2, kRowRadius = 3 };

// Indexes of the direction pictures in m_bitmaps.
inline constexpr int kPicturePause = 8;
inline constexpr int kPictureStop = 9;

struct ValueRange {
    double min = 0;
    double max = 0;
};

struct SliderRange {
    int min = 0;
    int max = 0;
};

// Two decimals, without trailing zeros and without a trailing point: 0.1, 1, 100, 7.85, -0.3.
QString FormatValue(double x);

// The number a text begins with (blanks before it skipped), 0 when it begins with none.
double LeadingNumber(const QString& text);

// Texts, visibility and ranges of the four rows for one action type.
struct ParameterRows {
    QString speedLabel;
    QString speedUnit;
    QString amountLabel;
    QString amountUnit;
    bool radiusShown = false;
    ValueRange speedEdit;
    ValueRange amountEdit;
    ValueRange timeEdit;
    ValueRange radiusEdit;
    SliderRange speedSlider;
    SliderRange amountSlider;
    SliderRange timeSlider;
    SliderRange radiusSlider;
};

ParameterRows RowsFor(int type, ValueRange speedRange, ValueRange angularRange,
                      ValueRange distanceRange, double speedSliderScale, double angularSliderScale);

// Slider position of a row's value, truncated toward zero.
int SliderPosition(int type, int row, double value, double speedSliderScale,
                   double angularSliderScale);

// Value a slider position stands for.
double SliderValue(int type, int row, int position, double speedSliderScale,
                   double angularSliderScale);

// Arc length per degree of turn for a turn (radius·pi/180), 1 for the other types.
double ArcFactor(int type, double radius);

// Index of the direction picture for a type, its speed and the turn radius.
int DirectionImage(int type, double speed, double radius);

// What a recomputation of distance or time asks of the rows.
struct CouplingOutcome {
    bool writeAmountEdit = false;  // show the new distance (or angle) in the amount edit
    bool writeTimeEdit = false;    // show the new time in the time edit
    bool boundChanged = false;     // the command's bound switched ...
    bool byTime = false;           // ... to time (true) or to distance or angle (false)
};

// Recomputes the value that depends on the edited row: editing the time recomputes the
// distance (or angle); editing speed, distance (angle) or radius recomputes the time. The
// edit numbers are what the amount and time edits currently begin with.
CouplingOutcome Couple(int type, int row, double speed, double radius, double& distance,
                       double& time, double amountEditNumber, double timeEditNumber);

// The blocking move a command runs.
enum class MotionKind {
    none,
    go_straight,
    go_straight_timing,
    go_arc_va,
    go_arc_vt,
    turn_around,
    turn_around_timing,
};

struct MotionCall {
    MotionKind kind = MotionKind::none;
    double args[3] = {0, 0, 0};  // in the order the call takes them, before the progress
    int argCount = 0;
};

// The call for an action type bounded by distance (or angle) or by time.
MotionCall MotionCallFor(int type, bool byTime, double speed, double distance, double time,
                         double radius);

// Where a call ends on the ground when it starts at the pose (x, y, theta): the end of a
// straight or an arc (a positive radius turns left going forward); nothing for a turn on the
// spot, which ends where it starts.
struct GroundPoint {
    double x = 0;
    double y = 0;
};
std::optional<GroundPoint> TargetOf(const MotionCall& call, double x, double y, double theta);

}  // namespace tovrig
