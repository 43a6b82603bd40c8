// The progress line a long render shows on a terminal: a bar, the share
// done, the time taken so far and an estimate of the time left.
#pragma once

#include <string>

// "[################                        ]  40%  0:12 elapsed, 0:18 left":
// the time left is the time so far scaled by the rows still to do, "--:--"
// before the first row is done. Times are m:ss, or h:mm:ss from an hour.
std::string progressLine(long rowsDone, long rowsTotal, double elapsedSeconds);

// "1:05" for 65 seconds, "1:01:05" for 3665.
std::string formatDuration(double seconds);
