/*
 * Constant-result callbacks that touch no state, so concurrent calls cannot interfere.
 */
#include "mandelbulb_node.h"

const char* returnNoError(void)
{
    return nullptr;
}

int32_t ignoreInputEvent(void)
{
    return 0;
}
