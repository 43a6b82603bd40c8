// Where instance records come from: the general heap. The pair of pointers
// is a seam for the out-of-memory test, which swaps in an allocator that
// fails; nothing else changes them. Only creation and destruction go
// through them; evaluation allocates nothing.
#pragma once

#include <cstddef>

typedef void* (*NodeAllocateFunc)(std::size_t size);
typedef void (*NodeFreeFunc)(void* block);

extern NodeAllocateFunc allocateNodeRecord;  // std::malloc unless a test swaps it
extern NodeFreeFunc freeNodeRecord;          // std::free unless a test swaps it
