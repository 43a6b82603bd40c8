// Where instance records come from: the general heap, through a pair of
// pointers so that tests can simulate an exhausted heap. Only creation and
// destruction go through them; evaluation allocates nothing.
#pragma once

#include <cstddef>

typedef void* (*NodeAllocateFunc)(std::size_t size);
typedef void (*NodeFreeFunc)(void* block);

extern NodeAllocateFunc allocateNodeRecord;  // std::malloc unless a test swaps it
extern NodeFreeFunc freeNodeRecord;          // std::free unless a test swaps it
