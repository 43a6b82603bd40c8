// The host's records as the stand-in host hands them to activation when it
// checks what activation writes: every byte filled with a pattern, and guard
// bytes after each record, so that a write to a field activation must leave
// alone, or past a record's declared end, shows in a byte comparison.
#pragma once

#include <cstring>

#include "host_interface.h"

struct GuardedRecords {
    InstanceOpsRecord ops;
    unsigned char opsGuard[64];
    NodeHandlerRecord handler;
    unsigned char handlerGuard[64];
};

// The pattern everywhere, then the one link the host makes: the handler
// record points to the instance-operations record.
inline void fillWithPattern(GuardedRecords& records)
{
    std::memset(&records, 0xA5, sizeof records);
    records.handler.instanceOps = &records.ops;
}

// Whether `after` holds every byte of `expected`, guards included.
inline bool untouched(const GuardedRecords& expected, const GuardedRecords& after)
{
    return std::memcmp(&expected, &after, sizeof expected) == 0;
}
