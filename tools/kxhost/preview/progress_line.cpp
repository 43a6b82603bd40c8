/*
 * Clamps the row counts, then builds a bar, a percentage and an estimate from them, with both
 * times going through formatDuration.
 */
#include "progress_line.h"

#include <cmath>
#include <cstdio>

std::string formatDuration(double seconds)
{
    // The negated test also catches NaN, which `seconds < 0.0` would let through to lround.
    if (!(seconds >= 0.0)) seconds = 0.0;
    // Beyond 100 hours an estimate says nothing more than that.
    if (seconds > 359999.0) seconds = 359999.0;
    const long whole = static_cast<long>(std::lround(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

std::string progressLine(long rowsDone, long rowsTotal, double elapsedSeconds)
{
    const long total = rowsTotal > 0 ? rowsTotal : 1;
    const long done = rowsDone < 0 ? 0 : rowsDone > total ? total : rowsDone;
    constexpr int kWidth = 40;
    // Multiplying first keeps the fraction: 3 of 10 rows give 40 * 3 / 10 = 12 cells.
    const int filled = static_cast<int>(kWidth * done / total);
    const std::string left =
        done > 0 ? formatDuration(elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done))
                 : std::string("--:--");
    char text[160];
    // The precision cuts the 40 hashes to `filled`, and the padded empty string supplies the
    // remaining cells.
    std::snprintf(text, sizeof text, "[%.*s%*s] %3ld%%  %s elapsed, %s left", filled,
                  "########################################", kWidth - filled, "", 100 * done / total,
                  formatDuration(elapsedSeconds).c_str(), left.c_str());
    return text;
}
