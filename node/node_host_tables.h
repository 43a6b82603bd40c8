// The host tables every node operation calls through. Module-wide, shared by
// all instances; written only by activation (plain stores, before any
// instance exists, never during a node operation) and only read here.
// Null until an activation fetched them, and null again after a later
// activation failed to find one.
#pragma once

#include "host_interface.h"

extern const NodeInputFuncs* nodeInputFuncs;
extern const NodeOutputFuncs* nodeOutputFuncs;
