// What is wrong when an evaluation set Distance `count` times, not once:
// "the module never set Distance" or "the module set Distance 2 times
// instead of once". Every command, and the distance service, judges an
// evaluation in these words.
#pragma once

#include <string>

std::string describeWrongSetCount(int count);
