// The node's contract as data: the input rules and the worked values that
// a plug-in must meet, read by the node's tests and by kxhost's checks, so
// that a correction reaches both. Each reader keeps its own way of driving
// the node and of reporting.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

namespace node_contract {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The node's ports as the user sees them, in the order creation registers
// them: three inputs, then the output.
constexpr char kPositionPort[] = "Position";
constexpr char kPowerPort[] = "N";
constexpr char kIterationsPort[] = "Iterations";
constexpr char kDistancePort[] = "Distance";

// What Distance is where the estimate is not a finite number: "unknown",
// never "far".
constexpr double kNonFiniteDistance = 10000.0;

// What an unconnected input stands for, and the range a connected one is
// held in (the rules below show how).
constexpr double kDefaultPower = 8.0;
constexpr double kLowestPower = 2.0;
constexpr double kHighestPower = 64.0;
constexpr int32_t kDefaultIterationLimit = 3;
constexpr int32_t kLowestIterationLimit = 1;
constexpr int32_t kHighestIterationLimit = 16;

// A connected "Iterations" value and the iteration limit it gives: rounded
// half up, held between 1 and 16, not a number and negatives giving 1.
struct IterationRule {
    double value;
    int32_t limit;
};
constexpr IterationRule kIterationRules[] = {
    {-1, 1},
    {-kInf, 1},
    {kNaN, 1},
    {-0.0, 1},
    {0, 1},
    {0.49, 1},
    {0.5, 1},
    {1.49, 1},
    {1.5, 2},
    {2.5, 3},
    {15.4, 15},
    {15.49, 15},
    {15.5, 16},
    {16.4, 16},
    {16.5, 16},
    {17, 16},
    {1e6, 16},
    {1e12, 16},
    {DBL_MAX, 16},
    {kInf, 16},
    {-1e12, 1},
    {-DBL_MAX, 1},
    {0.49999999999999994, 1},
    {std::numeric_limits<double>::denorm_min(), 1},
};

// A connected "N" value and the power it gives: held between 2 and 64,
// unrounded, not a number and values below giving 2.
struct PowerRule {
    double value;
    double power;
};
constexpr PowerRule kPowerRules[] = {
    {1.99, 2.0}, {0, 2.0},   {-0.0, 2.0},  {-3, 2.0},    {-5, 2.0},       {-kInf, 2.0}, {kNaN, 2.0},  {2.0, 2.0},
    {2.5, 2.5},  {8.3, 8.3}, {63.9, 63.9}, {64.0, 64.0}, {64.0001, 64.0}, {100, 64.0},  {kInf, 64.0}, {DBL_MAX, 64.0},
};

// The points the rules are shown on: one whose estimate differs for every
// limit from 1 to 16 (with N unconnected), one whose estimate differs for
// every power bound (with Iterations unconnected).
constexpr double kIterationsPoint[3] = {0.1, 0.8, 0.3};
constexpr double kPowerPoint[3] = {0.5, 0.5, 0.5};

// Distance for a sample, to six significant digits. An unconnected input
// takes the node's default (N 8, Iterations 3), whatever the value.
struct WorkedDistance {
    double position[3];
    bool powerConnected;
    double power;
    bool iterationsConnected;
    double iterations;
    const char* distance;
};
constexpr WorkedDistance kWorkedDistances[] = {
    {{0.1, 0.8, 0.3}, false, 0, false, 0, "-0.0366855"},     {{0.1, 0.8, 0.3}, false, 0, true, -1, "-0.0463443"},
    {{0.1, 0.8, 0.3}, false, 0, true, 0.49, "-0.0463443"},   {{0.1, 0.8, 0.3}, false, 0, true, 1.49, "-0.0463443"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1.5, "-0.0481171"},    {{0.1, 0.8, 0.3}, false, 0, true, 15.49, "-0.0331243"},
    {{0.1, 0.8, 0.3}, false, 0, true, 15.5, "-0.0419036"},   {{0.1, 0.8, 0.3}, false, 0, true, 17, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1e6, "-0.0419036"},    {{0.1, 0.8, 0.3}, false, 0, true, 1e12, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, kInf, "-0.0419036"},   {{0.5, 0.5, 0.5}, false, 0, false, 0, "0.00332487"},
    {{0.5, 0.5, 0.5}, true, 1.99, false, 0, "0.0332712"},    {{0.5, 0.5, 0.5}, true, kNaN, false, 0, "0.0332712"},
    {{0.5, 0.5, 0.5}, true, -kInf, false, 0, "0.0332712"},   {{0.5, 0.5, 0.5}, true, 2.5, false, 0, "0.00207053"},
    {{0.5, 0.5, 0.5}, true, 63.9, false, 0, "-0.0619092"},   {{0.5, 0.5, 0.5}, true, 64, false, 0, "-0.061914"},
    {{0.5, 0.5, 0.5}, true, 64.0001, false, 0, "-0.061914"}, {{0.5, 0.5, 0.5}, true, 100, false, 0, "-0.061914"},
    {{0.5, 0.5, 0.5}, true, kInf, false, 0, "-0.061914"},
};

// Distance to the last digit, both inputs connected: regrouping a squared
// length as x*x + (y*y + z*z) moves these two in the eighth digit (about
// one input in 80 million does), and no six-digit value above notices.
struct ExactDistance {
    double position[3];
    double power;
    double iterations;
    double distance;
};
constexpr ExactDistance kExactDistances[] = {
    {{-0.31366286668651377, 0.55009805022194491, -0.98180736682184955}, 16, 5, 0.0064194434551979995},
    {{-0.85688655998757779, 0.16126124068845921, 0.80388327155909189}, 16, 14, 0.0054090481738730172},
};

}  // namespace node_contract
