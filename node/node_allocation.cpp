/*
 * Starts the allocator pair on the C heap; swap both together, since one frees the other's blocks.
 */
#include "node_allocation.h"

#include <cstdlib>

NodeAllocateFunc allocateNodeRecord = std::malloc;
NodeFreeFunc freeNodeRecord = std::free;
