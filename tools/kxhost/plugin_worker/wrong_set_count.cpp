/*
 * Builds the message only; ruling out a count of 1 is left to the caller.
 */
#include "wrong_set_count.h"

std::string describeWrongSetCount(int count)
{
    if (count == 0) return "the module never set Distance";
    return "the module set Distance " + std::to_string(count) + " times instead of once";
}
